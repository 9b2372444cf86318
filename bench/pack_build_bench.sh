#!/usr/bin/env bash
# Times `qorlum-tool pack build` against the usual pipeline, ffmpeg's two-pass loudnorm to 8-bit
# 11025 Hz, on one hour of music-like 44.1 kHz stereo (a few mixed tones under a slow envelope,
# with noise, made by sox) and ten shops' manifests of four spoken messages each (espeak-ng)
# that share that hour as their background music. Prints, paired:
#   - the first build of one pack on all cores (cold cache) against ffmpeg on the hour;
#   - the ten packs in one run with a warm cache against ten times ffmpeg;
#   - the peak memory (maximum resident set) of each, from /usr/bin/time.
# Also the same first build on one worker without the cache, the build before this one's
# workers and cache, and the ten packs when only the hour is in the cache (the month's run).
# Needs sox, espeak-ng, ffmpeg and /usr/bin/time; run as root it installs the missing ones
# with apt-get (and says so). Takes several minutes.
# Usage: bench/pack_build_bench.sh [BUILD_DIR] (default build/release)
set -euo pipefail
build="${1:-build/release}"
tool="$(realpath "$build/tools/qorlum-tool")"
[ -x "$tool" ] || { echo "pack_build_bench: no $tool; build the release preset first" >&2; exit 1; }

need=()
command -v sox >/dev/null || need+=(sox)
command -v espeak-ng >/dev/null || need+=(espeak-ng)
command -v ffmpeg >/dev/null || need+=(ffmpeg)
[ -x /usr/bin/time ] || need+=(time)
if [ "${#need[@]}" -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "pack_build_bench: missing ${need[*]}; install them (apt-get install ${need[*]})" >&2
    exit 1
  fi
  echo "pack_build_bench: installing ${need[*]} with apt-get"
  apt-get install -y "${need[@]}" >/dev/null
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

sox -R -n -r 44100 -c 2 -b 16 hour.wav synth 3600 sine 196 sine 247 synth sine mix 294 \
  sine mix 330 synth pinknoise mix tremolo 0.3 60 vol 0.3
texts=("Thank you for holding." "Your call is important to us." "Ask us about our offers."
       "We will be with you shortly.")
for shop in $(seq -w 1 10); do
  entries=""
  for m in 0 1 2 3; do
    espeak-ng -w "shop$shop-$m.wav" "Shop $shop. ${texts[$m]}"
    entries+="${entries:+,}{\"name\": \"Message $m\", \"audio\": \"shop$shop-$m.wav\"}"
  done
  cat > "shop$shop.json" <<JSON
{"messages": [$entries], "background_music": [{"audio": "hour.wav"}]}
JSON
done

# Runs a command, leaving its wall time (s) in $secs and its peak memory (MiB) in $mib.
measure() {
  /usr/bin/time -o time.txt -f '%e %M' "$@" > out.txt 2> err.txt || {
    echo "pack_build_bench: $* failed:" >&2; cat err.txt >&2; exit 1; }
  read -r secs kib < <(tail -n 1 time.txt)
  mib=$(echo "scale=1; $kib / 1024" | bc)
}

# ffmpeg: the first pass measures, the second levels with the measured values (linear) and
# writes 8-bit 11025 Hz mono; the music target as the builder's, -20 LUFS, -1 dBTP.
norm="I=-20:TP=-1:LRA=11"
measure ffmpeg -hide_banner -nostats -i hour.wav -af "loudnorm=$norm:print_format=json" -f null -
f1=$secs; fm1=$mib
m=$(sed -n '/^{/,/^}/p' err.txt)
get() { echo "$m" | python3 -c "import json,sys; print(json.load(sys.stdin)['$1'])"; }
measured="measured_I=$(get input_i):measured_TP=$(get input_tp):measured_LRA=$(get input_lra)"
measured+=":measured_thresh=$(get input_thresh):offset=$(get target_offset)"
measure ffmpeg -hide_banner -nostats -y -i hour.wav -af "loudnorm=$norm:$measured:linear=true" \
  -ar 11025 -ac 1 -c:a pcm_u8 ffmpeg.wav
ffmpeg_s=$(echo "$f1 + $secs" | bc); ffmpeg_mib=$(echo "if ($fm1 > $mib) $fm1 else $mib" | bc)

measure "$tool" pack build shop01.json -o one-worker.qor --jobs 1 --no-cache
one_s=$secs; one_mib=$mib
measure "$tool" pack build shop01.json -o first.qor --cache cache
first_s=$secs; first_mib=$mib
cmp -s one-worker.qor first.qor || { echo "pack_build_bench: the packs differ" >&2; exit 1; }
measure "$tool" pack build shop*.json --out-dir month --cache cache
month_s=$secs; month_mib=$mib
measure "$tool" pack build shop*.json --out-dir warm --cache cache
warm_s=$secs; warm_mib=$mib
for p in month/*.qor; do cmp -s "$p" "warm/${p#month/}" || { echo "$p differs" >&2; exit 1; }; done
cmp -s first.qor warm/shop01.qor || { echo "pack_build_bench: shop01 differs" >&2; exit 1; }

ratio() { echo "scale=3; $1 / $2" | bc | sed 's/^\./0./'; }
cores=$(nproc)
echo "pack build bench: 1 hour of 44.1 kHz stereo music + 4 messages per pack, $cores cores"
printf 'ffmpeg two-pass loudnorm of the hour to 8-bit 11025 Hz: %.1f s, peak %s MiB\n' "$ffmpeg_s" "$ffmpeg_mib"
printf 'first pack, all cores, cold cache: %.1f s (%sx ffmpeg, goal 0.25x), peak %s MiB (goal 64)\n' \
  "$first_s" "$(ratio "$first_s" "$ffmpeg_s")" "$first_mib"
printf 'ten packs, warm cache: %.1f s (%sx ten times ffmpeg, goal 0.05x), peak %s MiB\n' \
  "$warm_s" "$(ratio "$warm_s" "$(echo "10 * $ffmpeg_s" | bc)")" "$warm_mib"
printf 'first pack, one worker, no cache: %.1f s (%sx ffmpeg), peak %s MiB\n' \
  "$one_s" "$(ratio "$one_s" "$ffmpeg_s")" "$one_mib"
printf 'ten packs, only the hour cached (36 new messages): %.1f s, peak %s MiB\n' "$month_s" "$month_mib"
printf 'pack size: %d bytes; every pack the same bytes on one worker, all cores, cold and warm\n' \
  "$(stat -c %s first.qor)"
