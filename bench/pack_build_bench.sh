#!/usr/bin/env bash
# Times `qorlum-tool pack build` on generated audio: an hour of 44.1 kHz stereo music-like
# sound (sox) as background music, and a spoken message (espeak-ng).
# Usage: bench/pack_build_bench.sh [BUILD_DIR] (default build/release)
set -euo pipefail
build="${1:-build/release}"
tool="$build/tools/qorlum-tool"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

sox -n -r 44100 -c 2 "$work/hour.wav" synth 3600 sine 220 sine 330 tremolo 0.2 40 vol 0.4
espeak-ng -w "$work/voice.wav" "Thank you for holding. Your call is important to us."
cat > "$work/manifest.json" <<'JSON'
{
  "messages": [{"name": "Holding", "audio": "voice.wav"}],
  "background_music": [{"audio": "hour.wav", "repeat_count": 3, "play_length": "30s"}]
}
JSON

runs=3
best=0
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  "$tool" pack build "$work/manifest.json" -o "$work/pack.qor"
  t=$(( ($(date +%s%N) - start) / 1000000 ))
  if [ "$best" -eq 0 ] || [ "$t" -lt "$best" ]; then best=$t; fi
done
size=$(stat -c %s "$work/pack.qor")
printf 'pack build: 1 hour of 44.1 kHz stereo audio + 1 message: best of %d runs %d ms, pack %d bytes\n' \
  "$runs" "$best" "$size"
