#!/usr/bin/env bash
# The music's level in the rendered samples, before a message and under it, for a table of
# (level_index, duck_index) pairs: a 300 Hz tone as the music, a 1200 Hz tone as the message,
# the music's 300 Hz part measured by a Goertzel filter in the render, against the stored
# music's RMS by `sox stat` plus the gain of the level table entry (written out below by hand:
# entry i is about 1024 * 10^(i/20)) less 6.02 dB (a stored byte at unity gain is s * 128, half
# of 16-bit full scale). Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
tool="$(cd "$1" && pwd)/tools/qorlum-tool"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# level table entries by index, as the rules list them
declare -A gain=([0]=1024 [-3]=725 [-4]=646 [-6]=513 [-10]=324 [-12]=257 [-20]=102 [-30]=32 [4]=1623)
# level_index duck_index: the usual dip, a deep one, a level under unity, a duck above the level
pairs=("0 -10" "-6 -12" "-3 -20" "-10 -4" "4 -30")

sox -R -n -r 11025 -c 1 -b 16 tune.wav synth 20 sine 300 vol 0.5
sox -R -n -r 11025 -c 1 -b 16 voice.wav synth 6 sine 1200 vol 0.5

for pair in "${pairs[@]}"; do
    read -r level duck <<<"$pair"
    name="level${level}_duck${duck}"
    mkdir -p "$name/inst"
    cat >"$name/manifest.json" <<JSON
{"messages": [{"name": "M", "audio": "$work/voice.wav", "importance": 95}],
 "background_music": [{"audio": "$work/tune.wav", "repeat_count": 1, "play_length": "5s",
                       "level_index": $level, "duck_index": $duck}]}
JSON
    "$tool" pack build "$name/manifest.json" -o "$name/p.qor" >/dev/null
    "$tool" import "$name/inst" --pack "$name/p.qor" --now 1700000000 >/dev/null
    "$tool" render "$name/inst" --start 1700000007 --seconds 14 --out "$name/render.raw" \
        --events "$name/events.jsonl"
    # The music is the 20 s sound: 220500 stored bytes.
    music=$(find "$name/inst" -name '*.aud' -size 220500c)
    [ -n "$music" ] || { fail "$name: no stored music"; continue; }
    stored=$(sox -t raw -r 11025 -e signed -b 8 -c 1 "$music" -n stat 2>&1 |
        sed -n 's/^RMS *amplitude: *//p')
    python3 - "$name" "$name/render.raw" "$name/events.jsonl" "$stored" "${gain[$level]}" \
        "${gain[$duck]}" <<'PY' || fail "$name: the music's level is not the rules' gain"
import json, math, sys
from array import array
name, render, events, stored, level_gain, duck_gain = sys.argv[1:7]
x = array("h")
x.frombytes(open(render, "rb").read())

def tone_db(start, end, hz=300.0):
    """The RMS of the hz component of x[start:end] in dBFS, by a Goertzel filter over whole
    periods (the 1200 Hz message falls on a zero of the filter there)."""
    period = 11025 / hz
    n = int(int((end - start) / period) * period)
    k = round(n * hz / 11025)
    w = 2 * math.pi * k / n
    c, s1, s2 = 2 * math.cos(w), 0.0, 0.0
    for v in x[start:start + n]:
        s1, s2 = v + c * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - c * s1 * s2
    amplitude = 2 * math.sqrt(power) / n
    return 20 * math.log10(amplitude / math.sqrt(2) / 32768)

# The message starts at the first DUCKING step, halfway through the 8820-sample dip; the music
# rises again at the MESSAGE step. Steady stretches: before the dip, and from the dip's end.
steps = [json.loads(line) for line in open(events)]
start = next(e["sample"] for e in steps if e["state"] == "DUCKING")
rise = next(e["sample"] for e in steps if e["state"] == "MESSAGE" and e["sample"] > start)
def faded(gain, target, ramp, at):
    """The gain a fade from `at` ends at, by the music render's rules: the fill renders
    4096-sample buffers, split at event steps; each piece recomputes its step from the rounded
    gain, truncated toward zero, so a fade ends near its target, not always at it."""
    cuts = sorted({e["sample"] for e in steps} | set(range(0, rise + 4096, 4096)))
    cuts = [c for c in cuts if c > at] + [at + ramp]
    pos = at
    for c in cuts:
        n = c - pos
        if ramp <= 0 or n <= 0:
            continue
        diff = ((target - gain + 32768) & 0xFFFF) - 32768
        step = int(diff * 256 / ramp)
        acc = gain * 256
        done = min(n, ramp)
        gain = (acc + done * step + 128) >> 8
        ramp -= done
        pos = c
    return gain

base = 20 * math.log10(float(stored)) - 20 * math.log10(2)
ducked = faded(int(level_gain), int(duck_gain), 8820, start - 4410)
ok = True
for what, a, b, g in (("level", 0, start - 4410 - 100, int(level_gain)),
                      ("under the message", start + 4410 + 100, rise, ducked)):
    expected = base + 20 * math.log10(g / 1024)
    got = tone_db(a, b)
    print(f"{name}: music {what}: {got:.2f} dBFS, the rules give {expected:.2f}")
    ok = ok and abs(got - expected) <= 0.15
sys.exit(0 if ok else 1)
PY
done

[ "$fails" -eq 0 ] || exit 1
echo "the music's level before and under a message: ok"
