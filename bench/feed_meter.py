#!/usr/bin/env python3
"""Counts many players' feeds against the clock at once: reads the FIFOs DIR/feed-1 .. DIR/feed-N
(made here; each player writes its standard output to one) until every one has closed or the
file DIR/stop appears, then writes DIR/feeds: one line per player, "I BYTES SECONDS WORST_LAG",
the worst lag being how far the feed fell behind RATE bytes a second after its first 3 s."""
import os, select, sys, time

d, n, rate = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
paths = [os.path.join(d, f"feed-{i}") for i in range(1, n + 1)]
for p in paths:
    if not os.path.exists(p):
        os.mkfifo(p)
fds = {os.open(p, os.O_RDONLY | os.O_NONBLOCK): i for i, p in enumerate(paths, 1)}
total = {i: 0 for i in range(1, n + 1)}
first = {}   # player -> (time, bytes) once 3 s past its first byte
start = {}   # player -> time of its first byte
worst = {i: 0.0 for i in range(1, n + 1)}
deadline = time.monotonic() + 3 * 3600
open_fds = set(fds)
seen_writer = set()
while open_fds and time.monotonic() < deadline and not os.path.exists(os.path.join(d, "stop")):
    ready, _, _ = select.select(list(open_fds), [], [], 0.2)
    now = time.monotonic()
    for fd in ready:
        i = fds[fd]
        data = os.read(fd, 1 << 16)
        if not data:
            if i in seen_writer:  # its player ended
                open_fds.discard(fd)
                os.close(fd)
            continue
        seen_writer.add(i)
        start.setdefault(i, now)
        total[i] += len(data)
    for i in range(1, n + 1):
        if i in start and now - start[i] >= 3.0:
            if i not in first:
                first[i] = (now, total[i])
            t0, n0 = first[i]
            worst[i] = max(worst[i], (now - t0) - (total[i] - n0) / rate)
with open(os.path.join(d, "feeds"), "w") as out:
    for i in range(1, n + 1):
        secs = time.monotonic() - start[i] if i in start else 0.0
        out.write(f"{i} {total[i]} {secs:.1f} {worst[i]:.2f}\n")
