#!/usr/bin/env bash
# The delivered installer on the test sound server, in a private HOME and XDG tree: `lumsetup`
# installs, writes the autostart entry and starts the player from that entry's Exec with
# `install`, in a session of its own; the player imports the initial pack through the load
# dialog and plays into the null sink. A reinstall while it runs is refused with one line and
# changes nothing; a damaged copy (its trailer, or a byte of its pack) installs nothing; `uninst` then leaves nothing of it behind.
# Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
# shellcheck source=tests/e2e/player_fixture.bash
source "$(dirname "$0")/player_fixture.bash" "$1" "$2" qorlum_installer

setup="$build/src/setup/lumsetup"
[ -x "$setup" ] || { echo "no $setup: build the default target first" >&2; exit 1; }

fails=0
check() { # description, then a command that must succeed
  local what="$1"; shift
  if ! "$@"; then echo "FAIL: $what"; fails=$((fails + 1)); fi
}
one_line() { [ "$(wc -l <"$1" | tr -d ' ')" = 1 ]; }

export HOME="$work/home"
export XDG_DATA_HOME="$HOME/data" XDG_CONFIG_HOME="$HOME/config"
unset QORLUM_DIR
mkdir -p "$HOME" "$work/download"
inst="$XDG_DATA_HOME/qorlum"
entry="$XDG_CONFIG_HOME/autostart/qorlumr.desktop"
cp "$setup" "$work/download/lumsetup"

# The player started by the installer is no child of this script: it is found by its file.
installed_player() {
  local exe
  for exe in /proc/[0-9]*/exe; do
    if [ "$(readlink "$exe" 2>/dev/null)" = "$inst/qorlumr" ]; then
      exe="${exe#/proc/}"; echo "${exe%/exe}"; return 0
    fi
  done
  return 1
}
gone() { ! kill -0 "$1" 2>/dev/null; }
pack_taken() { [ ! -e "$inst/audpck.qor" ] && "$tool" state dump "$inst" 2>/dev/null | grep -q '"name"'; }

# A damaged copy: its trailer points past the end. Nothing is made, one line says why.
cp "$setup" "$work/download/damaged" && printf '\377\377\377\377' |
  dd of="$work/download/damaged" bs=1 seek="$(($(stat -c %s "$setup") - 4))" conv=notrunc 2>/dev/null
mkdir "$work/bad" && cp "$work/download/damaged" "$work/bad/lumsetup"
status=0
"$work/bad/lumsetup" >"$work/bad.out" 2>"$work/bad.err" || status=$?
check "a damaged installer ends with 1" test "$status" = 1
check "a damaged installer says one line" one_line "$work/bad.err"
check "a damaged installer makes nothing" test -z "$(ls -A "$HOME")"

# A copy whose pack piece lost a byte 5,000 bytes from its end (the trailer is right): the
# installer checks the pack as an import would, says it is damaged and makes nothing.
mkdir "$work/zeroed" && cp "$setup" "$work/zeroed/lumsetup"
printf '\000' | dd of="$work/zeroed/lumsetup" bs=1 seek="$(($(stat -c %s "$setup") - 8 - 5000))" \
  conv=notrunc 2>/dev/null
status=0
"$work/zeroed/lumsetup" >"$work/zeroed.out" 2>"$work/zeroed.err" || status=$?
check "an installer with a damaged pack ends with 1" test "$status" = 1
check "it says in one line that the installer is damaged" one_line "$work/zeroed.err"
check "naming the installer as damaged" grep -q "the installer is damaged" "$work/zeroed.err"
check "an installer with a damaged pack makes nothing" test -z "$(ls -A "$HOME")"

parec -d "$sink.monitor" --format=s16le --rate=11025 --channels=1 --raw >"$work/first.raw" &
recorder=$!
running=("$recorder")
status=0
(cd "$work/download" && ./lumsetup) >>"$work/player.log" 2>&1 || status=$?
check "the installer ends with 0" test "$status" = 0
check "the autostart entry is written" test -f "$entry"
check "its Exec is the installed player" grep -qx "Exec=\"$inst/qorlumr\"" "$entry"
check "it is a valid desktop entry" desktop-file-validate "$entry"
menu="$XDG_DATA_HOME/applications/qorlumr.desktop"
icon="$XDG_DATA_HOME/icons/hicolor/scalable/apps/qorlum.svg"
check "the menu entry is written" grep -qx "Exec=\"$inst/qorlumr\"" "$menu"
check "the menu entry is a valid desktop entry" desktop-file-validate "$menu"
check "the icon the entries name is installed" cmp -s "$source_dir/resources/icons/qorlum.svg" "$icon"
check "the player is installed exactly as built" cmp -s "$player" "$inst/qorlumr"
check "the uninstaller is the same bytes" cmp -s "$player" "$inst/uninst"
check "the help is installed" cmp -s "$source_dir/resources/qorlum.html" "$inst/qorlum.html"

player_running() { installed_player >/dev/null; }
check "the installed player is running" wait_for 60 player_running
pid="$(installed_player || true)"
if [ -n "$pid" ]; then
  running+=("$pid")
  check "it runs as a first run" grep -qa '^install$' <(tr '\0' '\n' </proc/"$pid"/cmdline)
  # Field 6 of /proc/PID/stat is the session; a session leader's is its own pid.
  check "in a session of its own" test "$(cut -d' ' -f6 /proc/"$pid"/stat)" = "$pid"
  check "it imports the initial pack" wait_for 180 pack_taken
  check "it plays into the sink" wait_for 120 has_sound "$work/first.raw"
  "$tool" state dump "$inst" >"$work/state.json" || true
  check "the load source is the installer's directory" \
    grep -q "\"source_directory\": *\"$(cd "$work/download" && pwd -P)/\"" "$work/state.json"

  # A reinstall while it plays: refused in one line, nothing changed under it.
  # The as-run log (plays/) grows as the player plays; it is the player's own.
  fingerprint() { (cd "$inst" && find . -type f ! -name qorlum.lock ! -path './plays/*' -exec md5sum {} + | sort); }
  fingerprint >"$work/before.md5"
  status=0
  (cd "$work/download" && ./lumsetup) >"$work/again.out" 2>"$work/again.err" || status=$?
  check "a reinstall beside the running player ends with 1" test "$status" = 1
  check "it says in one line that the player must be closed" one_line "$work/again.err"
  check "naming its pid" grep -q "pid $pid" "$work/again.err"
  fingerprint >"$work/after.md5"
  check "nothing of the installation changed" cmp -s "$work/before.md5" "$work/after.md5"
  check "the player still runs" kill -0 "$pid"

  kill "$pid"
  check "the player ends on request" wait_for 60 gone "$pid"
fi
kill "$recorder" 2>/dev/null || true
wait "$recorder" 2>/dev/null || true
running=()

status=0
"$inst/uninst" >"$work/uninst.out" 2>"$work/uninst.err" || status=$?
check "the uninstaller ends with 0" test "$status" = 0
check "the installation directory is gone" test ! -e "$inst"
check "the autostart entry is gone" test ! -e "$entry"
check "the menu entry is gone" test ! -e "$menu"
check "the icon is gone" test ! -e "$icon"
left="$(cd "$HOME" && find . -type f | grep -i qorlum || true)"
check "nothing of it is left in HOME" test -z "$left"

if [ "$fails" -ne 0 ]; then
  echo "left in HOME: $left"
  for f in bad.err uninst.err again.err player.log; do echo "--- $f"; cat "$work/$f" 2>/dev/null || true; done
  exit 1
fi
echo "installer: ok"
