#!/usr/bin/env bash
# The programme played through ALSA (or the back end of QORLUM_LIVE_DEVICE, as
# live_output_native.sh runs it) into a PulseAudio null sink and recorded from the sink's
# monitor is, sample for sample, the offline render of the same installation from the same
# start; the sink is then unloaded mid-play and loaded again, and the programme resumes further
# on, as if the device had played on meanwhile. Args: BUILD_DIR SOURCE_DIR.
#
# The test runs its own sound server (it unloads the sink, which must not disturb others).
set -euo pipefail
device=${QORLUM_LIVE_DEVICE:-alsa:default}
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
match="$source_dir/tests/e2e/audio_match.py"
# shellcheck source=tests/e2e/build_kind.bash
source "$source_dir/tests/e2e/build_kind.bash"
work="$(mktemp -d)"

# shellcheck source=/dev/null
source "$source_dir/tests/e2e/live_fixture.bash"
live_server_start "$work"
cd "$work"

make_live_installation "$tool" "$work"
volume=$(live_installation_volume "$tool" inst)

record() { # FILE: records the sink's monitor until killed; returns once the recording runs
    parec -d "$QORLUM_SINK.monitor" --rate=11025 --format=s16le --channels=1 --raw >"$1" &
    recorder=$!
    pids+=($recorder)
    for _ in $(seq 1 200); do
        if sound_server__pactl list short source-outputs | grep -q .; then
            return 0
        fi
        sleep 0.05
    done
    echo "FAIL: the recorder never connected"
    exit 1
}
stop_recording() {
    kill "$recorder"
    wait "$recorder" 2>/dev/null || true
}

rate=11025
record first.raw
play_started=$(date +%s.%N)
"$tool" play inst --device "$device" --seconds 40 >play.out 2>play.err &
play_pid=$!
pids+=($play_pid)
# The first recording goes on until it holds 16 s from its first sound, however slowly a loaded
# machine starts the player (a generous bound: while play lives, and at most 120 s); it prints
# when the first sound came, in seconds after play was started.
first_sound=$(python3 - first.raw "$play_started" "$play_pid" $((16 * rate)) <<'PY'
import os, sys, time
from array import array
path, started, pid, want = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
first, heard_at, seen = -1, None, 0
deadline = time.time() + 120
while time.time() < deadline:
    size = os.path.getsize(path) // 2
    if first < 0 and size > seen:
        a = array("h")
        with open(path, "rb") as f:
            f.seek(2 * seen)
            a.frombytes(f.read(2 * (size - seen)))
        i = next((k for k, v in enumerate(a) if v != 0), -1)
        if i >= 0:
            first, heard_at = seen + i, time.time()
        seen += len(a)
    if first >= 0 and size >= first + want:
        print(f"{heard_at - started:.2f}")
        sys.exit(0)
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        break
    time.sleep(0.1)
print("never" if first < 0 else f"{heard_at - started:.2f}")
sys.exit(1)
PY
) || { echo "FAIL: the recording never held 16 s of the programme (first sound: $first_sound)"
    cat play.err; exit 1; }
stop_recording
echo "the first sound came $first_sound s after play was started"
sound_server__pactl unload-module module-null-sink
sleep 3
sound_server__pactl load-module module-null-sink "$QORLUM_SINK_ARGS" >/dev/null
sound_server__pactl set-default-sink "$QORLUM_SINK"
record second.raw
wait "$play_pid" || { echo "FAIL: play ended with $?"; cat play.err; exit 1; }
sleep 0.5
stop_recording

start=$(awk '$1 == "start" { print $2 }' play.out)
[ -n "$start" ] || { echo "FAIL: play printed no start line"; cat play.out play.err; exit 1; }
"$tool" render inst --start "$start" --seconds 60 --out render.raw

fails=0
check() { # description, then a python condition on the match result `r`
    local what=$1 result=$2 cond=$3
    if ! python3 -c "import json,sys; r=json.loads(sys.argv[1]); sys.exit(0 if ($cond) else 1)" "$result"; then
        echo "FAIL: $what: $result"
        fails=$((fails + 1))
    fi
}

first=$(python3 "$match" first.raw render.raw --volume "$volume")
echo "before the sink went: $first"
check "the recording is the render from its start" "$first" \
    "r['found'] and r['ref_start'] == r['ref_first_sound']"
check "at least 15 s played exactly" "$first" "r['found'] and r['matched'] >= 15 * $rate"
# A release build starts playing within 5 s; a debug or sanitizer build only has to get there.
if strict_timing "$build"; then
    awk -v t="$first_sound" 'BEGIN { exit !(t <= 5) }' ||
        { echo "FAIL: the first sound came $first_sound s after play was started, not within 5 s"
            fails=$((fails + 1)); }
fi
check "nothing but silence after the match" "$first" "r['found'] and r['trailing_noise'] == 0"

end_first=$(python3 -c "import json,sys; r=json.loads(sys.argv[1]); print(r['ref_start'] + r['matched'])" "$first")
second=$(python3 "$match" second.raw render.raw --volume "$volume" --after "$end_first")
echo "after the sink came back: $second"
check "the programme resumed" "$second" "r['found'] and r['matched'] >= 4 * $rate"
check "it moved on while the device was gone" "$second" \
    "r['found'] and r['ref_start'] >= $end_first + $rate"
check "nothing but silence after the resumed match" "$second" \
    "r['found'] and r['trailing_noise'] == 0"

[ "$fails" -eq 0 ] || exit 1
echo "live output through $device: ok"
