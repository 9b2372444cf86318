#!/usr/bin/env bash
# A pack whose messages carry the user-message mark, imported again over an installation that
# holds it and the shop's own recordings, killed at every file call it makes and run out of disk
# space at every file size, then imported once more to the end: whatever the point, the table is
# the pack's messages once and the shop's after them, each with its whole audio. A cut between
# the state file and the list of the shop's messages beside it must not make the pack's marked
# messages the shop's. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
# shellcheck source=tests/fault/fault_fixture.bash
source "$(dirname "$0")/fault_fixture.bash" "$1" "$2"
# shellcheck source=tests/fault/kill_walk.bash
source "$(dirname "$0")/kill_walk.bash"

(
    cd "$work/packs"
    sox -n -r 11025 -c 1 -b 16 marked.wav synth 0.4 sine 620 vol 0.5
    sox -n -r 11025 -c 1 -b 16 spoken.wav synth 3 sine 300 tremolo 4 90 vol 0.6
    cat >marked.json <<'JSON'
{"pack_info": {"messages_by": "Marked Studio"},
 "messages": [{"name": "Plain", "audio": "voice.wav", "importance": 72},
              {"name": "Marked keep", "audio": "marked.wav", "music_link": -3, "importance": 50},
              {"name": "Marked none", "audio": "link.wav", "music_link": -4, "importance": 50}],
 "background_music": [{"audio": "tune.wav", "repeat_count": 1}]}
JSON
    "$tool" pack build marked.json -o "$work/template/marked.qor" >/dev/null
)
inst="$work/template/inst"
"$tool" import "$inst" --pack "$work/template/marked.qor" --now "$now" >/dev/null
for name in "Closed at Easter" "Ask for Anna"; do
    "$tool" message add "$inst" "$work/packs/spoken.wav" --name "$name" --now "$now" >/dev/null
done
"$tool" state dump "$inst" | python3 -c '
import json, sys
for m in json.load(sys.stdin)["messages"]:
    if m["name"] in ("Closed at Easter", "Ask for Anna"):
        print(json.dumps({"id": m["id"], "length": m["length"], "name": m["name"]}))
' >"$work/template/user_messages.expected"
printf '%s\n' "Plain" "Marked keep" "Marked none" "Closed at Easter" "Ask for Anna" \
    >"$work/template/table.expected"
if [ "$(wc -l <"$work/template/user_messages.expected")" != 2 ]; then
    echo "FAIL: the ground holds no two user messages"
    exit 1
fi
fault_walk_after=("$tool" import @JOB@/inst --pack @JOB@/marked.qor --now "$now")
fault_walk "marked pack over user messages" "$work/template" "$tool" -- \
    "$tool" import @JOB@/inst --pack @JOB@/marked.qor --now "$now"
