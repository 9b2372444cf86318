#!/usr/bin/env bash
# Times the loudness meter: the meter alone (bench/meter_speed.cpp: as built against the
# libsamplerate path it replaced, ten minutes of music-like sound), then `pack build` of an
# hour of music-like 44.1 kHz stereo sound (chords over pink noise, sox) and a spoken message,
# levelled, best of three. With OTHER_TOOL (a qorlum-tool built from an earlier commit), that
# tool builds the same manifest in the same runs, paired, and both packs are compared.
# Usage: [RUNS=N] bench/meter_bench.sh [BUILD_DIR] [OTHER_TOOL] (default build/release, 3 runs)
set -euo pipefail
build="${1:-build/release}"
tool="$(cd "$build" && pwd)/tools/qorlum-tool"
other="${2:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$build/bench/meter_speed" --benchmark_counters_tabular=true

sox -n -r 44100 -b 16 -c 5 -t wav - synth 3600 sine 220 sine 277.2 sine 329.6 sine 440 \
    pinknoise 2>/dev/null | sox - "$work/hour.wav" remix 1v0.2,2v0.2,3v0.2,4v0.2,5v0.04 1v0.2,2v0.2,3v0.2,4v0.2,5v0.04 \
    tremolo 0.125 40 2>/dev/null
espeak-ng -w "$work/voice.wav" "Thank you for holding. Your call is important to us."
cat > "$work/manifest.json" <<JSON
{
  "messages": [{"name": "Holding", "audio": "voice.wav"}],
  "background_music": [{"audio": "hour.wav", "repeat_count": 3, "play_length": "30s"}]
}
JSON

time_build() { # TOOL OUT: prints the milliseconds
  local start
  start=$(date +%s%N)
  "$1" pack build "$work/manifest.json" -o "$2" > /dev/null
  echo $(( ($(date +%s%N) - start) / 1000000 ))
}
best=0
best_other=0
for _ in $(seq "${RUNS:-3}"); do
  t=$(time_build "$tool" "$work/pack.qor")
  if [ "$best" -eq 0 ] || [ "$t" -lt "$best" ]; then best=$t; fi
  if [ -n "$other" ]; then
    t=$(time_build "$other" "$work/other.qor")
    if [ "$best_other" -eq 0 ] || [ "$t" -lt "$best_other" ]; then best_other=$t; fi
  fi
done
printf 'pack build, 1 hour of 44.1 kHz stereo music-like sound + 1 message: best of %d runs %d ms\n' "${RUNS:-3}" "$best"
if [ -n "$other" ]; then
  printf '  %s: best of %d runs %d ms (ratio %.2f)\n' "$other" "${RUNS:-3}" "$best_other" \
    "$(echo "$best / $best_other" | bc -l)"
  "$tool" pack inspect "$work/pack.qor" --levels > "$work/levels.json"
  "$other" pack inspect "$work/other.qor" --levels > "$work/other_levels.json"
  python3 - "$work/levels.json" "$work/other_levels.json" <<'PY'
import json, sys
a = json.load(open(sys.argv[1]))["items"]
b = json.load(open(sys.argv[2]))["items"]
for i, (x, y) in enumerate(zip(a, b)):
    print(f'  sound {i + 1}: {x["levels"]["loudness_lufs"]:.2f} LUFS against {y["levels"]["loudness_lufs"]:.2f}')
PY
fi
