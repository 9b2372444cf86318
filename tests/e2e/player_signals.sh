#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP end the player and `qorlum-tool play` through their normal exit:
# status 0, soon, with a state file that still loads and no temporary file left behind. A
# shutdown sends SIGTERM; a terminal closing sends SIGHUP; Ctrl-C sends SIGINT. The first run
# ends within 3 s on its first SIGTERM at any moment of it.
# Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
# shellcheck source=tests/e2e/player_fixture.bash
source "$(dirname "$0")/player_fixture.bash" "$1" "$2" qorlum_signals

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

cd "$work"
make_playing_installation

# Waits (up to 60 s, far beyond what a loaded machine needs) for the process to end and says
# how long it took; its exit status goes to $ended_with.
ended_with=
wait_end() {
  local pid=$1 start i
  start=$(date +%s%N)
  for i in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    ended_with=timeout
    kill -9 "$pid" 2>/dev/null || true
  fi
  ended_with_status=0
  wait "$pid" || ended_with_status=$?
  [ "$ended_with" = timeout ] || ended_with=$ended_with_status
  echo "  ended after $(( ($(date +%s%N) - start) / 1000000 )) ms with status $ended_with"
}

left_over() { (cd "$inst" && ls -A | grep -E '\.tmp' || true); }

for sig in TERM INT HUP; do
  echo "player, SIG$sig:"
  start_player "player-$sig.raw"
  wait_for 120 has_sound "player-$sig.raw" || fail "the player did not play before SIG$sig"
  kill -"$sig" "$playing"
  wait_end "$playing"
  kill "$recorder" 2>/dev/null || true
  wait "$recorder" 2>/dev/null || true
  running=()
  [ "$ended_with" = 0 ] || fail "the player ended with $ended_with on SIG$sig"
  "$tool" state dump "$inst" >/dev/null || fail "the state does not load after SIG$sig"
  [ -z "$(left_over)" ] || fail "temporary files left after SIG$sig: $(left_over)"
done

for sig in TERM INT HUP; do
  echo "play, SIG$sig:"
  "$tool" play "$inst" >"play-$sig.out" 2>>"$work/player.log" &
  pid=$!
  running=("$pid")
  wait_for 60 test -s "play-$sig.out" || fail "play did not start before SIG$sig"
  sleep 1
  kill -"$sig" "$pid"
  wait_end "$pid"
  running=()
  [ "$ended_with" = 0 ] || fail "play ended with $ended_with on SIG$sig"
  "$tool" state dump "$inst" >/dev/null || fail "the state does not load after play's SIG$sig"
  [ -z "$(left_over)" ] || fail "temporary files left after play's SIG$sig: $(left_over)"
done

# The first run (`qorlumr install` with a pack beside it) ends on its first SIGTERM, whatever it
# is doing then: the load dialog, the import, or playing what it imported. Each time it is ended
# within 3 s; a second signal is never needed.
first="$work/first-run"
for at in 1 3 8 30; do
  echo "first run, SIGTERM at $at s:"
  rm -rf "$first"
  mkdir "$first"
  cp "$player" "$source_dir/resources/qorlum.html" "$work/pack.qor" "$first/"
  mv "$first/pack.qor" "$first/audpck.qor"
  (cd / && exec "$first/qorlumr" install) >>"$work/player.log" 2>&1 &
  pid=$!
  running=("$pid")
  sleep "$at"
  kill -0 "$pid" 2>/dev/null || fail "the first run ended by itself before $at s"
  kill -TERM "$pid"
  ended=0
  for _ in $(seq 1 30); do
    kill -0 "$pid" 2>/dev/null || { ended=1; break; }
    sleep 0.1
  done
  [ "$ended" = 1 ] || fail "the first run still ran 3 s after SIGTERM at $at s"
  wait_end "$pid"
  running=()
  [ "$ended_with" = 0 ] || fail "the first run ended with $ended_with on SIGTERM at $at s"
  [ -z "$(cd "$first" && ls -A | grep -E '\.tmp' || true)" ] ||
    fail "temporary files left after SIGTERM at $at s"
done

if [ "$fails" -ne 0 ]; then
  echo "player log:"; cat "$work/player.log"
  exit 1
fi
echo "signals end the players cleanly: ok"
