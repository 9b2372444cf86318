#!/usr/bin/env bash
# The telephone systems' recipes the package ships, run as written (the tool's path and
# /var/lib are the only things moved, to the build's tool and a directory of the test's):
# - each custom class of examples/musiconhold.conf: no directory=, the application split at
#   single spaces as Asterisk splits it, run by path with nothing else, read in 100 ms frames of
#   its format= (slin: 1600 bytes, ulaw: 800); the slin frames are the bytes of `render --rate
#   8000 --at-level` from the feed's start, the ulaw ones decoded by sox are that render within
#   mu-law's own noise;
# - the FreeSWITCH files parse as XML: the stream is 8000 Hz mono from the directory the
#   render unit writes, and hold_music names that stream; the render unit's ExecStart (its
#   --seconds cut from 25h to 10m to keep the test short) makes an 8000 Hz 16-bit mono WAV there;
# - rendering again over the file a reader has open: while it runs the name gives the old file
#   whole, after it the new one, the reader's descriptor still reads the old bytes, and nothing
#   is left beside it.
# Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
examples="$source_dir/packaging/examples"
units="$source_dir/packaging/systemd"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
# shellcheck source=/dev/null
source "$source_dir/tests/e2e/checks.bash"
# shellcheck source=/dev/null
source "$source_dir/tests/e2e/live_fixture.bash"
cd "$work"

make_live_installation "$tool" "$work"
mkdir -p lib/qorlum
mv inst lib/qorlum/sales
chmod 2770 lib/qorlum/sales
export QORLUM_PROGRAMMES="$work/lib/qorlum"
moved() { sed "s|/usr/bin/qorlum-tool|$tool|g; s|/var/lib/|$work/lib/|g"; }

# --- Asterisk: every custom class, as res_musiconhold spawns it.
python3 - "$examples/musiconhold.conf" >classes.txt <<'PY' || fail "musiconhold.conf: $(cat classes.txt)"
import configparser, sys
conf = configparser.ConfigParser(delimiters=("=",), comment_prefixes=(";",), interpolation=None)
conf.read(sys.argv[1])
formats = set()
for name in conf.sections():
    c = conf[name]
    assert c["mode"] == "custom", name
    assert "directory" not in c, f"{name} sets directory="
    formats.add(c["format"])
    print(name, c["format"], c["application"], sep="\t")
assert formats == {"slin", "ulaw"}, formats
PY
while IFS=$'\t' read -r class format application; do
    # strsep(" "): every single space ends a word, so two spaces make an empty one.
    mapfile -t argv < <(moved <<<"$application" | tr ' ' '\n')
    frame=1600
    [ "$format" = ulaw ] && frame=800
    # 20 frames of 100 ms, read as Asterisk reads them; then the pipe closes.
    (cd / && exec "${argv[@]}") 2>"$class.err" |
        python3 -c 'import sys
f = int(sys.argv[1]); out = open(sys.argv[2], "wb")
for _ in range(20):
    b = sys.stdin.buffer.read(f)
    assert len(b) == f, len(b)
    out.write(b)' "$frame" "$class.feed" || fail "class $class: short frames: $(cat "$class.err")"
    start=$(sed -n 's/.* start \([0-9-]*\)$/\1/p' "$class.err")
    [ -n "$start" ] || { fail "class $class logged no start: $(cat "$class.err")"; continue; }
    "$tool" render lib/qorlum/sales --start "$start" --seconds 3 --rate 8000 --at-level \
        --out "$class.ref.raw" >/dev/null || fail "the reference render of $class failed"
    if [ "$format" = slin ]; then
        cmp -s "$class.feed" <(head -c 32000 "$class.ref.raw") || fail "class $class is not the programme's bytes"
        continue
    fi
    # G.711 is not linear: decoded by sox, the feed is the render within mu-law's own noise.
    sox -t raw -r 8000 -e u-law -b 8 -c 1 "$class.feed" -t raw -e signed -b 16 "$class.s16"
    python3 - "$class.s16" "$class.ref.raw" <<'PY' || fail "class $class ($format) is not the programme"
import math, sys
from array import array
a, r = array("h"), array("h")
a.frombytes(open(sys.argv[1], "rb").read())
r.frombytes(open(sys.argv[2], "rb").read())
r = r[: len(a)]
signal = sum(x * x for x in r)
difference = sum((x - y) ** 2 for x, y in zip(a, r))
snr = 10 * math.log10(signal / max(difference, 1))
print(f"mu-law feed against the render: {snr:.1f} dB")
sys.exit(0 if len(a) == len(r) and signal > 0 and snr >= 30 else 1)
PY
done <classes.txt

# --- FreeSWITCH: the files as XML, the render unit's own line.
python3 - "$examples/local_stream.conf.xml" "$examples/hold_music.xml" \
    "$units/qorlum-render@.service" >stream.txt <<'PY' || fail "FreeSWITCH files: $(cat stream.txt)"
import re, sys
import xml.etree.ElementTree as ET
stream = ET.parse(sys.argv[1]).getroot()
assert stream.tag == "configuration" and stream.get("name") == "local_stream.conf"
(d,) = stream.findall("directory")
params = {p.get("name"): p.get("value") for p in d.findall("param")}
assert params["rate"] == "8000" and params["channels"] == "1", params
hold = ET.parse(sys.argv[2]).getroot().find("X-PRE-PROCESS").get("data")
assert hold == "hold_music=local_stream://" + d.get("name"), hold
unit = open(sys.argv[3]).read()
out = re.search(r"--out (\S+)", unit).group(1)
assert out.rsplit("/", 1)[0] == d.get("path").replace("sales", "%i"), (out, d.get("path"))
print(d.get("path"))
PY
moh_dir="$(moved <stream.txt)"
mkdir -p "$moh_dir"
render_line="$(sed -n 's/^ExecStart=//p' "$units/qorlum-render@.service" |
    sed 's/%i/sales/g; s/--seconds 25h/--seconds 10m/' | moved)"
render() { sh -c "exec $render_line" >render.log 2>&1; }
render || fail "the render unit's line failed: $(cat render.log)"
wav="$moh_dir/qorlum.wav"
[ "$(soxi -r "$wav" 2>/dev/null) $(soxi -c "$wav" 2>/dev/null) $(soxi -b "$wav" 2>/dev/null)" = "8000 1 16" ] ||
    fail "the render is not 8000 Hz 16-bit mono: $(soxi "$wav" 2>&1)"
# 600 s at 8000 Hz, less the resampler's last few milliseconds.
whole() { awk -v s="$(soxi -s "$1")" 'BEGIN { exit !(s > 4799800 && s <= 4800000) }'; }
whole "$wav" || fail "the render holds $(soxi -s "$wav") samples, not 600 s"

# --- A reader of the file while it is rendered again.
cp "$wav" old.wav
exec 7<"$wav"
"$tool" settings lib/qorlum/sales --level 40 >/dev/null # so that the new file differs
render &
renderer=$!
# Under its name the file is the old one or, once renamed, the whole new one: never shorter.
size="$(stat -c %s old.wav)"
while kill -0 "$renderer" 2>/dev/null; do
    [ "$(stat -c %s "$wav")" = "$size" ] || { fail "the file was cut under its name"; break; }
    sleep 0.05
done
wait "$renderer" || fail "the second render failed: $(cat render.log)"
cmp -s "$wav" old.wav && fail "the second render did not replace the file"
whole "$wav" || fail "the new file is not whole"
cmp -s /dev/fd/7 old.wav || fail "the reader's open file changed"
exec 7<&-
left="$(find "$moh_dir" -mindepth 1 ! -name qorlum.wav)"
[ -z "$left" ] || fail "the render left $left"

[ "$fails" -eq 0 ] || exit 1
echo "the telephone systems' recipes work as written"
