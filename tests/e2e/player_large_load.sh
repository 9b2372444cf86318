#!/usr/bin/env bash
# A pack of 40 MB of audio loads through the load dialog while the player plays: the programme
# recorded from the sink has no gap from the first sound to a second past the end of the load,
# however long the load takes, and the pack's sounds are all stored. The player runs on a sink of its own, so other tests playing at the
# same time cannot fill a gap. The pack is read as from a slow disk (slow_pack_read.c), so the
# load lasts longer than the sound queued at the device (the ring's 8.9 s) and than the output's
# start, on a fast machine as on a loaded one: a load that held up the programme would leave a
# gap, and the first sound comes while the load goes on. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
# shellcheck source=tests/e2e/player_fixture.bash
source "$(dirname "$0")/player_fixture.bash" "$1" "$2" qorlum_load
# shellcheck source=tests/e2e/build_kind.bash
source "$(dirname "$0")/build_kind.bash"

pack_taken() { [ ! -e "$inst/audpck.qor" ]; }
fail() { echo "FAIL: $*"; echo "player log:"; cat "$work/player.log"; exit 1; }

cd "$work"
mkdir "$inst"
cp "$player" "$source_dir/resources/qorlum.html" "$inst/"

# The programme that plays during the load: a continuous tune and two messages.
sox -n -r 22050 -c 1 tune.wav synth 8 sine 220 sine 330 vol 0.5
sox -n -r 11025 -c 1 welcome.wav synth 2 sine 600 vol 0.5
sox -n -r 11025 -c 1 hours.wav synth 3 sine 500 vol 0.5
cat >first.json <<'JSON'
{
  "pack_info": {"messages_by": "Lumora Studio", "contact": "555 0100"},
  "messages": [
    {"name": "Welcome", "audio": "welcome.wav", "importance": 85},
    {"name": "Opening hours", "audio": "hours.wav", "importance": 72}
  ],
  "background_music": [{"audio": "tune.wav", "repeat_count": 2}]
}
JSON
"$tool" pack build first.json -o "$inst/audpck.qor" >/dev/null
start_player setup.raw install
wait_for 120 pack_taken || fail "the first pack was not imported"
wait_for 120 has_sound setup.raw || fail "the first programme did not play"
stop_player

# Four messages of 10,032,750 samples each: 40 MB of audio, each sound distinct.
for f in 440 470 510 550; do
  sox -n -r 11025 -c 1 "long$f.wav" synth 910 sine "$f" vol 0.6
done
cat >large.json <<'JSON'
{
  "pack_info": {"messages_by": "Large Studio", "contact": "555 0199"},
  "messages": [
    {"name": "Long one", "audio": "long440.wav", "importance": 72},
    {"name": "Long two", "audio": "long470.wav", "importance": 72},
    {"name": "Long three", "audio": "long510.wav", "importance": 72},
    {"name": "Long four", "audio": "long550.wav", "importance": 72}
  ]
}
JSON
"$tool" pack build large.json -o "$inst/audpck.qor" >/dev/null
rm -f long*.wav

# The pack read at a rate that makes one pass over it take 6 s.
cc -shared -fPIC -O1 -o "$work/slow_pack_read.so" "$source_dir/tests/e2e/slow_pack_read.c" -ldl ||
  fail "the slow disk shim did not build"
slow_rate=$(($(stat -c %s "$inst/audpck.qor") / 6))

# A first run again: the main window's set-up loads the pack through the load dialog while the
# programme of the first pack plays on. The null sink's monitor records silence while nothing
# plays, so a sample's place in the recording is its time since the recording began.
rate=11025
recording_start=$(date +%s.%N)
QORLUM_SLOW_NAME=audpck.qor QORLUM_SLOW_RATE=$slow_rate LD_PRELOAD="$work/slow_pack_read.so" \
  ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0" start_player load.raw install
wait_for 600 pack_taken || fail "the large pack did not finish loading"
load_end=$(date +%s.%N)
# The samples up to the end of the load and a second past it, however slowly the recorder
# delivers them; and the state saved with the new pack (on the player's next idle pass).
load_end_sample=$(awk -v a="$recording_start" -v b="$load_end" -v r=$rate \
  'BEGIN { printf "%d", (b - a) * r }')
window=$((load_end_sample + rate))
recorded() { [ "$(($(stat -c %s load.raw) / 2))" -ge "$window" ]; }
wait_for 120 recorded || fail "the recording did not reach a second past the end of the load"
state_saved() { grep -qa "Long four" "$inst/qorlum.dat"; }
wait_for 120 state_saved || fail "the state was not saved with the large pack"
kill -0 "$playing" || fail "the player ended"
stop_player

"$tool" state dump "$inst" >state.json
for n in one two three four; do
  grep -q "\"Long $n\"" state.json || fail "message Long $n missing from the state"
done
stored=0
for f in "$inst"/afl*.aud; do
  if [ "$(stat -c %s "$f")" = 10032750 ]; then stored=$((stored + 1)); fi
done
[ "$stored" = 4 ] || fail "four stored sounds of 10032750 samples expected, found $stored"

# Over the window, from the first sound on: no stretch of silence longer than 0.3 s in a
# release build (the programme's own fades pass through zero for a few samples only); a debug
# or sanitizer build on a loaded machine is held to 2 s, the programme going on rather than in
# time. The first sound must come before the load ends, or nothing
# played during it.
longest_allowed=22050
if strict_timing "$build"; then longest_allowed=3307; fi
report="$(od -An -t d2 -v -w2 -N $((window * 2)) load.raw | awk '
  $1 != 0 { if (!started) first = NR - 1; if (started && run > longest) longest = run;
            started = 1; run = 0; heard++; next }
  started { run++ }
  END { if (run > longest) longest = run; print started ? first : -1, heard + 0, longest + 0 }')"
read -r first heard longest <<<"$report"
echo "large load: $(awk -v a="$recording_start" -v b="$load_end" 'BEGIN { printf "%.1f", b - a }') s" \
  "from the player's start to the end of the load; window of $window samples, first sound at" \
  "sample $first, load end at sample $load_end_sample, $heard sounding, longest silence $longest samples" \
  "($longest_allowed allowed)"
if [ "$first" -lt 0 ] || [ "$first" -ge "$load_end_sample" ]; then
  fail "nothing played during the load"
fi
[ "$longest" -le "$longest_allowed" ] || fail "a gap of $longest samples in the programme during the load"
echo "player large load: ok"
