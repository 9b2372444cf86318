#!/usr/bin/env bash
# Spoken messages and synthesized music, built into a pack, imported and rendered: the render
# writes exactly the requested samples, the same programme with or without a WAV header, a line
# per event step, and leaves the installation as it was.
set -euo pipefail
build=$1
tool=$build/tools/qorlum-tool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

espeak-ng -w hello.wav "Thank you for holding. Your call is important to us."
espeak-ng -w later.wav "All our lines are busy. Please stay on the line."
sox -n -r 11025 -c 1 -b 16 tune.wav synth 12 sine 440 vol 0.4
sox -n -r 11025 -c 1 -b 16 other.wav synth 9 square 330 vol 0.3
cat > manifest.json <<'JSON'
{
  "messages": [
    {"name": "Hello", "audio": "hello.wav", "importance": 72},
    {"name": "Later", "audio": "later.wav", "importance": 95, "music_link": "none"}
  ],
  "background_music": [
    {"audio": "tune.wav", "repeat_count": 2, "duck_index": -10, "play_length": "4s",
     "loop_start": "2s"},
    {"audio": "other.wav", "repeat_count": 1, "level_index": -3, "play_length": "3s"}
  ]
}
JSON
"$tool" pack build manifest.json -o audpck.qor
mkdir inst
"$tool" import inst --pack audpck.qor --now 1700000000 >/dev/null
(cd inst && sha256sum -- * >../before.sums)
count_before=$(ls -A inst | wc -l)

seconds=150
"$tool" render inst --start 1700000007 --seconds $seconds --out preview.wav --events events.jsonl
"$tool" render inst --start 1700000007 --seconds $seconds --out preview.raw

(cd inst && sha256sum --quiet -c ../before.sums)
[ "$(ls -A inst | wc -l)" -eq "$count_before" ] || { echo "the installation gained files"; exit 1; }

bytes=$((seconds * 11025 * 2))
[ "$(stat -c %s preview.raw)" -eq $bytes ] || { echo "raw output is not $bytes bytes"; exit 1; }
[ "$(stat -c %s preview.wav)" -eq $((bytes + 44)) ] || { echo "wav output is not $bytes + 44 bytes"; exit 1; }
cmp <(tail -c +45 preview.wav) preview.raw
[ "$(head -c 4 preview.wav)" = "RIFF" ] || { echo "no RIFF header"; exit 1; }

head -n 1 events.jsonl | grep -q '^{"sample":0,"state":"START",' || { echo "no start line"; exit 1; }
grep -q '"state":"DUCKING","next_state":"MESSAGE"' events.jsonl || { echo "no message started"; exit 1; }
grep -q '"state":"NO_MUSIC"' events.jsonl || { echo "the message without music never came"; exit 1; }
# Event samples never go backwards and stay inside the render.
awk -F'"sample":' -v total=$((seconds * 11025)) '{ split($2, a, ","); s = a[1] + 0;
  if (s < last || s >= total) { print "bad sample " s " at line " NR; exit 1 } last = s }' events.jsonl

# The programme is not silence: some samples are far from zero.
od -An -v -t d2 -w2 preview.raw | awk '{ if ($1 > 4000 || $1 < -4000) loud++ }
  END { if (loud < 11025) { print "only " loud " loud samples"; exit 1 } }'
echo "render of an imported pack: ok"
