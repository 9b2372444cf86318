#!/usr/bin/env python3
# A stand-in for systemd's notify socket: binds a datagram socket at PATH and writes every
# assignment it is sent, one a line after the wall-clock time it came ("1798037638.25
# READY=1"), flushed at once, until it is ended by a signal. Args: PATH.
import os
import signal
import socket
import sys
import time

path = sys.argv[1]
if os.path.exists(path):
    os.unlink(path)
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(path)
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
while True:
    said = s.recv(4096).decode(errors="replace")
    now = time.time()
    for line in said.split("\n"):
        if line:
            print(f"{now:.3f} {line}", flush=True)
