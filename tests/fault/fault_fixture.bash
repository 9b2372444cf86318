# The ground of the fault walks, sourced with the test's own arguments (BUILD_DIR SOURCE_DIR):
# sets tool and work (a fresh directory, removed at exit) and makes, under $work/template, an
# installation `inst/` that already holds the programme of a small pack (two sounds) and
# `packs/`, the manifest of a different small pack of three sounds over all three tables, one of
# them longer than an output block. Its sounds are a few thousand samples each, so a walk over
# every call stays short.
set -euo pipefail
tool="$(cd "$1" && pwd)/tools/qorlum-tool"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
if ! command -v strace >/dev/null; then
    echo "FAIL: strace is missing (bash scripts/install-deps.sh installs it)"
    exit 1
fi
work="$(mktemp -d)"
work="$(cd "$work" && pwd -P)"
trap 'rm -rf "$work"' EXIT
now=1800000000

mkdir -p "$work/template/inst" "$work/packs"
(
    cd "$work/packs"
    sox -n -r 11025 -c 1 -b 16 first_voice.wav synth 0.5 sine 440 vol 0.5
    sox -n -r 11025 -c 1 -b 16 first_tune.wav synth 0.4 sine 300 vol 0.5
    sox -n -r 11025 -c 1 -b 16 voice.wav synth 0.6 sine 500 vol 0.5
    sox -n -r 11025 -c 1 -b 16 tune.wav synth 0.9 pluck 220
    sox -n -r 11025 -c 1 -b 16 link.wav synth 0.3 brownnoise vol 0.3
    cat >first.json <<'JSON'
{"pack_info": {"messages_by": "First Studio"},
 "messages": [{"name": "First", "audio": "first_voice.wav", "importance": 72}],
 "background_music": [{"audio": "first_tune.wav", "repeat_count": 1}]}
JSON
    cat >next.json <<'JSON'
{"pack_info": {"messages_by": "Next Studio"},
 "messages": [{"name": "Next", "audio": "voice.wav", "importance": 72},
              {"name": "Linked", "audio": "link.wav", "music_link": 0, "importance": 50}],
 "linked_music": [{"audio": "link.wav"}],
 "background_music": [{"audio": "tune.wav", "repeat_count": 1}]}
JSON
    "$tool" pack build first.json -o first.qor >/dev/null
    "$tool" import "$work/template/inst" --pack first.qor --now "$now" >/dev/null
)
