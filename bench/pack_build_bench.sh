#!/usr/bin/env bash
# Times `qorlum-tool pack build` and takes its peak memory on generated audio: an hour of
# 44.1 kHz stereo noise (sox), which compresses little, so that the pack holds about 40 MB, as
# background music, and a spoken message (espeak-ng).
# Usage: bench/pack_build_bench.sh [BUILD_DIR] (default build/release)
set -euo pipefail
build="${1:-build/release}"
tool="$build/tools/qorlum-tool"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

sox -R -n -r 44100 -c 2 -b 16 "$work/hour.wav" synth 3600 whitenoise vol 0.7
espeak-ng -w "$work/voice.wav" "Thank you for holding. Your call is important to us."
# "keep" builds the pack as a builder without levelling would (the same bytes); the levelled
# pack of the same files is quieter (music at -20 LUFS) and so smaller.
for mode in keep levelled; do
  loudness=""
  [ "$mode" = keep ] && loudness='"loudness": "keep",'
  cat > "$work/manifest.json" <<JSON
{
  $loudness
  "messages": [{"name": "Holding", "audio": "voice.wav"}],
  "background_music": [{"audio": "hour.wav", "repeat_count": 3, "play_length": "30s"}]
}
JSON

  runs=3
  best=0
  peak=0
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    /usr/bin/time -o "$work/time.txt" -f %M "$tool" pack build "$work/manifest.json" \
      -o "$work/pack.qor" > /dev/null
    t=$(( ($(date +%s%N) - start) / 1000000 ))
    if [ "$best" -eq 0 ] || [ "$t" -lt "$best" ]; then best=$t; fi
    kib=$(tail -n 1 "$work/time.txt")
    if [ "$kib" -gt "$peak" ]; then peak=$kib; fi
  done
  size=$(stat -c %s "$work/pack.qor")
  printf 'pack build (%s): 1 hour of 44.1 kHz stereo audio + 1 message: best of %d runs %d ms, peak RSS %.1f MiB, pack %d bytes\n' \
    "$mode" "$runs" "$best" "$(echo "$peak / 1024" | bc -l)" "$size"
done
