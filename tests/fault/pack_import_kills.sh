#!/usr/bin/env bash
# A pack-file import that replaces an installation's programme, killed at every file call it
# makes and run out of disk space at every file size: whatever the point, the state loads and
# every entry that names a sound has its whole audio. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
# shellcheck source=tests/fault/fault_fixture.bash
source "$(dirname "$0")/fault_fixture.bash" "$1" "$2"
# shellcheck source=tests/fault/kill_walk.bash
source "$(dirname "$0")/kill_walk.bash"

"$tool" pack build "$work/packs/next.json" -o "$work/template/next.qor" >/dev/null
fault_walk "pack import" "$work/template" "$tool" -- \
    "$tool" import @JOB@/inst --pack @JOB@/next.qor --now "$now"
