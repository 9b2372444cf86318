#!/usr/bin/env python3
"""Reads the traces of `strace -ff -y -o PREFIX -e trace=rename,renameat,renameat2,fsync,
fdatasync,chdir` (one file per thread, PREFIX.TID, so that no call is split by another's) and says whether every rename that took effect was followed by a flush of the directory it
renamed into, by the same thread, before that thread's next rename into the same directory or
its end. Without that flush a power cut can undo the rename after the command said it was done:
the file the user saved, or the one it replaced, is gone.

usage: rename_flushes.py PREFIX START_DIR   prints one line per rename; exit 1 when one is not
flushed, 2 when the trace holds no rename at all (the check would tell nothing)."""
import glob, os, re, sys

prefix, cwd0 = sys.argv[1], sys.argv[2]
line_re = re.compile(r"^(\w+)\((.*)\)\s+=\s+(-?\d+)")
cwd = {}
pending = {}  # (tid, dir) -> the rename not flushed yet
renames, bad = 0, []

def path_arg(text):
    m = re.match(r'"((?:[^"\\]|\\.)*)"', text)
    return m.group(1) if m else None

def calls():
    # A thread starts in the directory of the thread that made it; the command changes none
    # after it starts threads, so the start directory serves for all.
    for path in sorted(glob.glob(glob.escape(prefix) + ".*")):
        tid = path.rsplit(".", 1)[1]
        for raw in open(path):
            m = line_re.match(raw)
            if m:
                yield tid, m.group(1), m.group(2), int(m.group(3))

for tid, call, args, result in calls():
    here = cwd.get(tid, cwd0)
    if result < 0:
        continue
    if call == "chdir":
        cwd[tid] = os.path.normpath(os.path.join(here, path_arg(args)))
    elif call in ("rename", "renameat", "renameat2"):
        # rename("a", "b"), renameat(AT_FDCWD</dir>, "a", AT_FDCWD</dir>, "b"[, flags])
        names = re.findall(r'(?:(\w+)(?:<([^>]*)>)?, )?"((?:[^"\\]|\\.)*)"', args)
        base, target = names[-1][1] or here, names[-1][2]
        full = os.path.normpath(os.path.join(base, target))
        d = os.path.dirname(full)
        key = (tid, d)
        if key in pending:
            bad.append(f"{pending[key]} (the next rename came first)")
        pending[key] = full
        renames += 1
        print(f"rename into {full}")
    elif call in ("fsync", "fdatasync"):
        fd = re.match(r"\d+<([^>]*)>", args)
        if fd:
            pending.pop((tid, os.path.normpath(fd.group(1))), None)
bad += list(pending.values())
for b in bad:
    print(f"not flushed: {b}")
if renames == 0:
    print("no rename in the trace")
    sys.exit(2)
sys.exit(1 if bad else 0)
