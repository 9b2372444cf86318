#!/usr/bin/env bash
# An installation on a filesystem that is read-only (as one remounts itself after an error)
# still plays: serve takes the one-writer lock on the directory itself, which needs nothing
# written, and feeds the programme, logging once that changes will not be saved; with no
# socket file to be made there it answers on its abstract socket: status says it is read-only
# and a writing command is refused with that reason, while settings --json, which only shows,
# is answered. The mount is made
# in a mount namespace of the test's own, so it needs root (as CI has); elsewhere it is skipped.
# Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck source=/dev/null
source "$source_dir/tests/e2e/live_fixture.bash"
cd "$work"

if ! unshare --mount true 2>/dev/null; then
  echo "no mount namespace here (needs root)"
  exit 77
fi
make_live_installation "$tool" "$work"
before=$(cd inst && sha256sum ./* | sort)

# In the namespace: the installation bound read-only over itself, serve fed to a file for a
# few seconds while a writing command is tried beside it.
cat >inside.sh <<'INNER'
set -u
tool=$1
mount --bind inst inst && mount -o remount,bind,ro inst || exit 90
if touch inst/probe 2>/dev/null; then exit 91; fi
"$tool" serve inst --stdout --rate 8000 >feed.raw 2>serve.err &
serve=$!
# Wait for the feed to start (generous: a loaded machine), then try a second writer.
for _ in $(seq 1 200); do
  [ "$(stat -c %s feed.raw 2>/dev/null || echo 0)" -ge 32000 ] && break
  kill -0 "$serve" 2>/dev/null || break
  sleep 0.1
done
"$tool" edit inst --message 0 --importance 9 >edit.out 2>edit.err
echo $? >edit.status
"$tool" status inst >status.out 2>status.err
echo $? >status.status
"$tool" settings inst --json >settings.out 2>settings.err
echo $? >settings.status
kill -TERM "$serve" 2>/dev/null
wait "$serve"
echo $? >serve.status
INNER
unshare --mount bash inside.sh "$tool" || { echo "FAIL: the read-only mount could not be made ($?)"; exit 1; }

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
bytes=$(stat -c %s feed.raw)
[ "$bytes" -ge 32000 ] || { fail "serve fed $bytes bytes from the read-only installation"; cat serve.err; }
[ "$(cat serve.status)" = 0 ] || { fail "serve ended with $(cat serve.status)"; cat serve.err; }
# The feed is the programme, not silence.
python3 - feed.raw <<'PY' || fail "the feed is silence"
import sys, array
a = array.array('h'); a.frombytes(open(sys.argv[1], 'rb').read()[:64000])
sys.exit(0 if max(abs(x) for x in a) > 100 else 1)
PY
[ "$(cat edit.status)" = 2 ] && grep -q "read-only: changes are not saved" edit.err ||
    fail "a writing command beside the read-only player ended with $(cat edit.status): $(cat edit.err)"
[ "$(cat status.status)" = 0 ] || fail "status did not reach the read-only player: $(cat status.err)"
# Showing the settings writes nothing: the read-only player answers it.
[ "$(cat settings.status)" = 0 ] && python3 -c 'import json,sys; json.load(open(sys.argv[1]))["on_hold_level"]' settings.out ||
    fail "settings --json beside the read-only player ended with $(cat settings.status): $(cat settings.err)"
grep -q "^trouble	read-only: changes are not saved" status.out ||
    { fail "status does not say the player is read-only"; cat status.out; }
[ ! -e inst/qorlum.sock ] || fail "a socket file appeared in the read-only directory"
[ "$(grep -c "changes will not be saved" serve.err)" = 1 ] ||
    { fail "serve did not log once that changes will not be saved"; cat serve.err; }
after=$(cd inst && sha256sum ./* | sort)
[ "$before" = "$after" ] || fail "the installation changed"
[ "$fails" -eq 0 ] && echo "serve played $bytes bytes from a read-only installation"
exit $((fails > 0))
