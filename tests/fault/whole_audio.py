#!/usr/bin/env python3
"""What the user would lose in an installation: loads its state through `qorlum-tool state dump`
and checks that every entry of the three tables that names a sound (slot >= 0) has its audio
file "aflNNN.aud" with at least `length` bytes (one byte per 8-bit sample).

usage: whole_audio.py [--orphans] TOOL DIR

When DIR's parent holds "user_messages.expected" (one JSON object a line: the id, length and
name of a user message the shop recorded before the command ran), each of those must still be
in the message table with its whole audio: a user message that vanished is a loss too.

With --orphans, an audio file in DIR that neither the state nor its backup (qorlum.bak) names
is a loss too: space no later run gives back.

When DIR's parent holds "table.expected" (the names of the message table in order, one a line),
the table must be exactly that: a message kept twice, or one gone, is a fault too.

Prints one "LOSS ..." line per entry without its whole audio (or for a state that does not load
at all), then "checked N lost M". Exits 0 when nothing is lost, 1 otherwise.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

TABLES = ("messages", "background_music", "linked_music")


def named_slots(state):
    return {entry["slot"] for table in TABLES for entry in state[table] if entry["slot"] >= 0}


def backup_slots(tool, inst):
    """The slots the backup names, loaded as a state file of a directory of its own."""
    backup = os.path.join(inst, "qorlum.bak")
    if not os.path.exists(backup):
        return set()
    with tempfile.TemporaryDirectory() as scratch:
        shutil.copyfile(backup, os.path.join(scratch, "qorlum.dat"))
        dump = subprocess.run([tool, "state", "dump", scratch], capture_output=True, text=True)
        if dump.returncode != 0:
            return set()
        state = json.loads(dump.stdout)
        return named_slots(state) if state["loaded_from"] != "defaults" else set()


def orphans(tool, inst, state):
    """Yields a loss text for every audio file no saved table names."""
    named = named_slots(state) | backup_slots(tool, inst)
    for name in sorted(os.listdir(inst)):
        match = re.fullmatch(r"afl(\d{3})\.aud", name)
        if match and int(match.group(1)) not in named:
            yield f"{name} is an orphan: neither the state nor its backup names it"


def losses(tool, inst, find_orphans=False):
    """Yields (checked entries so far, loss text) pairs; the last count is the total."""
    dump = subprocess.run([tool, "state", "dump", inst], capture_output=True, text=True)
    if dump.returncode != 0:
        yield 0, f"the state does not load (exit {dump.returncode}): {dump.stderr.strip()}"
        return
    state = json.loads(dump.stdout)
    # The installation held a programme before: a state back at the defaults lost all of it.
    if state["loaded_from"] == "defaults":
        yield 0, "neither the state file nor its backup loads: the whole programme is gone"
        return
    checked = 0
    for table in TABLES:
        for index, entry in enumerate(state[table]):
            slot, length = entry["slot"], entry["length"]
            if slot < 0:
                continue
            checked += 1
            name = f"afl{slot:03d}.aud"
            path = os.path.join(inst, name)
            label = entry.get("name")
            what = f"{table}[{index}]" + (f' "{label}"' if label else "")
            what += f" (id {entry['id']}, slot {slot})"
            if not os.path.exists(path):
                yield checked, f"{what}: {name} is missing ({length} samples wanted)"
            elif os.path.getsize(path) < length:
                yield checked, (f"{what}: {name} holds {os.path.getsize(path)} of its "
                                f"{length} samples")
    expected = os.path.join(os.path.dirname(os.path.abspath(inst)), "user_messages.expected")
    if os.path.exists(expected):
        named = {(m["id"], m["length"], m.get("name")): m for m in state["messages"]
                 if m["slot"] >= 0}
        for line in open(expected):
            want = json.loads(line)
            key = (want["id"], want["length"], want["name"])
            checked += 1
            if key not in named:
                yield checked, f'user message "{want["name"]}" (id {want["id"]}) is gone'
    table = os.path.join(os.path.dirname(os.path.abspath(inst)), "table.expected")
    if os.path.exists(table):
        want = open(table).read().splitlines()
        got = [m["name"] for m in state["messages"]]
        checked += 1
        if got != want:
            yield checked, f"the message table is {got}, not {want}"
    if find_orphans:
        for loss in orphans(tool, inst, state):
            yield checked, loss
    yield checked, None


def main():
    args = sys.argv[1:]
    find_orphans = args[:1] == ["--orphans"]
    tool, inst = args[1:3] if find_orphans else args[0:2]
    checked, lost = 0, 0
    for checked, loss in losses(tool, inst, find_orphans):
        if loss:
            lost += 1
            print(f"LOSS {loss}")
    print(f"checked {checked} lost {lost}")
    return 1 if lost else 0


if __name__ == "__main__":
    sys.exit(main())
