#!/usr/bin/env bash
# qorlum-tool record through a real sound server: the FIFO-fed capture source is fed a spoken
# message, the tool records it from ALSA's default input and stores it as a new user message,
# levelled and trimmed about as `message add` stores the same speech from its file (the two
# differ only in where the speech falls among the buffers and how much silence the device
# added around it); Ctrl-C then ends a second recording that replaces the first message's audio
# and keeps its name. Args: BUILD_DIR SOURCE_DIR.
#
# The test runs its own sound server: the capture source has one FIFO, which no other test may
# feed at the same time.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
work="$(mktemp -d)"

unset QORLUM_SOUND_PID QORLUM_SOUND_DIR
# shellcheck source=/dev/null
source "$source_dir/scripts/sound-server.sh"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    sound_server_stop
    rm -rf "$work"
}
trap cleanup EXIT
sound_server_start
cd "$work"

espeak-ng -w voice.wav "Thank you for holding. Our shop is open from nine until six, Monday to Saturday."
sox voice.wav -r 11025 -c 1 -b 16 speech.wav
sox speech.wav -t raw -e signed -b 16 speech.raw
mkdir inst reference

wait_for_capture() {
    for _ in $(seq 1 200); do
        if sound_server__pactl list short source-outputs | grep -q .; then
            return 0
        fi
        sleep 0.05
    done
    echo "FAIL: the recording never connected to the capture source"
    exit 1
}
# The pipe source has no clock of its own: it passes on whatever the FIFO gives as fast as it
# comes, so the feeder keeps the pace of a microphone. Whole frames only: the source aborts on
# a chunk of an odd number of bytes.
feed() { # 1024 samples of silence, the speech, then silence until killed
    python3 - speech.raw "$QORLUM_SOURCE_FIFO" <<'PY' &
import sys, time
speech = open(sys.argv[1], "rb").read()
out = open(sys.argv[2], "wb", buffering=0)
chunk, sent, start = 2048, 0, time.monotonic()
def put(data):
    global sent
    out.write(data)
    sent += len(data) // 2
    time.sleep(max(0.0, start + sent / 11025 - time.monotonic()))
put(bytes(chunk))
for i in range(0, len(speech) // 2 * 2, chunk):
    put(speech[i : i + chunk])
while True:
    put(bytes(chunk))
PY
    feeder=$!
    pids+=($feeder)
}
stop_feeding() {
    kill "$feeder" 2>/dev/null || true
    wait "$feeder" 2>/dev/null || true
}
field() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" "$@"; }

speech_seconds=$(soxi -D speech.wav)
seconds=$(python3 -c "import math; print(math.ceil($speech_seconds) + 3)")

"$tool" record inst --new --device default --seconds "$seconds" >first.json 2>first.err &
rec=$!
pids+=($rec)
wait_for_capture
feed
wait "$rec" || { echo "FAIL: record ended with $?"; cat first.err; exit 1; }
stop_feeding
[ ! -e inst/rec.tmp ] || { echo "FAIL: rec.tmp left behind"; exit 1; }

# The same speech as a file, with about the silence the recording had around it.
sox speech.wav padded.wav pad 0.093 "$(python3 -c "print($seconds - $speech_seconds - 0.093)")"
"$tool" message add reference padded.wav >reference.json
python3 - first.json reference.json inst reference <<'PY'
import json, sys
got, want = (json.load(open(p)) for p in sys.argv[1:3])
def audio(entry, d):
    data = open(f"{d}/afl{entry['slot']:03d}.aud", "rb").read()
    return [b - 256 if b > 127 else b for b in data[: entry["length"]]]
a, b = audio(got, sys.argv[3]), audio(want, sys.argv[4])
print(f"recorded: length {got['length']}, level {got['speech_level']}, gain {got['speech_gain']}; "
      f"from the file: length {want['length']}, level {want['speech_level']}, gain {want['speech_gain']}")
assert got["index"] == 0 and got["name"] == "User Message" and got["music_link"] == -3, got
assert got["length"] > 22050 and len(a) == got["length"], "the message is not all there"
assert abs(got["length"] - want["length"]) <= 4 * 2048, "the recording is not the speech fed"
assert abs(got["speech_level"] - want["speech_level"]) <= 3, "a different level was found"
assert min(a) >= -126 and max(a) <= 127, "peaks beyond -126..127"
assert max(a) >= 100 or min(a) <= -100, "the speech was not levelled up to full scale"
PY

# Ctrl-C ends a recording for message 0: it gets the new audio and keeps its name.
"$tool" message list inst >before.json
old_slot=$(python3 -c "import json; print(json.load(open('before.json'))[0]['slot'])")
"$tool" record inst --message 0 --device default >second.json 2>second.err &
rec=$!
pids+=($rec)
wait_for_capture
feed
sleep "$seconds"
kill -INT "$rec"
wait "$rec" || { echo "FAIL: record after Ctrl-C ended with $?"; cat second.err; exit 1; }
stop_feeding
[ "$(field second.json index)" = 0 ] || { echo "FAIL: not message 0"; cat second.json; exit 1; }
[ "$(field second.json name)" = "User Message" ] || { echo "FAIL: the name changed"; exit 1; }
new_slot=$(field second.json slot)
[ "$new_slot" != "$old_slot" ] || { echo "FAIL: the audio was not replaced"; exit 1; }
[ ! -e "inst/afl$(printf %03d "$old_slot").aud" ] || { echo "FAIL: the old audio is left"; exit 1; }
[ "$("$tool" message list inst | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))')" = 1 ] ||
    { echo "FAIL: the list is not the one re-recorded message"; exit 1; }
echo "PASS"
