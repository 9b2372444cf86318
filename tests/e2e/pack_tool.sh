#!/usr/bin/env bash
# qorlum-tool pack build / pack inspect / import on real audio files, and the builder's
# error lines. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
tool="$(cd "$1" && pwd)/tools/qorlum-tool"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fails=0
check() { # description, then a command that must succeed
  local what="$1"; shift
  if ! "$@"; then echo "FAIL: $what"; fails=$((fails + 1)); fi
}

sox -n -r 22050 -c 2 tune.wav synth 3 sine 220 sine 330 fade 0.2 3 0.5 vol 0.5
sox -n -r 44100 -c 1 -b 16 voice.flac synth 1.5 pinknoise vol 0.3
cat > manifest.json <<'JSON'
{
  "pack_info": {"messages_by": "Studio", "contact": "555 0100", "user": "Shop", "note": "Spring"},
  "reminder": {"reminder_due": "2020-01-01", "reminder_interval": 3600, "reminder_text": "Renew"},
  "messages": [
    {"name": "Welcome", "audio": "voice.flac", "music_link": 0, "importance": 85,
     "from_minute": "08:00", "to_minute": "18:00", "weekdays": ["mon", "fri"],
     "expiry": "2030-12-31T23:59"}
  ],
  "linked_music": [{"audio": "tune.wav", "play_length": "1s", "loop_end": "2.5s"}],
  "background_music": [{"audio": "tune.wav", "repeat_count": 2, "duck_index": -10}]
}
JSON

check "pack build" "$tool" pack build manifest.json -o pack.qor
check "inspect a whole pack" "$tool" pack inspect pack.qor > inspect.json
check "three sounds, every checksum holds" \
  test "$(grep -c '"checksum_ok": true' inspect.json)" = 3
check "schedule fields in the descriptor" grep -q '"from_minute": 480' inspect.json

mkdir inst
cp pack.qor given.qor
check "import" "$tool" import inst --pack given.qor --now 1700000000 > import.out
check "a line per sound, all ok" test "$(grep -c '"ok":true' import.out)" = 3
check "the given pack is the user's and stays" cmp -s pack.qor given.qor
"$tool" state dump inst > state.json
check "reminder moved from now" grep -q '"reminder_due": 1700003600' state.json
check "no entry waits for audio" bash -c "! grep -q '\"slot\": -1' state.json"

cp pack.qor inst/audpck.qor
check "import finds audpck.qor in DIR" "$tool" import inst --now 1700000000 > /dev/null
check "and deletes it" test ! -e inst/audpck.qor
set +e
"$tool" import inst > /dev/null 2> err.txt
rc=$?
set -e
check "no pack: exit 1" test "$rc" = 1
check "no pack: says where it looked" grep -qF "inst/audpck.qor" err.txt

# A pack build never replaces its own manifest.
cp manifest.json manifest.kept
set +e
"$tool" pack build manifest.json -o manifest.json 2> err.txt
rc=$?
set -e
check "build over its manifest: exit 2" test "$rc" = 2
check "build over its manifest: the manifest stays" cmp -s manifest.json manifest.kept

# Damaged pack: reported, not crashed on.
head -c 300 pack.qor > cut.qor
set +e
"$tool" pack inspect cut.qor > cut.json
rc=$?
set -e
check "cut pack: exit 1" test "$rc" = 1
check "cut pack: problem named" grep -q 'item 0: the pack ends inside a sound' cut.json

# The same cut pack offered to an import is refused whole: nothing changes, the pack stays.
"$tool" state dump inst > before.json
cp cut.qor inst/audpck.qor
set +e
"$tool" import inst --now 1700000000 > /dev/null
rc=$?
set -e
check "cut pack import: exit 1" test "$rc" = 1
check "cut pack import: the pack stays" cmp -s cut.qor inst/audpck.qor
"$tool" state dump inst > after.json
check "cut pack import: the state is unchanged" cmp -s before.json after.json
rm -f inst/audpck.qor

# Every builder error is one line on stderr naming the entry, exit 2, and no output file.
long_name=$(printf 'n%.0s' $(seq 30))
many=$(for i in $(seq 49); do printf '{"name":"m%d","audio":"voice.flac"},' "$i"; done)
while IFS='|' read -r name body expect; do
  printf '%s' "$body" > bad.json
  set +e
  "$tool" pack build bad.json -o bad.qor 2> err.txt
  rc=$?
  set -e
  check "$name: exit 2" test "$rc" = 2
  check "$name: one line" test "$(wc -l < err.txt)" = 1
  check "$name: names the entry ($(cat err.txt))" grep -qF "$expect" err.txt
  check "$name: no output" test ! -e bad.qor
done <<CASES
long_name|{"messages":[{"name":"$long_name","audio":"voice.flac"}]}|messages[0]
missing_audio|{"messages":[{"name":"A","audio":"voice.flac"},{"name":"B","audio":"gone.wav"}]}|messages[1] "B"
unknown_field|{"background_music":[{"audio":"tune.wav","volume":3}]}|background_music[0] (tune.wav)
too_many|{"messages":[${many%,}]}|messages
bad_time|{"messages":[{"name":"A","audio":"voice.flac","commence":"soon"}]}|commence
bad_link|{"messages":[{"name":"A","audio":"voice.flac","music_link":2}]}|music_link
loop_past_end|{"background_music":[{"audio":"tune.wav","loop_end":"9s"}]}|loop_end
not_audio|{"messages":[{"name":"A","audio":"manifest.json"}]}|bad audio file
CASES

exit $((fails > 0))
