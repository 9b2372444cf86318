#!/usr/bin/env bash
# A command of the tool sent to a running player, for the fault walks: starts `serve DIR
# --stdout` (its programme goes nowhere, so no sound device is needed), waits for its socket,
# runs the tool with the rest of the words, then ends the player with SIGTERM. Exits with the
# command's status, or 1 when the player did not end with 0.
#
# usage: beside_serve.bash TOOL DIR WORD...
#
# A fault walk counts the calls of every process it traces, so nothing here makes a call the
# walk covers a varying number of times: the wait for the socket tests for it (a stat) and
# sleeps in a read of a FIFO of its own, made before the player starts.
set -uo pipefail
# No sound server of anyone else's is reached: the player would map its memory, which a file
# size limit makes fail where the installation's files are not concerned.
export PULSE_SERVER=unix:/nonexistent/qorlum-fault-walk
tool=$1 dir=$2
shift 2
log=$(mktemp "${TMPDIR:-/tmp}/qorlum-serve.XXXXXX")
fifo=$log.wait
mkfifo "$fifo"
exec 9<>"$fifo"
rm -f "$fifo"
"$tool" serve "$dir" --stdout >/dev/null 2>"$log" &
serving=$!
for ((i = 0; i < 600; i++)); do
    [ -S "$dir/qorlum.sock" ] && break
    kill -0 "$serving" 2>&- || break
    read -r -t 0.1 -u 9 || true
done
status=0
"$tool" "$@" || status=$?
kill -TERM "$serving" 2>/dev/null
served=0
wait "$serving" || served=$?
if [ "$served" -ne 0 ] && [ "$status" -eq 0 ]; then
    echo "beside_serve: serve ended with $served:"
    cat "$log"
    status=1
fi
rm -f "$log"
exit "$status"
