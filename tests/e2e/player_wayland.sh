#!/usr/bin/env bash
# The player starts and plays in a Wayland session without X: QT_QPA_PLATFORM=wayland under a
# headless weston, with no DISPLAY. Where no compositor can be had (weston not installed, or it
# does not start here) the test says why and is skipped (status 77), never failed; a player
# that cannot use the compositor fails it. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
# shellcheck source=tests/e2e/player_fixture.bash
source "$(dirname "$0")/player_fixture.bash" "$1" "$2" qorlum_wayland

skip() {
  echo "SKIP: $*"
  exit 77
}
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

command -v weston >/dev/null ||
  skip "no Wayland compositor: weston is not installed (scripts/install-deps.sh installs it)"

cd "$work"
socket="wayland-qorlum-$$"
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 >weston.log 2>&1 &
compositor=$!
stop_compositor() {
  kill "$compositor" 2>/dev/null || true
  wait "$compositor" 2>/dev/null || true
}
trap 'stop_compositor; cleanup' EXIT
if ! wait_for 30 test -S "$XDG_RUNTIME_DIR/$socket"; then
  echo "weston log:"
  cat weston.log
  skip "weston did not start a headless compositor here, so the Wayland start is not tested"
fi

make_playing_installation
unset DISPLAY
export QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$socket"
start_player wayland.raw
# A player without the platform plugin, or one that cannot talk to the compositor, ends at once.
sounding_or_ended() { has_sound wayland.raw || ! kill -0 "$playing" 2>/dev/null; }
wait_for 120 sounding_or_ended || true
has_sound wayland.raw || fail "the player did not play under Wayland"
kill -0 "$playing" 2>/dev/null || fail "the player ended under Wayland"
if grep -qiE "could not (load|find) the qt platform plugin|failed to create wl_display" \
  "$work/player.log"; then
  fail "the player found no usable Wayland platform plugin (is qt6-wayland installed?)"
fi
stop_player

if [ "$fails" -ne 0 ]; then
  echo "player log:"; cat "$work/player.log"
  echo "weston log:"; tail -20 weston.log
  exit 1
fi
echo "the player starts and plays under Wayland: ok"
