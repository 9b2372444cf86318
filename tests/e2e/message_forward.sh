#!/usr/bin/env bash
# message add beside a running player (`serve --stdout`, no sound server needed): the samples go
# to the player as an open memory file, never as a file of the installation, so a client ended
# by TERM, HUP, INT or KILL at each point of the transfer leaves no file in the directory, and
# every message the player took is whole; the same request sent again under its id adds one
# message and hears the first answer; as root, a message goes to the player of another user.
# Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
work="$(mktemp -d)"
work="$(cd "$work" && pwd -P)"
pids=()
other_user=""
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [ -n "$other_user" ]; then userdel -r "$other_user" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

# shellcheck source=tests/e2e/checks.bash
source "$source_dir/tests/e2e/checks.bash"

sox -n -r 11025 -c 1 -b 16 tone.wav synth 3 sine 440 vol 0.5
cat >manifest.json <<'JSON'
{"messages": [{"name": "Hold", "audio": "tone.wav", "importance": 95}],
 "background_music": [{"audio": "tone.wav", "repeat_count": 1}]}
JSON
"$tool" pack build manifest.json -o audpck.qor >/dev/null
mkdir inst
"$tool" import inst --pack audpck.qor >/dev/null
sox -n -r 44100 -c 2 -b 16 long.wav synth 20 sine 300 tremolo 4 90 vol 0.6
sox -n -r 11025 -c 1 -b 16 short.wav synth 3 sine 500 tremolo 3 80 vol 0.6

"$tool" serve inst --stdout >/dev/null 2>serve.err &
serving=$!
pids+=("$serving")
wait_for 60 "$tool" status inst || { fail "serve never answered status"; cat serve.err; exit 1; }

# Adds short.wav, waiting while the player is busy with a message it took before; prints the
# new index.
add_when_free() {
    local i
    for i in $(seq 1 300); do
        if "$tool" message add inst short.wav >probe.json 2>probe.err; then
            python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["index"])' probe.json
            return 0
        fi
        grep -q "busy" probe.err || { cat probe.err; return 1; }
        sleep 0.2
    done
    return 1
}
# Files in the directory that were not there at the start and are no audio file of an entry.
strays() {
    "$tool" state dump inst | python3 -c '
import json, os, sys
state = json.load(sys.stdin)
named = {"afl%03d.aud" % e["slot"] for t in ("messages", "background_music", "linked_music")
         for e in state[t] if e["slot"] >= 0}
start = set(open("start.ls").read().split()) | {"plays"}  # the as-run log, written as it plays
for name in sorted(os.listdir("inst")):
    if name not in start and name not in named:
        print(name)'
}

# What the player keeps beside its state once it has saved (the device it plays on).
index=$(add_when_free) && "$tool" message delete inst "$index" >/dev/null ||
    { fail "the first message add and delete failed"; cat serve.err; exit 1; }
ls inst >start.ls

# Every signal at each point of the transfer, hit exactly by strace: as the samples are put in
# memory, as the request goes, and while the client waits for the answer (the request is the
# player's by then).
for signal in TERM HUP INT KILL; do
    for point in memfd_create:1 sendmsg:2 recvfrom:2; do
        call=${point%:*} n=${point#*:}
        status=0
        # A job of a script starts with INT ignored; the client must meet it as from a terminal.
        # (The shell's own note of the signal goes nowhere: the signal is the point.)
        {
            env --default-signal=INT,HUP,TERM \
                strace -f -o strace.log -e trace="$call" \
                -e inject="$call":signal="$signal":when="$n" \
                "$tool" message add inst long.wav --name "Killed $signal $point" >killed.out 2>&1 ||
                status=$?
        } 2>/dev/null
        grep -q "killed by SIG$signal" strace.log ||
            fail "$signal at $point: the client was not ended there (exit $status)"
        # Once the player has finished with whatever it took, a message added then deleted
        # makes sure every save has run.
        if ! index=$(add_when_free); then
            fail "after $signal at $point the player took no message: $index"
            continue
        fi
        "$tool" message delete inst "$index" >/dev/null || fail "deleting message $index failed"
        left=$(strays)
        [ -z "$left" ] || fail "$signal at $point left: $left"
    done
done
echo "messages the player took from a client it outlived:" \
    "$("$tool" message list inst | grep -c '"name": "Killed')"
python3 "$source_dir/tests/fault/whole_audio.py" "$tool" inst >whole.out ||
    { fail "a message the player took is not whole:"; cat whole.out; }

# The same request twice under one id, on two connections, each passing its memory file: one
# message, and the second hears the first answer.
before=$("$tool" message list inst | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))')
python3 - inst "$work" >retry.out <<'PY' || fail "a retried request was not answered as the first"
import json, os, socket, sys
inst, cwd = sys.argv[1], sys.argv[2]
tone = b"".join(((6000 if i % 16 < 8 else -6000) & 0xFFFF).to_bytes(2, "little")
                for i in range(4 * 11025))
request = json.dumps({"command": "message", "args": ["add", inst, "tone.raw", "--name", "Once"],
                      "cwd": cwd, "id": "9f1c0ffee0ddba11c0ffee0ddba11c0f"}).encode() + b"\n"
answers = []
for attempt in range(2):
    fd = os.memfd_create("samples")
    os.write(fd, tone)
    s = socket.socket(socket.AF_UNIX)
    s.connect(os.path.join(inst, "qorlum.sock"))
    s.settimeout(120)
    socket.send_fds(s, [request], [fd])
    os.close(fd)
    got = b""
    while not got.endswith(b"\n"):
        part = s.recv(65536)
        if not part:
            sys.exit("the connection ended without an answer")
        got += part
    answers.append(got)
print(answers[0].decode().strip())
sys.exit(0 if json.loads(answers[0])["ok"] and answers[0] == answers[1] else 1)
PY
after=$("$tool" message list inst | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))')
[ "$after" = $((before + 1)) ] || fail "the retried request added $((after - before)) messages, not 1"
grep -q "came again" serve.err || fail "the player did not log the request that came again"

kill -TERM "$serving"
wait "$serving" || fail "serve did not end on TERM with 0"

# Root's client and another user's player: the player reads the file root passed.
if [ "$(id -u)" = 0 ]; then
    other_user="qlfwd$$"
    useradd --no-create-home --shell /usr/sbin/nologin "$other_user"
    chmod 755 "$work"
    cp -a inst theirs
    rm -f theirs/qorlum.sock
    chown -R "$other_user:" theirs
    runuser -u "$other_user" -- "$tool" serve theirs --stdout >/dev/null 2>theirs.err &
    theirs=$!
    pids+=("$theirs")
    wait_for 60 "$tool" status theirs || { fail "their serve never answered"; cat theirs.err; }
    status=0
    "$tool" message add theirs short.wav --name "From root" >root.out 2>root.err || status=$?
    [ "$status" = 0 ] || fail "root's message add to $other_user's player ended with $status: $(cat root.err)"
    "$tool" message list theirs | grep -q '"name": "From root"' ||
        fail "the message root sent is not in $other_user's list"
    kill -TERM "$theirs"
    wait "$theirs" || true
else
    echo "skipped: root's message to another user's player needs root (to make that user)"
fi

if [ "$fails" -ne 0 ]; then
    echo "serve log:"
    cat serve.err
    exit 1
fi
echo "message add beside a running player: ok"
