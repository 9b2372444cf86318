#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer with ASan and UBSan) and runs every fuzz target at
# the same time, each for MINUTES (default 1) on a fresh copy of its corpus fuzz/corpus/<name>/
# (<name> is the target's name without "_fuzz"; a target without a corpus starts from nothing).
# Prints per target the inputs executed, the coverage reached (libFuzzer's cov: edges and ft:
# features) and the findings; exits 1 when a target found something, naming the files.
#
# usage: scripts/fuzz.sh [MINUTES] | scripts/fuzz.sh --seconds N
#
# Findings (crash-*, leak-*, timeout-*, oom-* inputs) go to build/fuzz/findings/<name>/ and each
# target's output to build/fuzz/findings/<name>.log; both are cleared at the start of a run.
# Reproduce a finding with: build/fuzz/fuzz/<name>_fuzz FILE
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "usage: scripts/fuzz.sh [MINUTES] | scripts/fuzz.sh --seconds N" >&2
    exit 2
}
case "${1:-}" in
"") seconds=60 ;;
--seconds)
    [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || usage
    seconds=$2
    ;;
*)
    [[ "$1" =~ ^[1-9][0-9]*$ ]] || usage
    seconds=$(($1 * 60))
    ;;
esac

# Only the fuzz targets (and the core they link) are built: the rest of the preset is not run.
names=()
for src in fuzz/*_fuzz.cpp; do names+=("$(basename "$src" .cpp)"); done
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "${names[@]}"
targets=()
for name in "${names[@]}"; do targets+=("build/fuzz/fuzz/$name"); done
findings_root="$(pwd)/build/fuzz/findings"
rm -rf "$findings_root"
mkdir -p "$findings_root"
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

echo "fuzzing ${#targets[@]} targets for $seconds s each, at the same time"
for target in "${targets[@]}"; do
    name="$(basename "$target" _fuzz)"
    mkdir -p "$work/$name" "$findings_root/$name"
    if [ -d "fuzz/corpus/$name" ]; then
        cp -a "fuzz/corpus/$name/." "$work/$name/"
    fi
    # Packs and state files of a few KiB are what the importers read; 8 KiB covers them whole.
    "$target" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 \
        -artifact_prefix="$findings_root/$name/" "$work/$name" \
        >"$findings_root/$name.log" 2>&1 &
    pids+=($!)
done

statuses=()
for pid in "${pids[@]}"; do
    status=0
    wait "$pid" || status=$?
    statuses+=("$status")
done
pids=()

failed=0
printf '%-14s %12s %9s %7s %7s %7s  %s\n' target executions "exec/s" "cov" "ft" corpus findings
for i in "${!targets[@]}"; do
    name="$(basename "${targets[$i]}" _fuzz)"
    log="$findings_root/$name.log"
    stat() { sed -nE "s/^stat::$1: *([0-9]+).*/\\1/p" "$log" | tail -n 1; }
    # The last progress line carries the coverage reached: "#N ... cov: C ft: F corp: U/...".
    progress="$(grep -E '^#[0-9]+.* cov: ' "$log" | tail -n 1 || true)"
    field() { sed -nE "s/.* $1: ([0-9]+).*/\\1/p" <<<"$progress"; }
    found=("$findings_root/$name"/*)
    [ -e "${found[0]}" ] || found=()
    printf '%-14s %12s %9s %7s %7s %7s  %s\n' "$name" "$(stat number_of_executed_units)" \
        "$(stat average_exec_per_sec)" "$(field cov)" "$(field ft)" "$(field corp)" "${#found[@]}"
    for f in "${found[@]}"; do
        echo "  $name found $f (output in $log)"
        failed=1
    done
    if [ "${statuses[$i]}" -ne 0 ] && [ "${#found[@]}" -eq 0 ]; then
        echo "  $name ended with status ${statuses[$i]} and wrote no input; see $log"
        failed=1
    fi
done
exit "$failed"
