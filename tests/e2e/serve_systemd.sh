#!/usr/bin/env bash
# serve as systemd runs it, on a sound server the test kills and starts again under it:
# - the notify protocol (a datagram socket as NOTIFY_SOCKET): READY=1, STATUS= following the
#   state (playing on the device, output retrying since T, back to playing), WATCHDOG=1 at about
#   half of WATCHDOG_USEC also while the device is lost or never opens, STOPPING=1 and exit 0
#   on SIGTERM, also when the device never opened;
# - the loss and the return of the output logged with the time and shown by `status` (output
#   lost since T, retrying; silent for N s today);
# - the journal's priority prefixes when JOURNAL_STREAM names stderr, and none otherwise;
# - a stalled output (the sound server stopped) logged once, its move again once, and pinged again;
# - an installation with nothing to play says so once (log, status, STATUS=) while --stdout
#   still feeds silence;
# - a second player refused by the lock exits 75, which the unit lists in
#   RestartPreventExitStatus=.
# Args: BUILD_DIR SOURCE_DIR. The test runs its own sound server (it kills it, which must not
# disturb others).
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
recorder="$source_dir/tests/e2e/notify_recorder.py"
work="$(mktemp -d)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

unset QORLUM_SOUND_PID QORLUM_SOUND_DIR
# shellcheck source=/dev/null
source "$source_dir/scripts/sound-server.sh"
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    sound_server_stop
    rm -rf "$work"
}
trap cleanup EXIT
sound_server_start
cd "$work"

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
# Generous: a debug build on a loaded machine, and the pulse plugin's own timeouts.
bound=90

# wait_for SECONDS CMD...: waits up to SECONDS for CMD to succeed.
wait_for() {
    local until=$((SECONDS + $1))
    shift
    while ! "$@" 2>/dev/null; do
        [ "$SECONDS" -lt "$until" ] || return 1
        sleep 0.2
    done
}
said() { grep -q -- "$2" "$1"; }
told() { cut -d' ' -f2- "$1" | grep -q -- "^$2"; }
# pings LOG FROM TO: the WATCHDOG=1 received between the two wall-clock times.
pings() { awk -v a="$2" -v b="$3" '$2 == "WATCHDOG=1" && $1 >= a && $1 <= b' "$1" | wc -l; }
now() { date +%s.%N; }

# RECORD: starts a notify recorder writing to notify-RECORD.log; its socket is
# $work/RECORD.sock.
start_recorder() {
    python3 "$recorder" "$work/$1.sock" >"$work/notify-$1.log" &
    pids+=($!)
    wait_for 20 test -S "$work/$1.sock" || fail "the notify recorder $1 did not start"
}
# A watchdog window: sleeps SECONDS and checks that at least a third of the pings asked for
# (one every half of the interval of USEC microseconds) came meanwhile. Args: RECORD SECONDS
# USEC WHAT.
pinged_meanwhile() {
    local from to got want
    from=$(now)
    sleep "$2"
    to=$(now)
    got=$(pings "$work/notify-$1.log" "$from" "$to")
    want=$(($2 * 2000000 / $3 / 3))
    [ "$got" -ge "$want" ] || fail "$4: $got watchdog pings in $2 s, not the $want at least asked for"
}

# shellcheck source=/dev/null
source "$source_dir/tests/e2e/live_fixture.bash"
make_tone_installation "$tool"

# 1. The sound server killed under a playing serve, and started again.
start_recorder lost
NOTIFY_SOCKET="$work/lost.sock" WATCHDOG_USEC=2000000 "$tool" serve inst --device default \
    2>serve.log &
serve=$!
pids+=("$serve")
wait_for $bound told notify-lost.log "READY=1" || fail "serve did not say READY=1"
wait_for $bound told notify-lost.log "STATUS=playing on default" ||
    fail "STATUS= did not say playing on default"
wait_for $bound test -S inst/qorlum.sock || fail "serve made no control socket"
sound_server_kill
wait_for $bound said serve.log "sound output default .* lost at [0-9-]* [0-9:]*; " ||
    fail "the lost output was not logged with its time"
wait_for $bound told notify-lost.log "STATUS=output retrying since [0-9-]* [0-9:]*" ||
    fail "STATUS= did not say output retrying since T"
"$tool" status inst >lost_status.txt || fail "status while the output was lost failed"
grep -q "^state	output lost since [0-9-]* [0-9:]*, retrying$" lost_status.txt ||
    fail "status did not say output lost since T, retrying"
pinged_meanwhile lost 6 2000000 "the watchdog while the output was lost"
sound_server_revive
wait_for $bound said serve.log "sound output default .* is back at [0-9-]* [0-9:]* after [0-9]* s of silence" ||
    fail "the output's return was not logged with its time"
wait_for $bound sh -c "cut -d' ' -f2- notify-lost.log | sed -n '/^STATUS=output retrying/,\$p' | grep -q '^STATUS=playing on default'" ||
    fail "STATUS= did not come back to playing on default"
"$tool" status inst >back_status.txt || fail "status after the return failed"
grep -q "^state	playing$" back_status.txt || fail "status did not say playing after the return"
grep -q "^silence	silent for [1-9][0-9]* s today$" back_status.txt ||
    fail "status did not count the silent seconds"
# The sound server stopped (SIGSTOP) under it: the output stays open and takes nothing, so
# the stall is logged once and the pings stop; continued, the move is logged once and the pings
# go again.
kill -STOP "$QORLUM_SOUND_PID"
wait_for $bound said serve.log "the programme has not moved for [0-9]* s" || fail "the stall was not logged"
kill -CONT "$QORLUM_SOUND_PID"
wait_for $bound said serve.log "the programme moves again after [0-9]* s still; the watchdog is pinged again" ||
    fail "the move after the stall was not logged"
[ "$(grep -c "has not moved for" serve.log)" -eq 1 ] || fail "the stall was logged more than once"
[ "$(grep -c "moves again after" serve.log)" -eq 1 ] || fail "the move was logged more than once"
pinged_meanwhile lost 3 2000000 "the watchdog after the stall"
if grep -q "^<" serve.log; then fail "priority prefixes without the journal"; fi
kill -TERM "$serve"
rc=0
wait "$serve" || rc=$?
[ "$rc" -eq 0 ] || fail "serve ended by SIGTERM exited $rc"
wait_for 20 told notify-lost.log "STOPPING=1" || fail "serve did not say STOPPING=1"

# 2. The device never opens: the watchdog is pinged at half the interval all the same,
# SIGTERM ends it with exit 0, and the journal gets every line with its priority.
sound_server_kill
start_recorder never
: >never.log
JOURNAL_STREAM="$(stat -c %d:%i never.log)" NOTIFY_SOCKET="$work/never.sock" \
    WATCHDOG_USEC=1000000 "$tool" serve inst --device default 2>>never.log &
serve=$!
pids+=("$serve")
wait_for $bound told notify-never.log "READY=1" || fail "serve on a device that never opens did not say READY=1"
wait_for $bound told notify-never.log "STATUS=output retrying since" ||
    fail "STATUS= did not say output retrying for a device that never opens"
pinged_meanwhile never 6 1000000 "the watchdog while the device never opened"
kill -TERM "$serve"
rc=0
wait "$serve" || rc=$?
[ "$rc" -eq 0 ] || fail "serve ended by SIGTERM with its device never open exited $rc"
wait_for 20 told notify-never.log "STOPPING=1" || fail "serve with its device never open did not say STOPPING=1"
grep -q "^<4>qorlum-tool serve: sound output default .* does not open" never.log ||
    fail "the failing open has no <4> prefix in the journal"
grep -q "^<6>qorlum-tool serve: started in" never.log || fail "the start has no <6> prefix"
grep -q "^<6>qorlum-tool serve: stopping on TERM" never.log || fail "the stop has no <6> prefix"
grep -q "^<4>qorlum-tool: the sound device never opened" never.log ||
    fail "the device that never opened was not said as a warning"
if grep -qv "^<[346]>" never.log; then fail "a journal line without its priority"; fi
sound_server_revive

# 3. Nothing to play: said once, in status and STATUS=; --stdout feeds silence all the same.
mkdir empty
start_recorder empty
(NOTIFY_SOCKET="$work/empty.sock" "$tool" serve empty --stdout 2>empty.log |
    head -c 240000 >feed.raw) &
feed=$!
pids+=("$feed")
wait_for $bound said empty.log "nothing to play" || fail "nothing to play was not said"
wait_for $bound test -S empty/qorlum.sock || fail "the feeding serve made no control socket"
"$tool" status empty >empty_status.txt || fail "status of the empty installation failed"
grep -q "nothing to play" empty_status.txt || fail "status did not say nothing to play"
wait_for $bound told notify-empty.log "STATUS=nothing to play" || fail "STATUS= did not say nothing to play"

# 4. A second player on the held installation is refused with 75, the unit's no-restart status.
rc=0
"$tool" serve empty --stdout >/dev/null 2>refused.log || rc=$?
[ "$rc" -eq 75 ] || fail "a second serve refused by the lock exited $rc, not 75"
grep -q "^qorlum-tool: " refused.log || fail "the refusal said no line"
unit="$source_dir/packaging/systemd/qorlum.service"
grep -q "^RestartPreventExitStatus=.*\b75\b" "$unit" ||
    fail "the unit does not list 75 in RestartPreventExitStatus="

wait_for $bound sh -c "! kill -0 $feed" || fail "the feed did not end with its reader"
wait "$feed" || true
size=$(stat -c %s feed.raw)
[ "$size" -eq 240000 ] || fail "the feed of nothing to play wrote $size bytes, not 240000"
[ -z "$(tr -d '\0' <feed.raw | head -c 1)" ] || fail "the feed of nothing to play is not silence"
[ "$(grep -c "nothing to play" empty.log)" -eq 1 ] || fail "nothing to play was said more than once"

if [ "$fails" -ne 0 ]; then
    for f in serve.log notify-lost.log lost_status.txt back_status.txt never.log notify-never.log \
        empty.log notify-empty.log refused.log; do
        echo "== $f"
        cat "$f" 2>/dev/null || true
    done
    exit 1
fi
echo "serve under systemd, the sound server killed and back: ok"
