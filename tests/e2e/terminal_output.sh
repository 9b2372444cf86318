#!/usr/bin/env bash
# The progress line `pack build` redraws in place is drawn only where control sequences mean
# something: on a terminal (a pty made by script(1)) with TERM=xterm it uses them; with
# TERM=dumb, with NO_COLOR set, or with stderr not a terminal, the output holds no escape
# sequence and no carriage return. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
command -v script >/dev/null || { echo "no script (bsdutils)"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
# shellcheck source=/dev/null
source "$source_dir/tests/e2e/checks.bash"
# shellcheck source=/dev/null
source "$source_dir/tests/e2e/live_fixture.bash"
cd "$work"
make_live_installation "$tool" "$work"

# NAME ENV...: the build's terminal output (stdout and stderr together, as the pty has them).
on_terminal() {
    local name=$1
    shift
    env "$@" script -qec "'$tool' pack build manifest.json -o $name.qor --no-cache" /dev/null \
        >"$name.out" 2>&1 || fail "pack build on a terminal ($*) failed: $(cat "$name.out")"
}
# An escape, or a carriage return that starts a line over (a pty ends each line with "\r\n").
has_controls() { LC_ALL=C grep -q $'\e' "$1" || LC_ALL=C grep -q $'\r.' "$1"; }

on_terminal xterm TERM=xterm
has_controls xterm.out || fail "TERM=xterm drew no progress line: the check cannot see one"
for setting in "TERM=dumb" "TERM=xterm NO_COLOR=1"; do
    name="${setting// /_}"
    # shellcheck disable=SC2086
    on_terminal "$name" $setting
    has_controls "$name.out" && fail "$setting: control sequences in $(cat -v "$name.out")"
done
TERM=xterm "$tool" pack build manifest.json -o piped.qor --no-cache >piped.out 2>piped.err ||
    fail "pack build to a pipe failed"
has_controls piped.err && fail "stderr not a terminal: $(cat -v piped.err)"

[ "$fails" -eq 0 ] || exit 1
echo "control sequences only where a terminal takes them"
