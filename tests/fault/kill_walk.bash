# The fault walk over a command that changes an installation, sourced by the fault tests:
#
#   fault_walk NAME TEMPLATE TOOL -- COMMAND...
#
# TEMPLATE is a directory holding the installation `inst/` and whatever else the command reads
# (a pack file, disks); COMMAND names them through @JOB@, the directory of its own copy. The
# walk
#
#   1. runs the command once unfaulted on a copy, which must succeed and lose nothing, and
#      notes which of its calls (opening, writing, syncing, renaming, linking, deleting,
#      truncating) act on the copy's files;
#   2. kills it with SIGKILL at every one of those calls in turn (strace's fault injection),
#      each time on a fresh copy, and makes sure the kill hit a call on the copy's files (a
#      trace in which no write to the copy's files is found fails the walk);
#   3. runs it under file size limits from 0 KiB to past its largest file, SIGXFSZ ignored, so
#      its writes fail with EFBIG as on a full disk: a run whose writes failed must not exit 0;
#
# and after every run checks what the user would lose (tests/fault/whole_audio.py): the state
# loads and every entry that names a sound has its whole audio file; a check that crashes or
# gives no count is a run gone wrong, never a clean one. Runs go in parallel, one
# per processor. It prints every loss with the kill point or limit that caused it and the
# entry, then one summary line, and returns 1 when anything was lost or went wrong.
#
# Set before the call, for a walk over a command that runs beside a player (its playback and its
# output make calls at times of their own):
#
#   fault_walk_calls      the calls walked (default: all of the kinds above)
#   fault_walk_by_path=1  kill points count only the calls on the files the unfaulted run
#                         touched in the copy (strace -P), not every call of the run
#   fault_walk_after      words of a command run on the job after the fault (with @JOB@), as the
#                         next start of the box would: the next writer's load; and with it the
#                         check also finds audio files that no entry of the state or its backup
#                         names (orphans)

fault_walk__dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fault_walk_calls="open,openat,creat,write,pwrite64,writev,pwritev,pwritev2,fsync,fdatasync,sync_file_range,ftruncate,truncate,rename,renameat,renameat2,link,linkat,unlink,unlinkat"
fault_walk_by_path=0
fault_walk_after=()

fault_walk() {
    local name=$1 template=$2 tool=$3
    shift 4 # NAME TEMPLATE TOOL --
    local context
    context="$(mktemp -d "${TMPDIR:-/tmp}/qorlum-fault.XXXXXX")"
    context="$(cd "$context" && pwd -P)"
    cp -a "$template" "$context/template"
    mkdir "$context/jobs"
    printf '%s\n' "$tool" >"$context/tool"
    printf '%s\n' "$fault_walk__dir/whole_audio.py" >"$context/checker"
    printf '%s\n' "$fault_walk_calls" >"$context/calls"
    printf '%s\n' "$@" >"$context/command"
    if [ "${#fault_walk_after[@]}" -gt 0 ]; then
        printf '%s\n' "${fault_walk_after[@]}" >"$context/after"
    fi

    local status=0
    fault_walk__run "$name" "$context" "$@" || status=$?
    # QORLUM_KEEP_FAULTS=1 keeps the runs that failed, to look into.
    if [ "$status" -ne 0 ] && [ "${QORLUM_KEEP_FAULTS:-0}" = 1 ]; then
        echo "$name: the runs that failed are kept in $context/jobs"
    else
        rm -rf "$context"
    fi
    return "$status"
}

fault_walk__run() {
    local name=$1 context=$2
    shift 2
    local ref="$context/jobs/reference"
    cp -a "$context/template" "$ref"
    local command=()
    local word
    for word in "$@"; do command+=("${word//@JOB@/$ref}"); done

    # The unfaulted run, traced.
    if ! strace -f -y -s 0 -o "$ref.trace" -e trace="$fault_walk_calls" "${command[@]}" >"$ref.out" 2>&1; then
        echo "$name: FAIL: the unfaulted run failed:"
        cat "$ref.out"
        return 1
    fi
    local check_options=()
    if [ -f "$context/after" ]; then
        local after=()
        while IFS= read -r word; do after+=("${word//@JOB@/$ref}"); done <"$context/after"
        if ! "${after[@]}" >"$ref.after" 2>&1; then
            echo "$name: FAIL: the command after the unfaulted run failed:"
            cat "$ref.after"
            return 1
        fi
        check_options=(--orphans)
    fi
    if ! python3 "$fault_walk__dir/whole_audio.py" "${check_options[@]}" "$tool" "$ref/inst" >"$ref.check"; then
        echo "$name: FAIL: the unfaulted run lost audio:"
        cat "$ref.check"
        return 1
    fi
    # Its largest file, to know which size limits to walk.
    local largest
    largest=$(find "$ref" -type f -printf '%s\n' | sort -n | tail -n 1)

    # The kill points: the Nth call of each walked kind, counted over the whole run as strace
    # counts them, where it names a file or directory of the copy. Files named after the
    # process (a pid in a temporary name) are found by place, not by name.
    local points="$context/points"
    if [ "$fault_walk_by_path" = 1 ]; then
        # Every path of the copy the run named: the jobs trace (and count) only calls on these.
        grep -oE "$ref/[^\"<>, )]*" "$ref.trace" | sort -u | sed "s|^$ref|@JOB@|" >"$context/paths"
    fi
    awk -v ref="$ref" -v by_path="$fault_walk_by_path" '
        match($0, /^[0-9]+ +[a-z0-9_]+\(/) {
            call = $2; sub(/\(.*/, "", call)
            ours = index($0, ref "/") || index($0, ref ">") || index($0, ref "\"")
            if (!by_path || ours) n[call]++
            if (ours) print "kill " call ":" n[call]
        }' "$ref.trace" >"$points"
    echo "$name: calls on its files in the unfaulted run:" \
        "$(sed 's/^kill //; s/:.*//' "$points" | sort | uniq -c |
            awk '{ printf "%s%s %d", sep, $2, $1; sep = ", " }')"
    # Every walked command writes the installation's files: a walk that finds no write there
    # read the trace wrongly and would kill nowhere that matters.
    if ! grep -qE '^kill (write|pwrite64|writev|pwritev|pwritev2):' "$points"; then
        echo "$name: FAIL: no kill point found: the unfaulted run's trace names no write to" \
            "the copy's files (the trace matching has drifted)"
        return 1
    fi
    local kib
    for kib in $(seq 0 $((largest / 1024 + 1))); do echo "limit $kib"; done >>"$points"

    xargs -P "$(nproc)" -n 2 bash "$fault_walk__dir/walk_job.bash" "$context" <"$points"

    # One line per loss and per run that went wrong, then the summary.
    cat "$context"/jobs/*/result | grep -E '^(LOSS|ERROR)' | sed "s|^|$name: |" || true
    awk -v name="$name" -v expected="$(wc -l <"$points")" '
        $1 == "RESULT" && $2 == "kill" { kills++; kchecked += $4; klost += $5 }
        $1 == "RESULT" && $2 == "limit" { limits++; lchecked += $4; llost += $5; full += $6 }
        $1 == "ERROR" { errors++ }
        END {
            printf "%s: %d kill points walked, %d entries checked, %d entries without whole audio; ",
                name, kills, kchecked, klost
            printf "%d file size limits, %d entries checked, %d entries without whole audio; ",
                limits, lchecked, llost
            printf "%d runs gone wrong\n", errors
            if (kills + limits != expected)
                printf "%s: FAIL: %d runs planned, %d finished\n", name, expected, kills + limits
            if (full == 0)
                printf "%s: FAIL: no size limit made a write fail\n", name
            exit (kills + limits != expected || full == 0 || klost + llost + errors > 0) ? 1 : 0
        }' "$context"/jobs/*/result
}
