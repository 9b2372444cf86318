#!/usr/bin/env bash
# One run of a fault walk (tests/fault/kill_walk.bash): copies the walk's template into a job
# directory of its own, runs the command there under strace with one fault, then checks what
# the user would lose. Writes its findings to JOB/result:
#
#   RESULT kill|limit POINT CHECKED LOST WRITES_FAILED (1 when a write failed under the limit)
#   LOSS <where the fault hit>: <the entry and its audio file>
#   ERROR <a run that did not go as the walk requires, or whose check failed>
#
# usage: walk_job.bash CONTEXT_DIR kill SYSCALL:N | limit KIB
#
# A kill at SYSCALL:N kills the command at its Nth SYSCALL, counted over the whole run.
# CONTEXT_DIR holds what every job of a walk shares: `template/` (copied as the job's ground),
# `calls` (the system calls the walk covers), `command` (the command, one word a line, with
# @JOB@ for the job's directory) and `tool` and `checker` (one line each); and when the walk
# asks for them, `paths` (the only files whose calls are traced and counted, one a line) and
# `after` (a command run after the fault, before the check, which then looks for orphans too).
set -euo pipefail
context=$1 mode=$2 point=$3
tool=$(cat "$context/tool")
checker=$(cat "$context/checker")
calls=$(cat "$context/calls")
job="$context/jobs/$mode-${point/:/-}"
rm -rf "$job"
cp -a "$context/template" "$job"
command=()
while IFS= read -r word; do command+=("${word//@JOB@/$job}"); done <"$context/command"
path_options=()
if [ -f "$context/paths" ]; then
    while IFS= read -r p; do path_options+=(-P "${p//@JOB@/$job}"); done <"$context/paths"
fi
result="$job/result"
# Paths in what is printed are shown inside the job's ground.
local_paths() { sed -E "s|$job/||g; s|AT_FDCWD<[^>]*>, ||"; }

writes_failed=0
if [ "$mode" = kill ]; then
    call=${point%:*} n=${point#*:}
    rc=0
    # The shell's own note of the kill goes nowhere: the kill is the point.
    {
        strace -f -y -s 0 -o "$job/strace.log" "${path_options[@]}" -e trace="$call" \
            -e inject="$call":signal=SIGKILL:when="$n" \
            "${command[@]}" >"$job/out" 2>&1 || rc=$?
    } 2>/dev/null
    killed_call=$(grep -E "^[0-9]+ +$call\(" "$job/strace.log" | tail -n 1 || true)
    where="$call #$n: $(sed -E 's/^[0-9]+ +//; s/ += \?$//' <<<"$killed_call" | local_paths)"
    if ! grep -q '+++ killed by SIGKILL +++' "$job/strace.log"; then
        echo "ERROR $call #$n was never reached: the command ended with $rc unkilled" >"$result"
        exit 0
    fi
    # The walk chose this point for a call on the job's files; another call there means the
    # run's calls are not the unfaulted run's, and the walk would miss the point it meant.
    if [[ $killed_call != *"$job"* ]]; then
        echo "ERROR $where: not a call on the installation's files" >"$result"
        exit 0
    fi
else
    kib=$point
    where="a file size limit of $kib KiB"
    # The command's writes past the limit fail with EFBIG (SIGXFSZ is ignored), as on a full
    # disk. strace lists the walked calls that failed; its log and the command's
    # output go through a pipe, which the limit does not cover.
    set +e
    (
        trap '' XFSZ
        ulimit -f "$kib"
        exec strace -f -y -s 0 -Z -o /dev/fd/3 -e trace="$calls" "${command[@]}" 2>&3 >&3
    ) 3>&1 | cat >"$job/strace.log"
    rc=${PIPESTATUS[0]}
    set -e
    writes_failed=0
    # Only a write to the job's files counts: a library's own memory file (a sound server's
    # pool, say) may fail under the limit without the command having anything to say of it.
    # A player's as-run log (plays/) is refused without failing anything by design: the player
    # says so once and plays on, and the command beside it does its work.
    failed=$(grep -E '^[0-9]+ .*= -1 EFBIG' "$job/strace.log" | grep -F "$job" |
        grep -vE '/plays/[0-9]{4}-[0-9]{2}\.jsonl>' | head -n 1 |
        sed -E 's/^[0-9]+ +//' | local_paths || true)
    if [ -n "$failed" ]; then
        writes_failed=1
        where="$where ($failed)"
        if [ "$rc" -eq 0 ]; then
            echo "ERROR $where: a write failed and the command still exited 0" >"$result"
        fi
    fi
fi

# What the next start of the box would do, before what is left is judged.
check_options=()
if [ -f "$context/after" ]; then
    after=()
    while IFS= read -r word; do after+=("${word//@JOB@/$job}"); done <"$context/after"
    if ! "${after[@]}" >"$job/after.out" 2>&1; then
        echo "ERROR $where: the command after it failed: $(tail -n 1 "$job/after.out" | local_paths)" >>"$result"
    fi
    check_options=(--orphans)
fi

# The checker exits 0 when nothing is lost and 1 with its LOSS lines; either way its last line
# is the count. Anything else (a crash, a traceback, no count) is not a clean job.
checker_rc=0
check=$(python3 "$checker" "${check_options[@]}" "$tool" "$job/inst" 2>"$job/checker.err") || checker_rc=$?
checked=0 lost=0
if [[ $(tail -n 1 <<<"$check") =~ ^checked\ ([0-9]+)\ lost\ ([0-9]+)$ ]] &&
    [ "$checker_rc" = $((BASH_REMATCH[2] > 0)) ]; then
    checked=${BASH_REMATCH[1]} lost=${BASH_REMATCH[2]}
else
    echo "ERROR $where: the check of what was lost failed (exit $checker_rc):" \
        "$(tail -n 1 "$job/checker.err" | local_paths)" >>"$result"
fi
{
    echo "RESULT $mode $point $checked $lost $writes_failed"
    while IFS= read -r line; do
        if [[ $line == LOSS\ * ]]; then echo "LOSS $where: ${line#LOSS }"; fi
    done <<<"$check"
} >>"$result"
if [ "$lost" = 0 ] && ! grep -q '^ERROR' "$result"; then
    # Only the result is kept of a job that found nothing.
    find "$job" -mindepth 1 -not -name result -delete
fi
