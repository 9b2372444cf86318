#!/usr/bin/env bash
# A fleet follows its channel by itself: a real nginx on 127.0.0.1 serves one channel, 50
# `serve --stdout` players in 50 directories follow it with a 10 s interval. Between publishes
# their checks are conditional requests answered 304; a pack published with its go-live time
# 20 s ahead is downloaded beforehand by every player (each has it waiting at the go-live
# time, its checks while it waits conditional, its go-live import made without the server),
# goes live in no player before that time and in every player soon after it; three
# players' feeds, read throughout, never fall behind the clock; the reports arrive and `fleet` lists 50 shops on the new sequence. Prints
# the run's figures: requests, bytes, the time from go-live to the last player live, and one
# player's CPU while it fetched and imported against its CPU at rest.
set -euo pipefail
build="$(cd "$1" && pwd)"
tool="$build/tools/qorlum-tool"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
export XDG_STATE_HOME="$work/state" # the studio's list of its shops' report keys
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
for program in python3 sox curl; do
  command -v "$program" >/dev/null || { echo "$program is not installed"; exit 77; }
done
# shellcheck source=tests/e2e/nginx_fixture.bash
source "$here/nginx_fixture.bash"
players="${QORLUM_FLEET_PLAYERS:-50}" # fewer only to try the test out
every=10
rate=8000 # bytes a second of each feed: 8 kHz mu-law
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  nginx_stop_all
  [ -n "${QORLUM_KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

make_pack() { # NAME NOTE
  (cd "$work" &&
    sox -n -r 11025 -c 1 "tune-$1.wav" synth 4 sine 300 vol 0.5 &&
    sox -n -r 11025 -c 1 hello.wav synth 2 sine 700 vol 0.5 &&
    printf '{"messages": [{"name": "Hello", "audio": "hello.wav", "importance": 90}],
      "background_music": [{"audio": "tune-%s.wav", "repeat_count": 1}],
      "pack_info": {"messages_by": "Studio", "note": "%s"}}\n' "$1" "$2" >"m-$1.json" &&
    "$tool" pack build "m-$1.json" -o "$1.qor" >/dev/null)
}
make_pack a Autumn
make_pack b Winter
www="$work/www"
channel="$www/c"
reports="$www/reports"
mkdir -p "$channel" "$reports"
"$tool" channel keygen "$work/studio.pub" "$work/studio.key" --unencrypted >/dev/null
nginx_start main "$www"
url="http://127.0.0.1:$nginx_port_main/c/"
publish() { "$tool" channel publish "$channel" "$work/$1.qor" --key "$work/studio.key" \
  --report-url "http://127.0.0.1:$nginx_port_main/reports/" "${@:2}" >/dev/null; }
note() { "$tool" state dump "$1" | python3 -c 'import json,sys; print(json.load(sys.stdin)["pack_info"]["note"])'; }

echo "== $players shops on sequence 1"
publish a
for i in $(seq 1 "$players"); do
  d="$work/shop$i"
  mkdir "$d"
  "$tool" subscribe "$d" "$url" --key "$work/studio.pub" --every "${every}s" >/dev/null
  "$tool" fetch "$d" >/dev/null || fail "the first fetch of shop $i"
done

echo "== $players players follow the channel"
for i in $(seq 1 "$players"); do
  d="$work/shop$i"
  if [ "$i" -le 3 ]; then
    "$tool" serve "$d" --stdout --rate 8000 --format ulaw 2>"$d/serve.log" \
      > >(python3 "$here/feed_counter.py" "$work/feed$i") &
  else
    "$tool" serve "$d" --stdout --rate 8000 --format ulaw 2>"$d/serve.log" >/dev/null &
  fi
  pids+=($!)
done
for i in $(seq 1 "$players"); do
  for _ in $(seq 1 1200); do
    [ -S "$work/shop$i/qorlum.sock" ] && break
    kill -0 "${pids[$((i - 1))]}" 2>/dev/null || fail "player $i ended: $(cat "$work/shop$i/serve.log")"
    sleep 0.1
  done
  [ -S "$work/shop$i/qorlum.sock" ] || fail "player $i did not start: $(cat "$work/shop$i/serve.log")"
done
log_start="$(nginx_log main | wc -l)"

# Two intervals and a half at rest: every player checks at least twice, each check one request.
cpu_of() { awk '{print $14 + $15}' "/proc/$1/stat"; }
watched="${pids[0]}"
rest_from="$(cpu_of "$watched")"; rest_t0="$(date +%s.%N)"
sleep "$((every * 5 / 2))"
rest_to="$(cpu_of "$watched")"; rest_t1="$(date +%s.%N)"
between="$(nginx_log main | tail -n +"$((log_start + 1))")"
n304="$(grep -c "^GET /c/channel.json 304 .* inm=[^-]" <<<"$between" || true)"
n200="$(grep -c "^GET /c/channel.json 200" <<<"$between" || true)"
[ "$n304" -ge "$players" ] || fail "only $n304 conditional requests answered 304 between publishes"
[ "$n200" = 0 ] || fail "$n200 index requests answered 200 between publishes"
echo "between publishes: $n304 requests, every one answered 304"

echo "== sequence 2 goes live 20 s after its publish"
published="$(date +%s)"
go_live=$((published + 20))
log_publish="$(nginx_log main | wc -l)"
publish b --go-live "$go_live"
fetch_from="$(cpu_of "$watched")"; fetch_t0="$(date +%s.%N)"
declare -A live_at=() waiting=()
deadline=$((go_live + every * 6 / 5 + 60))
# One grep over all the logs a pass, and the clock in bash itself: on a loaded machine a pass
# of a hundred greps and a python per player took seconds, and the times it read came late.
us() { echo "${EPOCHREALTIME/./}"; }
go_live_us=$((go_live * 1000000))
while [ "${#live_at[@]}" -lt "$players" ] && [ "$(date +%s)" -le "$deadline" ]; do
  now="$(us)"
  while IFS= read -r log; do
    i="${log#"$work/shop"}"; i="${i%/serve.log}"
    if [ -z "${waiting[$i]:-}" ]; then
      waiting[$i]="$now"
      if [ "$i" = 1 ]; then
        "$tool" status "$work/shop1" >"$work/status-waiting" || fail "status: $(cat "$work/status-waiting")"
      fi
    fi
  done < <(grep -l "channel: the pack of sequence 2 waits" "$work"/shop*/serve.log || true)
  found="$(grep -l "channel: sequence 2 is live" "$work"/shop*/serve.log || true)"
  # The clock is read once the lines are seen: the time read before the grep could fall before
  # go-live for a line written after it. Seen before go-live means written before it.
  seen="$(us)"
  while IFS= read -r log; do
    [ -n "$log" ] || continue
    i="${log#"$work/shop"}"; i="${i%/serve.log}"
    [ -n "${live_at[$i]:-}" ] && continue
    live_at[$i]="$seen"
    [ "$seen" -ge "$go_live_us" ] ||
      fail "player $i put sequence 2 live by $seen us, before its go-live time $go_live"
  done <<<"$found"
  if [ -z "${all_waiting:-}" ] && [ "$now" -ge "$go_live_us" ]; then
    # Every player has checked at least once since the publish: each holds the checked pack
    # and waits for the go-live time.
    all_waiting="${#waiting[@]}"
  fi
  sleep 0.5
done
[ "${all_waiting:-0}" = "$players" ] ||
  fail "only ${all_waiting:-0} of $players players had sequence 2 waiting at its go-live time"
fetch_to="$(cpu_of "$watched")"; fetch_t1="$(date +%s.%N)"
[ "${#live_at[@]}" = "$players" ] || fail "only ${#live_at[@]} of $players players put sequence 2 live"
last="$(printf '%s\n' "${live_at[@]}" | sort -g | tail -1)"
late="$(python3 -c "print(f'{($last - $go_live_us) / 1e6:.1f}')")"
# Every player had the pack at go-live, so all import at once: 50 imports on a loaded 2-core
# machine in a sanitizer build share the CPU, hence the allowance beyond one interval.
python3 -c "import sys; sys.exit(0 if ($last - $go_live_us) / 1e6 <= $every * 1.2 + 20 else 1)" ||
  fail "the last player put sequence 2 live $late s after its go-live time"
for i in $(seq 1 "$players"); do
  [ "$(note "$work/shop$i")" = Winter ] || fail "shop $i does not play pack b"
done
# What the shop sees: the waiting pack before its time, the applied sequence after it.
grep -q "^waiting	sequence 2 goes live at " "$work/status-waiting" &&
  grep -q "^applied sequence	1$" "$work/status-waiting" &&
  grep -q "^channel	$url, every $every s$" "$work/status-waiting" ||
  fail "status while sequence 2 waits: $(cat "$work/status-waiting")"
"$tool" status "$work/shop1" >"$work/status-live" || fail "status: $(cat "$work/status-live")"
grep -q "^applied sequence	2$" "$work/status-live" && ! grep -q "^waiting" "$work/status-live" &&
  grep -q "^last check	.*sequence 2 is live at " "$work/status-live" ||
  fail "status once sequence 2 is live: $(cat "$work/status-live")"

# Each player's index came whole once after the publish: its checks while the pack waited were
# conditional (304) and its go-live import asked the server nothing. A check that met the
# publish between its two renames fetches once more, hence the tenth's allowance.
whole="$(nginx_log main | tail -n +"$((log_publish + 1))" | grep -c '^GET /c/channel.json 200' || true)"
[ "$whole" -ge "$players" ] && [ "$whole" -le "$((players + players / 10))" ] ||
  fail "channel.json came whole $whole times for $players players after the publish"

echo "== the studio's view: $players shops on sequence 2"
# The reports after go-live are spread over a minute.
for _ in $(seq 1 900); do
  [ "$(grep -l '"applied_sequence": *2' "$reports"/*.json 2>/dev/null | wc -l)" -ge "$players" ] && break
  sleep 0.1
done
"$tool" fleet "$reports" --channel "$channel" >"$work/fleet" || fail "fleet: $(cat "$work/fleet")"
[ "$(grep -c "): sequence 2, .*; ok$" "$work/fleet")" = "$players" ] &&
  grep -q "^$players shops, newest sequence 2, 0 behind, 0 silent" "$work/fleet" ||
  fail "fleet: $(cat "$work/fleet")"

echo "== the watched feeds never fell behind"
for i in 1 2 3; do
  kill "${pids[$((i - 1))]}"
done
for i in 1 2 3; do
  wait "${pids[$((i - 1))]}" 2>/dev/null || true
  for _ in $(seq 1 100); do grep -q '^end$' "$work/feed$i" 2>/dev/null && break; sleep 0.1; done
  python3 "$here/feed_counter.py" --check "$work/feed$i" "$rate" 1.5 || fail "feed $i has a gap"
done

echo "== figures"
after="$(nginx_log main | tail -n +"$((log_publish + 1))")"
all="$(nginx_log main)"
python3 - "$players" "$rest_from" "$rest_to" "$rest_t0" "$rest_t1" "$fetch_from" "$fetch_to" \
  "$fetch_t0" "$fetch_t1" "$late" <<PY
import sys
players, rf, rt, r0, r1, ff, ft, f0, f1, late = sys.argv[1:]
tick = 100.0
rest = (int(rt) - int(rf)) / tick / (float(r1) - float(r0)) * 100
fetch = (int(ft) - int(ff)) / tick / (float(f1) - float(f0)) * 100
def count(text):
    lines = [l for l in text.splitlines() if l]
    return len(lines), sum(int(l.split()[3]) for l in lines)
n_all, b_all = count("""$all""")
n_after, b_after = count("""$after""")
print(f"requests: {n_all} in all ({b_all} bytes of bodies); {n_after} from the publish of sequence 2 on ({b_after} bytes)")
print(f"from go-live to the last of {players} players live: {late} s")
print(f"player 1's CPU: {rest:.1f} % at rest, {fetch:.1f} % from the publish until every player was live")
PY
echo "PASS"
