#!/usr/bin/env bash
# The builder's loudness meter agrees with an independent one: on a table of signals (speech,
# sines at 100 Hz, 1 kHz and 4 kHz, plucked tones, white and pink noise, a file mostly silent)
# the figure `pack build` reports and the one `pack inspect --levels` gives are within 0.3 LU
# of ffmpeg's ebur128 filter on the same stored samples (imported, as the player plays them).
# ffmpeg measures at 48 kHz, where ITU-R BS.1770 defines the K-weighting: at 11025 Hz its
# 100 ms step is 1102 samples, so its first 400 ms block ends at 0.5 s and the attack of a
# plucked tone is left out. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
tool="$(cd "$1" && pwd)/tools/qorlum-tool"
for prog in sox espeak-ng ffmpeg; do
  command -v "$prog" > /dev/null || { echo "SKIP: $prog is not installed (scripts/install-deps.sh)"; exit 77; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

espeak-ng -w speech.wav "Thank you for holding. Your call is important to us, and we will be with you shortly."
sox -R -n -r 11025 -c 1 -b 16 sine100.wav synth 4 sine 100 vol 0.4
sox -R -n -r 11025 -c 1 -b 16 sine1k.wav synth 4 sine 1000 vol 0.4
sox -R -n -r 11025 -c 1 -b 16 sine4k.wav synth 4 sine 4000 vol 0.4
sox -R -n -r 11025 -c 2 -b 16 pluck2.wav synth 4 pluck C3 pluck G3
sox -R pluck2.wav -c 1 pluck.wav vol 0.5
sox -R -n -r 11025 -c 1 -b 16 white.wav synth 4 whitenoise vol 0.2
sox -R -n -r 11025 -c 1 -b 16 pink.wav synth 4 pinknoise vol 0.2
sox -R -n -r 11025 -c 1 -b 16 beep.wav synth 1 sine 440 vol 0.5
sox -R beep.wav mostly_silent.wav pad 0 9
names=(speech sine100 sine1k sine4k pluck white pink mostly_silent)
{
  printf '{"messages": ['
  sep=
  for n in "${names[@]}"; do printf '%s{"name": "%s", "audio": "%s.wav"}' "$sep" "$n" "$n"; sep=,; done
  printf ']}\n'
} > table.json
"$tool" pack build table.json -o table.qor > report.txt
"$tool" pack inspect table.qor --levels > inspect.json
mkdir inst
"$tool" import inst --pack table.qor --now 1700000000 > import.txt
i=0
for n in "${names[@]}"; do
  slot=$(sed -n "$((i + 1))p" import.txt | python3 -c 'import json, sys; print(json.load(sys.stdin)["slot"])')
  file=$(printf 'inst/afl%03d.aud' "$slot")
  # The summary's integrated loudness, to a tenth.
  ffmpeg -nostdin -hide_banner -nostats -f s8 -ar 11025 -ac 1 -i "$file" \
    -af aresample=48000,ebur128 -f null - 2> ffmpeg.txt
  ref=$(sed -n 's/^ *I: *\(-[0-9.]*\) LUFS$/\1/p' ffmpeg.txt | tail -1)
  echo "$n $ref" >> ffmpeg_figures.txt
  i=$((i + 1))
done
python3 - report.txt inspect.json ffmpeg_figures.txt <<'PY'
import json, re, sys
report = [l for l in open(sys.argv[1]) if "(speech" in l]
items = json.load(open(sys.argv[2]))["items"]
ffmpeg = [l.split() for l in open(sys.argv[3])]
ok = len(report) == len(items) == len(ffmpeg) == 8
for line, item, (name, ref) in zip(report, items, ffmpeg):
    built = float(re.search(r"-> (-[0-9.]+) LUFS", line).group(1))
    inspected = item["levels"]["loudness_lufs"]
    ref = float(ref)
    print(f"{name:14} build {built:6.1f}  inspect {inspected:7.2f}  ffmpeg {ref:6.1f}")
    if abs(built - ref) > 0.3 or abs(inspected - ref) > 0.3:
        print(f"FAIL: {name}: more than 0.3 LU from ffmpeg's {ref}"); ok = False
sys.exit(0 if ok else 1)
PY
