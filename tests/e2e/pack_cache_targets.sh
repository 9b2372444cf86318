#!/usr/bin/env bash
# One source built at two loudness targets through one sound cache gives two sounds, each at
# its own target as ffmpeg's EBU R128 meter measures the stored 8-bit audio; a third build at
# the first target is taken from the cache and gives its bytes again. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
tool="$(cd "$1" && pwd)/tools/qorlum-tool"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed"; exit 77; }
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

sox -R -n -r 22050 -c 1 -b 16 source.wav synth 4 sine 300 sine 900 vol 0.3
# NAME TARGET: builds NAME.qor of the source at TARGET LUFS through the cache, imports it into
# NAME/ and prints the stored sound's integrated loudness.
built_loudness() {
    printf '{"messages": [{"name": "M", "audio": "%s/source.wav", "loudness": %s}]}\n' \
        "$work" "$2" >"$1.json"
    "$tool" pack build "$1.json" -o "$1.qor" --cache "$work/cache" >"$1.out"
    mkdir "$1"
    "$tool" import "$1" --pack "$1.qor" >/dev/null
    ffmpeg -hide_banner -nostats -f s8 -ar 11025 -ac 1 -i "$1/afl000.aud" -af ebur128 -f null - 2>&1 |
        sed -n 's/^ *I: *\(-[0-9.]*\) LUFS$/\1/p' | tail -n 1
}

loud=$(built_loudness loud -20)
quiet=$(built_loudness quiet -30)
again=$(built_loudness again -20)
echo "the source at -20 LUFS: $loud, at -30 LUFS: $quiet, at -20 again: $again"
near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(d <= 0.5 && d >= -0.5) }'; }
near "$loud" -20 || fail "the build at -20 LUFS measures $loud"
near "$quiet" -30 || fail "the build at -30 LUFS measures $quiet: the cache gave another target's sound"
grep -q "1 from the sound cache" again.out || fail "the second build at -20 LUFS did not use the cache: $(cat again.out)"
! grep -q "from the sound cache" quiet.out || fail "the build at -30 LUFS took a sound from the cache"
cmp -s loud/afl000.aud again/afl000.aud || fail "the cached sound is not the one built"

[ "$fails" -eq 0 ] || exit 1
echo "one source at two targets through one cache: ok"
