#!/usr/bin/env bash
# An import from a set of two disks, one sound split across them, that replaces an
# installation's programme, killed at every file call it makes and run out of disk space at
# every file size: whatever the point, the state loads and every entry that names a sound has
# its whole audio. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
# shellcheck source=tests/fault/fault_fixture.bash
source "$(dirname "$0")/fault_fixture.bash" "$1" "$2"
# shellcheck source=tests/fault/kill_walk.bash
source "$(dirname "$0")/kill_walk.bash"

"$tool" pack build "$work/packs/next.json" --disks 2 -o "$work/template/disks" >/dev/null
fault_walk "disk import" "$work/template" "$tool" -- \
    "$tool" import @JOB@/inst --disk @JOB@/disks/disk1 --disk @JOB@/disks/disk2 --now "$now"
