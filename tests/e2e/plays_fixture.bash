# The ground of the as-run log's tests, sourced with the test's own arguments (BUILD_DIR
# SOURCE_DIR): sets tool, source_dir and work (a fresh directory, the current one, removed at
# exit with every process in the array `pids` killed), `fail` that counts into `fails`, and
# makes WORK/inst, an installation whose programme is many short plays: two spoken words about
# a second apart over a short tone, with a pack note.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
work="$(mktemp -d)"
pids=()
trap 'for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
cd "$work"

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

espeak-ng -w one.wav "One."
espeak-ng -w two.wav "Two."
sox -n -r 11025 -c 1 -b 16 tone.wav synth 3 sine 300 vol 0.3
cat >plays.json <<'JSON'
{
  "pack_info": {"note": "Winter programme"},
  "messages": [
    {"name": "One", "audio": "one.wav", "importance": 95},
    {"name": "Two", "audio": "two.wav", "importance": 95}
  ],
  "background_music": [{"audio": "tone.wav", "repeat_count": 1}]
}
JSON
"$tool" pack build plays.json -o plays.qor >/dev/null
mkdir -p inst
"$tool" import inst --pack plays.qor >/dev/null
