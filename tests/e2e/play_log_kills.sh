#!/usr/bin/env bash
# The as-run log against a kill: `serve --stdout` plays an installation of short plays for a few
# minutes and is killed with SIGKILL at random moments, then started again, each time with a
# `status --watch --json` client that reconnects and keeps what it saw. Every play the watcher
# saw end more than a second before the kill is in the log exactly once, every line of the log
# is whole JSON, and the log holds no play the watcher did not see (from the first status it got
# on). A disk that refuses the log is the other test (play_log_full_disk.sh).
# Args: BUILD_DIR SOURCE_DIR.
# shellcheck source=tests/e2e/plays_fixture.bash
source "$(dirname "$0")/plays_fixture.bash" "$1" "$2"

RANDOM=3407 # the same kill points every run
runs=14
for run in $(seq 1 "$runs"); do
    "$tool" serve inst --stdout >/dev/null 2>"serve$run.err" &
    serve=$!
    pids+=("$serve")
    # The watcher connects as soon as the socket answers; what it saw lands in watch$run.
    for _ in $(seq 1 200); do
        if "$tool" status inst >/dev/null 2>&1; then break; fi
        sleep 0.05
    done
    "$tool" status inst --watch --json >"watch$run.jsonl" 2>"watch$run.err" &
    watcher=$!
    pids+=("$watcher")
    sleep "$((3 + RANDOM % 12)).$((RANDOM % 10))"
    date +%s.%N >"kill$run"
    kill -9 "$serve"
    wait "$serve" 2>/dev/null || true
    wait "$watcher" 2>/dev/null || true
done
# The last start cuts whatever the last kill tore; a clean stop ends it.
"$tool" serve inst --stdout >/dev/null 2>last.err &
serve=$!
pids+=("$serve")
sleep 2
kill -TERM "$serve"
wait "$serve" || true

python3 - "$runs" <<'PY'
import collections, glob, json, sys

runs = int(sys.argv[1])
fails = 0
def fail(text):
    global fails
    fails += 1
    print("FAIL:", text)

def key(p):
    return (p["start"], p["end"], p["kind"], p["id"], p["slot"], p["ended"], p["heard_seconds"])

logged = collections.Counter()
lines = 0
for name in sorted(glob.glob("inst/plays/*.jsonl")):
    with open(name, "rb") as f:
        data = f.read()
    if data and not data.endswith(b"\n"):
        fail(f"{name} ends in half a line")
    for n, raw in enumerate(data.split(b"\n")[:-1], 1):
        lines += 1
        try:
            logged[key(json.loads(raw))] += 1
        except (ValueError, KeyError) as e:
            fail(f"{name}:{n} is not a whole play: {raw[:80]!r} ({e})")

seen = collections.Counter()   # every play a watcher saw
due = collections.Counter()    # those that ended more than a second before their kill
watched_from = []              # (from, to): the stretches a watcher was there
for run in range(1, runs + 1):
    kill = float(open(f"kill{run}").read())
    first_now = None
    text, at, events = open(f"watch{run}.jsonl").read(), 0, []
    decoder = json.JSONDecoder()
    while True:  # the status first (over several lines), then one event a line
        while at < len(text) and text[at].isspace():
            at += 1
        if at >= len(text):
            break
        try:
            e, at = decoder.raw_decode(text, at)
        except ValueError:
            break  # the watcher's last line, cut by the kill
        events.append(e)
    for e in events:
        status = e.get("status", e)  # the first status, bare or as a status event
        if first_now is None and isinstance(status, dict) and "now" in status:
            first_now = status["now"]
        if e.get("event") == "play":
            p = e["play"]
            seen[key(p)] += 1
            if p["end"] < kill - 1:
                due[key(p)] += 1
    if first_now is None:
        fail(f"the watcher of run {run} saw no status")
        continue
    watched_from.append((first_now + 1, kill - 1))

if sum(due.values()) < 100:
    fail(f"only {sum(due.values())} plays were seen: the test played too little")
for k, n in due.items():
    if logged[k] != n:
        fail(f"the play {k} seen {n} times is in the log {logged[k]} times")
for k, n in logged.items():
    start, end = k[0], k[1]
    inside = any(lo <= start and end <= hi for lo, hi in watched_from)
    if inside and seen[k] < n:
        fail(f"the log holds {k} {n} times, the watcher saw it {seen[k]} times")
print(f"{lines} lines, {sum(due.values())} plays due, {sum(seen.values())} seen")
sys.exit(1 if fails else 0)
PY
