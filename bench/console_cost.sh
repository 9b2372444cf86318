#!/usr/bin/env bash
# What the web console costs: its resident memory and CPU time idle and with one page open
# (the page itself, then its event stream held open, as a browser keeps it), and the CPU time of `serve` beside it, against the same serve alone. One serve on a private sound
# server, measured over a window of MEASURE_SECONDS (default 30) each.
#
# usage: bench/console_cost.sh [BUILD_DIR] (default build/release, built when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
if [ ! -x "$build/tools/qorlum-tool" ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$(nproc)" >/dev/null
fi
tool="$(cd "$build" && pwd)/tools/qorlum-tool"
window=${MEASURE_SECONDS:-30}
work=$(mktemp -d)
# shellcheck source=/dev/null
source tests/e2e/live_fixture.bash
live_server_start "$work"
cd "$work"
make_live_installation "$tool" "$work"
printf 'a console password\n' >pw.txt
"$tool" console password inst --password-file pw.txt >/dev/null

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
hz=$(getconf CLK_TCK)
# CPU milliseconds of PID over the window.
cpu_ms() {
    local before after
    before=$(ticks "$1")
    sleep "$window"
    after=$(ticks "$1")
    echo $(((after - before) * 1000 / hz))
}

"$tool" serve inst --device default 2>serve.err &
serve=$!
pids+=("$serve")
for _ in $(seq 100); do "$tool" status inst >/dev/null 2>&1 && break; sleep 0.1; done
sleep 2
serve_alone=$(cpu_ms "$serve")

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$tool" console inst --listen "127.0.0.1:$port" 2>console.err &
console=$!
pids+=("$console")
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/login" && break; sleep 0.1; done
sleep 2
ticks_before=$(ticks "$serve")
console_idle=$(cpu_ms "$console")
serve_beside_idle=$(( ($(ticks "$serve") - ticks_before) * 1000 / hz ))
rss_idle=$(rss_kib "$console")

curl -s -c jar -H "Origin: http://127.0.0.1:$port" -H 'Content-Type: application/json' \
    --data '{"password":"a console password"}' "http://127.0.0.1:$port/api/login" >/dev/null
curl -s -b jar "http://127.0.0.1:$port/" >/dev/null
curl -s -N -b jar "http://127.0.0.1:$port/api/events" >/dev/null &
pids+=("$!")
sleep 2
ticks_before=$(ticks "$serve")
console_page=$(cpu_ms "$console")
serve_beside_page=$(( ($(ticks "$serve") - ticks_before) * 1000 / hz ))
rss_page=$(rss_kib "$console")

# How soon an open page hears of a change made in a shell: from the start of `edit` (the tool's
# own run included) to the status event that carries its save, which is what the page redraws
# on; five times, a second and more apart (a save's time is counted in seconds).
latency=$(python3 - "$port" "$tool" <<'PY'
import http.client, json, subprocess, sys, time, threading
port, tool = sys.argv[1], sys.argv[2]
cookie = open("jar").read().split("qorlum_console")[1].split()[0]
conn = http.client.HTTPConnection("127.0.0.1", int(port))
conn.request("GET", "/api/events", headers={"Cookie": "qorlum_console=" + cookie})
stream = conn.getresponse()
saves = []  # (arrival, last_save.at) of each status event whose save is new
def read():
    last = None
    for line in stream:
        if line.startswith(b"data: "):
            s = json.loads(line[6:])
            at = (s.get("last_save") or {}).get("at")
            if at != last:
                last = at
                saves.append((time.monotonic(), at))
threading.Thread(target=read, daemon=True).start()
time.sleep(1)
out = []
for n in range(5):
    count = len(saves)
    start = time.monotonic()
    subprocess.run([tool, "edit", "inst", "--message", "0", "--name", "Bench %d" % n], check=True,
                   stdout=subprocess.DEVNULL)
    while len(saves) == count and time.monotonic() - start < 10:
        time.sleep(0.002)
    out.append("%.0f" % ((saves[count][0] - start) * 1000) if len(saves) > count else ">10000")
    time.sleep(1.2)
print(" ".join(out))
PY
)

printf '%-34s %10s %10s\n' "over ${window} s" "CPU ms" "RSS KiB"
printf '%-34s %10s %10s\n' "serve alone" "$serve_alone" "$(rss_kib "$serve")"
printf '%-34s %10s %10s\n' "console idle" "$console_idle" "$rss_idle"
printf '%-34s %10s %10s\n' "serve beside the idle console" "$serve_beside_idle" "-"
printf '%-34s %10s %10s\n' "console with a page open" "$console_page" "$rss_page"
printf '%-34s %10s %10s\n' "serve beside the open page" "$serve_beside_page" "-"
echo "from the start of a shell's edit to the page's event (ms): $latency"
