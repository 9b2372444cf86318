#!/usr/bin/env bash
# The native sound-server back end under what a desktop does to it, on a sound server of the
# test's own: the stream is named for the mixer (media.name, role music); a level change is
# heard in the sink's monitor within 1 s of the command; moved by
# `pactl move-sink-input` to another sink it plays there, with no loss told; the server killed
# and started again while it plays: the loss and the return are logged, and sound is back in
# the sink's monitor within 2 s of the server answering again. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
work="$(mktemp -d)"
# shellcheck source=/dev/null
source "$source_dir/tests/e2e/live_fixture.bash"
live_server_start "$work"
cd "$work"

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
# wait_for SECONDS COMMAND...: true once COMMAND succeeds, false when SECONDS pass first.
wait_for() {
    local until=$(($(date +%s) + $1))
    shift
    until "$@"; do
        [ "$(date +%s)" -lt "$until" ] || return 1
        sleep 0.1
    done
}
said() { grep -q "$1" serve.log; }
our_input() { sound_server__pactl list short sink-inputs | awk 'NR == 1 { print $1 }'; }
# Seconds from now until SINK's monitor carries sound (a sample not 0), at most 10; "never".
first_sound_in() {
    python3 - "$1" <<'PY'
import subprocess, sys, time
from array import array
start = time.monotonic()
rec = subprocess.Popen(["parec", "-d", sys.argv[1] + ".monitor", "--rate=11025",
                        "--format=s16le", "--channels=1", "--raw", "--latency-msec=20"],
                       stdout=subprocess.PIPE)
heard = None
while heard is None and time.monotonic() - start < 10:
    a = array("h")
    a.frombytes(rec.stdout.read(220))
    if any(a):
        heard = time.monotonic() - start
rec.kill()
print("never" if heard is None else f"{heard:.2f}")
PY
}

# Two steady tones at one amplitude, so the level is the peak of any 10 ms of the monitor.
make_tone_installation "$tool"
"$tool" settings inst --level 100 >/dev/null
"$tool" serve inst --device pulse:default 2>serve.log &
pids+=($!)
wait_for 30 said "playing on" || { fail "serve did not start"; cat serve.log; exit 1; }
wait_for 10 test -n "$(our_input)" || fail "no stream on the server"

sound_server__pactl list sink-inputs >inputs.txt
grep -q 'media.name = "Qor Lumora: on-hold programme"' inputs.txt ||
    fail "the stream is not named for the mixer"
grep -q 'media.role = "music"' inputs.txt || fail "the stream's role is not music"

# The level lowered from 100 to 20: the seconds from the command's return to the first 10 ms
# of the monitor at a third of the peak or less, the monitor's clock taken from its first
# sample on.
python3 - "$QORLUM_SINK" "$tool" >level.txt <<'PY'
import subprocess, sys, time
from array import array
rate, window = 11025, 110
rec = subprocess.Popen(["parec", "-d", sys.argv[1] + ".monitor", "--rate=11025",
                        "--format=s16le", "--channels=1", "--raw", "--latency-msec=20"],
                       stdout=subprocess.PIPE)
def peaks(seconds):
    for _ in range(int(seconds * rate / window)):
        a = array("h")
        a.frombytes(rec.stdout.read(2 * window))
        yield max(abs(v) for v in a)
first = rec.stdout.read(2)
began = time.monotonic()
full = max(peaks(2))
subprocess.run([sys.argv[2], "settings", "inst", "--level", "20"], check=True,
               stdout=subprocess.DEVNULL)
asked = time.monotonic() - began
heard = None
for k, p in enumerate(peaks(6)):
    if p * 3 <= full:
        heard = 2 + (k * window + 1) / rate - asked
        break
rec.kill()
print("never" if heard is None else f"{heard:.2f}", full)
PY
read -r level_heard level_full <level.txt
echo "the level change heard after $level_heard s (full peak $level_full)"
python3 -c "import sys; sys.exit(0 if sys.argv[1] != 'never' and float(sys.argv[1]) <= 1 else 1)" \
    "$level_heard" || fail "the level change was heard after $level_heard s, not within 1 s"

# Moved by the user to another sink, it plays there.
sound_server__pactl load-module module-null-sink sink_name=other_sink rate=11025 \
    format=s16le channels=1 >/dev/null
sound_server__pactl move-sink-input "$(our_input)" other_sink
heard=$(first_sound_in other_sink)
echo "after the move, sound in the other sink after $heard s"
[ "$heard" != never ] || fail "nothing plays in the sink the stream was moved to"
sleep 2
sound_server__pactl list sink-inputs | grep -q "Sink: $(sound_server__pactl list short sinks |
    awk '$2 == "other_sink" { print $1 }')$" || fail "the stream left the sink it was moved to"
if said "lost"; then fail "a move was told as a lost output"; fi

# The server killed and started again.
sound_server_kill
wait_for 20 said "sound output .* lost at " || { fail "the loss was not told"; cat serve.log; }
sleep 2
sound_server_revive
heard=$(first_sound_in "$QORLUM_SINK")
echo "after the server came back, sound after $heard s"
[ "$heard" != never ] || fail "no sound after the server came back"
python3 -c "import sys; sys.exit(0 if sys.argv[1] != 'never' and float(sys.argv[1]) <= 2 else 1)" \
    "$heard" || fail "sound came back $heard s after the server, not within 2 s"
wait_for 20 said "sound output .* is back at " || { fail "the return was not told"; cat serve.log; }

[ "$fails" -eq 0 ] || { cat serve.log; exit 1; }
echo "native output: named, moved, lost and back: ok"
