#!/usr/bin/env bash
# Generates the demo pack demo/audpck.qor: four spoken messages (espeak-ng) and three pieces of
# gentle synthesized music (sox), described by demo/manifest.json and built with
# `qorlum-tool pack build`, which levels every sound (messages -16 LUFS, music -20 LUFS) and
# prints what it did. The generated audio goes to demo/out/ (not kept).
# Usage: demo/make-demo.sh [QORLUM_TOOL] (default build/release/tools/qorlum-tool)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tool="${1:-$here/../build/release/tools/qorlum-tool}"
tool="$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")"
out="$here/out"
rm -rf "$out"
mkdir -p "$out"

say() { # file, text
  espeak-ng -v en-us -s 145 -a 150 -w "$out/$1.wav" "$2"
}
say welcome "Thank you for holding. Your call is important to us, and we will be with you shortly."
say hours "We are open Monday to Saturday, from eight in the morning until six in the evening."
say offers "Ask about our seasonal offers when you are connected."
say patience "Thank you for your patience. Please stay on the line."

# One soft chord: three sine partials per note, faded in and out so the pieces loop smoothly.
chord() { # file, seconds, notes (semitones from A440, sox's %n notation)
  local file="$1" len="$2"
  shift 2
  local tones=()
  for n in "$@"; do tones+=(sine "%$n"); done
  sox -n -r 11025 -c 1 "$out/$file.wav" synth "$len" "${tones[@]}" \
    fade h 0.6 "$len" 0.9 vol 0.18
}
piece() { # name, chords as "n1,n2,n3" ...
  local name="$1"
  shift
  local parts=() i=0
  for c in "$@"; do
    IFS=, read -r -a notes <<< "$c"
    chord "$name-$i" 3 "${notes[@]}"
    parts+=("$out/$name-$i.wav")
    i=$((i + 1))
  done
  sox "${parts[@]}" "$out/$name.wav" reverb 40 lowpass 2500
  rm -f "${parts[@]}"
}
# Slow progressions in the middle register.
piece calm "-9,-5,-2" "-14,-10,-5" "-12,-9,-5" "-7,-4,0"
piece evening "-16,-12,-9" "-11,-7,-4" "-13,-9,-6" "-18,-14,-11"
piece jingle "-5,-1,2" "0,4,7"

cat > "$here/manifest.json" <<'JSON'
{
  "pack_info": {
    "messages_by": "Qor Lumora demo studio",
    "contact": "+1 555 0100",
    "user": "Demo Shop",
    "note": "Made by demo/make-demo.sh"
  },
  "reminder": {
    "reminder_due": "2027-06-30",
    "reminder_interval": 604800,
    "reminder_text": "The demo messages are getting old: load a new message pack."
  },
  "messages": [
    {"name": "Welcome", "audio": "out/welcome.wav", "music_link": 0, "importance": 85},
    {"name": "Opening hours", "audio": "out/hours.wav", "importance": 72,
     "weekdays": ["mon", "tue", "wed", "thu", "fri", "sat"]},
    {"name": "Seasonal offers", "audio": "out/offers.wav", "importance": 50},
    {"name": "Please hold", "audio": "out/patience.wav", "importance": 72}
  ],
  "linked_music": [
    {"audio": "out/jingle.wav", "repeat_count": 1, "level_index": 0, "duck_index": -8,
     "play_length": "3s"}
  ],
  "background_music": [
    {"audio": "out/calm.wav", "repeat_count": 2, "level_index": 0, "duck_index": -12,
     "play_length": "6s"},
    {"audio": "out/evening.wav", "repeat_count": 2, "level_index": -2, "duck_index": -14,
     "play_length": "6s"}
  ]
}
JSON

# The build replaces audpck.qor only when the whole new pack is written: a failure keeps the old.
cd "$here"
"$tool" pack build manifest.json -o audpck.qor
