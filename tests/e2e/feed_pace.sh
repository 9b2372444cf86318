#!/usr/bin/env bash
# The feed's pace against the clock over a minute: a telephone system reads `serve --stdout`
# at its own 8000 Hz clock, so the feed must give 16000 bytes (8000 16-bit samples) per second
# of the system clock. A block of the feed cannot arrive before its time, only after it (when
# the machine is busy), so each block's lead over the clock, seconds of the system clock less
# seconds of audio received, is smallest when it is on time: the smallest lead of every 5 s
# stretch, fitted by a straight line over the minute, gives the rate; how far those minima stray
# from the line is the measurement's noise, printed beside it. A feed 1 % fast gains 0.6 s over
# the minute; the bound is 0.25 %. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck source=/dev/null
source "$source_dir/tests/e2e/live_fixture.bash"
cd "$work"

make_live_installation "$tool" "$work"

# The reader: "SECONDS BYTES" after every read, for 70 s, then it closes the pipe.
reader() {
    python3 -c '
import os, sys, time
out = open(sys.argv[1], "w")
begin = time.monotonic()
total = 0
while time.monotonic() - begin < 70:
    chunk = os.read(0, 65536)
    if not chunk:
        break
    total += len(chunk)
    out.write(f"{time.monotonic() - begin:.6f} {total}\n")
out.close()
' "$1"
}

set +e
"$tool" serve inst --stdout --rate 8000 --format slin 2>serve.err | reader reads.txt
status=${PIPESTATUS[0]}
set -e
[ "$status" = 0 ] || { echo "FAIL: serve ended with $status"; cat serve.err; exit 1; }

python3 - reads.txt <<'PY'
import sys
bytes_per_second = 8000 * 2
reads = [tuple(map(float, line.split())) for line in open(sys.argv[1])]
# The first 5 s hold the feed's lead, written at once; then 12 stretches of 5 s.
points = []
for k in range(12):
    a, b = 5 + 5 * k, 10 + 5 * k
    leads = [t - n / bytes_per_second for t, n in reads if a <= t < b]
    if not leads:
        print(f"FAIL: nothing read between {a} and {b} s")
        sys.exit(1)
    points.append(((a + b) / 2, min(leads)))
n = len(points)
mt = sum(t for t, _ in points) / n
ml = sum(l for _, l in points) / n
slope = sum((t - mt) * (l - ml) for t, l in points) / sum((t - mt) ** 2 for t, _ in points)
noise = max(abs(l - (ml + slope * (t - mt))) for t, l in points)
# The lead shrinks as the feed runs fast: audio seconds per clock second = 1 - slope.
fast = -slope * 100
total = reads[-1][1] / bytes_per_second
print(f"{total:.1f} s of audio in {reads[-1][0]:.1f} s; over the minute the feed runs "
      f"{fast:+.3f} % fast; the minima stray {noise * 1000:.1f} ms from their line")
if noise > 0.05:
    print("FAIL: the blocks' times stray too far to measure the pace")
    sys.exit(1)
if abs(fast) > 0.25:
    print("FAIL: the feed does not keep the clock's pace")
    sys.exit(1)
PY
echo "the feed's pace over a minute: ok"
