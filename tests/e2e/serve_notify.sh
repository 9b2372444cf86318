#!/usr/bin/env bash
# serve under systemd: with NOTIFY_SOCKET it says READY=1 once it plays and, with
# WATCHDOG_USEC, pings the watchdog (WATCHDOG=1) again and again while it plays; without
# WATCHDOG_USEC it pings nothing. The shipped user unit asks for exactly that. The feed to
# standard output stands in for the sound card. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir inst # no pack: the programme is silence, which is written all the same

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# ENV...: runs serve for 4 s under a notify socket; prints what it was told, one line each.
notified() {
    python3 - "$tool" "$@" <<'PY'
import os, socket, subprocess, sys, time
tool, env = sys.argv[1], dict(os.environ)
path = os.path.join(os.getcwd(), "notify.sock")
if os.path.exists(path):
    os.unlink(path)
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(path)
env["NOTIFY_SOCKET"] = path
for kv in sys.argv[2:]:
    k, v = kv.split("=", 1)
    env[k] = v
p = subprocess.Popen([tool, "serve", "inst", "--stdout"], env=env,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
s.settimeout(0.2)
end = time.time() + 4
while time.time() < end:
    try:
        for line in s.recv(4096).decode().split("\n"):
            if line:
                print(line)
    except socket.timeout:
        pass
p.terminate()
sys.exit(p.wait())
PY
}

notified WATCHDOG_USEC=1000000 >watched.txt || fail "serve under a watchdog did not end with 0"
grep -qx "READY=1" watched.txt || fail "serve did not say READY=1"
pings=$(grep -cx "WATCHDOG=1" watched.txt || true)
[ "$pings" -ge 3 ] || fail "serve pinged the watchdog $pings times in 4 s (every 0.5 s asked)"

notified >plain.txt || fail "serve without a watchdog did not end with 0"
grep -qx "READY=1" plain.txt || fail "serve without a watchdog did not say READY=1"
! grep -qx "WATCHDOG=1" plain.txt || fail "serve pinged a watchdog nobody asked for"

unit="$source_dir/packaging/systemd/qorlum.service"
for key in "Type=notify" "Restart=on-failure" "WatchdogSec=" "ExecStart=.*qorlum-tool serve "; do
    grep -q "^$key" "$unit" || fail "the unit has no $key"
done

[ "$fails" -eq 0 ] || { cat watched.txt plain.txt; exit 1; }
echo "serve under systemd: ok"
