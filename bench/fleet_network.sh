#!/usr/bin/env bash
# A simulated network of shops following one channel, for figures (run as root; needs iproute2,
# nftables, nginx, sox, vde-switch and vde-wirefilter):
#
#   bench/fleet_network.sh BUILD_DIR [PLAYERS]      (PLAYERS 200 by default)
#
# nginx serves the channel in a network namespace of its own; the players run `serve --stdout`
# in namespaces of their own (QORLUM_PER_NS of them in each, 10 by default), all joined by veth
# pairs to one bridge in a hub namespace. The server's link goes through vde_switch and
# wirefilter (each packet delayed 80 ms +- 20 ms each way; this kernel has no netem) and nftables
# drops 2 % of the server's packets each way. A pack is published at --rollout 10% with its
# go-live time 15 s ahead, then, with the server stopped for QORLUM_OUTAGE seconds (60), widened
# to 100 % in the middle of the outage. Prints: the round trip and loss a shop sees, no shop live
# early, every shop live within two intervals of its stage, the 10 % stage's share, every feed
# without a gap (bytes a second of each player's stdout, bench/feed_meter.py), the requests
# and bytes at the server in each stage, and the time from each widening to the last shop live.
# Exits 1 when one of those does not hold. Everything it starts is stopped at its exit.
set -euo pipefail
build="$(cd "$1" && pwd)"
tool="$build/tools/qorlum-tool"
here="$(cd "$(dirname "$0")" && pwd)"
players="${2:-200}"
per_ns="${QORLUM_PER_NS:-10}"
every=20
outage="${QORLUM_OUTAGE:-60}"
tune_seconds="${QORLUM_TUNE_SECONDS:-300}"
rate=8000 # bytes a second of each feed: 8 kHz mu-law
[ "$(id -u)" = 0 ] || { echo "fleet_network.sh: run as root (it makes network namespaces)"; exit 2; }
for program in ip nft nginx sox python3 vde_switch wirefilter ping; do
  command -v "$program" >/dev/null || { echo "fleet_network.sh: $program is not installed (scripts/install-deps.sh)"; exit 2; }
done
work="$(mktemp -d /tmp/fleet-network.XXXXXX)"
export XDG_STATE_HOME="$work/state"
tag="ql$$"
hub="${tag}h"
srv="${tag}s"
nss=$(((players + per_ns - 1) / per_ns))
pids=()
meter_pid=""
watch_pid=""
cleanup() {
  set +e
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  touch "$work/feeds/stop" 2>/dev/null
  [ -n "$meter_pid" ] && { kill "$meter_pid" 2>/dev/null; wait "$meter_pid" 2>/dev/null; }
  [ -n "$watch_pid" ] && { kill "$watch_pid" 2>/dev/null; wait "$watch_pid" 2>/dev/null; }
  [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null
  [ -f "$work/wirefilter.pgid" ] && kill -- "-$(cat "$work/wirefilter.pgid")" 2>/dev/null
  [ -f "$work/vde.pid" ] && kill "$(cat "$work/vde.pid")" 2>/dev/null
  sleep 0.5
  for k in $(seq 1 "$nss"); do ip netns del "${tag}p$k" 2>/dev/null; done
  ip netns del "$srv" 2>/dev/null
  ip netns del "$hub" 2>/dev/null
  [ -n "${QORLUM_KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
fail() { echo "FAIL: $*"; exit 1; }
now() { date +%s.%N; }

echo "== the network: a hub, the server behind a delay and a loss, $players players in $nss namespaces"
ip netns add "$hub"
ip netns add "$srv"
ip -n "$hub" link set lo up
ip -n "$hub" link add br0 type bridge
ip -n "$hub" link add brs type bridge
ip -n "$hub" link set br0 up
ip -n "$hub" link set brs up
ip -n "$srv" link set lo up
ip link add eth0 netns "$srv" type veth peer name vsrv netns "$hub"
ip -n "$hub" link set vsrv master brs up
ip -n "$srv" addr add 10.77.0.1/16 dev eth0
ip -n "$srv" link set eth0 up
# The server's link: brs -> tapa -> vde_switch -> wirefilter -> tapb -> br0.
ip -n "$hub" tuntap add tapa mode tap
ip -n "$hub" tuntap add tapb mode tap
ip -n "$hub" link set tapa master brs up
ip -n "$hub" link set tapb master br0 up
ip netns exec "$hub" vde_switch --daemon --hub --tap tapa --sock "$work/vde" \
  --pidfile "$work/vde.pid" </dev/null >"$work/vde.log" 2>&1
for _ in $(seq 1 50); do [ -e "$work/vde/ctl" ] && break; sleep 0.1; done
ip netns exec "$hub" setsid -f sh -c "echo \$\$ >'$work/wirefilter.pgid'; sleep infinity | wirefilter -v '$work/vde:tap://tapb' -d 80+20" \
  </dev/null >"$work/wirefilter.log" 2>&1
ip netns exec "$srv" nft -f - <<NFT
table inet lossy {
  chain in { type filter hook input priority 0; policy accept; iifname "eth0" numgen random mod 100 < 2 drop; }
  chain out { type filter hook output priority 0; policy accept; oifname "eth0" numgen random mod 100 < 2 drop; }
}
NFT
for k in $(seq 1 "$nss"); do
  ns="${tag}p$k"
  ip netns add "$ns"
  ip -n "$ns" link set lo up
  ip link add eth0 netns "$ns" type veth peer name "p$k" netns "$hub"
  ip -n "$hub" link set "p$k" master br0 up
  ip -n "$ns" addr add "10.77.1.$k/16" dev eth0
  ip -n "$ns" link set eth0 up
done
sleep 2
ping_out="$(ip netns exec "${tag}p1" ping -q -c 50 -i 0.05 -W 2 10.77.0.1 2>&1 || true)"
echo "a shop to the server: $(grep -E 'packet loss|rtt' <<<"$ping_out" | tr '\n' ' ')"
grep -q ' 0 received' <<<"$ping_out" && fail "no shop namespace reaches the server: $ping_out"

echo "== nginx in the server's namespace"
www="$work/www"
channel="$www/c"
mkdir -p "$channel" "$www/reports" "$work/nginx-tmp"
cat >"$work/nginx.conf" <<NGINX
user root;
worker_processes 2; pid $work/nginx.pid; error_log $work/nginx-error.log warn;
events { worker_connections 2048; }
http {
  log_format t '\$msec \$request_method \$request_uri \$status \$body_bytes_sent';
  access_log $work/access.log t;
  client_body_temp_path $work/nginx-tmp/body; proxy_temp_path $work/nginx-tmp/proxy;
  fastcgi_temp_path $work/nginx-tmp/fastcgi; uwsgi_temp_path $work/nginx-tmp/uwsgi; scgi_temp_path $work/nginx-tmp/scgi;
  types { application/json json; application/octet-stream qor; text/plain minisig; }
  server {
    listen 10.77.0.1:8080;
    root $www;
    location /reports/ { dav_methods PUT; create_full_put_path on; client_max_body_size 64k; }
  }
}
NGINX
server_start() {
  ip netns exec "$srv" nginx -c "$work/nginx.conf" -e "$work/nginx-error.log" ||
    fail "nginx did not start: $(cat "$work/nginx-error.log")"
  for _ in $(seq 1 50); do [ -s "$work/nginx.pid" ] && break; sleep 0.1; done
}
server_stop() {
  local pid
  pid="$(cat "$work/nginx.pid")"
  kill "$pid"
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  rm -f "$work/nginx.pid"
}
server_start
url="http://10.77.0.1:8080/c/"

echo "== the packs (a ${tune_seconds} s tune each)"
make_pack() { # NAME NOTE FREQUENCY
  (cd "$work" &&
    sox -n -r 22050 -c 2 "tune-$1.wav" synth "$tune_seconds" sine "$3" sine "$(($3 * 3 / 2))" vol 0.5 &&
    sox -n -r 11025 -c 1 "hello-$1.wav" synth 2 sine 700 vol 0.5 &&
    printf '{"messages": [{"name": "Hello", "audio": "hello-%s.wav", "importance": 90}],
      "background_music": [{"audio": "tune-%s.wav", "repeat_count": 1}],
      "pack_info": {"messages_by": "Studio", "note": "%s"}}\n' "$1" "$1" "$2" >"m-$1.json" &&
    "$tool" pack build "m-$1.json" -o "$1.qor" >/dev/null)
}
make_pack a Autumn 300
make_pack b Winter 420
echo "pack b: $(stat -c %s "$work/b.qor") bytes"
"$tool" channel keygen "$work/studio.pub" "$work/studio.key" --unencrypted >/dev/null
publish() { "$tool" channel publish "$channel" "$work/$1.qor" --key "$work/studio.key" \
  --report-url "http://10.77.0.1:8080/reports/" "${@:2}" >/dev/null; }
publish a

echo "== $players players subscribe, start and put sequence 1 live"
mkdir -p "$work/feeds"
python3 "$here/feed_meter.py" "$work/feeds" "$players" "$rate" &
meter_pid=$!
for _ in $(seq 1 100); do [ -p "$work/feeds/feed-$players" ] && break; sleep 0.1; done
sleep 1 # the meter opens every FIFO before a player writes to one
for i in $(seq 1 "$players"); do
  d="$work/shop$i"
  mkdir "$d"
  "$tool" subscribe "$d" "$url" --key "$work/studio.pub" --every "${every}s" >/dev/null 2>&1 ||
    fail "subscribe of shop $i"
done
# The watcher: the time each player's log first says a sequence is live, "SEQ I EPOCH".
python3 - "$work" "$players" >"$work/live" <<'PY' &
import os, re, sys, time
work, n = sys.argv[1], int(sys.argv[2])
live = re.compile(r"channel: sequence (\d+) is live$")
seen = set()
offsets = {i: 0 for i in range(1, n + 1)}
deadline = time.time() + 3 * 3600
while time.time() < deadline:
    for i in range(1, n + 1):
        try:
            with open(f"{work}/shop{i}/serve.log", "rb") as f:
                f.seek(offsets[i])
                chunk = f.read()
        except FileNotFoundError:
            continue
        cut = chunk.rfind(b"\n") + 1
        offsets[i] += cut
        t = time.time()
        for line in chunk[:cut].decode("utf-8", "replace").splitlines():
            m = live.search(line)
            if m:
                seq = m.group(1)
                if (seq, i) not in seen:
                    seen.add((seq, i))
                    print(seq, i, f"{t:.2f}", flush=True)
    time.sleep(0.5)
PY
watch_pid=$!
for i in $(seq 1 "$players"); do
  k=$(((i - 1) / per_ns + 1))
  ip netns exec "${tag}p$k" "$tool" serve "$work/shop$i" --stdout --rate "$rate" --format ulaw \
    2>"$work/shop$i/serve.log" >"$work/feeds/feed-$i" &
  pids+=($!)
done
live_count() { awk -v s="$1" '$1 == s' "$work/live" | wc -l; }
wait_live() { # SEQ COUNT UNTIL
  while [ "$(live_count "$1")" -lt "$2" ] && python3 -c "import sys,time; sys.exit(0 if time.time() < $3 else 1)"; do
    sleep 1
  done
}
started="$(now)"
wait_live 1 "$players" "$(python3 -c "print($started + 240)")"
[ "$(live_count 1)" = "$players" ] || fail "only $(live_count 1) of $players players put sequence 1 live"
echo "all $players on sequence 1 after $(python3 -c "print(f'{$(now) - $started:.0f}')") s"
log_mark() { wc -l <"$work/access.log"; }
mark_start="$(log_mark)"

echo "== sequence 2 at --rollout 10%, live 15 s after its publish"
published="$(now)"
go_live="$(python3 -c "print(int($published) + 15)")"
publish b --go-live "$go_live" --rollout 10%
stage1_end="$(python3 -c "print($go_live + 2 * $every + 5)")"
wait_live 2 "$players" "$stage1_end"
mark_stage1="$(log_mark)"
stage1="$(awk '$1 == 2' "$work/live")"
share="$(live_count 2)"

echo "== the server stopped for $outage s; widened to 100% in the middle"
server_stop
stopped="$(now)"
sleep "$((outage / 2))"
"$tool" channel rollout "$channel" 100% --key "$work/studio.key" >/dev/null
widened="$(now)"
sleep "$((outage - outage / 2))"
server_start
back="$(now)"
# The retry after the outage (a minute, doubled per failed check, +-20 %) and two intervals.
wait_live 2 "$players" "$(python3 -c "print($back + min(1.2 * 60 * 2 ** (($back - $stopped) // 48), 3600) + 2 * $every + 5)")"
mark_end="$(log_mark)"
sleep 5

echo "== the feeds"
for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
pids=()
for _ in $(seq 1 100); do [ -s "$work/feeds/feeds" ] && break; sleep 0.1; done
touch "$work/feeds/stop"
wait "$meter_pid" 2>/dev/null || true
meter_pid=""

echo "== figures"
status=0
python3 - "$work" "$players" "$every" "$published" "$go_live" "$stage1_end" "$stopped" "$widened" \
  "$back" "$mark_start" "$mark_stage1" "$mark_end" <<'PY' || status=1
import sys
work = sys.argv[1]
players, every = int(sys.argv[2]), int(sys.argv[3])
published, go_live, stage1_end, stopped, widened, back = map(float, sys.argv[4:10])
m0, m1, m2 = map(int, sys.argv[10:13])
live2 = {}
for line in open(f"{work}/live"):
    seq, i, t = line.split()
    if seq == "2":
        live2[int(i)] = float(t)
ok = True
def check(cond, text):
    global ok
    print(("ok    " if cond else "FAIL  ") + text)
    ok = ok and cond
stage1 = {i: t for i, t in live2.items() if t <= stage1_end}
early = [i for i, t in live2.items() if t < go_live]
check(not early, f"no shop live before the go-live time ({len(early)} early)")
share = 100.0 * len(stage1) / players
print(f"the 10% stage: {len(stage1)} of {players} shops live ({share:.1f} %)")
if stage1:
    last1 = max(stage1.values())
    check(last1 <= go_live + 2 * every,
          f"the 10% stage: last shop live {last1 - go_live:.1f} s after go-live ({last1 - published:.1f} s after the publish)")
check(len(live2) == players, f"every shop live on sequence 2: {len(live2)} of {players}")
late = [i for i, t in live2.items() if i not in stage1]
if late:
    last2 = max(live2[i] for i in late)
    first2 = min(live2[i] for i in late)
    # A shop that failed during the outage retries after a minute, doubled per failed check
    # (+-20 %): its next check after the server is back may come that late.
    fails = 1 + int((back - stopped) // 48)
    retry = min(1.2 * 60 * 2 ** (fails - 1), 3600)
    check(last2 <= back + retry + 2 * every,
          f"the 100% stage: first shop live {first2 - back:.1f} s, last {last2 - back:.1f} s after the server came back "
          f"({last2 - widened:.1f} s after the widening, made {back - widened:.0f} s before the server came back; "
          f"bound: the retry after the outage, {retry:.0f} s, and two intervals)")
bad = []
for line in open(f"{work}/feeds/feeds"):
    i, n, secs, worst = line.split()
    if float(worst) > 1.5 or int(n) == 0:
        bad.append((i, n, secs, worst))
worst_all = max(float(l.split()[3]) for l in open(f"{work}/feeds/feeds"))
check(not bad, f"every player's feed without a gap: worst lag {worst_all:.2f} s; {len(bad)} with a gap {bad[:5]}")
log = [l.split() for l in open(f"{work}/access.log")]
def stage(lines, name):
    n = len(lines)
    b = sum(int(l[4]) for l in lines)
    kinds = {}
    for l in lines:
        key = f"{l[1]} {l[2].split('?')[0].rsplit('/', 1)[-1] if not l[2].startswith('/reports/') else 'report'} {l[3]}"
        kinds[key] = kinds.get(key, 0) + 1
    span = (float(lines[-1][0]) - float(lines[0][0])) if n > 1 else 0
    peak = {}
    for l in lines:
        peak[int(float(l[0]))] = peak.get(int(float(l[0])), 0) + 1
    print(f"{name}: {n} requests, {b} bytes over {span:.0f} s, peak {max(peak.values()) if peak else 0} requests/s")
    for k in sorted(kinds):
        print(f"    {kinds[k]:6d}  {k}")
stage(log[:m0], "start (sequence 1 to every shop)")
stage(log[m0:m1], "the 10% stage")
stage(log[m1:m2], "the outage and the 100% stage")
sys.exit(0 if ok else 1)
PY
exit "$status"
