#!/usr/bin/env bash
# Starting the player (from the menu) while it already runs in its installation brings the
# running one's window to the front instead of a box saying that a player runs: the second start
# asks over the control socket, ends with 0 at once and shows no box; the running player's frame
# is then un-minimized and the active window, and it goes on playing. A player that cannot show
# a window (the headless serve) leaves today's refusal: status 1 and one line. Runs on Xvfb with
# openbox, skipped without them. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
# shellcheck source=tests/e2e/player_fixture.bash
source "$(dirname "$0")/player_fixture.bash" "$1" "$2" qorlum_second
# shellcheck source=tests/e2e/x_fixture.bash
source "$(dirname "$0")/x_fixture.bash"

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

cd "$work"
make_playing_installation

hidden() { xprop -id "$(frame_of "$playing")" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; }
start_player first.raw
# A normal start sits minimized and plays.
wait_for 60 has_frame "$playing" || fail "the player showed no frame"
wait_for 60 hidden || fail "the player did not minimize itself after its start"
wait_for 120 has_sound first.raw || fail "the player did not play"

echo "started again while it plays:"
begin=$(date +%s%N)
status=0
(cd / && exec timeout 60 "$inst/qorlumr") >second.out 2>second.err || status=$?
ms=$(( ($(date +%s%N) - begin) / 1000000 ))
echo "  the second start ended after $ms ms with status $status: $(cat second.err)"
[ "$status" = 0 ] || fail "the second start ended with $status (124: it waited in a box)"
grep -q "a player runs in $inst; its window is shown" second.err ||
  fail "the second start did not say that the window is shown"
wait_for 30 grep -q "started again: showing the window" "$work/player.log" ||
  fail "the running player did not hear the request"
shown() { ! hidden && [ "$(xdotool getactivewindow 2>/dev/null)" = "$(frame_of "$playing")" ]; }
wait_for 30 shown || fail "the running player's window is not un-minimized and active"
xprop -id "$(frame_of "$playing")" WM_STATE | grep -q "Normal" ||
  fail "the frame's WM_STATE is not Normal: $(xprop -id "$(frame_of "$playing")" WM_STATE)"
kill -0 "$playing" 2>/dev/null || fail "the running player ended"
before=$(sounding first.raw)
sleep 2
[ "$(sounding first.raw)" -gt "$before" ] || fail "the running player stopped playing"
stop_player

echo "started again beside the headless player:"
"$tool" serve "$inst" --stdout --rate 8000 >/dev/null 2>serve.log &
serving=$!
running=("$serving")
wait_for 60 "$tool" status "$inst" >/dev/null 2>&1 || fail "serve did not start"
status=0
# Offscreen, so that the refusal's box cannot wait.
(cd / && QT_QPA_PLATFORM=offscreen exec timeout 60 "$inst/qorlumr") >beside.out 2>beside.err ||
  status=$?
echo "  status $status: $(cat beside.err)"
[ "$status" = 1 ] || fail "beside serve the second start ended with $status, not 1"
grep -q "a player is running in $inst" beside.err || fail "the refusal was not said"
kill -TERM "$serving"
wait "$serving" || fail "serve ended badly"
running=()

if [ "$fails" -ne 0 ]; then
  echo "player log:"; cat "$work/player.log"
  exit 1
fi
echo "a second start shows the running player's window: ok"
