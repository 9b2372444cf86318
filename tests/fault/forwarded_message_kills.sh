#!/usr/bin/env bash
# message add and message delete sent to a running player (serve), the player killed at every
# call it makes on the installation's files and run out of disk space at every file size; then
# a writer loads the installation, as the next start would: whatever the point, every entry
# that names a sound has its whole audio, and no audio file is left that nothing names.
#
# The player opens the programme's sounds as it plays and writes its output as time passes, at
# moments no count of calls can follow: the kill points are counted over the calls on the
# files the unfaulted run touched in the copy, and openings are left out (every file the player
# creates is written, synced or renamed next, so a kill there finds the same directory). Each
# run has a process-id namespace of its own, so the player's temporary files, named after its
# pid, have the same names in every run.
# Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
# shellcheck source=tests/fault/fault_fixture.bash
source "$(dirname "$0")/fault_fixture.bash" "$1" "$2"
# shellcheck source=tests/fault/kill_walk.bash
source "$(dirname "$0")/kill_walk.bash"
beside="$(dirname "$0")/beside_serve.bash"
own_pids=(unshare --pid --fork --kill-child)
if [ "$(id -u)" != 0 ]; then own_pids=(unshare --user --map-root-user --pid --fork --kill-child); fi
if ! "${own_pids[@]}" true 2>/dev/null; then
    echo "FAIL: no process-id namespace can be made here (unshare --pid), which the walk needs"
    exit 1
fi

fault_walk_calls="creat,write,pwrite64,writev,pwritev,pwritev2,fsync,fdatasync,sync_file_range,ftruncate,truncate,rename,renameat,renameat2,link,linkat,unlink,unlinkat"
fault_walk_by_path=1
# The next writer's load (a level stored offline) reclaims what a killed player left.
fault_walk_after=("$tool" settings @JOB@/inst --level 40)

sox -n -r 11025 -c 1 -b 16 "$work/template/spoken.wav" synth 3 sine 300 tremolo 4 90 vol 0.6
fault_walk "forwarded message add" "$work/template" "$tool" -- \
    "${own_pids[@]}" bash "$beside" "$tool" @JOB@/inst message add @JOB@/inst @JOB@/spoken.wav --name Forwarded

# A user message to delete, recorded before the player starts.
"$tool" message add "$work/template/inst" "$work/template/spoken.wav" --name "To go" \
    --now "$now" >"$work/added.json"
index=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["index"])' "$work/added.json")
fault_walk "forwarded message delete" "$work/template" "$tool" -- \
    "${own_pids[@]}" bash "$beside" "$tool" @JOB@/inst message delete @JOB@/inst "$index"
