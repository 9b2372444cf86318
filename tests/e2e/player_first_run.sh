#!/usr/bin/env bash
# The player on the test sound server: a fresh installation directory holding "audpck.qor" and
# started as `qorlumr install` imports the pack on its first run, saves the state file and plays
# the programme to the sink; a second, normal start plays the same messages without importing
# again and leaves the installation as it found it. The player plays to a sink of its own, so
# other tests playing meanwhile cannot be taken for its programme. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
# shellcheck source=tests/e2e/player_fixture.bash
source "$(dirname "$0")/player_fixture.bash" "$1" "$2" qorlum_first_run

fails=0
check() { # description, then a command that must succeed
  local what="$1"; shift
  if ! "$@"; then echo "FAIL: $what"; fails=$((fails + 1)); fi
}
pack_taken() { [ ! -e "$inst/audpck.qor" ] && [ -s "$inst/qorlum.dat" ]; }
fingerprint() { (cd "$inst" && md5sum qorlum.dat afl*.aud); }

# A pack with two messages over a continuous tune.
cd "$work"
sox -n -r 22050 -c 1 tune.wav synth 8 sine 220 sine 330 vol 0.5
sox -n -r 11025 -c 1 welcome.wav synth 2 sine 600 vol 0.5
sox -n -r 11025 -c 1 hours.wav synth 3 sine 500 vol 0.5
cat >manifest.json <<'JSON'
{
  "pack_info": {"messages_by": "Lumora Studio", "contact": "555 0100", "user": "Corner Bakery"},
  "messages": [
    {"name": "Welcome", "audio": "welcome.wav", "importance": 85},
    {"name": "Opening hours", "audio": "hours.wav", "importance": 72}
  ],
  "background_music": [{"audio": "tune.wav", "repeat_count": 2}]
}
JSON
"$tool" pack build manifest.json -o audpck.qor >/dev/null

mkdir "$inst"
cp "$player" "$source_dir/resources/qorlum.html" audpck.qor "$inst/"

# Under the installer's names the plain program file (it carries no help, pack or trailer) is
# refused before anything is written: one line, a failure status, no installation made. The
# installer would install into HOME, so it gets one of its own here.
modes="$work/modes"
mkdir "$modes" "$work/modes-home"
for name in install Install.exe LUMSETUP; do
  cp "$player" "$modes/$name"
  status=0
  HOME="$work/modes-home" XDG_DATA_HOME= XDG_CONFIG_HOME= QORLUM_DIR= \
    "$modes/$name" 2>"$work/$name.err" || status=$?
  check "$name ends with a failure" test "$status" = 1
  check "$name says one line" test "$(wc -l <"$work/$name.err" | tr -d ' ')" = 1
  rm "$modes/$name"
done
check "no installation made by them" test -z "$(ls -A "$modes")$(ls -A "$work/modes-home")"

# First run: the player works in its own directory, wherever it is started from.
start_player first.raw install
check "first run imports the pack and saves the state" wait_for 120 pack_taken
check "first run plays the programme to the sink" wait_for 120 has_sound first.raw
check "the player is still running" kill -0 "$playing"
stop_player
check "state file written" test -s "$inst/qorlum.dat"
check "the pack's sounds are stored" test -s "$inst/afl000.aud" -a -s "$inst/afl001.aud"
"$tool" state dump "$inst" >state.json
check "the state holds the pack's messages" grep -q '"Opening hours"' state.json
fingerprint >before.md5
is_png() { [ "$(head -c 8 "$1" | od -An -t x1 | tr -d ' ')" = 89504e470d0a1a0a ]; }
for d in main load load-refused edit settings help tray-menu record process; do
  check "screenshot of the $d window" "$shot" "$inst" "$work/$d.png" --dialog "$d"
  check "the $d screenshot is a PNG" is_png "$work/$d.png"
done
check "a screenshot of an unknown window is refused" \
  test "$("$shot" "$inst" "$work/x.png" --dialog other >/dev/null 2>&1; echo $?)" = 2
ls "$inst" >files.before

# Second, normal start: no import, the same messages play.
start_player second.raw
check "normal start plays the programme" wait_for 120 has_sound second.raw
check "the player is still running" kill -0 "$playing"
stop_player
fingerprint >after.md5
ls "$inst" >files.after
check "state and sounds unchanged by a normal start" cmp -s before.md5 after.md5
check "no file added or removed" cmp -s files.before files.after

if [ "$fails" -ne 0 ]; then
  echo "player log:"; cat "$work/player.log"
  exit 1
fi
echo "player first run: ok"
