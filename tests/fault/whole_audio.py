#!/usr/bin/env python3
"""What the user would lose in an installation: loads its state through `qorlum-tool state dump`
and checks that every entry of the three tables that names a sound (slot >= 0) has its audio
file "aflNNN.aud" with at least `length` bytes (one byte per 8-bit sample).

usage: whole_audio.py TOOL DIR

Prints one "LOSS ..." line per entry without its whole audio (or for a state that does not load
at all), then "checked N lost M". Exits 0 when nothing is lost, 1 otherwise.
"""
import json
import os
import subprocess
import sys

TABLES = ("messages", "background_music", "linked_music")


def losses(tool, inst):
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
    yield checked, None


def main():
    tool, inst = sys.argv[1], sys.argv[2]
    checked, lost = 0, 0
    for checked, loss in losses(tool, inst):
        if loss:
            lost += 1
            print(f"LOSS {loss}")
    print(f"checked {checked} lost {lost}")
    return 1 if lost else 0


if __name__ == "__main__":
    sys.exit(main())
