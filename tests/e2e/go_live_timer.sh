#!/usr/bin/env bash
# Go-live on time at a long check interval: a player that checks its channel once an hour is
# told to check now, finds a pack whose go-live time is 20 s ahead and puts it live within a
# few seconds after that time by the system clock, not at its next hourly check, and never
# before it; while it waits it does not check again and again. Against a real nginx. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
tool="$build/tools/qorlum-tool"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
for program in python3 sox; do
  command -v "$program" >/dev/null || { echo "$program is not installed"; exit 77; }
done
# shellcheck source=tests/e2e/nginx_fixture.bash
source "$here/nginx_fixture.bash"
serving=""
cleanup() {
  if [ -n "$serving" ]; then kill "$serving" 2>/dev/null || true; wait "$serving" 2>/dev/null || true; fi
  nginx_stop_all
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$work/serve.log" ] && { echo "serve log:"; cat "$work/serve.log"; }; exit 1; }

make_pack() { # NAME NOTE
  (cd "$work" &&
    sox -n -r 11025 -c 1 "tune-$1.wav" synth 3 sine 300 vol 0.5 &&
    sox -n -r 11025 -c 1 hello.wav synth 2 sine 700 vol 0.5 &&
    printf '{"messages": [{"name": "Hello", "audio": "hello.wav", "importance": 90}],
      "background_music": [{"audio": "tune-%s.wav", "repeat_count": 1}],
      "pack_info": {"messages_by": "Studio", "note": "%s"}}\n' "$1" "$2" >"m-$1.json" &&
    "$tool" pack build "m-$1.json" -o "$1.qor" >/dev/null)
}
make_pack a Autumn
make_pack b Winter
www="$work/www"
mkdir -p "$www/c"
"$tool" channel keygen "$work/studio.pub" "$work/studio.key" --unencrypted >/dev/null
nginx_start main "$www"
publish() { "$tool" channel publish "$www/c" "$work/$1.qor" --key "$work/studio.key" "${@:2}" >/dev/null; }
note() { "$tool" state dump "$shop" | python3 -c 'import json,sys; print(json.load(sys.stdin)["pack_info"]["note"])'; }
wait_for() {
  local seconds="$1" i; shift
  for i in $(seq 1 "$((seconds * 10))"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

shop="$work/shop"
mkdir "$shop"
publish a
"$tool" subscribe "$shop" "http://127.0.0.1:$nginx_port_main/c/" --key "$work/studio.pub" --every 1h >/dev/null
"$tool" fetch "$shop" >/dev/null || fail "the first fetch"
[ "$(note)" = Autumn ] || fail "pack a is not live"

"$tool" serve "$shop" --stdout >/dev/null 2>"$work/serve.log" &
serving=$!
wait_for 60 test -S "$shop/qorlum.sock" || fail "serve did not start"
# The player's own first check, a few seconds after its start, finds the channel unchanged.
sleep 5

go_live=$(($(date +%s) + 20))
log_from="$(nginx_log main | wc -l)"
publish b --go-live "$go_live"
"$tool" fetch "$shop" >"$work/out" 2>&1 || fail "fetch beside the player: $(cat "$work/out")"
grep -q "checks its channel now" "$work/out" || fail "fetch beside the player: $(cat "$work/out")"
checked() { grep -q -e "channel: the pack of sequence 2 waits" -e "channel: sequence 2 is live" "$work/serve.log"; }
wait_for 15 checked || fail "the player did not check the channel when told"

# Until 10 s past the go-live time, polled every 0.1 s: when the player says it is live.
live_at=""
while [ -z "$live_at" ] && [ "$(date +%s)" -lt $((go_live + 10)) ]; do
  if grep -q "channel: sequence 2 is live" "$work/serve.log"; then live_at=$(date +%s.%N); fi
  sleep 0.1
done
[ -n "$live_at" ] || fail "sequence 2 was not live 10 s after its go-live time (the next check is an hour away)"
late=$(python3 -c "print(f'{$live_at - $go_live:.1f}')")
echo "sequence 2 live $late s after its go-live time"
python3 -c "import sys; sys.exit(0 if $live_at >= $go_live else 1)" ||
  fail "sequence 2 was live $late s after its go-live time: before it"
python3 -c "import sys; sys.exit(0 if $live_at - $go_live <= 5 else 1)" ||
  fail "sequence 2 was live $late s after its go-live time, more than 5 s"
[ "$(note)" = Winter ] || fail "pack b is not live"
# Waiting costs nothing: the check told to run and the one at go-live, not a check after check.
checks="$(nginx_log main | tail -n +"$((log_from + 1))" | grep -c '^GET /c/channel.json ' || true)"
echo "$checks requests of channel.json from the publish to the go-live"
[ "$checks" -le 3 ] || fail "$checks requests of channel.json while sequence 2 waited"
echo "go-live on time at a long interval: ok"
