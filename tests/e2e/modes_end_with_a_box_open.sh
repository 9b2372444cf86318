#!/usr/bin/env bash
# Every run mode ends on its first SIGTERM while one of its dialogs or message boxes is open (a
# shutdown does not wait for someone to click), and nothing is lost: every entry still has its
# whole audio, the settings are as they were, and the installation is not half-removed. Each box
# is opened by a real condition or by the user's keys: a damaged state file, a reminder that is
# due, the close box, the dialogs of the main window's buttons and one inside another, the box
# of an update the launcher could not make, the first run's box over its load dialog, a second
# start whose player does not answer, an installer that is damaged or finds a player running,
# an uninstaller that finds one. The table shows how soon each ended. The windows are real X
# windows on Xvfb with openbox as the window manager; without them the test is skipped.
# Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
# shellcheck source=tests/e2e/player_fixture.bash
source "$(dirname "$0")/player_fixture.bash" "$1" "$2" qorlum_boxes
# shellcheck source=tests/e2e/x_fixture.bash
source "$(dirname "$0")/x_fixture.bash"

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

cd "$work"
make_playing_installation
# A second write keeps the first state as the backup, which a damaged state file falls back to.
"$tool" edit "$inst" --message 0 --importance high >/dev/null
cp "$player" "$inst/uninst"
pristine="$work/pristine"
cp -a "$inst" "$pristine"

# What the user would lose: the entries with the audio they name, the settings, the audio bytes.
library() {
  "$tool" state dump "$1" | python3 -c '
import json, sys
d = json.load(sys.stdin)
for table in ("messages", "background_music", "linked_music"):
    for r in d[table]:
        print(table, r.get("name"), r["slot"], r["length"])
print("settings", json.dumps(d["settings"], sort_keys=True))
'
  (cd "$1" && sha256sum afl*.aud)
}
whole=$(library "$inst")

# Starts PROGRAM ARGS... from / with its output in $work/mode.log; its pid in $started.
start() {
  (cd / && exec "$@") >>"$work/mode.log" 2>&1 &
  started=$!
  running+=("$started")
}

# The modes, each with how its box is opened, the box's title and the status it ends with.
# An installer or uninstaller has written nothing while it asks, so the signal's default
# action ends it (128 + 15); a second start that was refused ends with 1; a player ends through
# its normal exit, 0.
#   case | how the box is opened (a function below) | title of the box | how many | status
cases=(
  "player, damaged state file|open_damaged_state|^On Hold Messages$|1|0"
  "player, reminder due|open_reminder|^Messages Out of Date$|1|0"
  "player, close box|open_close_box|^Confirm Close$|1|0"
  "player, load dialog|open_dialog_key alt+l|^Load Messages or Music$|1|0"
  "player, schedule editor|open_editor|^Edit Message Schedule$|1|0"
  "player, settings dialog|open_dialog_key alt+s|^Settings$|1|0"
  "player, record dialog|open_dialog_key alt+r|^Record User Message$|1|0"
  "player, record dialog's schedule editor|open_record_editor|^Edit Message Schedule$|1|0"
  "player, the launcher's failed update|open_update_failed|^On Hold Messages$|1|0"
  "first run, damaged pack's box in the load dialog|open_first_run|^Load Messages or Music$|2|0"
  "second start, player not answering|open_second_start|^On Hold Messages$|1|1"
  "installer, damaged|open_damaged_installer|^Qor Lumora Setup$|1|143"
  "installer, a player runs there|open_installer_over_player|^Qor Lumora Setup$|1|143"
  "uninstaller, a player runs there|open_uninstaller_over_player|^Qor Lumora Uninstall$|1|143"
)

# Each opener starts the mode; $box_owner is the process whose box is awaited and signalled.
open_damaged_state() {
  printf 'not a state file' >"$inst/qorlum.dat"
  start "$inst/qorlumr"
  box_owner=$started
}
open_reminder() {
  cat >"$work/late.json" <<'JSON'
{
  "reminder": {"reminder_due": "2020-01-01", "reminder_interval": 86400,
               "reminder_text": "These messages are out of date."},
  "messages": [{"name": "Hello", "audio": "hello.wav", "importance": 90}],
  "background_music": [{"audio": "tune.wav", "repeat_count": 1}]
}
JSON
  "$tool" pack build "$work/late.json" -o "$work/late.qor" >/dev/null
  # Imported long ago, so its reminder fell due long ago.
  "$tool" import "$inst" --pack "$work/late.qor" --now 1577836800 >/dev/null
  whole=$(library "$inst")
  start "$inst/qorlumr"
  box_owner=$started
}
open_close_box() {
  start "$inst/qorlumr"
  box_owner=$started
  # The window manager's close (Alt+F4) on the frame asks before the program ends.
  wait_for 60 has_frame "$started" && sleep 2
  press_in_frame "$started" alt+F4
}
open_dialog_key() {
  start "$inst/qorlumr"
  box_owner=$started
  press_in_frame "$started" "$1"
}
open_editor() {
  start "$inst/qorlumr"
  box_owner=$started
  # The editor edits the selected message: the list (Alt+M) selects its first row with Down.
  press_in_frame "$started" alt+m Down alt+e
}
open_record_editor() {
  open_dialog_key alt+r
  # The dialog selects the user message it adds; its Edit button opens the editor over it.
  wait_for 60 dialogs_of "$started" '^Record User Message$' 1
  sleep 0.5
  xdotool key --clearmodifiers alt+e
}
# The package holds a newer player than the installation, which cannot be written: the launcher
# starts the installed copy, which says in a box that it was not updated.
open_update_failed() {
  mkdir -p "$work/pkg/lib" "$work/pkg/share"
  cp "$player" "$work/pkg/lib/qorlumr"
  printf 'a newer build' >>"$work/pkg/lib/qorlumr"
  sed -e "s#^package_lib=.*#package_lib=$work/pkg/lib#" \
    -e "s#^package_share=.*#package_share=$work/pkg/share#" \
    "$source_dir/packaging/qorlumr-launcher" >"$work/launcher"
  if [ "$(id -u)" = 0 ]; then
    if ! unshare --mount true 2>/dev/null; then
      echo "  (no mount namespace here, so root cannot make the installation read-only: skipped)"
      box_owner=
      return
    fi
    # Root writes through permissions: the installation is bound read-only over itself, in a
    # mount namespace of the launcher's own.
    cat >"$work/ro-launcher" <<INNER
mount --bind "$inst" "$inst" && mount -o remount,bind,ro "$inst" || exit 90
exec sh "$work/launcher"
INNER
    start env HOME="$work/home" QORLUM_DIR="$inst" unshare --mount sh "$work/ro-launcher"
  else
    chmod a-w "$inst"
    start env HOME="$work/home" QORLUM_DIR="$inst" sh "$work/launcher"
  fi
  box_owner=$started
}
open_first_run() {
  rm -rf "$work/first"
  mkdir "$work/first"
  cp "$player" "$source_dir/resources/qorlum.html" "$work/first/"
  cp "$work/pack.qor" "$work/first/audpck.qor"
  # A byte of its sounds changed: the load dialog refuses the pack in a box of its own.
  printf '\125' | dd of="$work/first/audpck.qor" bs=1 conv=notrunc 2>/dev/null \
    seek="$(($(stat -c %s "$work/first/audpck.qor") / 2))"
  start "$work/first/qorlumr" install
  box_owner=$started
}
# A player running in the installation, with its frame up, that the next program finds there.
start_first_player() {
  start "$inst/qorlumr"
  first=$started
  wait_for 60 has_frame "$first"
}
copy_installer() {
  rm -rf "$work/setup" && mkdir "$work/setup"
  cp "$build/src/setup/lumsetup" "$work/setup/lumsetup"
}
open_second_start() {
  start_first_player
  # A player that is stopped holds its installation and answers nothing.
  kill -STOP "$first"
  start "$inst/qorlumr"
  box_owner=$started
}
open_damaged_installer() {
  copy_installer
  printf '\377\377\377\377' | dd of="$work/setup/lumsetup" bs=1 conv=notrunc 2>/dev/null \
    seek="$(($(stat -c %s "$work/setup/lumsetup") - 4))"
  start env HOME="$work/home" QORLUM_DIR="$inst" "$work/setup/lumsetup"
  box_owner=$started
}
open_installer_over_player() {
  start_first_player
  copy_installer
  start env HOME="$work/home" QORLUM_DIR="$inst" "$work/setup/lumsetup"
  box_owner=$started
}
open_uninstaller_over_player() {
  start_first_player
  start env HOME="$work/home" "$inst/uninst"
  box_owner=$started
}

mkdir -p "$work/home"
printf '%-50s %-8s %s\n' "mode" "status" "ended after SIGTERM"
for row in "${cases[@]}"; do
  IFS='|' read -r name opener title count want <<<"$row"
  chmod u+w "$inst"
  rm -rf "$inst"
  cp -a "$pristine" "$inst"
  whole=$(library "$inst")
  first=
  box_owner=
  running=()
  : >"$work/mode.log"
  # shellcheck disable=SC2086
  $opener
  [ -n "$box_owner" ] || continue
  if ! wait_for 90 dialogs_of "$box_owner" "$title" "$count"; then
    fail "$name: no box \"$title\" came up"
    sed 's/^/  | /' "$work/mode.log"
    for pid in "${running[@]}"; do
      kill -CONT "$pid" 2>/dev/null || true
      kill -KILL "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    done
    continue
  fi
  kill -TERM "$box_owner"
  begin=$(date +%s%N)
  # 10 s is the bound on a loaded machine; the time is shown, and is normally well under 3 s.
  for _ in $(seq 1 100); do
    kill -0 "$box_owner" 2>/dev/null || break
    sleep 0.1
  done
  ms=$(( ($(date +%s%N) - begin) / 1000000 ))
  if kill -0 "$box_owner" 2>/dev/null; then
    fail "$name: still running 10 s after its first SIGTERM"
    kill -KILL "$box_owner" 2>/dev/null || true
  fi
  status=0
  wait "$box_owner" 2>/dev/null || status=$?
  printf '%-50s %-8s %s ms\n' "$name" "$status" "$ms"
  [ "$status" = "$want" ] || fail "$name: ended with $status, not $want"
  if [ -n "$first" ]; then
    # The player the second program found is still the one that plays, and ends as it should.
    kill -CONT "$first" 2>/dev/null || true
    kill -0 "$first" 2>/dev/null || fail "$name: the running player ended with the other"
    kill -TERM "$first" 2>/dev/null || true
    status=0
    wait "$first" 2>/dev/null || status=$?
    [ "$status" = 0 ] || fail "$name: the running player then ended with $status"
  fi
  running=()
  chmod u+w "$inst"
  if [ "$opener" = open_first_run ]; then
    "$tool" state dump "$work/first" >/dev/null 2>&1 || [ ! -e "$work/first/qorlum.dat" ] ||
      fail "$name: the first run's state does not load"
  else
    # The record dialog adds an empty user message when there is none, as it does without a
    # signal: what counts is that nothing that was there went.
    lost=$(comm -23 <(echo "$whole" | sort) <(library "$inst" | sort))
    [ -z "$lost" ] || fail "$name: lost from the library: $lost"
    [ -x "$inst/qorlumr" ] && [ -x "$inst/uninst" ] || fail "$name: the installation lost its programs"
  fi
  leftovers=$(cd "$inst" && ls -A | grep -E '\.tmp|\.part\.' || true)
  [ -z "$leftovers" ] || fail "$name: temporary files left: $leftovers"
done

if [ "$fails" -ne 0 ]; then
  echo "last mode's log:"; cat "$work/mode.log"
  exit 1
fi
echo "every mode ends on its first SIGTERM with a box open: ok"
