#!/usr/bin/env python3
"""The include graph between the project's folders: which folder includes which, with a count.

Each #include "..." of a source file is resolved as the compiler would find it: beside the file,
then under each include root (the folders the libraries export), then by a library's exported
name ("fleet/x.h" for src/fleet/x.h). With --check it fails on an include that resolves to no
file of the project (every include in quotes is one of ours), on an include cycle between
folders, on an include from a folder to one above it in the order given by LAYERS, on a folder
of more than 40 source files, on a folder whose files do not open its namespace (NAMESPACES;
no two folders outside the core and the windows share one; a program's main.cpp opens none), and on a folder without a README.md of three lines
(what it holds, what it may include, what includes it).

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
    ["src/console"],
    ["src/ui/frame"],
    ["src/ui/dialogs"],
    ["src/ui/main"],
    ["src/ui/install"],
    ["src/app", "src/setup", "tools", "shot"],
]
ROOTS = ["src/core", "src/signal", "src/sound", "src/host", "src/digest", "src/builder", "src/render",
         "src/cli", "src/fleet", "src/console", "src/ui/frame", "src/ui/dialogs", "src/ui/main",
         "src/ui/install", "tools"]
# The libraries included by their name ("fleet/x.h"): each exports a folder holding only a link of
# that name to its own (cmake/QorlumExport.cmake), never all of src/.
NAMED_ROOTS = {"fleet": "src/fleet", "digest": "src/digest"}
# The namespace each folder's code lives in: the core's folders share the core's, every other
# library has its own.
NAMESPACES = {
    "src/signal": "qorlum::signal",
    "src/render": "qorlum::render",
    "src/builder": "qorlum::builder",
    "src/cli": "qorlum::cli",
    "src/fleet": "qorlum::fleet",
    "src/console": "qorlum::console",
    "src/ui/frame": "qorlum::ui",
    "src/ui/dialogs": "qorlum::ui",
    "src/ui/main": "qorlum::ui",
    "src/ui/install": "qorlum::ui",
    "tools": "qorlum::tool",
    "shot": "qorlum::shot",
}
SHARED_NAMESPACES = {("src/ui/",)}  # the folders of one library
README_LINES = 3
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
    head, _, rest = name.partition("/")
    if head in NAMED_ROOTS and os.path.isfile(os.path.join(top, NAMED_ROOTS[head], rest)):
        return os.path.dirname(os.path.normpath(os.path.join(NAMED_ROOTS[head], rest)))
    return None


def namespace_problems(top, folder, names):
    """The files of `folder` that open no namespace of its own."""
    want = NAMESPACES.get(folder)
    if want is None:
        return []
    opened = re.compile(r"^namespace\s+" + re.escape(want) + r"\s*\{", re.M)
    return [f"{folder}/{n} opens no namespace {want}" for n in names
            if n.endswith(".cpp") and n != "main.cpp" and not opened.search(open(os.path.join(top, folder, n),
                                                              encoding="utf-8").read())]


def readme_problems(top):
    out = []
    for base in ("src", "tools", "shot"):
        for d, _, files in os.walk(os.path.join(top, base)):
            if not any(f.endswith(SOURCES) or f == "CMakeLists.txt" for f in files):
                continue
            rel = os.path.relpath(d, top)
            path = os.path.join(d, "README.md")
            if not os.path.isfile(path):
                out.append(f"{rel} has no README.md")
                continue
            with open(path, encoding="utf-8") as f:
                lines = [l for l in f.read().splitlines() if l.strip()]
            if len(lines) != README_LINES:
                out.append(f"{rel}/README.md has {len(lines)} lines, not {README_LINES}")
    return out


def rank_of(folder):
    for i, layer in enumerate(LAYERS):
        if folder in layer:
            return i
    return None


def main():
    args = [a for a in sys.argv[1:] if a != "--check"]
    if len(args) != 1 or not os.path.isdir(args[0]):
        print("usage: include-graph.py SOURCE_DIR [--check] (SOURCE_DIR: the project's top "
              "folder, which holds src/)", file=sys.stderr)
        return 2
    top = args[0]
    if not os.path.isdir(os.path.join(top, "src")):
        print(f"include-graph.py: {top} holds no src/ folder; give the project's top folder",
              file=sys.stderr)
        return 2
    check = "--check" in sys.argv[1:]
    edges = defaultdict(int)
    sizes = {}
    problems = []
    for folder, names in folders(top):
        sizes[folder] = len(names)
        problems += namespace_problems(top, folder, names)
        for n in names:
            with open(os.path.join(top, folder, n), encoding="utf-8", errors="replace") as f:
                for inc in INCLUDE.findall(f.read()):
                    target = resolve(top, folder, inc)
                    if target is None:
                        problems.append(f"{folder}/{n} includes \"{inc}\", which is no file of "
                                        "the project")
                    elif target != folder:
                        edges[(folder, target)] += 1
    problems += readme_problems(top)
    owners = defaultdict(list)
    for folder, ns in NAMESPACES.items():
        owners[ns].append(folder)
    for ns, fs in owners.items():
        if len(fs) > 1 and not any(all(any(f.startswith(p) for p in group) for f in fs)
                                   for group in SHARED_NAMESPACES):
            problems.append(f"{' and '.join(fs)} share the namespace {ns}")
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
