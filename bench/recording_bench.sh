#!/usr/bin/env bash
# Times the processing of a 5-minute recording against sox doing a comparable chain on the same
# file, in one run, and prints the ratio (the goal is sox taking at least 10 times as long).
#
# Ours (bench/recording_bench.cpp, best of its repetitions): the capture path (high-pass
# filter, buffer levels, histogram, rec.tmp in buffers of 2048 samples) and the telephone
# processing (speech gain, look-ahead limiter, trimming, the 8-bit audio file flushed to disk).
# sox: the same samples through a high-pass filter, a compander, normalisation and the trimming
# of leading silence, written as 8-bit audio. For scale, the whole `qorlum-tool message add`
# (process start, file read, processing, state save) is timed too.
# Usage: bench/recording_bench.sh [BUILD_DIR] (default build/release)
set -euo pipefail
build="${1:-build/release}"
tool="$build/tools/qorlum-tool"
if ! command -v sox >/dev/null || ! command -v espeak-ng >/dev/null; then
  bash "$(dirname "$0")/../scripts/install-deps.sh"
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Five minutes of speech with the pauses of a real recording, 16-bit mono at 11025 Hz.
espeak-ng -w "$work/voice.wav" \
  "Thank you for holding. Your call is important to us. Our opening hours are nine to five, \
Monday to Friday. Please stay on the line and the next free member of staff will answer."
sox "$work/voice.wav" -r 11025 -c 1 -b 16 "$work/phrase.wav" pad 0 1.5
sox "$work/phrase.wav" "$work/long.wav" repeat 60
sox "$work/long.wav" "$work/speech.wav" trim 0 300
sox "$work/speech.wav" -t raw -e signed -b 16 "$work/speech.raw"
seconds=$(soxi -D "$work/speech.wav")

best_of() { # best_of RUNS COMMAND...: the fastest of RUNS runs, in microseconds
  local runs=$1 best=0 start t
  shift
  for _ in $(seq "$runs"); do
    rm -rf "$work/inst" && mkdir "$work/inst"
    start=$(date +%s%N)
    "$@" >/dev/null
    t=$((($(date +%s%N) - start) / 1000))
    if [ "$best" -eq 0 ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

tool_us=$(best_of 5 "$tool" message add "$work/inst" "$work/speech.wav")
theirs=$(best_of 5 sox -V1 "$work/speech.wav" -b 8 "$work/sox.wav" highpass 200 \
  compand 0.02,0.2 -60,-60,-30,-15,0,-6 -3 norm -1 silence 1 0.1 1%)
# The processing flushes its audio file to the disk before it commits (sox flushes nothing), so
# it is timed twice: in a directory on the disk, and on tmpfs where a flush costs nothing.
bench_us() { # bench_us DIR: the fastest of 5 repetitions in DIR, in microseconds
  TMPDIR="$1" QORLUM_BENCH_RECORDING="$work/speech.raw" "$build/bench/recording_bench" \
    --benchmark_repetitions=5 --benchmark_format=json 2>/dev/null |
    python3 -c 'import json, sys
runs = [b for b in json.load(sys.stdin)["benchmarks"] if b.get("run_type") == "iteration"]
print(int(min(b["real_time"] for b in runs) * 1000))'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
disk=$(bench_us "$work")
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm="$work"
memory=$(bench_us "$shm")
printf 'recording processing, %.0f s of speech; sox %d us\n' "$seconds" "$theirs"
printf '  capture path + telephone processing, on tmpfs: %d us, ratio %s\n' "$memory" "$(ratio "$theirs" "$memory")"
printf '  the same on the disk, with its flush: %d us, ratio %s\n' "$disk" "$(ratio "$theirs" "$disk")"
printf '  whole qorlum-tool message add (start, read, processing, flush, state save): %d us, ratio %s\n' \
  "$tool_us" "$(ratio "$theirs" "$tool_us")"
