#!/usr/bin/env bash
# A new user message stored from an audio file (the capture path into rec.tmp, the telephone
# processing into a new audio file, the save), killed at every file call it makes and run out of
# disk space at every file size: whatever the point, the state loads and every entry that names
# a sound has its whole audio, so no message is ever bound to audio that is not there.
# Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
# shellcheck source=tests/fault/fault_fixture.bash
source "$(dirname "$0")/fault_fixture.bash" "$1" "$2"
# shellcheck source=tests/fault/kill_walk.bash
source "$(dirname "$0")/kill_walk.bash"

sox -n -r 11025 -c 1 -b 16 "$work/template/spoken.wav" synth 3 sine 300 tremolo 4 90 vol 0.6
fault_walk "message add" "$work/template" "$tool" -- \
    "$tool" message add @JOB@/inst @JOB@/spoken.wav --now "$now"
