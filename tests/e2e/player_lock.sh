#!/usr/bin/env bash
# One writer per installation: while a player runs in a directory, a second player started
# there ends at once with one line (the running one shows its window instead; see
# player_second_start) and `qorlum-tool play` there ends with one line naming the first one's
# pid, neither changing a file of the installation; a tool import beside it is handed to
# the running player, which does it. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
# shellcheck source=tests/e2e/player_fixture.bash
source "$(dirname "$0")/player_fixture.bash" "$1" "$2" qorlum_lock

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
fingerprint() { (cd "$inst" && find . -type f ! -name qorlum.lock -exec md5sum {} + | sort); }

cd "$work"
make_playing_installation
cp pack.qor other.qor
cp pack.qor kept.qor

start_player first.raw
wait_for 120 has_sound first.raw || fail "the first player did not play"
fingerprint >before.md5

# A second player in the same directory: one line, at once, and no second programme; the
# running player has a window, which it shows.
status=0
(cd / && timeout 60 "$inst/qorlumr") >second.out 2>second.err || status=$?
[ "$status" = 0 ] || fail "the second player ended with $status"
[ "$(wc -l <second.err | tr -d ' ')" = 1 ] || { fail "the second player said more or less than one line"; cat second.err; }
grep -q "a player runs in $inst; its window is shown" second.err || { fail "the second player did not say the running one shows its window"; cat second.err; }

status=0
"$tool" play "$inst" --seconds 5 >play.out 2>play.err || status=$?
[ "$status" != 0 ] || fail "play beside a running player ended with 0"
grep -q "pid $playing" play.err || { fail "play did not name pid $playing"; cat play.err; }

kill -0 "$playing" || fail "the first player ended"
fingerprint >after.md5
cmp -s before.md5 after.md5 || { fail "a file of the installation changed"; diff before.md5 after.md5 || true; }

# A tool import beside it is not refused: the player imports the pack in its own loop and
# answers with what the import did; the pack file is the user's and is kept.
status=0
"$tool" import "$inst" --pack other.qor >import.out 2>import.err || status=$?
[ "$status" = 0 ] || { fail "an import handed to the running player ended with $status"; cat import.err; }
[ -s import.out ] || fail "the handed import printed no sound lines"
cmp -s kept.qor other.qor || fail "the handed import changed its pack file"
kill -0 "$playing" || fail "the player ended during the import"
"$tool" status "$inst" | grep -q "^last import	done" || fail "the player's status does not show the import"
stop_player

# With the player gone, the directory is free again.
"$tool" import "$inst" --pack other.qor >/dev/null || fail "an import after the player ended was refused"

if [ "$fails" -ne 0 ]; then
  echo "player log:"; cat "$work/player.log"
  exit 1
fi
echo "one writer per installation: ok"
