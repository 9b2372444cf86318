#!/usr/bin/env bash
# A pack never takes the shop's own messages, whatever brings it: the player's load dialog (its
# first run), `qorlum-tool import`, a set of disks, an import sent to a running `serve` through
# its socket, and a reinstall (`lumsetup` again, whose first run imports the initial pack). For
# each way, a pack that fits beside the user messages keeps them whole (name, schedule and audio
# byte for byte) after its own messages, and a pack that would fill the table past 48 is refused
# with the counts and how many to delete, changing nothing. A pack whose messages carry the
# user-message mark is replaced whole by every import of it. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
# shellcheck source=tests/e2e/player_fixture.bash
source "$(dirname "$0")/player_fixture.bash" "$1" "$2" qorlum_user_kept

append="$build/src/setup/qorlum-append-tail"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
now=1800000000

cd "$work"
sox -n -r 11025 -c 1 -b 16 voice.wav synth 0.4 sine 500 vol 0.5
sox -n -r 11025 -c 1 -b 16 tune.wav synth 0.6 sine 300 vol 0.5
sox -n -r 11025 -c 1 -b 16 spoken.wav synth 3 sine 300 tremolo 4 90 vol 0.6
manifest() { # N: a pack of N messages and one music
    python3 - "$1" <<'PY'
import json, sys
n = int(sys.argv[1])
print(json.dumps({
    "pack_info": {"messages_by": f"Studio of {n}"},
    "messages": [{"name": f"Pack {i}", "audio": "voice.wav", "importance": 50} for i in range(n)],
    "background_music": [{"audio": "tune.wav", "repeat_count": 1}]}))
PY
}
for n in 2 3 46; do manifest "$n" >"m$n.json"; done
"$tool" pack build m2.json -o first.qor >/dev/null
"$tool" pack build m3.json -o fits.qor >/dev/null
"$tool" pack build m46.json -o full.qor >/dev/null
"$tool" pack build m3.json --disks 2 -o fits.disks >/dev/null
"$tool" pack build m46.json --disks 2 -o full.disks >/dev/null

# The ground of every case: a programme of two pack messages and three recordings of the shop.
template="$work/template"
mkdir "$template"
cp "$player" "$source_dir/resources/qorlum.html" "$template/"
"$tool" import "$template" --pack first.qor --now "$now" >/dev/null
for name in "Closed at Easter" "Sale this week" "Ask for Anna"; do
    "$tool" message add "$template" spoken.wav --name "$name" --now "$now" >/dev/null
done

# The user messages of DIR, one JSON line each, with the digest of each one's audio.
user_messages() {
    "$tool" state dump "$1" | python3 -c '
import hashlib, json, os, sys
d = sys.argv[1]
for m in json.load(sys.stdin)["messages"]:
    if m["music_link"] in (252, 253, -3, -4) and m["slot"] >= 0:
        audio = open(os.path.join(d, "afl%03d.aud" % m["slot"]), "rb").read()
        m["audio"] = hashlib.md5(audio).hexdigest() if len(audio) >= m["length"] else "cut"
        # Playing moves the wait count, and the file may be another slot of the same
        # bytes: what the shop made is the rest, and the audio itself.
        m.pop("wait_count", None)
        m.pop("slot", None)
        print(json.dumps(m, sort_keys=True))' "$1"
}
message_count() { "$tool" state dump "$1" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["messages"]))'; }
fingerprint() { (cd "$1" && find . -type f ! -name 'qorlum.lock' ! -name 'qorlum.sock' -exec md5sum {} + | sort); }
user_messages "$template" >template.users
[ "$(wc -l <template.users)" = 3 ] || { echo "the ground has no three user messages"; exit 1; }

# The refusal's words, wherever it is said.
says_counts() {
    grep -q "brings 46 messages and the installation holds 3 user messages" "$1" &&
        grep -q "delete 1 user message" "$1"
}

serving=""
stop_serving() {
    if [ -n "$serving" ]; then
        kill "$serving" 2>/dev/null || true
        wait "$serving" 2>/dev/null || true
        serving=""
    fi
}

# Each way: run_WAY DIR PACK (fits|full) leaves its status in $status and its words in DIR.err.
run_import() {
    status=0
    "$tool" import "$1" --pack "$2.qor" --now "$now" >"$1.out" 2>"$1.err" || status=$?
}
run_disks() {
    status=0
    "$tool" import "$1" --disk "$2.disks/disk1" --disk "$2.disks/disk2" --now "$now" \
        >"$1.out" 2>"$1.err" || status=$?
}
run_socket() {
    "$tool" serve "$1" --device default 2>"$1.serve" &
    serving=$!
    running+=("$serving")
    if ! wait_for 60 "$tool" status "$1" >/dev/null 2>&1; then
        status=99
        cat "$1.serve" >"$1.err"
        stop_serving
        return
    fi
    status=0
    "$tool" import "$1" --pack "$work/$2.qor" >"$1.out" 2>"$1.err" || status=$?
    stop_serving
}
# The first run of the player imports DIR/audpck.qor through the load dialog, offscreen.
run_load() {
    cp "$2.qor" "$1/audpck.qor"
    (cd / && exec "$1/qorlumr" install) >"$1.log" 2>&1 &
    local pid=$!
    running+=("$pid")
    status=0
    if [ "$2" = fits ]; then
        wait_for 120 test ! -e "$1/audpck.qor" || status=1
    else
        wait_for 120 grep -q "no pack loaded" "$1.log" || status=1
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ "$2" = full ] && [ "$status" = 0 ] && status=1 # refused, as the dialog's box says
    cp "$1.log" "$1.err"
    rm -f "$1/audpck.qor"
}
# lumsetup again over the installation (HOME of its own); its first run imports its pack.
run_reinstall() {
    local home="$1.home" setup="$1.setup/lumsetup"
    mkdir -p "$home" "$1.setup"
    "$append" "$player" "$source_dir/resources/qorlum.html" "$2.qor" "$setup"
    status=0
    HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" QORLUM_DIR="$1" \
        "$setup" >"$1.setup.out" 2>&1 || status=$?
    [ "$status" = 0 ] || { cp "$1.setup.out" "$1.err"; return; }
    local pid=""
    wait_for 60 pgrep -f "^$1/qorlumr install" >/dev/null && pid="$(pgrep -f "^$1/qorlumr install" | head -n 1)"
    # The player's first run inherits the installer's output: its log is $1.setup.out.
    if [ "$2" = fits ]; then
        wait_for 120 test ! -e "$1/audpck.qor" || status=1
    else
        wait_for 120 grep -q "no pack loaded" "$1.setup.out" || status=2
        [ "$status" = 0 ] && status=1 # refused, as the player's box says
    fi
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait_for 60 bash -c "! kill -0 $pid 2>/dev/null" || true
    fi
    cp "$1.setup.out" "$1.err"
    rm -f "$1/audpck.qor"
}

# way, pack, the words the refusal must carry (empty for a pack that fits)
cases=(
    "import fits"
    "import full words"
    "disks fits"
    "disks full words"
    "socket fits"
    "socket full words"
    "load fits"
    "load full words"
    "reinstall fits"
    "reinstall full words"
)
for c in "${cases[@]}"; do
    read -r way pack words <<<"$c"
    dir="$work/$way-$pack"
    cp -a "$template" "$dir"
    before="$(fingerprint "$dir")"
    "run_$way" "$dir" "$pack"
    user_messages "$dir" >"$dir.users" 2>/dev/null || true
    if [ "$pack" = fits ]; then
        [ "$status" = 0 ] || fail "$way: a pack that fits was not imported ($status): $(head -c 600 "$dir.err")"
        [ "$(message_count "$dir")" = 6 ] || fail "$way: not 3 pack and 3 user messages"
        "$tool" state dump "$dir" | grep -q '"Studio of 3"' || fail "$way: the pack was not applied"
    else
        [ "$status" = 1 ] || fail "$way: the full pack ended with $status, not 1"
        if [ -n "${words:-}" ]; then
            says_counts "$dir.err" || fail "$way: the refusal does not give the counts: $(head -c 600 "$dir.err")"
        fi
        [ "$(message_count "$dir")" = 5 ] || fail "$way: the refused pack changed the table"
        if [ "$way" = import ] || [ "$way" = disks ]; then
            [ "$(fingerprint "$dir")" = "$before" ] || fail "$way: the refused pack changed a file"
        fi
    fi
    cmp -s template.users "$dir.users" ||
        fail "$way $pack: a user message changed or lost its audio: $(diff template.users "$dir.users" | head -n 4)"
done

# A pack whose messages carry the user-message mark (music_link -3 and -4) is the pack's whole:
# each import of it, by pack file or by its disks in any order, replaces its marked messages as
# its others, so the third import gives the table the first gave, beside the shop's three.
python3 - >marked.json <<'PY'
import json
links = {2: -3, 5: -4, 9: -3}
messages = []
for i in range(12):
    m = {"name": f"Marked {i}", "audio": f"marked{i}.wav", "importance": 50}
    if i in links:
        m["music_link"] = links[i]
    messages.append(m)
print(json.dumps({"pack_info": {"messages_by": "Marked studio"}, "messages": messages,
                  "background_music": [{"audio": "tune.wav", "repeat_count": 1}]}))
PY
for i in $(seq 0 11); do
    sox -n -r 11025 -c 1 -b 16 "marked$i.wav" synth 0.3 sine $((400 + 37 * i)) vol 0.5
done
"$tool" pack build marked.json -o marked.qor >/dev/null
"$tool" pack build marked.json --disks 3 -o marked.disks >/dev/null
names() { "$tool" state dump "$1" | python3 -c 'import json,sys; print("|".join(m["name"] for m in json.load(sys.stdin)["messages"]))'; }
marked_names="Marked 0|Marked 1|Marked 2|Marked 3|Marked 4|Marked 5|Marked 6|Marked 7|Marked 8|Marked 9|Marked 10|Marked 11"
shop_names="Closed at Easter|Sale this week|Ask for Anna"
for ground in fresh template; do
    for way in pack disks; do
        dir="$work/marked-$ground-$way"
        if [ "$ground" = fresh ]; then
            mkdir "$dir"
            expected="$marked_names"
        else
            cp -a "$template" "$dir"
            expected="$marked_names|$shop_names"
        fi
        for round in 1 2 3; do
            status=0
            if [ "$way" = pack ]; then
                "$tool" import "$dir" --pack marked.qor --now "$now" >"$dir.out" 2>"$dir.err" || status=$?
            else
                "$tool" import "$dir" --disk marked.disks/disk2 --disk marked.disks/disk3 \
                    --disk marked.disks/disk1 --now "$now" >"$dir.out" 2>"$dir.err" || status=$?
            fi
            [ "$status" = 0 ] || fail "marked $ground $way import $round ended with $status: $(head -c 600 "$dir.err")"
            got="$(names "$dir")"
            [ "$got" = "$expected" ] || fail "marked $ground $way import $round: the table is $got"
        done
        if [ "$ground" = template ]; then
            user_messages "$dir" | grep -v '"name": "Marked' >"$dir.users" || true
            cmp -s template.users "$dir.users" ||
                fail "marked $way: a user message changed or lost its audio: $(diff template.users "$dir.users" | head -n 4)"
        fi
    done
done

if [ "$fails" -ne 0 ]; then exit 1; fi
echo "user_messages_kept: ok"
