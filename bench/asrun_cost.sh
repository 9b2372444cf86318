#!/usr/bin/env bash
# The cost of the as-run log: `serve --stdout` of an installation of many short plays (a word
# about every second over a short tone, so a line is written about twice a second: far more
# than any real programme) with the log, against the same command of a build without it, in
# turns so a busy moment of the machine falls on both. CPU seconds (schedstat, every thread)
# and wake-ups (context switches, voluntary or not, every thread) over the window, scaled to a
# minute; the table gives the median and the range of the runs, and the ratio of the medians.
#
# usage: bench/asrun_cost.sh TOOL TOOL_WITHOUT_LOG
#   TOOL_WITHOUT_LOG: a qorlum-tool of the same preset built from a commit before the log
#   (git worktree add ../base COMMIT; cmake --preset release there).
#   ASRUN_RUNS    runs of each (default 5)
#   ASRUN_WINDOW  seconds measured per run, after 3 s to settle (default 30)
#   ASRUN_MUSIC   seconds of the tone under the words (default 3; 60 gives a programme more like
#                 a shop's, a message or two a minute)
set -euo pipefail
with=$(realpath "$1")
without=$(realpath "$2")
runs=${ASRUN_RUNS:-5}
window=${ASRUN_WINDOW:-30}
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
espeak-ng -w one.wav "One."
espeak-ng -w two.wav "Two."
sox -n -r 11025 -c 1 -b 16 tone.wav synth "${ASRUN_MUSIC:-3}" sine 300 vol 0.3
cat >plays.json <<'JSON'
{"messages": [{"name": "One", "audio": "one.wav", "importance": 95},
              {"name": "Two", "audio": "two.wav", "importance": 95}],
 "background_music": [{"audio": "tone.wav", "repeat_count": 1}]}
JSON
"$with" pack build plays.json -o plays.qor >/dev/null
for kind in with without; do
    mkdir "$kind"
    "$with" import "$kind" --pack plays.qor >/dev/null
done
python3 - "$with" "$without" "$runs" "$window" <<'PY'
import os, signal, statistics, subprocess, sys, time
tools = {"with": sys.argv[1], "without": sys.argv[2]}
runs, window, settle = int(sys.argv[3]), float(sys.argv[4]), 3.0

def sample(pid):
    cpu = switches = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                cpu += int(f.read().split()[0])
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                s = dict(l.split(":", 1) for l in f if ":" in l)
            switches += int(s["voluntary_ctxt_switches"]) + int(s["nonvoluntary_ctxt_switches"])
        except FileNotFoundError:
            continue
    return cpu, switches

got = {k: ([], []) for k in tools}
for _ in range(runs):
    for kind, tool in tools.items():
        p = subprocess.Popen([tool, "serve", kind, "--stdout"], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        time.sleep(settle)
        a = sample(p.pid)
        time.sleep(window)
        b = sample(p.pid)
        p.send_signal(signal.SIGTERM)
        p.wait()
        got[kind][0].append((b[0] - a[0]) / 1e9 * 60 / window)
        got[kind][1].append((b[1] - a[1]) * 60 / window)
lines = sum(1 for _ in open(next(os.path.join("with/plays", f) for f in os.listdir("with/plays"))))
def cell(v, fmt):
    return f"{fmt.format(statistics.median(v))} ({fmt.format(min(v))}-{fmt.format(max(v))})"
print(f"| a minute of serve --stdout | with the as-run log | without | ratio |")
print(f"|---|---|---|---|")
for i, (what, fmt) in enumerate([("CPU seconds", "{:.3f}"), ("wake-ups", "{:.0f}")]):
    w, wo = got["with"][i], got["without"][i]
    print(f"| {what} | {cell(w, fmt)} | {cell(wo, fmt)} | "
          f"{statistics.median(w) / statistics.median(wo):.3f} |")
print(f"({runs} runs of {window:.0f} s each; {lines} lines written by the runs with the log)")
PY
