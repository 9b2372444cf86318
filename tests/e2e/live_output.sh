#!/usr/bin/env bash
# The programme played through ALSA into a PulseAudio null sink and recorded from the sink's
# monitor is, sample for sample, the offline render of the same installation from the same
# start; the sink is then unloaded mid-play and loaded again, and the programme resumes further
# on, as if the device had played on meanwhile. Args: BUILD_DIR SOURCE_DIR.
#
# The test runs its own sound server (it unloads the sink, which must not disturb others).
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
match="$source_dir/tests/e2e/audio_match.py"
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
"$tool" play inst --device default --seconds 32 >play.out 2>play.err &
play_pid=$!
pids+=($play_pid)
sleep 20
stop_recording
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
echo "live output through ALSA: ok"
