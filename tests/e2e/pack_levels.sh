#!/usr/bin/env bash
# Levelling in `pack build`, measured on the decoded 8-bit result (`pack inspect --levels`):
# generated sines far under and near full scale and espeak-ng speech end within 0.5 LU of
# their targets with the true peak at or under -1 dBTP; a sound that cannot reach its target
# under the peak is limited, not clipped, and reported; "keep" gives the bytes of the builder
# without levelling; the sines' stored samples reach their targets by a loudness worked out
# from them by hand, not by the meter; two builds are identical; manifest texts with a NUL or a
# character without an 8-bit form are refused by name. Args: BUILD_DIR SOURCE_DIR.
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

sox -R -n -r 44100 -c 1 -b 16 quiet.wav synth 5 sine 1000 vol -40dB
sox -R -n -r 44100 -c 1 -b 16 loud.wav synth 5 sine 1000 vol -3dB
espeak-ng -w voice.wav "Thank you for holding. Your call is important to us, and we will be with you shortly."
# A quiet tone under loud clicks: reaching -16 LUFS would put the clicks far over the peak.
sox -R -n -r 11025 -c 1 -b 16 tone.wav synth 6 sine 440 vol -36dB
sox -R -n -r 11025 -c 1 -b 16 click.wav synth 0.004 square 2000 vol 0.95 pad 0 0.496 repeat 11
sox -R -m tone.wav click.wav clicks.wav
cat > levels.json <<'JSON'
{
  "messages": [
    {"name": "Quiet", "audio": "quiet.wav"},
    {"name": "Loud", "audio": "loud.wav"},
    {"name": "Voice", "audio": "voice.wav"},
    {"name": "Clicks", "audio": "clicks.wav"}
  ],
  "background_music": [{"audio": "quiet.wav"}, {"audio": "loud.wav", "loudness": -23}]
}
JSON
check "pack build" "$tool" pack build levels.json -o levels.qor > report.txt 2> progress.txt
check "no progress when stderr is not a terminal" test ! -s progress.txt
check "progress on a terminal" bash -c \
  "script -qec '\"$tool\" pack build levels.json -o tty.qor --no-cache' /dev/null |
   grep -qE 'making sounds: 6 of 6, [0-9]+ of [0-9]+ s of audio'"
check "pack inspect --levels" "$tool" pack inspect levels.qor --levels > inspect.json
# item order: the messages' sounds, then the music's (quiet.wav again at its own target)
check "each sound at its target, under the peak limit" python3 - inspect.json <<'PY'
import json, sys
items = json.load(open(sys.argv[1]))["items"]
targets = [("quiet sine", -16), ("loud sine", -16), ("speech", -16), None, ("quiet sine", -20),
           ("loud sine", -23)]
ok = len(items) == len(targets)
for item, t in zip(items, targets):
    lv = item["levels"]
    if lv["true_peak_dbtp"] > -1.0 or lv["at_8bit_limits_percent"] != 0:
        print(f"item {item['id']}: peak {lv['true_peak_dbtp']} dBTP, "
              f"{lv['at_8bit_limits_percent']}% at the limits"); ok = False
    if t and abs(lv["loudness_lufs"] - t[1]) > 0.5:
        print(f"{t[0]}: {lv['loudness_lufs']} LUFS, target {t[1]}"); ok = False
sys.exit(0 if ok else 1)
PY
check "the limited sound is reported as such" \
  grep -q '^clicks.wav (speech, -16.0 LUFS): .*limiter worked.*short of the target' report.txt
check "a line per sound and a summary" \
  grep -q '^pack build: 6 entries, 6 sounds, [0-9]* bytes in ' report.txt

cp levels.qor first.qor
"$tool" pack build levels.json -o levels.qor > /dev/null
check "two builds are identical" cmp -s first.qor levels.qor

# The loudness by an outside figure, not by the meter that levelled the pack and reads it back:
# from the sines' stored samples as the player gets them, -0.691 + 10 log10(mean square) plus
# the K-weighting filter's gain at 1 kHz, from the coefficients BS.1770 gives for 48 kHz. A
# steady tone passes the measure's gates in every block, so this is its integrated loudness.
mkdir inst
check "levels: import" "$tool" import inst --pack levels.qor --now 1800000000 > /dev/null
"$tool" state dump inst > state.json
check "the sines' stored samples at their targets by BS.1770" python3 - state.json inst <<'PY'
import cmath, json, math, os, sys

def k_weighting_db(f):
    z = cmath.exp(-2j * math.pi * f / 48000)
    def stage(b, a):
        return (b[0] + b[1] * z + b[2] * z * z) / (1 + a[0] * z + a[1] * z * z)
    shelf = stage((1.53512485958697, -2.69169618940638, 1.19839281085285),
                  (-1.69065929318241, 0.73248077421585))
    high_pass = stage((1.0, -2.0, 1.0), (-1.99004745483398, 0.99007225036621))
    return 20 * math.log10(abs(shelf * high_pass))

state = json.load(open(sys.argv[1]))
messages = {m["name"]: m for m in state["messages"]}
sines = [("Quiet", messages["Quiet"], -16), ("Loud", messages["Loud"], -16),
         ("quiet music", state["background_music"][0], -20),
         ("loud music", state["background_music"][1], -23)]
ok = True
for name, entry, target in sines:
    stored = open(os.path.join(sys.argv[2], f"afl{entry['slot']:03d}.aud"), "rb").read()
    samples = [b - 256 if b > 127 else b for b in stored[: entry["length"]]]
    # Full scale is 128, as the player turns the 8-bit samples into 16 bits.
    mean_square = sum((s / 128) ** 2 for s in samples) / len(samples)
    lufs = -0.691 + 10 * math.log10(mean_square) + k_weighting_db(1000)
    print(f"{name}: {lufs:.2f} LUFS by its samples, target {target}")
    ok = ok and abs(lufs - target) <= 0.5
sys.exit(0 if ok else 1)
PY

# A sound too short for a loudness (0.3 s) keeps its level, but not a peak over the limit.
sox -R -n -r 11025 -c 1 -b 16 beep.wav synth 0.3 square 700 vol 0.99
printf '%s' '{"messages":[{"name":"Beep","audio":"beep.wav"}]}' > beep.json
check "beep: pack build" "$tool" pack build beep.json -o beep.qor > beep.txt
check "beep: reported as kept at its level" grep -q 'too short or silent for a loudness' beep.txt
"$tool" pack inspect beep.qor --levels > beep.json.out
check "beep: peak held, nothing at the limits" python3 -c "
import json; lv = json.load(open('beep.json.out'))['items'][0]['levels']
assert lv['true_peak_dbtp'] <= -1.0 and lv['at_8bit_limits_percent'] == 0, lv"

# A sound named twice at one level is stored once.
printf '%s' '{"messages":[{"name":"A","audio":"voice.wav"},{"name":"B","audio":"voice.wav"}]}' > twice.json
check "twice: pack build" "$tool" pack build twice.json -o twice.qor > twice.txt
check "twice: one sound" grep -q '^pack build: 2 entries, 1 sounds' twice.txt

# "keep": the bytes of the plain builder (its pack of these files, by its sha256).
sox -R -n -r 22050 -c 2 -b 16 tune.wav synth 3 sine 220 sine 330 fade 0.2 3 0.5 vol 0.5
sox -R -n -r 48000 -c 1 -b 24 sweep.flac synth 2 sine 100-3000 vol 0.7
espeak-ng -w hold.wav "Please hold."
cat > keep.json <<'JSON'
{"loudness": "keep",
 "messages": [{"name": "Hold", "audio": "hold.wav"}],
 "linked_music": [{"audio": "sweep.flac", "loop_end": "1.5s"}],
 "background_music": [{"audio": "tune.wav", "repeat_count": 2}]}
JSON
check "keep: pack build" "$tool" pack build keep.json -o keep.qor > /dev/null
check "keep: the plain builder's bytes" \
  test "$(sha256sum < keep.qor | cut -d' ' -f1)" = \
  6e7b76dfdf10c85166047a87dfc04a989e679db7962111c46fa27e153834198c

# Texts refused by the character, error lines quoting at most 60 characters of input.
long=$(printf 'x%.0s' $(seq 200))
while IFS='|' read -r name body expect; do
  printf '%s' "$body" > bad.json
  set +e
  "$tool" pack build bad.json -o bad.qor 2> err.txt > /dev/null
  rc=$?
  set -e
  check "$name: exit 2" test "$rc" = 2
  check "$name: one line" test "$(wc -l < err.txt)" = 1
  check "$name: names it ($(cat err.txt))" grep -qF "$expect" err.txt
  check "$name: quotes at most 60 characters" bash -c "! grep -q 'x\{61\}' err.txt"
  check "$name: no output" test ! -e bad.qor
done <<CASES
nul_in_name|{"messages":[{"name":"A\u0000B","audio":"voice.wav"}]}|U+0000
snowman_in_note|{"pack_info":{"note":"Hot \u2603 drinks"}}|U+2603 "☃"
emoji_in_text|{"reminder":{"reminder_text":"Call \ud83d\udcde us"}}|U+1F4DE
long_unknown_field|{"messages":[{"name":"A","audio":"voice.wav","$long":1}]}|unknown field "xxx
long_name_in_entry|{"messages":[{"name":"$long","audio":"voice.wav","importance":999}]}|name: longer than
id_names_two_sounds|{"messages":[{"name":"A","audio":"quiet.wav","id":7},{"name":"B","audio":"loud.wav","id":7}]}|id: 7 already names other audio
bad_loudness|{"messages":[{"name":"A","audio":"voice.wav","loudness":-3}]}|loudness
CASES

# A build that fails half-way (the second sound's id is taken) leaves the old pack as it was
# and no temporary file.
cp first.qor kept.qor
printf '%s' '{"messages":[{"name":"A","audio":"quiet.wav","id":7},{"name":"B","audio":"loud.wav","id":7}]}' > clash.json
set +e
"$tool" pack build clash.json -o kept.qor > /dev/null 2>&1
rc=$?
set -e
check "failed build: exit 2" test "$rc" = 2
check "failed build: the old pack stays" cmp -s first.qor kept.qor
check "failed build: no temporary file" bash -c '! ls ./*.part* > /dev/null 2>&1'

# Readable values beside the raw ones.
cat > when.json <<'JSON'
{"messages": [{"name": "Open", "audio": "hold.wav", "commence": "2027-03-01T08:30",
  "from_minute": "08:00", "to_minute": "18:00", "weekdays": ["mon", "fri"],
  "from_day": "12-01", "to_day": "01-31"}]}
JSON
check "when: pack build" "$tool" pack build when.json -o when.qor > /dev/null
TZ=UTC "$tool" pack inspect when.qor > when.out
for want in '"commence_text": "2027-03-01T08:30:00 (Mon)"' '"window_text": "08:00-18:00"' \
  '"from_day_text": "12-01"' '"to_day_text": "01-31"' '"expiry_text": "NEVER"'; do
  check "inspect shows $want" grep -qF "$want" when.out
done
check "inspect names the weekdays" python3 -c "
import json; m = json.load(open('when.out'))['messages'][0]
assert m['weekdays_text'] == ['mon', 'fri'] and m['weekdays'] == 34, m"

exit $((fails > 0))
