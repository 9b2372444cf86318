#!/usr/bin/env bash
# qorlum-tool plays over the as-run log of a real run: read while the player runs (no lock, no
# disturbance), the lines as the file holds them, --summary equal to a count made here from the
# lines, --from and --to as people type them, CSV with its header, and the failures: no log,
# a line that is no play, a time that is none. Args: BUILD_DIR SOURCE_DIR.
# shellcheck source=tests/e2e/plays_fixture.bash
source "$(dirname "$0")/plays_fixture.bash" "$1" "$2"

"$tool" plays inst >none.out 2>none.err && fail "plays without a log exited 0"
grep -q "holds no as-run log yet" none.err || fail "no log: $(cat none.err)"

"$tool" serve inst --stdout >/dev/null 2>serve.err &
serve=$!
pids+=("$serve")
sleep 12
"$tool" plays inst --json >running.jsonl || fail "plays on a running player failed"
[ -s running.jsonl ] || fail "plays read nothing of a running player"
"$tool" status inst >/dev/null || fail "the player stopped answering while its log was read"
sleep 8
kill -TERM "$serve"
wait "$serve" || true

file=$(ls inst/plays/*.jsonl)
"$tool" plays inst --json >all.jsonl
cmp all.jsonl <(python3 -c '
import json, sys
for raw in open(sys.argv[1]):
    print(json.dumps(json.loads(raw), sort_keys=True, separators=(",", ":"), ensure_ascii=False))
' "$file") || fail "plays --json is not the log's lines"
"$tool" plays inst --summary --json >summary.jsonl
python3 - "$file" summary.jsonl <<'PY' || fail "the summary is not the count of the lines"
import collections, json, sys, time
count = collections.defaultdict(lambda: [0, 0, 0.0])
for raw in open(sys.argv[1]):
    p = json.loads(raw)
    if p["kind"] != "message":
        continue
    day = p["start_local"][:10]
    c = count[(day, p["id"], p["name"])]
    c[0] += 1
    c[1] += p["ended"] == "whole"
    c[2] += p["heard_seconds"]
got = {}
for raw in open(sys.argv[2]):
    r = json.loads(raw)
    got[(r["day"], r["id"], r["name"])] = [r["plays"], r["heard_whole"], r["minutes_heard"]]
want = {k: [v[0], v[1], round(v[2] / 60, 1)] for k, v in count.items()}
assert len(want) == 2 and sum(v[0] for v in want.values()) >= 10, want
for k in want:
    assert got.get(k) is not None and got[k][:2] == want[k][:2], (k, got.get(k), want[k])
    assert abs(got[k][2] - want[k][2]) <= 0.05, (k, got[k], want[k])
assert set(got) == set(want), (got, want)
PY

# The stretch: the first play's minute and on, against the same filter made here.
first=$(python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).readline())["start"])' "$file")
minute=$(date -d "@$((first + 60))" '+%Y-%m-%d %H:%M')
"$tool" plays inst --from "$minute" --json >later.jsonl
want=$(python3 -c '
import json, subprocess, sys
t = int(subprocess.check_output(["date", "-d", sys.argv[2], "+%s"]))
print(sum(1 for raw in open(sys.argv[1]) if json.loads(raw)["start"] >= t))' "$file" "$minute")
[ "$(wc -l <later.jsonl)" = "$want" ] || fail "--from $minute gave $(wc -l <later.jsonl) plays, not $want"
"$tool" plays inst --to -1d --json >old.jsonl
[ ! -s old.jsonl ] || fail "--to -1d gave plays of today"
"$tool" plays inst --from today --to today --csv >today.csv
[ "$(head -1 today.csv)" = "start,end,start_local,end_local,kind,id,name,slot,sequence,pack_note,ended,heard_seconds" ] ||
    fail "the CSV header is $(head -1 today.csv)"
[ "$(($(wc -l <today.csv) - 1))" = "$(wc -l <"$file")" ] || fail "today's CSV misses plays"
grep -q ",Winter programme,whole," today.csv || fail "the CSV lacks the pack's note"

"$tool" plays inst --from "next week" 2>bad.err && fail "a time that is none was taken"
grep -q 'bad option value: --from "next week"' bad.err || fail "bad time: $(cat bad.err)"
echo 'not a play' >>"$file"
"$tool" plays inst --json >/dev/null 2>edited.err && fail "a line that is no play passed"
grep -q "1 lines of the as-run log are not plays" edited.err || fail "edited: $(cat edited.err)"

[ "$fails" = 0 ] && echo "$(wc -l <"$file") plays read; summary $(wc -l <summary.jsonl) rows"
exit $((fails > 0))
