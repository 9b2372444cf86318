#!/bin/bash
# A pack built as a set of disks and imported disk by disk, in several orders, stores the same
# sounds as the same pack imported from one pack file, and leaves no temporary piece behind.
set -euo pipefail
build=$1
tool="$build/tools/qorlum-tool"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

sox -n -r 11025 -c 1 -b 16 tone.wav synth 1.5 sine 440 fade 0.1 1.5 0.1
sox -n -r 22050 -c 2 -b 16 pluck.wav synth 2 pluck 220
sox -n -r 44100 -c 1 -b 16 voice.wav synth 2.5 brownnoise vol 0.3
cat > manifest.json <<'JSON'
{"pack_info": {"messages_by": "Disk test"},
 "messages": [{"name": "Voice", "audio": "voice.wav", "importance": 50}],
 "background_music": [
   {"audio": "tone.wav", "repeat_count": 1, "level_index": 0, "duck_index": -6,
    "play_length": "1.5s", "loop_start": 0, "loop_end": "1.5s"},
   {"audio": "pluck.wav", "repeat_count": 1, "level_index": 0, "duck_index": -6,
    "play_length": "2s", "loop_start": 0, "loop_end": "2s"}]}
JSON

now=1800000000
"$tool" pack build manifest.json -o audpck.qor
mkdir reference
"$tool" import reference --pack audpck.qor --now $now > /dev/null
sums() { (cd "$1" && md5sum afl*.aud | awk '{print $1}' | sort); }
sums reference > reference.sums
[ -s reference.sums ]

check() { # name, then the disk directories in the order they are inserted
    local name=$1
    shift
    local args=()
    for d in "$@"; do args+=(--disk "$d"); done
    mkdir "$name"
    "$tool" import "$name" "${args[@]}" --now $now > "$name.log"
    sums "$name" | diff - reference.sums
    if ls "$name"/*.tmp > /dev/null 2>&1; then
        echo "temporary piece files left in $name" >&2
        exit 1
    fi
}

"$tool" pack build manifest.json --disks 3 -o even
check forward even/disk1 even/disk2 even/disk3
check backward even/disk3 even/disk2 even/disk1
check middle_first even/disk2 even/disk3 even/disk1

"$tool" pack build manifest.json --disks 2 --cuts 100 -o given
check given_backward given/disk2 given/disk1

# A disk without a valid descriptor is not read: nothing applied, exit status 1.
mkdir blank empty
status=0
"$tool" import empty --disk blank --now $now || status=$?
[ "$status" -eq 1 ]

# A disk set that cannot be laid out writes nothing.
if "$tool" pack build manifest.json --disks 3 --cuts 100 -o bad 2> /dev/null; then
    echo "a wrong number of cuts was accepted" >&2
    exit 1
fi
[ ! -e bad/disk1 ]
echo ok
