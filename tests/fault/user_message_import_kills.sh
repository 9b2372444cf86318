#!/usr/bin/env bash
# A pack-file import into an installation that holds the shop's own recordings, killed at every
# file call it makes and run out of disk space at every file size: whatever the point, every
# user message recorded before is still in the table with its whole audio (whole_audio.py reads
# the list of them beside the installation), and so is every other entry that names a sound.
# Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
# shellcheck source=tests/fault/fault_fixture.bash
source "$(dirname "$0")/fault_fixture.bash" "$1" "$2"
# shellcheck source=tests/fault/kill_walk.bash
source "$(dirname "$0")/kill_walk.bash"

sox -n -r 11025 -c 1 -b 16 "$work/spoken.wav" synth 3 sine 300 tremolo 4 90 vol 0.6
for name in "Closed at Easter" "Ask for Anna"; do
    "$tool" message add "$work/template/inst" "$work/spoken.wav" --name "$name" --now "$now" >/dev/null
done
"$tool" state dump "$work/template/inst" | python3 -c '
import json, sys
for m in json.load(sys.stdin)["messages"]:
    if m["music_link"] in (252, 253, -3, -4) and m["slot"] >= 0:
        print(json.dumps({"id": m["id"], "length": m["length"], "name": m["name"]}))
' >"$work/template/user_messages.expected"
if [ "$(wc -l <"$work/template/user_messages.expected")" != 2 ]; then
    echo "FAIL: the ground holds no two user messages"
    exit 1
fi
"$tool" pack build "$work/packs/next.json" -o "$work/template/next.qor" >/dev/null
fault_walk "import over user messages" "$work/template" "$tool" -- \
    "$tool" import @JOB@/inst --pack @JOB@/next.qor --now "$now"
