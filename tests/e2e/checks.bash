# Steps the end-to-end scripts share, sourced:
#
#   fail TEXT...              says what failed and counts it in `fails` (the script ends with
#                             exit 1 when it is not 0)
#   wait_for SECONDS CMD...   waits up to SECONDS for CMD to succeed, trying ten times a second
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
wait_for() {
    local n=$(($1 * 10))
    shift
    for _ in $(seq 1 "$n"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}
