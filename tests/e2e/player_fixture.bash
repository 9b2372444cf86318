# The ground of the end-to-end tests that run the player itself. Sourced with the test's own
# arguments and a name for its sink:
#
#   source "$(dirname "$0")/player_fixture.bash" BUILD_DIR SOURCE_DIR SINK_STEM
#
# Sets build, source_dir, tool, shot, player, work (a fresh directory, removed at exit) and inst
# (the installation directory, not yet made); starts the test sound server unless one is given
# (PULSE_SERVER) and gives the player a null sink of its own, so other tests playing meanwhile
# cannot be taken for its programme. Defines:
#
#   start_player REC ARGS...   records the sink into REC and starts the installed player with
#                              ARGS from /, so it has to find its own directory; its output is
#                              added to $work/player.log
#   stop_player                ends the recording first, so silence at its end is the player's,
#                              then the player
#   wait_for SECONDS CMD...    waits up to SECONDS for CMD to succeed
#   sounding RAW               samples of a raw 16-bit recording that are not silence
#   has_sound RAW              more than a second of them
#   make_playing_installation  builds pack.qor in $work (a tune under one message) and makes
#                              $inst an installation of the player that plays it
#   held_until_up PID UP...    waits up to 60 s, while PID runs, for the command UP to succeed,
#                              then ends PID; $launched is 1 when UP succeeded
#   installed_player_runs PID  PID is the installed player's process and still is 2 s later
#
# Everything still running is stopped at exit.

build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
shot="$build/shot/qorlum-shot"
player="$build/src/app/qorlumr"
work="$(mktemp -d)"
inst="$work/installation"
export QT_QPA_PLATFORM=offscreen
# A runtime directory of the test's own, as a desktop session has one (Qt warns without it).
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

own_server=0
running=()
sink_module=""
cleanup() {
  for pid in "${running[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  if [ -n "$sink_module" ]; then pactl unload-module "$sink_module" 2>/dev/null || true; fi
  if [ "$own_server" = 1 ]; then sound_server_stop; fi
  rm -rf "$work"
}
trap cleanup EXIT
if [ -z "${PULSE_SERVER:-}" ]; then
  # shellcheck source=/dev/null
  source "$source_dir/scripts/sound-server.sh"
  sound_server_start
  own_server=1
fi
sink="${3}_$$"
sink_module="$(pactl load-module module-null-sink sink_name="$sink" rate=11025 format=s16le channels=1)"
export PULSE_SINK="$sink"

wait_for() {
  local seconds="$1"; shift
  local i
  for i in $(seq 1 "$((seconds * 4))"); do
    if "$@"; then return 0; fi
    sleep 0.25
  done
  "$@"
}
sounding() { od -An -t d2 -v -w2 "$1" | awk '$1 != 0 { n++ } END { print n + 0 }'; }
has_sound() { [ "$(sounding "$1")" -gt 11025 ]; }

start_player() {
  local rec="$1"; shift
  parec -d "$sink.monitor" --format=s16le --rate=11025 --channels=1 --raw >"$rec" &
  recorder=$!
  (cd / && exec "$inst/qorlumr" "$@") >>"$work/player.log" 2>&1 &
  playing=$!
  running=("$recorder" "$playing")
}
stop_player() {
  kill "$recorder" 2>/dev/null || true
  wait "$recorder" 2>/dev/null || true
  kill "$playing" 2>/dev/null || true
  wait "$playing" 2>/dev/null || true
  running=()
}
make_playing_installation() {
  (
    cd "$work" &&
      sox -n -r 11025 -c 1 tune.wav synth 6 sine 300 vol 0.5 &&
      sox -n -r 11025 -c 1 hello.wav synth 2 sine 700 vol 0.5 &&
      printf '%s\n' '{' \
        '  "messages": [{"name": "Hello", "audio": "hello.wav", "importance": 90}],' \
        '  "background_music": [{"audio": "tune.wav", "repeat_count": 1}]' '}' >manifest.json &&
      "$tool" pack build manifest.json -o pack.qor >/dev/null &&
      mkdir "$inst" &&
      cp "$player" "$source_dir/resources/qorlum.html" "$inst/" &&
      cp pack.qor "$work/imported.qor" &&
      "$tool" import "$inst" --pack "$work/imported.qor" >/dev/null
  )
}

held_until_up() {
  local pid="$1" started=0
  shift
  running=("$pid")
  for _ in $(seq 1 240); do
    if "$@"; then
      started=1
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.25
  done
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  running=()
  launched=$started
}

installed_player_runs() {
  [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = "$inst/qorlumr" ] || return 1
  sleep 2
  [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = "$inst/qorlumr" ]
}
