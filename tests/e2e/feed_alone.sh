#!/usr/bin/env bash
# The feed as a telephone system runs it, as a system user with no home and no sound server:
# `serve --stdout` writes nothing to stderr but its own lines, opens no socket but its control
# socket, connects nowhere and reads no sound library's configuration (strace). A reader that
# stalls for 30 s then finds at most 2 s more waiting than after a short pause, the drop is
# logged once with its seconds, and the following minute comes at the clock's rate within
# 0.5 %. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
command -v strace >/dev/null || { echo "strace is not installed"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck source=/dev/null
source "$source_dir/tests/e2e/live_fixture.bash"
cd "$work"

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

make_live_installation "$tool" "$work"

# No home, no runtime directory, no server named: what a system service has.
alone() { env -u PULSE_SERVER -u XDG_RUNTIME_DIR -u DISPLAY HOME=/nonexistent "$@"; }

set +e
# LeakSanitizer cannot run under ptrace (a debug build).
ASAN_OPTIONS=detect_leaks=0 alone strace -f -qq -e trace=socket,connect,bind,openat -o trace.txt \
    "$tool" serve inst --stdout 2>serve.err | head -c 48000 >/dev/null
set -e
if grep -v '^\(<[0-9]>\)\?qorlum-tool serve: ' serve.err; then
    fail "serve --stdout wrote lines of others on stderr (above)"
fi
grep -q 'playing on stdout' serve.err || { fail "serve did not start the feed"; cat serve.err; }
if grep -E ' connect\(' trace.txt; then
    fail "serve --stdout connected to a socket (above)"
fi
if grep -E ' (socket|bind)\(' trace.txt | grep -v 'AF_UNIX' ||
    grep -E ' bind\(' trace.txt | grep -v 'qorlum.sock'; then
    fail "serve --stdout opened a socket of its own beside its control socket (above)"
fi
if grep -E 'openat\(.*(alsa|asound|pulse)' trace.txt; then
    fail "serve --stdout read a sound library or its configuration (above)"
fi

# 8000 Hz 16-bit linear: 16000 bytes a second.
set +e
alone "$tool" serve inst --stdout 2>stall.err | python3 "$source_dir/tests/e2e/feed_stall.py" \
    16000 30 60 >stall.out
status=${PIPESTATUS[1]}
set -e
cat stall.out
[ "$status" = 0 ] || fail "after a 30 s stall the feed did not keep with the clock"
drops=$(grep -c 'dropped' stall.err || true)
[ "$drops" = 1 ] || { fail "the drop was logged $drops times, not once"; cat stall.err; }
seconds=$(sed -n 's/.*dropped \([0-9.]*\) s.*/\1/p' stall.err)
# The stall less what the pipe and the late limit keep.
python3 -c "import sys; sys.exit(0 if 26 <= float('${seconds:-0}') <= 30.5 else 1)" ||
    fail "the log says ${seconds:-nothing} s dropped for a 30 s stall"

[ "$fails" = 0 ] || exit 1
echo "feed alone: quiet, no socket, no sound library; a 30 s stall kept with the clock"
