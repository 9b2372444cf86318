#!/usr/bin/env bash
# The feed for a telephone system: 10 seconds read from `serve --stdout --rate 8000 --format
# slin` are, byte for byte, `render --rate 8000` of the same installation from the same start,
# and `render --rate` at 8000 and 16000 Hz is the 11025 Hz render as sox resamples it, within a
# sound signal to difference ratio; the feed comes at the pace of the clock, not as fast as the pipe takes it; the other rates
# and G.711 give their bytes per second; closing the pipe ends serve with exit 0; bad values
# are refused with exit 2. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck source=/dev/null
source "$source_dir/tests/e2e/live_fixture.bash"
cd "$work"

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

make_live_installation "$tool" "$work"
# At the full level the device volume passes every sample unchanged, as the render has them.
"$tool" settings inst --level 100 >/dev/null

# NAME BYTES ARGS...: reads BYTES from serve --stdout ARGS into NAME.raw, the log in NAME.err;
# the pipe's status lands in NAME.status and the seconds it took in NAME.took.
feed() {
    local name=$1 bytes=$2
    shift 2
    local t0 t1
    t0=$(date +%s%N)
    set +e
    "$tool" serve inst --stdout "$@" 2>"$name.err" | head -c "$bytes" >"$name.raw"
    echo "${PIPESTATUS[0]}" >"$name.status"
    set -e
    t1=$(date +%s%N)
    echo $(((t1 - t0) / 1000000)) >"$name.took"
}

feed slin 160000 --rate 8000 --format slin
[ "$(cat slin.status)" = 0 ] || { fail "closing the pipe ended serve with $(cat slin.status)"; cat slin.err; }
grep -q "the reader closed the pipe" slin.err || fail "serve did not log the reader's end"
[ "$(stat -c %s slin.raw)" = 160000 ] || fail "the feed gave less than 10 seconds"
# Real time: 10 s of programme cannot arrive much sooner than 10 s less the lead of two buffers.
[ "$(cat slin.took)" -ge 8500 ] || fail "10 s of feed came in $(cat slin.took) ms: not paced"
start=$(sed -n 's/.* start \([0-9-]*\)$/\1/p' slin.err)
[ -n "$start" ] || { fail "serve logged no start"; cat slin.err; }
"$tool" render inst --start "$start" --seconds 12 --rate 8000 --out render.raw
cmp <(head -c 160000 render.raw) slin.raw || fail "the feed is not the resampled render"

# The feed and `render --rate` share their converter, so the comparison above cannot tell a bad
# one; sox's own resampler of the 11025 Hz render is the outside reference. The two filters
# differ only near the new band's edge: against it a sound resample keeps over 30 dB of
# signal to difference at 8000 Hz and 40 dB at 16000 Hz, a sample-and-hold one some 10 to 15 dB.
"$tool" render inst --start "$start" --seconds 12 --out render11025.raw
"$tool" render inst --start "$start" --seconds 12 --rate 16000 --out render16000.raw
cp render.raw render8000.raw
for rate in 8000 16000; do
    sox -t raw -r 11025 -e signed -b 16 -c 1 render11025.raw -t raw -r "$rate" -e signed -b 16 \
        "sox$rate.raw"
    python3 - "render$rate.raw" "sox$rate.raw" "$rate" <<'PY' || fail "render --rate $rate is not the programme resampled"
import math, sys
from array import array
ours, ref = array("h"), array("h")
ours.frombytes(open(sys.argv[1], "rb").read())
ref.frombytes(open(sys.argv[2], "rb").read())
rate = int(sys.argv[3])
# Half a second off each end, where the two filters start and stop differently.
span = range(rate // 2, min(len(ours), len(ref)) - rate // 2)
signal = sum(ref[i] ** 2 for i in span)
difference = sum((ref[i] - ours[i]) ** 2 for i in span)
snr = 10 * math.log10(signal / max(difference, 1))
print(f"render --rate {rate} against sox: {snr:.1f} dB signal to difference")
sys.exit(0 if signal > 0 and snr >= 25 else 1)
PY
done

for args in "16000 slin 32000" "11025 ulaw 11025" "8000 alaw 8000"; do
    read -r rate format per_second <<<"$args"
    feed "$format$rate" $((2 * per_second)) --rate "$rate" --format "$format"
    [ "$(cat "$format$rate.status")" = 0 ] || fail "$rate $format: exit $(cat "$format$rate.status")"
    [ "$(stat -c %s "$format$rate.raw")" = $((2 * per_second)) ] || fail "$rate $format: short feed"
done
# G.711 A-law is not linear: the feed decoded by sox must be near the linear render.
sox -t raw -r 8000 -e a-law -b 8 -c 1 alaw8000.raw -t raw -e signed -b 16 alaw.s16
python3 - alaw.s16 render.raw <<'PY' || fail "the A-law feed is not the programme"
import sys
from array import array
a, r = array("h"), array("h")
a.frombytes(open(sys.argv[1], "rb").read())
r.frombytes(open(sys.argv[2], "rb").read()[: 2 * len(a)])
worst = max(abs(x - y) for x, y in zip(a, r))
# A-law keeps 12 bits of a 16-bit sample: the error stays within 1/32 of the value plus a step.
bad = sum(1 for x, y in zip(a, r) if abs(x - y) > abs(y) / 16 + 64)
print(f"A-law against the render: worst difference {worst}, {bad} samples off")
sys.exit(0 if bad == 0 else 1)
PY

for bad in "--rate 44100" "--format mp3" "--rate" "--device default"; do
    status=0
    # shellcheck disable=SC2086
    "$tool" serve inst --stdout $bad >/dev/null 2>bad.err || status=$?
    [ "$status" = 2 ] || fail "serve --stdout $bad ended with $status, not 2"
    [ "$(wc -l <bad.err)" = 1 ] || fail "serve --stdout $bad said more or less than one line"
done

[ "$fails" -eq 0 ] || exit 1
echo "the feed for a telephone system: ok"
