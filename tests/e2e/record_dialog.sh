#!/usr/bin/env bash
# A spoken message recorded through the record dialog from the sound server's capture source
# becomes, byte for byte, the message `qorlum-tool message add` makes of the same samples: the
# dialog (offscreen, driven through its buttons by record_dialog_driver) records espeak-ng's
# speech fed into the source's FIFO, Stop levels it, Exit saves it; the samples the dialog
# captured are recovered from its "rec.tmp" and handed to the tool in a twin installation.
# Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
driver="$build/tests/record_dialog_driver"
work="$(mktemp -d)"

unset QORLUM_SOUND_PID QORLUM_SOUND_DIR
# shellcheck source=/dev/null
source "$source_dir/scripts/sound-server.sh"
cleanup() {
    sound_server_stop
    rm -rf "$work"
}
trap cleanup EXIT
sound_server_start
cd "$work"

# Speech, then a second of silence so that the last spoken buffer is a whole one.
espeak-ng -w speech.wav "Thank you for calling the Corner Bakery. We open at seven every morning."
sox speech.wav -t raw -r 11025 -c 1 -b 16 -e signed-integer -L speech.raw
head -c 22050 /dev/zero >silence.raw
cat speech.raw silence.raw >feed.raw

for inst in by_dialog by_tool; do
    mkdir "$inst"
    "$tool" import "$inst" --pack "$source_dir/demo/audpck.qor" --now 1700000000 >/dev/null
done

"$driver" by_dialog feed.raw "$QORLUM_SOURCE_FIFO" captured.tmp

# "rec.tmp" holds the samples after the capture filter y = s - (acc >> 3), acc += y, in 16 bits;
# the filter is undone exactly, giving the samples the input handed the dialog.
python3 - captured.tmp feed.raw captured.wav <<'PY'
import struct, sys, wave
rec = open(sys.argv[1], "rb").read()
assert len(rec) > 0 and len(rec) % 4096 == 0, f"rec.tmp holds {len(rec)} bytes, not whole buffers"
filtered = struct.unpack(f"<{len(rec) // 2}h", rec)
acc, raw = 0, []
for y in filtered:
    s = (y + (acc >> 3)) & 0xFFFF
    raw.append(s - 0x10000 if s >= 0x8000 else s)
    acc += y
fed = open(sys.argv[2], "rb").read()
fed = struct.unpack(f"<{len(fed) // 2}h", fed)
# The sound server hands the samples on unchanged: what the dialog captured is the speech.
if list(fed[: len(raw)]) != raw:
    first = next(i for i, (a, b) in enumerate(zip(fed, raw)) if a != b)
    sys.exit(f"FAIL: the captured samples differ from the fed ones from sample {first} on")
with wave.open(sys.argv[3], "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(11025)
    w.writeframes(struct.pack(f"<{len(raw)}h", *raw))
print(f"captured {len(raw)} samples ({len(raw) // 2048} buffers) of {len(fed)} fed")
PY

"$tool" message add by_tool captured.wav >added.json

python3 - "$tool" <<'PY'
import json, subprocess, sys
tool = sys.argv[1]
def user_messages(inst):
    state = json.loads(subprocess.check_output([tool, "state", "dump", inst]))
    return [m for m in state["messages"] if (m["music_link"] & 0xFF) in (252, 253) and m["slot"] >= 0]
dialog, by_tool = user_messages("by_dialog"), user_messages("by_tool")
if len(dialog) != 1 or len(by_tool) != 1:
    sys.exit(f"FAIL: user messages with audio: dialog {len(dialog)}, tool {len(by_tool)}")
d, t = dialog[0], by_tool[0]
if d["length"] != t["length"] or d["length"] <= 22050:
    sys.exit(f"FAIL: lengths: dialog {d['length']}, tool {t['length']}")
a = open(f"by_dialog/afl{d['slot']:03d}.aud", "rb").read()
b = open(f"by_tool/afl{t['slot']:03d}.aud", "rb").read()
if a != b:
    sys.exit(f"FAIL: the stored audio differs ({len(a)} and {len(b)} bytes)")
print(f"PASS: {d['name']!r}, {d['length']} samples kept, {len(a)} bytes stored, equal")
PY
