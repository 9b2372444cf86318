#!/usr/bin/env bash
# Silence in `pack build`: digital silence around a tone is stored as zeros, not as dither
# noise; a short sound with a long quiet tail reaches its target as it does alone (its tail
# is not measured as noise); a sound short of its target is reported with what held it, a
# sound kept at its level with why; "keep" gives the bytes of the builder before the silence
# gate; two builds are identical. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
tool="$(cd "$1" && pwd)/tools/qorlum-tool"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fails=0
check() { # description, then a command that must succeed
  local what="$1"; shift
  if ! "$@"; then echo "FAIL: $what"; fails=$((fails + 1)); fi
}
# The samples of every item of PACK as imported (raw signed 8 bits), in ITEM.aud: 0.aud, 1.aud..
import_items() { # pack
  rm -rf inst && mkdir inst
  "$tool" import inst --pack "$1" --now 1700000000 > import.txt
  python3 - <<'PY'
import json, shutil
for i, line in enumerate(open("import.txt")):
    shutil.copy(f"inst/afl{json.loads(line)['slot']:03d}.aud", f"{i}.aud")
PY
}

# 2 s of digital silence, a 3 s tone, 2 s of silence, at 44.1 kHz (resampled by the builder).
sox -R -n -r 44100 -c 1 -b 16 tone.wav synth 3 sine 440 vol 0.3
sox -R tone.wav sts.wav pad 2 2
# A tone fading out over 4 s (sox's fade: a quarter sine down to zero), then silence.
sox -R -n -r 11025 -c 1 -b 16 fade.wav synth 5 sine 330 vol 0.5 fade q 0 4 4 pad 0 1
cat > sts.json <<'JSON'
{"messages": [{"name": "Tone", "audio": "sts.wav"}, {"name": "Fade", "audio": "fade.wav"}]}
JSON
check "sts: pack build" "$tool" pack build sts.json -o sts.qor > sts.txt
import_items sts.qor
check "sts: the silences are zeros, the tone is not" python3 - <<'PY'
from array import array
s = array("b", open("0.aud", "rb").read())
lead = sum(1 for v in s[:20000] if v)  # 1.8 s of the leading silence
tail = sum(1 for v in s[-20000:] if v)
tone = sum(1 for v in s[22050 + 1000:22050 + 32000] if v)
print(f"sts: {len(s)} samples; non-zero: {lead} of the lead, {tail} of the tail, {tone} of 31000 of the tone")
assert len(s) == 77175 and lead == 0 and tail == 0 and tone > 28000
PY
check "fade: dithered to its end, then silent" python3 - <<'PY'
from array import array
s = array("b", open("1.aud", "rb").read())
# From 0.25 s to 0.05 s before the fade's end it is a step or two: still there, as dither
# codes it.
last = s[4 * 11025 - 2756:4 * 11025 - 551]
after = s[4 * 11025 + 1102:]
print(f"fade: {sum(1 for v in last if v)} of {len(last)} samples non-zero near its end; "
      f"{sum(1 for v in after if v)} after it")
assert sum(1 for v in last if v) > len(last) // 3 and not any(after)
PY
check "sts: inspect finds digital silence under the tone" bash -c \
  "'$tool' pack inspect sts.qor --levels | grep -q '\"noise_floor_dbfs\": null'"

# A 3 s chord alone and with five minutes of a quiet tail (noise at -85 dBFS, under half a
# step after the gain): both reach -20 LUFS, without a warning. Dither over the tail would be
# measured once the tail passes about a minute; five minutes show what an hour shows.
sox -R -n -r 11025 -c 1 -b 16 chord.wav synth 3 sine 220 sine 277 sine 330 fade h 0.3 3 0.5 \
  vol 0.15
sox -R -n -r 11025 -c 1 -b 16 hush.wav synth 300 whitenoise vol -85dB
sox -R chord.wav hush.wav tail.flac
cat > tail.json <<'JSON'
{"background_music": [{"audio": "chord.wav"}, {"audio": "tail.flac"}]}
JSON
check "tail: pack build" "$tool" pack build tail.json -o tail.qor > tail.txt
cat tail.txt
check "tail: no warning" bash -c "! grep -q 'short of the target' tail.txt"
"$tool" pack inspect tail.qor --levels > tail_levels.json
check "tail: at the target, as the chord alone, and the tail silent" python3 - <<'PY'
import json
alone, tail = (i["levels"] for i in json.load(open("tail_levels.json"))["items"])
print(f"chord alone {alone['loudness_lufs']} LUFS, with its tail {tail['loudness_lufs']} LUFS, "
      f"noise floor {tail['noise_floor_dbfs']}")
assert abs(alone["loudness_lufs"] + 20) <= 0.5 and abs(tail["loudness_lufs"] + 20) <= 0.5
assert abs(alone["loudness_lufs"] - tail["loudness_lufs"]) <= 0.2
assert tail["noise_floor_dbfs"] is None
PY

# What held a sound, or why it kept its level, with the figure.
espeak-ng -w voice.wav "Thank you for holding. Your call is important to us."
sox -R voice.wav whisper.wav vol -46dB
sox -R -n -r 11025 -c 1 -b 16 beep.wav synth 0.3 square 700 vol 0.5
sox -R -n -r 11025 -c 1 -b 16 quiet_tone.wav synth 6 sine 440 vol -36dB
sox -R -n -r 11025 -c 1 -b 16 click.wav synth 0.004 square 2000 vol 0.95 pad 0 0.496 repeat 11
sox -R -m quiet_tone.wav click.wav clicks.wav
sox -R -D -n -r 11025 -c 1 -b 16 nothing.wav trim 0 2
cat > causes.json <<'JSON'
{"messages": [{"name": "Whisper", "audio": "whisper.wav"}, {"name": "Beep", "audio": "beep.wav"},
  {"name": "Clicks", "audio": "clicks.wav"}, {"name": "Nothing", "audio": "nothing.wav"}]}
JSON
check "causes: pack build" "$tool" pack build causes.json -o causes.qor > causes.txt
cat causes.txt
check "causes: the gain cap, with its figure" grep -Eq \
  '^whisper.wav .*limiter off;.*short of the target: the gain stops at its cap of \+40.0 dB \(\+[0-9.]+ dB needed\)$' causes.txt
check "causes: too short, with its length" \
  grep -q '^beep.wav .*kept at its level (0.30 s, a loudness needs 0.4 s)$' causes.txt
check "causes: the peak, with the limiter at its limit" grep -Eq \
  '^clicks.wav .*limiter worked.*short of the target: its peak of -?[0-9.]+ dBTP allows \+[0-9.]+ dB with the limiter at its 6.0 dB limit' causes.txt
check "causes: digital silence" grep -q '^nothing.wav .*kept at its level (digital silence)$' causes.txt
check "causes: no peak named for a sound the peak did not hold" \
  bash -c "! grep -q 'peak permits' causes.txt"

# "keep": the bytes of the builder before the silence gate (its pack of these files).
cat > keep.json <<'JSON'
{"loudness": "keep", "messages": [{"name": "Tone", "audio": "sts.wav"},
  {"name": "Fade", "audio": "fade.wav"}], "background_music": [{"audio": "chord.wav"}]}
JSON
check "keep: pack build" "$tool" pack build keep.json -o keep.qor > /dev/null
check "keep: the bytes of the builder before" \
  test "$(sha256sum < keep.qor | cut -d' ' -f1)" = cce626169da2b52ac4c56498cea7b78239ad6d12b59b73fcb5b9c3641e0536ca

cp sts.qor first.qor
"$tool" pack build sts.json -o sts.qor > /dev/null
check "two builds are identical" cmp -s first.qor sts.qor

exit $((fails > 0))
