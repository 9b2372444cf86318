#!/usr/bin/env python3
"""The include graph between the project's folders: which folder includes which, with a count.

Each #include "..." of a source file is resolved as the compiler would find it: beside the file,
then under each include root (the folders the libraries export). With --check it fails on an
include cycle between folders, on an include from a folder to one above it in the order given
by LAYERS, and on a folder of more than 40 source files.

Usage: include-graph.py SOURCE_DIR [--check]
"""
import os
import re
import sys
from collections import defaultdict

# Lowest first: a folder may include its own and those before it in this list (same rank: none
# of the other). Folders not listed are reported, so a new folder gets its place here.
LAYERS = [
    ["src/core/library", "src/core/errors"],
    ["src/core/text"],
    ["src/core/pack"],
    ["src/core/platform"],
    ["src/core/model"],  # program.h: the one object that holds the state of a running player
    ["src/core/state"],  # the state file's load and save, and the reclaim of unused audio
    ["src/core/playback"],
    ["src/core/asrun"],  # the as-run log: what played, as the callers heard it
    ["src/core/recording"],
    ["src/core/import"],
    ["src/core/dialogs"],
    ["src/core/install"],
    ["src/core/session"],
    ["src/core/control"],
    ["src/core/runtime"],
    ["src/signal"],
    ["src/sound"],
    ["src/host"],
    ["src/digest"],
    ["src/builder", "src/render", "src/cli", "src/fleet"],
    ["src/ui/frame"],
    ["src/ui/dialogs"],
    ["src/ui/main"],
    ["src/ui/install"],
    ["src/app", "src/setup", "tools", "shot"],
]
ROOTS = ["src/core", "src/signal", "src/sound", "src/host", "src/digest", "src/builder", "src/render",
         "src/cli", "src/fleet", "src/ui/frame", "src/ui/dialogs", "src/ui/main",
         "src/ui/install", "tools"]
SOURCES = (".h", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folders(top):
    for base in ("src", "tools", "shot"):
        for d, _, files in os.walk(os.path.join(top, base)):
            names = [f for f in files if f.endswith(SOURCES)]
            if names:
                yield os.path.relpath(d, top), names


def resolve(top, folder, name):
    for base in [folder] + ROOTS:
        path = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(top, path)):
            return os.path.dirname(path)
    return None


def rank_of(folder):
    for i, layer in enumerate(LAYERS):
        if folder in layer:
            return i
    return None


def main():
    top = sys.argv[1]
    check = "--check" in sys.argv[2:]
    edges = defaultdict(int)
    sizes = {}
    for folder, names in folders(top):
        sizes[folder] = len(names)
        for n in names:
            with open(os.path.join(top, folder, n), encoding="utf-8", errors="replace") as f:
                for inc in INCLUDE.findall(f.read()):
                    target = resolve(top, folder, inc)
                    if target and target != folder:
                        edges[(folder, target)] += 1
    problems = []
    for folder, n in sorted(sizes.items()):
        print(f"{folder}: {n} source files")
        if n > 40:
            problems.append(f"{folder} holds {n} source files (more than 40)")
        if rank_of(folder) is None:
            problems.append(f"{folder} has no place in LAYERS")
    for (a, b), n in sorted(edges.items()):
        print(f"  {a} -> {b} ({n})")
        ra, rb = rank_of(a), rank_of(b)
        if ra is not None and rb is not None and rb >= ra:
            problems.append(f"{a} includes {b}, which is not below it ({n} includes)")
    # Cycles between folders (also among unranked ones).
    graph = defaultdict(set)
    for a, b in edges:
        graph[a].add(b)
    state = {}

    def visit(node, path):
        state[node] = 1
        for nxt in graph[node]:
            if state.get(nxt) == 1:
                problems.append("include cycle: " + " -> ".join(path[path.index(nxt):] + [nxt]))
            elif nxt not in state:
                visit(nxt, path + [nxt])
        state[node] = 2

    for node in list(graph):
        if node not in state:
            visit(node, [node])
    for p in problems:
        print("PROBLEM:", p)
    return 1 if check and problems else 0


if __name__ == "__main__":
    sys.exit(main())
