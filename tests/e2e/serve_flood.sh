#!/usr/bin/env bash
# A client that pipelines requests without limit on one connection (a million `status` lines)
# does not silence the line: beside it `serve --stdout` goes on feeding with no gap longer
# than half a second (or twice the worst gap the feed shows before the flood, on a machine
# too loaded for that), and the player's resident memory is back within 20 MiB of where it
# was once the client has gone. The flood is bounded in time as well as in count. A debug or
# sanitizer build answers several times slower and its allocator keeps what is freed in
# quarantine: it floods for 30 s, is held to a gap of 2 s, and its memory is not judged.
# Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=/dev/null
source "$source_dir/tests/e2e/live_fixture.bash"
# shellcheck source=tests/e2e/build_kind.bash
source "$source_dir/tests/e2e/build_kind.bash"
if strict_timing "$build"; then
  seconds=120 least_gap=0.5 judge_memory=1
else
  seconds=30 least_gap=2.0 judge_memory=0
fi
cd "$work"
make_live_installation "$tool" "$work"

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# Writes the wall-clock time of every read of the feed, one a line.
cat >arrivals.py <<'PY'
import os, sys, time
out = open(sys.argv[1], "w", buffering=1)
while True:
    chunk = os.read(0, 65536)
    if not chunk:
        break
    out.write(f"{time.time():.4f}\n")
PY
"$tool" serve inst --stdout --rate 8000 2>serve.err > >(python3 arrivals.py arrivals) &
serve=$!
pids+=("$serve")
for _ in $(seq 1 300); do
  [ -S inst/qorlum.sock ] && [ "$(cat arrivals 2>/dev/null | wc -l)" -ge 10 ] && break
  sleep 0.1
done
[ -S inst/qorlum.sock ] || { echo "FAIL: serve did not listen"; cat serve.err; exit 1; }
rss() { awk '/^VmRSS/ {print $2}' "/proc/$serve/status"; }
sleep 3
before_rss=$(rss)

cat >flood.py <<'PY'
import socket, sys, threading, time
path, total, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
s = socket.socket(socket.AF_UNIX)
s.connect(path)
start = time.time()
print(f"start {start:.4f}", flush=True)
line = b'{"command":"status"}\n'
batch = line * 1000
stop = False
def send():
    sent = 0
    s.settimeout(1.0)
    while sent < total and not stop:
        try:
            s.sendall(batch)
            sent += 1000
        except socket.timeout:
            continue
        except OSError:
            break
threading.Thread(target=send, daemon=True).start()
answered = 0
s.settimeout(1.0)
while answered < total and time.time() - start < seconds:
    try:
        got = s.recv(1 << 20)
    except socket.timeout:
        continue
    if not got:
        break
    answered += got.count(b"\n")
stop = True
end = time.time()
print(f"end {end:.4f}", flush=True)
print(f"answered {answered} in {end - start:.1f} s", flush=True)
s.close()
PY
python3 flood.py inst/qorlum.sock 1000000 "$seconds" >flood.out
cat flood.out
grep -q "^answered [1-9]" flood.out || fail "the flood was not answered at all"
# Memory once the client has gone and the player has had a moment.
sleep 3
after_rss=$(rss)
sleep 2
kill -0 "$serve" || fail "serve ended during the flood"

python3 - arrivals flood.out "$before_rss" "$after_rss" "$least_gap" "$judge_memory" <<'PY' || fail "the feed or the memory suffered"
import sys, time
now = time.time()
times = [float(t) for t in open(sys.argv[1])]
marks = dict(l.split()[:2] for l in open(sys.argv[2]) if l.split()[0] in ("start", "end"))
start = float(marks["start"])
def worst(points):
    return max((b - a for a, b in zip(points, points[1:])), default=0.0)
quiet = worst([t for t in times if t < start])
# From the last read before the flood to now: a feed still held up by requests the player
# took in and has yet to work through counts too.
during = worst([max([t for t in times if t < start], default=start)] + [t for t in times if t >= start] + [now])
allowed = max(float(sys.argv[5]), 2 * quiet)
before, after = int(sys.argv[3]), int(sys.argv[4])
print(f"worst gap before the flood {quiet:.2f} s, during it {during:.2f} s (allowed {allowed:.2f} s); "
      f"resident {before // 1024} MiB before, {after // 1024} MiB after")
ok = during <= allowed and (sys.argv[6] == "0" or after - before <= 20 * 1024)
sys.exit(0 if ok else 1)
PY
kill -TERM "$serve"
wait "$serve" || true
[ "$fails" -eq 0 ] && echo "a flooded socket did not silence the feed"
exit $((fails > 0))
