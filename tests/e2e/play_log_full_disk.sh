#!/usr/bin/env bash
# The as-run log on a disk that refuses it (a file size limit, which fails the writes as a full
# disk does): `serve --stdout` keeps the feed going at the pace of the clock, says once on
# stderr and in `status` that the log is not written, and leaves no torn line; once the limit
# is gone, the next start writes on after the last whole line. Args: BUILD_DIR SOURCE_DIR.
# shellcheck source=tests/e2e/plays_fixture.bash
source "$(dirname "$0")/plays_fixture.bash" "$1" "$2"

# 2 KiB: a handful of lines, then every write of the log fails with EFBIG. 15 s of 8000 Hz
# 16-bit feed are 240000 bytes.
t0=$(date +%s%N)
{
    (
        trap '' XFSZ
        ulimit -f 2
        exec "$tool" serve inst --stdout 2>serve.err
    ) | head -c 240000 >feed.raw
} &
feeder=$!
sleep 10
"$tool" status inst >status.txt 2>&1 || fail "status did not answer: $(cat status.txt)"
wait "$feeder" || true
t1=$(date +%s%N)
took=$(((t1 - t0) / 1000000))

[ "$(stat -c %s feed.raw)" = 240000 ] || fail "the feed stopped after $(stat -c %s feed.raw) bytes"
[ "$took" -ge 13000 ] || fail "15 s of feed came in $took ms: not paced"
n=$(grep -c "as-run log" serve.err || true)
[ "$n" = 1 ] || { fail "serve said $n times that the log stopped"; cat serve.err; }
grep -q "cannot write .*plays: File too large" serve.err || { fail "serve did not say why"; cat serve.err; }
grep -q "the as-run log is not written" status.txt || { fail "status does not say so"; cat status.txt; }
file=$(ls inst/plays/*.jsonl)
size=$(stat -c %s "$file")
[ "$size" -le 2048 ] || fail "the log grew past the limit to $size bytes"
check_lines() {
    python3 - "$1" <<'PY' || fail "a line of $1 is not whole"
import json, sys
data = open(sys.argv[1], "rb").read()
assert data.endswith(b"\n"), "half a line at the end"
for raw in data.split(b"\n")[:-1]:
    json.loads(raw)
print(len(data.split(b"\n")) - 1)
PY
}
before=$(check_lines "$file")

# Room again: the next run writes on after the last whole line.
"$tool" serve inst --stdout 2>serve2.err | head -c 80000 >/dev/null || true
after=$(check_lines "$file")
[ "$after" -gt "$before" ] || fail "the log did not resume ($before lines, then $after)"

[ "$fails" = 0 ] && echo "the feed went on for $took ms with the log refused; $before lines, then $after"
exit $((fails > 0))
