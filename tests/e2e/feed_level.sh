#!/usr/bin/env bash
# The file recipe and the live feed give the same level: at an on-hold level below 100, the
# first seconds of `serve --stdout --rate 8000` are, byte for byte, `render --at-level --rate
# 8000` from the same start, and `render` without it is at full scale (louder), so it is not.
# Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck source=/dev/null
source "$source_dir/tests/e2e/live_fixture.bash"
cd "$work"

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

make_live_installation "$tool" "$work"
"$tool" settings inst --level 40 >/dev/null

set +e
"$tool" serve inst --stdout --rate 8000 --format slin 2>feed.err | head -c 48000 >feed.raw
set -e
[ "$(stat -c %s feed.raw)" = 48000 ] || { fail "the feed gave less than 3 seconds"; cat feed.err; }
start=$(sed -n 's/.* start \([0-9-]*\)$/\1/p' feed.err)
[ -n "$start" ] || { fail "serve logged no start"; cat feed.err; }

"$tool" render inst --start "$start" --seconds 5 --rate 8000 --at-level --out level.raw
cmp <(head -c 48000 level.raw) feed.raw || fail "render --at-level is not the live feed's bytes"
"$tool" render inst --start "$start" --seconds 5 --rate 8000 --out full.raw
if cmp -s <(head -c 48000 full.raw) feed.raw; then
    fail "the render at full scale matches a feed at level 40: the comparison tells nothing"
fi

if [ "$fails" -ne 0 ]; then
    echo "$fails check(s) failed"
    exit 1
fi
echo "the render at the stored level is the live feed"
