#!/usr/bin/env bash
# CPU time, wake-ups and peak memory of `qorlum-tool play`, `qorlum-tool serve` and the windowed
# player (offscreen, minimized as it starts without an argument) against `aplay` playing the
# same programme, rendered to a file, into the same null sink of a private sound server, one
# after the other in one run. A wake-up is a context switch of any of the process's threads (voluntary or not),
# counted from /proc over a window that starts once playing has settled.
#
# usage: scripts/measure-play.sh [BUILD_DIR] (default build/release, built when missing)
# MEASURE_SECONDS sets the window (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build/release}
if [ ! -x "$build/tools/qorlum-tool" ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$(nproc)" >/dev/null
fi
tool="$(cd "$build" && pwd)/tools/qorlum-tool"
window=${MEASURE_SECONDS:-60}
settle=3

work=$(mktemp -d)
unset QORLUM_SOUND_PID QORLUM_SOUND_DIR
# shellcheck source=/dev/null
source scripts/sound-server.sh
# shellcheck source=/dev/null
source tests/e2e/live_fixture.bash
player=""
cleanup() {
    [ -n "$player" ] && kill "$player" 2>/dev/null || true
    sound_server_stop
    rm -rf "$work"
}
trap cleanup EXIT
sound_server_start
make_live_installation "$tool" "$work"
"$tool" render "$work/inst" --start "$(date +%s)" --seconds $((window + settle + 5)) \
    --out "$work/programme.wav"

ticks=$(getconf CLK_TCK)
# CPU ticks (user + system, all threads) and context switches of all threads of PID.
sample() {
    local pid=$1 cpu switches=0 f
    cpu=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    for f in /proc/"$pid"/task/*/status; do
        switches=$((switches + $(awk '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print s + 0 }' "$f" 2>/dev/null || echo 0)))
    done
    echo "$cpu $switches"
}

# NAME, then the command: runs it, measures the window, prints one row.
measure() {
    local name=$1
    shift
    "$@" >/dev/null 2>&1 &
    player=$!
    sleep "$settle"
    read -r cpu0 sw0 < <(sample "$player")
    sleep "$window"
    read -r cpu1 sw1 < <(sample "$player")
    rss=$(awk '/^VmHWM/ { print $2 }' "/proc/$player/status")
    kill "$player" 2>/dev/null || true
    wait "$player" 2>/dev/null || true
    player=""
    python3 - "$name" "$cpu0" "$cpu1" "$sw0" "$sw1" "$ticks" "$window" "$rss" <<'PY'
import sys
name, c0, c1, s0, s1, ticks, window, rss = sys.argv[1], *map(int, sys.argv[2:])
per_min = 60 / window
print(f"{name:<22} {(c1 - c0) / ticks * per_min:8.3f} {(s1 - s0) * per_min:10.0f} {rss / 1024:9.1f}")
PY
}

echo "over ${window} s, scaled to one minute"
printf '%-22s %8s %10s %9s\n' "player" "cpu s" "wake-ups" "peak MiB"
measure "qorlum-tool play" "$tool" play "$work/inst" --device default --seconds $((window + settle + 5))
measure "qorlum-tool serve" "$tool" serve "$work/inst" --device default
cp "$build/src/app/qorlumr" "$work/inst/qorlumr"
measure "qorlumr (minimized)" env QT_QPA_PLATFORM=offscreen "$work/inst/qorlumr"
measure "aplay (rendered)" aplay -q -D default "$work/programme.wav"
