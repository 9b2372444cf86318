#!/usr/bin/env bash
# pause and resume through a running player's socket: paused, the feed goes on with silence and
# the programme holds its place (status says paused and its countdown to the next message
# stands still); resumed, the programme plays on. Without a running player pause is refused in
# one line with exit 3 and nothing changes. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
work="$(mktemp -d)"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
# shellcheck source=/dev/null
source "$source_dir/tests/e2e/live_fixture.bash"
cd "$work"
make_live_installation "$tool" "$work"

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

before=$(cd inst && sha256sum ./* | sort)
status=0
"$tool" pause inst >offline.out 2>offline.err || status=$?
[ "$status" = 3 ] || fail "pause without a player ended with $status"
[ "$(wc -l <offline.err)" = 1 ] && grep -q "acts on a running player" offline.err ||
    fail "pause without a player said: $(cat offline.err)"
[ "$(cd inst && sha256sum ./* | sort)" = "$before" ] || fail "a refused pause changed the installation"

"$tool" serve inst --stdout --rate 8000 >feed.raw 2>serve.err &
pids+=($!)
size() { stat -c %s feed.raw 2>/dev/null || echo 0; }
# Waits (generously: a loaded machine) until the feed has grown by $1 bytes.
grown_by() {
    local want=$(($(size) + $1))
    for _ in $(seq 1 600); do
        [ "$(size)" -ge "$want" ] && return 0
        sleep 0.1
    done
    return 1
}
# The loudest sample of the feed's last 8000 bytes (a quarter second at 8000 Hz).
loudest_last() {
    python3 - feed.raw <<'PY'
import array, os, sys
with open(sys.argv[1], 'rb') as f:
    f.seek(max(0, os.path.getsize(sys.argv[1]) - 8000) & ~1)
    a = array.array('h'); a.frombytes(f.read())
print(max((abs(x) for x in a), default=0))
PY
}
field() { python3 -c 'import json,sys; print(json.load(sys.stdin)[sys.argv[1]])' "$1"; }

# Sends pause or resume ($1), which must say $2, after which status must say $3 (its JSON in $4).
turn() {
    "$tool" "$1" inst >"$1.out" 2>"$1.err" || fail "$1 ended with $?: $(cat "$1.err")"
    grep -qx "$2" "$1.out" || fail "$1 said: $(cat "$1.out")"
    "$tool" status inst --json >"$4"
    [ "$(field state <"$4")" = "$3" ] || fail "status after $1: $(cat "$4")"
}

grown_by 32000 || { fail "serve fed nothing"; cat serve.err; exit 1; }
turn pause paused paused paused1.json
# Well past what was written ahead of its time, the feed is silence.
grown_by 64000 || fail "the feed stopped while paused"
[ "$(loudest_last)" -le 2 ] || fail "the paused feed is not silence (peak $(loudest_last))"
"$tool" status inst --json >paused2.json
[ "$(field next_in_seconds <paused1.json)" = "$(field next_in_seconds <paused2.json)" ] ||
    fail "the programme moved while paused: next message in $(field next_in_seconds <paused1.json) s, then $(field next_in_seconds <paused2.json) s"

turn resume playing playing resumed.json
grown_by 64000 || fail "the feed stopped after resume"
[ "$(loudest_last)" -gt 100 ] || fail "the resumed feed is silence"

kill -TERM "${pids[0]}"
wait "${pids[0]}" || fail "serve ended with $?"
[ "$fails" -eq 0 ] && echo "pause held the programme with silence, resume played it on"
exit $((fails > 0))
