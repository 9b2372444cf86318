#!/usr/bin/env python3
"""Counts a player's feed against the clock: reads standard input until it closes and writes
"SECONDS BYTES" every 0.2 s to the file named, then "end". With --check FILE RATE SLACK it
reads such a file and says whether the feed ever fell behind its rate by more than SLACK
seconds of audio after its first seconds (a gap a caller would hear)."""
import os, select, sys, time

if sys.argv[1] == "--check":
    path, rate, slack = sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
    samples = []
    for line in open(path):
        if line.strip() != "end":
            t, n = line.split()
            samples.append((float(t), int(n)))
    start = [s for s in samples if s[0] >= 3.0]
    if len(start) < 10:
        print(f"{path}: too few samples ({len(samples)})")
        sys.exit(1)
    t0, n0 = start[0]
    worst = 0.0
    for t, n in start:
        worst = max(worst, (t - t0) - (n - n0) / rate)
    t_end, n_end = samples[-1]
    print(f"{path}: {n_end} bytes in {t_end:.1f} s, worst lag {worst:.2f} s")
    sys.exit(0 if worst <= slack else 1)

out = open(sys.argv[1], "w", buffering=1)
fd = sys.stdin.fileno()
begin = time.monotonic()
total = 0
last = 0.0
while True:
    ready, _, _ = select.select([fd], [], [], 0.2)
    if ready:
        chunk = os.read(fd, 65536)
        if not chunk:
            break
        total += len(chunk)
    now = time.monotonic() - begin
    if now - last >= 0.2:
        out.write(f"{now:.3f} {total}\n")
        last = now
out.write("end\n")
