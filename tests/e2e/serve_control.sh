#!/usr/bin/env bash
# The headless player and its control socket, as a user drives them: `serve` plays into the
# test sound server's null sink; `status` names what plays; an import sent through the socket
# replaces the programme while the sink goes on receiving sound, with no gap longer than one
# buffer in the recording of its monitor; `edit` and `settings` through the socket change what
# `status` shows; a second serve is refused without touching the first one's socket; idle
# connections cannot hold the socket shut and a stopped player is given up on; SIGTERM ends it
# with exit 0 and the socket gone. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
# shellcheck source=tests/e2e/build_kind.bash
source "$source_dir/tests/e2e/build_kind.bash"
work="$(mktemp -d)"

# shellcheck source=/dev/null
source "$source_dir/tests/e2e/live_fixture.bash"
live_server_start "$work"
cd "$work"

# shellcheck source=tests/e2e/checks.bash
source "$source_dir/tests/e2e/checks.bash"
status_has() { "$tool" status inst | grep -q "$1"; }

make_live_installation "$tool" "$work"
# A second pack with music and messages of its own, for the import through the socket.
espeak-ng -w open.wav "We are open from nine to five."
espeak-ng -w web.wav "Visit our web site for our opening hours."
sox -n -r 11025 -c 1 -b 16 sweep2.wav synth 90 sine 800-200 vol 0.4
cat >manifest2.json <<'JSON'
{
  "messages": [
    {"name": "Opening", "audio": "open.wav", "importance": 95},
    {"name": "Website", "audio": "web.wav", "importance": 95}
  ],
  "background_music": [{"audio": "sweep2.wav", "repeat_count": 1}]
}
JSON
"$tool" pack build manifest2.json -o second.qor >/dev/null
# A twin of the installation that no player holds, for `message add` run by itself.
cp -a inst twin
sox -n -r 22050 -c 1 -b 16 silent.wav trim 0 3
espeak-ng -w talk.wav "Thank you for calling. All our staff are helping other callers; please hold."

# A socket left by a player that was killed: nobody listens on it, and it is replaced.
python3 -c "import socket,sys; s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.close()" \
    inst/qorlum.sock

parec -d "$QORLUM_SINK.monitor" --rate=11025 --format=s16le --channels=1 --raw >monitor.raw &
recorder=$!
pids+=("$recorder")
"$tool" serve inst --device default 2>serve.err &
serving=$!
pids+=("$serving")
wait_for 60 "$tool" status inst || { fail "serve never answered status"; cat serve.err; exit 1; }

[ "$(stat -c %a inst/qorlum.sock)" = 600 ] || fail "the socket is not mode 0600"
"$tool" status inst --watch >watch.out 2>watch.err &
watching=$!
pids+=("$watching")
"$tool" status inst --watch --json >watch.jsonl 2>watch-json.err &
watching_json=$!
pids+=("$watching_json")
status_has "^state	playing" || fail "status does not say it plays"
wait_for 30 status_has "^message	\(Hold\|Busy\)\|^next	\(Hold\|Busy\)" ||
    fail "status never named a message of the pack"
"$tool" status inst | grep -q "^music	background music 1" || fail "status names no music"
grep -q "started in inst" serve.err || fail "no start line in the log"

# A second serve: refused at once with exit 75 (the unit restarts no refusal), the live socket
# left alone.
status=0
"$tool" serve inst --device default 2>second.err || status=$?
[ "$status" = 75 ] || fail "a second serve ended with $status, not 75"
"$tool" status inst >/dev/null || fail "the second serve broke the first one's socket"

# The import goes to the player and replaces the programme while it plays.
sleep 3
status=0
"$tool" import inst --pack second.qor >import.out 2>import.err || status=$?
[ "$status" = 0 ] || { fail "the import through the socket ended with $status"; cat import.err; }
[ "$(wc -l <import.out)" = 3 ] || fail "the import did not print its three sounds"
status_has "^last import	done" || fail "status does not show the import"
grep -q "import done" serve.err || fail "no import line in the log"
wait_for 60 status_has "^message	\(Opening\|Website\)\|^next	\(Opening\|Website\)" ||
    fail "status never named a message of the imported pack"

# A second import after the first has ended is taken as well.
"$tool" import inst --pack audpck.qor >/dev/null 2>import2.err || { fail "a second import failed"; cat import2.err; }

"$tool" edit inst --message 0 --name "Edited" >/dev/null || fail "the edit through the socket failed"
"$tool" edit inst --message 1 --name "Edited" >/dev/null || fail "the second edit failed"
wait_for 60 status_has "^message	Edited\|^next	Edited" || fail "status never showed the edited name"
"$tool" settings inst --level 60 >/dev/null || fail "the settings through the socket failed"
status_has "^level	60" || fail "status does not show the new level"
"$tool" state dump inst | python3 -c '
import json, sys
s = json.load(sys.stdin)
sys.exit(0 if s["settings"]["on_hold_level"] == 60 and s["messages"][0]["name"] == "Edited" else 1)
' || fail "the changes were not saved"

# message add through the socket: the new message is listed and its audio is what the command
# makes of the same file by itself, byte for byte; a silent file is dropped with nothing changed.
field() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" "$@"; }
status=0
"$tool" message add inst talk.wav --name "Spoken" >added.json 2>added.err || status=$?
[ "$status" = 0 ] || { fail "message add through the socket ended with $status"; cat added.err; }
"$tool" message add twin talk.wav --name "Spoken" >twin.json || fail "message add alone failed"
"$tool" message list inst | grep -q '"name": "Spoken"' || fail "message list lacks the new message"
cmp "inst/afl$(printf %03d "$(field added.json slot)").aud" \
    "twin/afl$(printf %03d "$(field twin.json slot)").aud" ||
    fail "the forwarded message's audio differs from the one message add makes alone"
for key in speech_level speech_gain name; do
    [ "$(field added.json $key)" = "$(field twin.json $key)" ] || fail "the answers differ in $key"
done
grep -q "message .* added" serve.err || fail "no message line in the log"
entries() { "$tool" state dump inst | python3 -c '
import json, sys
print([(m["name"], m["slot"]) for m in json.load(sys.stdin)["messages"]])'; }
entries >before.entries
ls inst >before.ls
status=0
"$tool" message add inst silent.wav >silent.out 2>silent.err || status=$?
[ "$status" = 1 ] || fail "a silent file through the socket ended with $status, not 1"
[ "$(wc -l <silent.err)" = 1 ] && [ ! -s silent.out ] || fail "the silent file's answer is not one line"
entries | cmp -s - before.entries || fail "the silent file changed the messages"
ls inst | cmp -s - before.ls || fail "the silent file left files behind or took some"
status=0
"$tool" message add inst open.wav --now 100 2>now.err || status=$?
[ "$status" = 2 ] && grep -q -- "--now" now.err || fail "--now through the socket was not refused"
sleep 3

kill "$recorder"
wait "$recorder" 2>/dev/null || true

# The recording has ended: what follows stops the player for a while.
# 40 connections that ask nothing (one sends a byte now and then, never a whole line): each one
# past the limit of 32 makes room by closing the one idle longest, a status asked beside them
# is answered at once, and the player lets the others go once they have been idle 5 s.
python3 - inst/qorlum.sock >idle.out <<'PY' || { fail "the idle connections were not let go"; cat idle.out; }
import socket, sys, time
held = []
for _ in range(40):
    s = socket.socket(socket.AF_UNIX)
    s.connect(sys.argv[1])
    s.settimeout(30)
    held.append(s)
held[-1].send(b"{")  # the newest: the ones after it close older ones
asker = socket.socket(socket.AF_UNIX)
asker.connect(sys.argv[1])
asker.settimeout(30)
asker.sendall(b'{"command":"status"}\n')
answer = asker.recv(65536).decode()
if '"ok":true' not in answer.replace(" ", ""):
    sys.exit("a status beside 40 idle connections was not answered: " + answer.strip())
asker.close()
refused = let_go = 0
start = time.monotonic()
for s in held:
    try:
        got = s.recv(4096)
    except socket.timeout:
        sys.exit("a connection was kept 30 s")
    except ConnectionResetError:
        got = b""  # closed with the byte it sent unread
    if got:
        refused += 1
        print(got.decode().strip())
    else:
        let_go += 1
print(f"refused {refused}, let go {let_go} after {time.monotonic() - start:.1f} s")
sys.exit(0 if (refused, let_go) == (0, 40) else 1)
PY
! grep -q "connections are open" serve.err || fail "the limit was logged though idle ones made room"
wait_for 30 "$tool" status inst || fail "status did not answer once the idle connections went"

# A player that is stopped is given up on, with a line that says so.
kill -STOP "$serving"
for call in "status inst" "settings inst --level 60"; do
    status=0
    # shellcheck disable=SC2086
    timeout 60 "$tool" $call >stopped.out 2>stopped.err || status=$?
    [ "$status" = 2 ] && grep -q "does not answer" stopped.err ||
        fail "$call against a stopped player ended with $status: $(cat stopped.err)"
done
kill -CONT "$serving"
wait_for 30 "$tool" status inst || fail "status did not answer once the player went on"

status=0
kill -TERM "$serving"
wait "$serving" || status=$?
[ "$status" = 0 ] || fail "SIGTERM ended serve with $status"
[ ! -e inst/qorlum.sock ] || fail "the socket is still there after the end"
grep -q "stopping on TERM" serve.err || fail "no stop line in the log"
status=0
wait "$watching" || status=$?
[ "$status" = 0 ] || fail "status --watch ended with $status when the player stopped"
grep -q " log: import done" watch.out || fail "the watch did not see the import"
grep -q " status: .*message Edited\| status: .*next Edited" watch.out ||
    fail "the watch did not see the edited message"
grep -q " status: .*level 60" watch.out || fail "the watch did not see the new level"
tail -1 watch.out | grep -q "has stopped" || fail "the watch did not say the player stopped"
wait "$watching_json" || fail "status --watch --json ended with $? when the player stopped"
# JSON Lines: each line one object of one shape, the whole state first, the end last.
python3 - watch.jsonl <<'PY' || fail "status --watch --json is not JSON Lines of one shape"
import json, sys
lines = open(sys.argv[1]).read().split("\n")
assert lines[-1] == "", "no newline at the end"
events = [json.loads(line) for line in lines[:-1]]
assert all(isinstance(e, dict) and isinstance(e.get("event"), str) for e in events), events
assert events[0]["event"] == "status" and events[0]["status"]["state"] == "playing", events[0]
assert events[-1]["event"] == "stopped", events[-1]
assert any(e["event"] == "log" and "import done" in e["text"] for e in events), "no import"
assert any(e["event"] == "status" and e["status"].get("level") == 60 for e in events), "no level"
assert all("text" in e for e in events if e["event"] not in ("status",)), "an event without text"
PY

# The sink received sound all along: between the first sound and the last, no run of silence
# longer than one buffer of the output (4096 samples) in a release build. A debug or sanitizer
# build on a loaded machine may miss a buffer now and then: it is held to no gap over 2 s, the
# programme going on rather than in time.
longest_allowed=22050
if strict_timing "$build"; then longest_allowed=4096; fi
python3 - monitor.raw "$longest_allowed" <<'PY' || fail "the programme stopped during the import or the changes"
import sys
from array import array
a = array("h")
a.frombytes(open(sys.argv[1], "rb").read())
allowed = int(sys.argv[2])
first = next(i for i, v in enumerate(a) if v != 0)
last = len(a) - 1 - next(i for i, v in enumerate(reversed(a)) if v != 0)
longest = run = 0
for v in a[first:last]:
    run = run + 1 if v == 0 else 0
    longest = max(longest, run)
seconds = (last - first) / 11025
print(f"recorded {seconds:.1f} s of programme, longest silence {longest} samples "
      f"({allowed} allowed)")
sys.exit(0 if seconds > 8 and longest <= allowed else 1)
PY

if [ "$fails" -ne 0 ]; then
    echo "serve log:"
    cat serve.err
    exit 1
fi
echo "serve and its control socket: ok"
