#!/usr/bin/env bash
# Another local user who can read an installation cannot keep its owner's player from running:
# a user made for the test holds every lock a reader can take on the directory and on the lock
# file (an old one of mode 0644 left in place, as writers once made them) while the owner
# starts the player, stops it and starts it again half a second later; both starts play, and
# a second player of the owner's own is still refused with exit 75. Needs root (useradd);
# elsewhere it is skipped. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
if [ "$(id -u)" != 0 ] || ! command -v useradd >/dev/null || ! command -v setpriv >/dev/null; then
  echo "needs root and useradd to make another user"
  exit 77
fi
work="$(mktemp -d)"
other="qlt$$"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  userdel "$other" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
useradd --no-create-home --shell /usr/sbin/nologin "$other" || { echo "useradd failed"; exit 77; }
# shellcheck source=/dev/null
source "$source_dir/tests/e2e/live_fixture.bash"
cd "$work"
make_live_installation "$tool" "$work"
chmod 0755 "$work" inst
# A lock file from before, readable by all.
printf '' >inst/qorlum.lock
chmod 0644 inst/qorlum.lock

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# The other user: every few milliseconds, take whatever a reader can hold (a flock on the
# directory, a flock and a shared POSIX lock on any lock file it can open) and keep it.
cat >squat.py <<'PY'
import fcntl, os, sys, time
inst, seconds = sys.argv[1], float(sys.argv[2])
held, got = [], set()
end = time.time() + seconds
while time.time() < end:
    for path, kinds in ((inst, ("flock",)), (inst + "/qorlum.lock", ("flock", "posix"))):
        if len(held) > 500:
            break
        try:
            fd = os.open(path, os.O_RDONLY)
        except OSError:
            continue
        took = False
        for kind in kinds:
            try:
                if kind == "flock":
                    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                else:
                    fcntl.lockf(fd, fcntl.LOCK_SH | fcntl.LOCK_NB)
                took = True
                got.add(path.rsplit("/", 1)[-1] + ":" + kind)
            except OSError:
                pass
        if took:
            held.append(fd)
        else:
            os.close(fd)
    time.sleep(0.01)
print(" ".join(sorted(got)))
PY
setpriv --reuid="$other" --regid="$other" --clear-groups /usr/bin/python3 squat.py "$work/inst" 25 >squat.out 2>squat.err &
squatter=$!
pids+=("$squatter")
sleep 1

feed_grows() { # FILE: the feed reaches 32000 bytes within the wait
  for _ in $(seq 1 300); do
    [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge 32000 ] && return 0
    sleep 0.1
  done
  return 1
}

"$tool" serve inst --stdout --rate 8000 >first.raw 2>first.err &
first=$!
pids+=("$first")
feed_grows first.raw || { fail "the owner's first player did not play"; cat first.err; }
second_status=0
timeout 60 "$tool" serve inst --stdout --rate 8000 >/dev/null 2>second.err || second_status=$?
[ "$second_status" = 75 ] || { fail "a second player of the owner's ended with $second_status, not 75"; cat second.err; }

# A restart with the other user still trying in the gap.
kill -TERM "$first" 2>/dev/null || true
status=0
wait "$first" || status=$?
[ "$status" = 0 ] || { fail "the first player ended with $status"; cat first.err; }
sleep 0.5
"$tool" serve inst --stdout --rate 8000 >again.raw 2>again.err &
again=$!
pids+=("$again")
feed_grows again.raw || { fail "the restarted player did not play"; cat again.err; }
kill -0 "$again" 2>/dev/null || { fail "the restarted player ended"; cat again.err; }
kill -TERM "$again"
wait "$again" || true

wait "$squatter" || true
# The other user really held the directory's lock and the old file's: with a lock a reader
# can take, either would have kept the player out.
grep -q "inst:flock" squat.out || { fail "the other user could not take the directory's flock: $(cat squat.out squat.err)"; }
grep -q "qorlum.lock:" squat.out || { fail "the other user held no lock on the old lock file: $(cat squat.out squat.err)"; }
[ "$fails" -eq 0 ] && echo "another user's locks did not stop the owner's player"
exit $((fails > 0))
