#!/usr/bin/env bash
# Qor Lumora beside the tools people would use instead, on the same audio in the same run:
# decoding an hour of packed audio (pure, and as an import that writes it), rendering an hour of
# programme to a file, playing live into a null sink of the test sound server, and the memory
# of a pack build. Each repetition runs the project and then each peer, so a busy moment of the
# machine falls on both; the table gives the median and the range (min-max) and the ratio of
# the medians, project / peer.
#
# usage: bench/peers.sh [BUILD_DIR]   (default build/release, built when missing)
#   PEERS_RUNS       repetitions of the batch rows (default 7)
#   PEERS_LIVE_RUNS  repetitions of the live rows (default 3)
#   PEERS_WINDOW     seconds measured per live run, after 3 s to settle (default 20)
#
# The peers: `flac -d` of the hour as 16-bit FLAC and of the same 8-bit samples the pack holds
# as FLAC, `sox` decoding the same 8-bit samples as IMA ADPCM; for the render, `sox -m` and
# `ffmpeg` mixing the hour with a spoken message into an hour's WAV file; live, `aplay -D pulse`
# playing the project's own rendering of the programme. flac, sox, ffmpeg, aplay (alsa-utils)
# and espeak-ng are installed with apt-get when missing.
#
# Live, the headless player is `qorlum-tool serve` where the tool has it, else `qorlum-tool
# play`, once through the native sound-server back end (`--device pulse:default`) and once
# through ALSA's plugin (`--device alsa:default`); the windowed player is `qorlumr`, offscreen
# and minimized as it starts without an argument (on the back end the list chooses: native
# when the server answers). CPU seconds (schedstat) and wake-ups (context switches of every thread, voluntary or
# not) are counted from /proc over the window and scaled to a minute; peak memory is VmHWM, and for the
# batch rows the children's peak resident set from wait4.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${PEERS_RUNS:-7}
live_runs=${PEERS_LIVE_RUNS:-3}
window=${PEERS_WINDOW:-20}

need=()
for pair in flac:flac sox:sox ffmpeg:ffmpeg aplay:alsa-utils espeak-ng:espeak-ng /usr/bin/time:time; do
    command -v "${pair%%:*}" >/dev/null || need+=("${pair#*:}")
done
if [ ${#need[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "peers.sh: missing ${need[*]}: run as root, or apt-get install ${need[*]}" >&2
        exit 1
    fi
    apt-get install -y "${need[@]}" >/dev/null
fi
if [ ! -x "$build/tools/qorlum-tool" ] || [ ! -x "$build/src/app/qorlumr" ] ||
    [ ! -x "$build/bench/pack_decode_bench" ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$(nproc)" >/dev/null
fi
tool="$(cd "$build" && pwd)/tools/qorlum-tool"
player="$(cd "$build" && pwd)/src/app/qorlumr"
decode_bench="$(cd "$build" && pwd)/bench/pack_decode_bench"

work=$(mktemp -d)
unset QORLUM_SOUND_PID QORLUM_SOUND_DIR
# shellcheck source=/dev/null
source scripts/sound-server.sh
cleanup() {
    sound_server_stop
    rm -rf "$work"
}
trap cleanup EXIT
sound_server_start
cd "$work"

# An hour of music-like sound: four partials, a slow swell and a little noise, at the rate the
# project plays; and two spoken messages.
sox -n -r 11025 -b 16 -c 5 -t wav - synth 3600 sine 220 sine 277.2 sine 329.6 sine 440 \
    pinknoise 2>/dev/null | sox - hour.wav remix 1v0.2,2v0.2,3v0.2,4v0.2,5v0.04 \
    tremolo 0.125 40 2>/dev/null
espeak-ng -w hold.wav "Thank you for holding. Your call is important to us."
espeak-ng -w busy.wav "All our lines are busy at the moment. Please stay on the line."
sox hold.wav -r 11025 -c 1 hold11.wav # the peers mix at the hour's rate
cat >manifest.json <<'JSON'
{
  "messages": [
    {"name": "Hold", "audio": "hold.wav", "importance": 95},
    {"name": "Busy", "audio": "busy.wav", "importance": 95}
  ],
  "background_music": [{"audio": "hour.wav", "repeat_count": 1}]
}
JSON
"$tool" pack build manifest.json -o pack.qor >/dev/null
start=1750000000
mkdir inst
"$tool" import inst --pack pack.qor --now "$start" >/dev/null
# The hour as the pack holds it: the largest audio file of the installation, signed 8-bit.
hour8=$(find inst -maxdepth 1 -type f -printf '%s %p\n' | sort -n | tail -1 | cut -d' ' -f2)
flac -s -f -o hour16.flac hour.wav
flac -s -f --force-raw-format --endian=little --sign=signed --channels=1 --bps=8 \
    --sample-rate=11025 -o hour8.flac "$hour8"
sox -t s8 -r 11025 -c 1 "$hour8" -e ima-adpcm hour_ima.wav
"$tool" render inst --start "$(date +%s)" --seconds $((window + 10)) --out programme.wav >/dev/null

headless=(play inst --seconds $((window + 10)))
headless_name="qorlum-tool play"
if "$tool" --help | grep -q '^  qorlum-tool serve '; then
    headless=(serve inst)
    headless_name="qorlum-tool serve"
fi
cp -r inst inst-windowed
cp "$player" inst-windowed/qorlumr
aplay_device=pulse
aplay -L 2>/dev/null | grep -qx pulse || aplay_device=default

python3 - "$tool" "$decode_bench" "$start" "$runs" "$live_runs" "$window" "$headless_name" "$aplay_device" \
    "$(stat -c %s pack.qor)" "${headless[@]}" <<'PY'
import json, os, shutil, signal, statistics, subprocess, sys, time

(tool, decode_bench, start, runs, live_runs, window, headless_name, aplay_device,
 pack_bytes) = sys.argv[1:10]
runs, live_runs, window, pack_bytes = int(runs), int(live_runs), int(window), int(pack_bytes)
headless = [tool] + sys.argv[10:]
settle = 3
devnull = subprocess.DEVNULL


def run_once(cmd, before=None):
    """Wall seconds and peak resident MiB of one run of cmd; for a Google Benchmark program, the
    time it measured itself. GNU time measures the peak: the one that wait4 reports here would
    be this Python's, from before the exec."""
    if before:
        before()
    bench = os.path.basename(cmd[0]).endswith("_bench")
    extra = ["--benchmark_format=json"] if bench else []
    t0 = time.monotonic()
    p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", "time.out"] + cmd + extra,
                       stdout=subprocess.PIPE if bench else devnull, stderr=subprocess.PIPE)
    wall = time.monotonic() - t0
    if p.returncode != 0:
        err = p.stderr.decode(errors="replace").strip()
        sys.exit(f"peers.sh: {' '.join(cmd)} failed ({p.returncode}): {err}")
    if bench:
        result = json.loads(p.stdout)["benchmarks"][0]
        if result.get("error_occurred"):
            sys.exit(f"peers.sh: {cmd[0]}: {result.get('error_message')}")
        wall = result["real_time"] / 1000  # milliseconds
    with open("time.out") as f:
        kib = f.read().split()[-1]
    return wall, int(kib) / 1024


def fresh(path):
    def make():
        shutil.rmtree(path, ignore_errors=True)
        os.mkdir(path)
    return make


def paired(entries, n):
    """Runs every entry once per repetition, in order; returns name -> (walls, rss)."""
    out = {name: ([], []) for name, *_ in entries}
    for _ in range(n):
        for name, cmd, before in entries:
            wall, rss = run_once(cmd, before)
            out[name][0].append(wall)
            out[name][1].append(rss)
    return out


def spread(values, unit, digits=3):
    return (f"{statistics.median(values):.{digits}f} {unit} "
            f"({min(values):.{digits}f}-{max(values):.{digits}f})")


rows = []  # work, project, peer, ratio, goal, met
hour_samples = 11025 * 3600

# Decoding: every sound of the pack decoded in memory (pack_decode_bench, its own timing)
# against the peers decoding their files to nothing.
os.environ["QORLUM_BENCH_PACK"] = os.path.abspath("pack.qor")
decode = paired([
    ("project", [decode_bench], None),
    ("flac16", ["flac", "-d", "-s", "-c", "hour16.flac"], None),
    ("flac8", ["flac", "-d", "-s", "-c", "hour8.flac"], None),
    ("ima", ["sox", "hour_ima.wav", "-n"], None),
], runs)
med = {k: statistics.median(v[0]) for k, v in decode.items()}
rows.append((
    "decode 1 h of packed audio (pure decode)",
    f"{spread(decode['project'][0], 's')}, {hour_samples / med['project'] / 1e6:.0f} M samples/s",
    f"`flac -d` 16-bit {spread(decode['flac16'][0], 's')}; FLAC of the 8-bit samples "
    f"{spread(decode['flac8'][0], 's')}; sox IMA ADPCM {spread(decode['ima'][0], 's')}",
    f"{med['project'] / med['flac16']:.2f} / {med['project'] / med['flac8']:.2f} / "
    f"{med['project'] / med['ima']:.2f}",
    "at least 2x faster than FLAC, ahead of IMA ADPCM",
    med["project"] <= med["flac16"] / 2 and med["project"] < med["ima"]))

imp = paired([
    ("project", [tool, "import", "imp", "--pack", "pack.qor", "--now", start], fresh("imp")),
    ("flac", ["flac", "-d", "-s", "-f", "-o", "flacout/hour.wav", "hour8.flac"],
     fresh("flacout")),
], runs)
pm, fm = statistics.median(imp["project"][0]), statistics.median(imp["flac"][0])
rows.append((
    f"import a {pack_bytes / 1e6:.0f} MB pack (1 h of music, 2 messages)",
    f"{spread(imp['project'][0], 's')}, {statistics.median(imp['project'][1]):.1f} MiB",
    f"`flac -d` of the same samples to a file {spread(imp['flac'][0], 's')}, "
    f"{statistics.median(imp['flac'][1]):.1f} MiB",
    f"{pm / fm:.2f}", "faster than FLAC", pm < fm))

mix = ["-filter_complex", "amix=inputs=2:duration=longest", "-ar", "11025", "-ac", "1"]
render = paired([
    ("project", [tool, "render", "inst", "--start", start, "--seconds", "3600", "--out",
                 "render.wav"], None),
    ("ffmpeg", ["ffmpeg", "-y", "-loglevel", "error", "-i", "hour.wav", "-i", "hold11.wav"] + mix
     + ["-c:a", "pcm_s16le", "render_ffmpeg.wav"], None),
    ("sox", ["sox", "-m", "hour.wav", "hold11.wav", "render_sox.wav"], None),
], runs)
pm = statistics.median(render["project"][0])
prss = statistics.median(render["project"][1])
rows.append((
    "render 1 h to a file",
    f"{spread(render['project'][0], 's')}, {prss:.1f} MiB",
    f"ffmpeg {spread(render['ffmpeg'][0], 's')}, sox {spread(render['sox'][0], 's')}",
    f"{pm / statistics.median(render['ffmpeg'][0]):.2f} / "
    f"{pm / statistics.median(render['sox'][0]):.2f}",
    "keep; at most 10 MiB",
    pm < statistics.median(render["ffmpeg"][0]) and prss <= 10))

# Live playback: the players one after another into the same sink.

def threads(pid):
    """(cpu ns, switches) of every thread of pid, by thread name and id."""
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            # CPU time in nanoseconds: the stat file's ticks are too coarse for aplay.
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                cpu_ns = int(f.read().split()[0])
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                status = dict(line.split(":", 1) for line in f if ":" in line)
        except FileNotFoundError:
            continue
        switches = (int(status["voluntary_ctxt_switches"])
                    + int(status["nonvoluntary_ctxt_switches"]))
        out[(status["Name"].strip(), tid)] = (cpu_ns, switches)
    return out


def live(cmd, env=None):
    p = subprocess.Popen(cmd, stdout=devnull, stderr=devnull, env=env)
    time.sleep(settle)
    if p.poll() is not None:
        sys.exit(f"peers.sh: {' '.join(cmd)} ended before it was measured ({p.returncode})")
    a = threads(p.pid)
    time.sleep(window)
    b = threads(p.pid)
    with open(f"/proc/{p.pid}/status") as f:
        hwm = next(int(l.split()[1]) for l in f if l.startswith("VmHWM")) / 1024
    p.send_signal(signal.SIGTERM)
    try:
        p.wait(timeout=30)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
    per_min = 60 / window
    per_thread = {}
    for key, (cpu, sw) in b.items():
        cpu0, sw0 = a.get(key, (0, 0))
        per_thread[key] = ((cpu - cpu0) / 1e9 * per_min, (sw - sw0) / window)
    cpu = sum(v[0] for v in per_thread.values())
    wakeups = sum(v[1] for v in per_thread.values())
    return cpu, wakeups, hwm, per_thread


windowed_env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
native_name, alsa_name = f"{headless_name} (native)", f"{headless_name} (ALSA)"
players = [
    (native_name, headless + ["--device", "pulse:default"], None),
    (alsa_name, headless + ["--device", "alsa:default"], None),
    ("qorlumr (minimized)", [os.path.abspath("inst-windowed/qorlumr")], windowed_env),
    (f"aplay -D {aplay_device}", ["aplay", "-q", "-D", aplay_device, "programme.wav"], None),
]
aplay_name = players[-1][0]
# Each player's goal against aplay: (CPU, wake-ups, MiB) at most, or None where not asked.
goals = {
    native_name: ((0.25, 0.15, 8), "at most 0.25x aplay's CPU and 0.15x its wake-ups, at most 8 MiB"),
    alsa_name: ((0.5, 0.5, 10), "at most 0.5x aplay's CPU and wake-ups, at most 10 MiB"),
    "qorlumr (minimized)": ((0.5, None, None), "minimized: at most 0.5x aplay's CPU"),
}
measured = {name: [] for name, *_ in players}
for _ in range(live_runs):
    for name, cmd, env in players:
        measured[name].append(live(cmd, env))


def live_cell(name):
    m = measured[name]
    return (f"{spread([x[0] for x in m], 'CPU-s/min')}, "
            f"{spread([x[1] for x in m], 'wake-ups/s', 1)}, "
            f"{spread([x[2] for x in m], 'MiB', 1)}")


ap = measured[aplay_name]
ap_cpu = statistics.median(x[0] for x in ap)
ap_wake = statistics.median(x[1] for x in ap)
ap_rss = statistics.median(x[2] for x in ap)
for name, _, _ in players[:-1]:
    m = measured[name]
    cpu = statistics.median(x[0] for x in m)
    wake = statistics.median(x[1] for x in m)
    rss = statistics.median(x[2] for x in m)
    (cpu_at_most, wake_at_most, mib_at_most), goal = goals[name]
    rows.append((
        f"live playback into a null sink ({window} s x {live_runs}): {name}",
        live_cell(name),
        f"{aplay_name} of the rendered programme: {live_cell(aplay_name)}",
        f"{cpu / ap_cpu:.2f} CPU, {wake / ap_wake:.2f} wake-ups, {rss / ap_rss:.2f} RSS",
        goal,
        cpu <= ap_cpu * cpu_at_most
        and (wake_at_most is None or wake <= ap_wake * wake_at_most)
        and (mib_at_most is None or rss <= mib_at_most)))

build_runs = max(1, min(runs, 3))
pack = paired([("project", [tool, "pack", "build", "manifest.json", "-o", "again.qor"], None)],
              build_runs)
rows.append((
    f"build a pack of {pack_bytes / 1e6:.0f} MB ({build_runs} runs)",
    f"{spread(pack['project'][1], 'MiB peak', 1)}, {spread(pack['project'][0], 's')}",
    "-", "-", "memory bounded by a few seconds of audio, not the whole pack", None))

print(f"median of {runs} paired runs (live: {live_runs}), range in brackets; ratio = project / peer")
print()
print("| work | Qor Lumora | peer | ratio | goal | met |")
print("|---|---|---|---|---|---|")
for work, project, peer, ratio, goal, met in rows:
    verdict = "-" if met is None else ("yes" if met else "no")
    print(f"| {work} | {project} | {peer} | {ratio} | {goal} | {verdict} |")
print()
print("wake-ups per second by thread, and its CPU (median run):")
for name, *_ in players:
    m = sorted(measured[name], key=lambda x: x[1])[len(measured[name]) // 2]
    parts = [f"{t[0]} {v[1]:.1f} ({v[0]:.3f} CPU-s/min)"
             for t, v in sorted(m[3].items(), key=lambda kv: -kv[1][1]) if v[1] > 0]
    print(f"  {name}: " + ", ".join(parts))
PY
