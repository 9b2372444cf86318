#!/usr/bin/env python3
"""A telephone system's reader of the feed that stalls: reads standard input steadily, pauses
1 s (what a short pause finds waiting), reads on, stalls STALL seconds, then reads steadily for
AFTER seconds. Prints one line of figures and exits 1 when the stall left more than 2 s beyond a
short pause's backlog waiting, or when the rate over the AFTER seconds (least squares over every
read) strays from BYTES_PER_SECOND by more than 0.5 % (the same fit over the steady part
before the stall is printed beside it as the measurement's noise).

Usage: feed_stall.py BYTES_PER_SECOND STALL AFTER"""
import os, select, sys, time

rate, stall, after = float(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
fd = sys.stdin.fileno()
total = 0


def read_for(seconds, points=None):
    """Reads whatever comes for `seconds`; notes (time, total) after every read."""
    global total
    end = time.monotonic() + seconds
    while True:
        left = end - time.monotonic()
        if left <= 0:
            return
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            chunk = os.read(fd, 65536)
            if not chunk:
                sys.exit("the feed ended")
            total += len(chunk)
            if points is not None:
                points.append((time.monotonic(), total))


def waiting(pause):
    """Pauses, then the seconds of audio that came at once (within 0.2 s of reading on)."""
    time.sleep(pause)
    before = total
    read_for(0.2)
    return (total - before) / rate - 0.2


def slope(points):
    n = len(points)
    mt = sum(t for t, _ in points) / n
    mb = sum(b for _, b in points) / n
    num = sum((t - mt) * (b - mb) for t, b in points)
    den = sum((t - mt) ** 2 for t, _ in points)
    return num / den


read_for(2.0)  # past the start
steady = []
read_for(12.0, steady)
short = waiting(1.0)
read_for(3.0)
long = waiting(stall)
read_for(1.0)  # past what was waiting
following = []
read_for(after, following)
noise = slope(steady) / rate - 1
drift = slope(following) / rate - 1
print(f"waiting after a 1 s pause {short:.2f} s, after {stall:.0f} s {long:.2f} s; "
      f"rate before {noise * 100:+.3f} %, over the {after:.0f} s after {drift * 100:+.3f} %")
ok = long - short <= 2.0 and abs(drift) <= 0.005
sys.exit(0 if ok else 1)
