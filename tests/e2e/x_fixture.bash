# The ground of the end-to-end tests that look at the player's windows: a private X server
# (Xvfb) with openbox as its window manager, so that minimizing, raising and the active window
# are what a desktop makes of them. Sourced after player_fixture.bash (which it needs for $work,
# wait_for and cleanup):
#
#   source "$(dirname "$0")/x_fixture.bash"
#
# Skips the test (status 77) without Xvfb, openbox, xdotool or xprop, exports DISPLAY, drops
# the offscreen platform, and stops both at exit. Defines:
#
#   frame_of PID               the window id of the player's frame "On Hold Messages"
#   has_frame PID              whether the player shows it
#   dialogs_of PID REGEX N     whether PID shows at least N dialogs whose title matches REGEX
#                              (a box inside a dialog has the dialog's title)
#   press_in_frame PID KEYS... brings the frame up (a normal start minimizes it) and presses
#                              KEYS in it

for program in Xvfb openbox xdotool xprop; do
  if ! command -v "$program" >/dev/null; then
    echo "SKIP: $program is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done
exec 3>"$work/display.txt"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
x_server=$!
exec 3>&-
x_manager=
stop_x() {
  if [ -n "$x_manager" ]; then kill "$x_manager" 2>/dev/null || true; wait "$x_manager" 2>/dev/null || true; fi
  kill "$x_server" 2>/dev/null || true
  wait "$x_server" 2>/dev/null || true
}
trap 'stop_x; cleanup' EXIT
if ! wait_for 30 test -s "$work/display.txt"; then
  echo "SKIP: Xvfb did not start: $(cat "$work/xvfb.log")"
  exit 77
fi
export DISPLAY=":$(head -1 "$work/display.txt")"
unset QT_QPA_PLATFORM
openbox >"$work/openbox.log" 2>&1 &
x_manager=$!
# openbox has taken the screen once it names itself on the root window.
if ! wait_for 30 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window'; then
  echo "SKIP: openbox did not start: $(cat "$work/openbox.log")"
  exit 77
fi

frame_of() { xdotool search --pid "$1" --name '^On Hold Messages' 2>/dev/null | head -1; }
has_frame() { [ -n "$(frame_of "$1")" ]; }
dialogs_of() {
  local w n=0
  for w in $(xdotool search --pid "$1" --name "$2" 2>/dev/null); do
    if xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q DIALOG; then
      n=$((n + 1))
    fi
  done
  [ "$n" -ge "$3" ]
}
press_in_frame() {
  local pid="$1" w
  shift
  wait_for 60 has_frame "$pid" || return 1
  w=$(frame_of "$pid")
  xdotool windowactivate --sync "$w" >/dev/null 2>&1 || xdotool windowactivate "$w"
  sleep 0.5
  xdotool key --clearmodifiers "$@"
}
