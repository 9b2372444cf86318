#!/usr/bin/env bash
# A programme shared with a group, as the system service keeps one (/var/lib/qorlum/NAME, mode
# 2770, the group qorlum): its player runs as the service's user, and a member of the group who
# does not own it (the phone system's user, an administrator) runs status and the feed on it
# with --programme, without root:
# - the player's socket is the group's (mode 0660) and admits the group's members; a user
#   outside the group is told whose player it is;
# - the member's feed plays the programme and saves it, and what it leaves stays writable for
#   the service's user, whose player starts on it again;
# - -P NAME, -PNAME, --programme NAME and --programme=NAME name the same directory, and a name
#   that would leave the programmes' directory is refused in one line.
# Args: BUILD_DIR SOURCE_DIR. Needs root to act as the three users (exit 77 otherwise).
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
[ "$(id -u)" -eq 0 ] || { echo "needs root to run as other users"; exit 77; }
command -v setpriv >/dev/null || { echo "no setpriv (util-linux)"; exit 77; }
work="$(mktemp -d)"
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
# shellcheck source=/dev/null
source "$source_dir/tests/e2e/checks.bash"
# shellcheck source=/dev/null
source "$source_dir/tests/e2e/live_fixture.bash"
chmod 755 "$work"
cd "$work"

# Users by number alone: the service's, a member of its group, and someone else.
service=30001 member=30002 stranger=30003 group=30100
as() { # UID GROUPS COMMAND...: runs COMMAND as UID (its own group) with the extra GROUPS
    local uid=$1 groups=$2
    shift 2
    setpriv --reuid="$uid" --regid="$uid" --groups="$groups" -- \
        env HOME=/nonexistent QORLUM_PROGRAMMES="$work/programmes" "$@"
}
as_service() { as "$service" "$group" "$@"; }
start_service_player() { # LOG: the service's player, its pid last in `pids`
    setpriv --reuid="$service" --regid="$service" --groups="$group" -- \
        env HOME=/nonexistent QORLUM_PROGRAMMES="$work/programmes" \
        "$tool" serve -P sales --device null >"$1" 2>&1 &
    pids+=($!)
}
as_member() { as "$member" "$group" "$@"; }

make_live_installation "$tool" "$work"
mkdir -p programmes
mv inst programmes/sales
chown -R "$service:$group" programmes/sales
chmod 2770 programmes/sales
chmod -R g+rw programmes/sales

start_service_player service.log
wait_for 60 as_service "$tool" status -P sales || fail "the service's player does not answer"

for spelling in "-P sales" "-Psales" "--programme sales" "--programme=sales"; do
    # shellcheck disable=SC2086
    as_member "$tool" status $spelling >member.out 2>&1 ||
        fail "status $spelling as a member of the group: $(cat member.out)"
done
grep -q "playing" member.out || fail "the member's status shows no player: $(cat member.out)"
[ "$(stat -c '%a %g' programmes/sales/qorlum.sock)" = "660 $group" ] ||
    fail "the socket is $(stat -c '%a %g' programmes/sales/qorlum.sock), not 660 of the group"

status=0
as "$stranger" "$stranger" "$tool" status -P sales >stranger.out 2>&1 || status=$?
[ "$status" = 2 ] && grep -q "belongs to uid $service" stranger.out ||
    fail "a stranger's status exited $status: $(cat stranger.out)"

while IFS='|' read -r spelling want; do
    status=0
    # shellcheck disable=SC2086
    "$tool" status $spelling >bad.out 2>&1 || status=$?
    [ "$status" = 2 ] && [ "$(wc -l <bad.out)" = 1 ] && grep -qF -- "$want" bad.out ||
        fail "status $spelling exited $status: $(cat bad.out)"
done <<'EOF'
-P ../sales|bad programme name "../sales"
--programme .hidden|bad programme name ".hidden"
-P a/b|bad programme name "a/b"
-P|--programme takes the programme's name
-P sales -P support|--programme given twice
EOF
status=0
"$tool" devices -P sales >bad.out 2>&1 || status=$?
[ "$status" = 2 ] && grep -q "devices takes no DIR" bad.out || fail "devices -P: $(cat bad.out)"

kill -TERM "${pids[0]}"
wait "${pids[0]}" || fail "the service's player ended with $? on SIGTERM"

# The member's feed: a second of the programme at 8000 Hz, then the pipe closes.
bytes="$(as_member "$tool" serve -P sales --stdout 2>feed.err | head -c 16000 | wc -c)"
[ "$bytes" = 16000 ] || fail "the member's feed gave $bytes bytes: $(cat feed.err)"
not_shared="$(find programmes/sales -mindepth 1 ! -type s ! -perm -g=rw)"
[ -z "$not_shared" ] || fail "the feed left files the group cannot write: $not_shared"

start_service_player service2.log
wait_for 60 as_service "$tool" status -P sales ||
    fail "the service's player does not start after the member's feed: $(cat service2.log)"

[ "$fails" -eq 0 ] || exit 1
echo "a programme shared with its group answers and feeds its members"
