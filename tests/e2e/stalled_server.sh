#!/usr/bin/env bash
# A sound server that stops answering while the player writes to it (hung, or paused by a
# debugger) must not keep the player from closing its output: `play` is told to end while the
# server is paused and has to end on its own, before the server runs again. ALSA's pulse plugin
# gives up on the server's answers after its own timeout (about 30 s), so the bound is wide.
# Args: BUILD_DIR SOURCE_DIR.
#
# The test runs its own sound server (it pauses it, which must not disturb others).
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
work="$(mktemp -d)"

unset QORLUM_SOUND_PID QORLUM_SOUND_DIR
# shellcheck source=/dev/null
source "$source_dir/scripts/sound-server.sh"
play_pid=
cleanup() {
    if [ -n "${QORLUM_SOUND_PID:-}" ]; then kill -CONT "$QORLUM_SOUND_PID" 2>/dev/null || true; fi
    if [ -n "$play_pid" ]; then kill "$play_pid" 2>/dev/null || true; fi
    sound_server_stop
    rm -rf "$work"
}
trap cleanup EXIT
sound_server_start
cd "$work"
mkdir inst # no pack: the programme is silence, which the device plays all the same

"$tool" play inst --device default --seconds 4 >play.out 2>play.err &
play_pid=$!
sleep 2
kill -STOP "$QORLUM_SOUND_PID"
ended=no
for _ in $(seq 1 180); do
    if ! kill -0 "$play_pid" 2>/dev/null; then
        ended=yes
        break
    fi
    sleep 0.5
done
kill -CONT "$QORLUM_SOUND_PID"
if [ "$ended" != yes ]; then
    echo "FAIL: play did not end within 90 s while the sound server was paused"
    exit 1
fi
status=0
wait "$play_pid" || status=$?
play_pid=
[ "$status" -eq 0 ] || { echo "FAIL: play ended with $status"; cat play.err; exit 1; }
echo "closing on a paused sound server: ok"
