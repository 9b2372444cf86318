#!/usr/bin/env bash
# The command-line conventions as a shell script uses them: `status` exits 3 with one line when
# no player runs and prints JSON with --json; `devices` and `settings` print JSON; values after
# '=' and "--" ending the options; `-` for standard output: `pack build -o -` gives the bytes of
# `-o FILE` and leaves no file called "-", `render --out - --format wav|flac|raw` feeds a pipe
# that libsndfile, sox and aplay read to its end; `--device` takes a PCM the device list leaves
# out (null) and fails at once, naming it, on one ALSA does not know. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
work="$(mktemp -d)"
serve_pid=""
cleanup() {
    [ -n "$serve_pid" ] && kill "$serve_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=/dev/null
source "$source_dir/tests/e2e/live_fixture.bash"
cd "$work"

# shellcheck source=/dev/null
source "$source_dir/tests/e2e/checks.bash"
lines() { wc -l <"$1" | tr -d ' '; }

make_live_installation "$tool" "$work"
start=1750000000
# The temporary files of `-o -` and of a FLAC stream, to see that none is left.
export TMPDIR="$work/tmp"
mkdir "$TMPDIR"

# --- status with nobody playing: 3, one line on stderr; nothing on stdout, or with --json one
# JSON object that says so (with --watch, in the shape of its lines).
while IFS='|' read -r args want; do
    status=0
    # shellcheck disable=SC2086
    "$tool" status inst $args >st.out 2>st.err || status=$?
    [ "$status" = 3 ] || fail "status $args with no player exited $status, not 3"
    [ "$(lines st.err)" = 1 ] || fail "status $args with no player said $(lines st.err) lines"
    grep -q "no player is running" st.err || fail "status $args: $(cat st.err)"
    [ "$(cat st.out)" = "$want" ] || fail "status $args with no player printed: $(cat st.out)"
done <<EOF
|
--json|{"dir":"inst","state":"not running"}
--watch --json|{"event":"status","status":{"dir":"inst","state":"not running"}}
EOF

# --- JSON from devices and settings.
"$tool" devices --json >devices.json || fail "devices --json failed"
python3 - devices.json <<'PY' || fail "devices --json is not the device lists"
import json, sys
j = json.load(open(sys.argv[1]))
assert j["output"][0]["name"] == "default" and j["output"][0]["id"] == 0, j
assert all({"id", "name", "description"} <= set(d) for d in j["output"] + j["input"]), j
PY
"$tool" settings inst --level=40 --json >settings.json || fail "settings --level=40 --json failed"
python3 - settings.json <<'PY' || fail "settings --json does not show the stored level"
import json, sys
j = json.load(open(sys.argv[1]))
assert j["on_hold_level"] == 40, j
assert sum(d["playing"] for d in j["devices"]) == 1, j
PY
"$tool" settings inst --json | python3 -c 'import json,sys; assert json.load(sys.stdin)["on_hold_level"] == 40' ||
    fail "settings --json alone does not show the settings"

# --- "--" ends the options: a file named "--name" is the audio file, not an option.
cp hold.wav ./--name
"$tool" message add inst -- --name >added.json 2>added.err || fail "message add -- --name: $(cat added.err)"
grep -q '"name"' added.json || fail "message add -- --name made no message"

# --- "-" as the one file a command reads: message add takes the audio on standard input.
"$tool" message add inst - --name Piped <busy.wav >piped.json 2>piped.err || fail "message add - failed: $(cat piped.err)"
grep -q '"name": "Piped"' piped.json || fail "message add - made no message: $(cat piped.json)"
status=0
"$tool" message add inst - </dev/null >/dev/null 2>empty.err || status=$?
[ "$status" = 2 ] && grep -q "standard input" empty.err || fail "an empty standard input: $status $(cat empty.err)"

# --- pack build -o -: the same bytes as -o FILE, the report on stderr, no file called "-".
"$tool" pack build manifest.json -o file.qor >file.report
"$tool" pack build manifest.json -o - >piped.qor 2>piped.report || fail "pack build -o - failed: $(cat piped.report)"
cmp -s file.qor piped.qor || fail "pack build -o - gave other bytes than -o FILE"
[ ! -e ./- ] || fail "pack build -o - wrote a file called -"
grep -q "standard output" piped.report || fail "pack build -o - did not report on stderr"
"$tool" pack build manifest.json --disks 2 -o - >/dev/null 2>disks.err && fail "a disk set on standard output was not refused"
[ "$(lines disks.err)" = 1 ] || fail "the disk set's refusal is $(lines disks.err) lines"

# --- render --out - into readers through a pipe.
render() { "$tool" render inst --start "$start" --seconds 3 "$@"; }
render --out ref.raw
render --out - --format raw | cmp -s - ref.raw || fail "render --out - --format raw is not the raw render"
render --out=- --format=wav | python3 -c '
import sys, wave
w = wave.open(sys.stdin.buffer)
data = w.readframes(10**7)
assert w.getframerate() == 11025 and w.getnchannels() == 1 and w.getsampwidth() == 2
assert data == open("ref.raw", "rb").read(), "samples differ"
' || fail "the WAV stream does not read back as the render"
render --out - --format wav | sox -t wav - -t raw sox.raw || fail "sox does not read the WAV stream"
cmp -s sox.raw ref.raw || fail "sox read other samples from the WAV stream"
render --out - --format wav | aplay -q -D null - 2>aplay.err || fail "aplay does not play the WAV stream: $(cat aplay.err)"
render --out - --format flac | sox -t flac - -t raw flac.raw 2>flac.err || fail "sox does not read the FLAC stream"
cmp -s flac.raw ref.raw || fail "the FLAC stream holds other samples"
[ ! -s flac.err ] || fail "the FLAC stream is damaged: $(cat flac.err)"
render --out ref.flac
render --out - --format flac | cmp -s - ref.flac || fail "the FLAC stream is not the FLAC file"
[ -z "$(ls -A "$TMPDIR")" ] || fail "temporary files were left: $(ls -A "$TMPDIR")"
render --rate 8000 --out ref8000.raw
render --rate 8000 --out - --format wav | sox -t wav - -t raw wav8000.raw ||
    fail "sox does not read the resampled WAV stream"
cmp -s wav8000.raw ref8000.raw || fail "the resampled WAV stream holds other samples"
status=0
render --out - >/dev/null 2>noformat.err || status=$?
[ "$status" = 2 ] && grep -q -- "--format" noformat.err || fail "render --out - without --format: $status $(cat noformat.err)"
status=0
render --out - --format wav --levels >/dev/null 2>both.err || status=$?
[ "$status" = 2 ] || fail "render --out - with --levels was not refused"
[ ! -e ./- ] || fail "render wrote a file called -"

# --- --device: the null PCM plays though no list offers it; an unknown PCM fails at once.
"$tool" settings inst --level 100 >/dev/null
"$tool" serve inst --device null 2>serve.err &
serve_pid=$!
wait_for 60 "$tool" status inst || fail "serve --device null never answered status: $(cat serve.err)"
"$tool" status inst --json >status.json || fail "status --json beside serve failed"
python3 - status.json <<'PY' || fail "status --json is not the player's status"
import json, sys
j = json.load(open(sys.argv[1]))
assert j["device"]["key"] == "null", j
assert "state" in j and "level" in j, j
PY
kill -TERM "$serve_pid"
status=0
wait "$serve_pid" || status=$?
serve_pid=""
[ "$status" = 0 ] || fail "serve --device null ended with $status: $(cat serve.err)"
status=0
timeout 60 "$tool" play inst --device no_such_pcm --seconds 5 >bogus.out 2>bogus.err || status=$?
[ "$status" = 2 ] || fail "an unknown PCM exited $status, not 2"
[ "$(lines bogus.err)" = 1 ] && grep -q '"no_such_pcm" does not open' bogus.err ||
    fail "an unknown PCM said: $(cat bogus.err)"

# --- One time syntax: every form of a time names the same second.
export TZ=Europe/London
"$tool" render inst --start 1799139600 --seconds 60 --out t-epoch.raw >/dev/null
while read -r start; do
    "$tool" render inst --start "$start" --seconds 1m --out t.raw >/dev/null 2>t.err &&
        cmp -s t.raw t-epoch.raw || fail "render --start \"$start\": $(cat t.err)"
done <<'EOF'
2027-01-05 09:00
2027-01-05T09:00:00
2027-01-05T09:00:00Z
2027-01-05T10:00+01:00
EOF
"$tool" schedule inst --at 1799139600 >at-epoch.json
"$tool" schedule inst --at "2027-01-05 09:00" >at-local.json && cmp -s at-epoch.json at-local.json ||
    fail "schedule --at a local time is not the epoch's answer"
"$tool" schedule inst --at now >/dev/null && "$tool" schedule inst --at -1d >/dev/null ||
    fail "schedule --at now or -1d refused"
unset TZ

if [ "$fails" -ne 0 ]; then
    echo "$fails check(s) failed"
    exit 1
fi
echo "command-line conventions hold"
