#!/usr/bin/env bash
# serve under systemd: with NOTIFY_SOCKET it says READY=1 once it plays and, with
# WATCHDOG_USEC, pings the watchdog (WATCHDOG=1) again and again while it plays; without
# WATCHDOG_USEC it pings nothing. The shipped user unit asks for exactly that. The feed to
# standard output stands in for the sound card. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
# shellcheck source=tests/e2e/build_kind.bash
source "$source_dir/tests/e2e/build_kind.bash"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir inst # no pack: the programme is silence, which is written all the same

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# The third ping comes within 4 s of the start in a release build; any build gets there
# within the generous bound, however loaded the machine.
bound=120

# PINGS ENV...: runs serve under a notify socket until it has said READY=1 and pinged the
# watchdog PINGS times (with 0, until 2 s after READY=1), or $bound seconds have passed; prints
# what it was told, one line each, after the seconds since serve started.
notified() {
    python3 - "$tool" "$bound" "$@" <<'PY'
import os, socket, subprocess, sys, time
tool, bound, want, env = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), dict(os.environ)
path = os.path.join(os.getcwd(), "notify.sock")
if os.path.exists(path):
    os.unlink(path)
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(path)
env["NOTIFY_SOCKET"] = path
for kv in sys.argv[4:]:
    k, v = kv.split("=", 1)
    env[k] = v
p = subprocess.Popen([tool, "serve", "inst", "--stdout"], env=env,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
s.settimeout(0.2)
start = time.monotonic()
ready, pings = None, 0
while True:
    now = time.monotonic() - start
    if now > bound or (ready is not None and (pings >= want if want else now > ready + 2)):
        break
    try:
        said = s.recv(4096).decode()
        now = time.monotonic() - start
        for line in said.split("\n"):
            if line:
                print(f"{now:.2f} {line}")
                if line == "READY=1" and ready is None:
                    ready = now
                pings += line == "WATCHDOG=1"
    except socket.timeout:
        pass
p.terminate()
sys.exit(p.wait())
PY
}
told() { awk -v what="$2" '$2 == what' "$1"; }

notified 3 WATCHDOG_USEC=1000000 >watched.txt || fail "serve under a watchdog did not end with 0"
[ -n "$(told watched.txt READY=1)" ] || fail "serve did not say READY=1"
pings=$(told watched.txt WATCHDOG=1 | wc -l)
[ "$pings" -ge 3 ] || fail "serve pinged the watchdog $pings times in $bound s (every 0.5 s asked)"
if strict_timing "$build"; then
    third=$(told watched.txt WATCHDOG=1 | awk 'NR == 3 { print $1 }')
    awk -v t="${third:-inf}" 'BEGIN { exit !(t <= 4) }' ||
        fail "the third watchdog ping came ${third:-never} s after the start, not within 4 s"
fi

notified 0 >plain.txt || fail "serve without a watchdog did not end with 0"
[ -n "$(told plain.txt READY=1)" ] || fail "serve without a watchdog did not say READY=1"
[ -z "$(told plain.txt WATCHDOG=1)" ] || fail "serve pinged a watchdog nobody asked for"

unit="$source_dir/packaging/systemd/qorlum.service"
for key in "Type=notify" "Restart=on-failure" "WatchdogSec=" "ExecStart=.*qorlum-tool serve "; do
    grep -q "^$key" "$unit" || fail "the unit has no $key"
done

[ "$fails" -eq 0 ] || { cat watched.txt plain.txt; exit 1; }
echo "serve under systemd: ok"
