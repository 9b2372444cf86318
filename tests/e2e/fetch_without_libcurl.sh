#!/usr/bin/env bash
# A machine without libcurl: the tool and the headless player start (nothing links it), and a
# fetch fails with the line that says which library to install, leaving the installation as
# it was. The library is hidden by mounting an empty file over it in a private mount namespace
# of an unprivileged user (unshare -rm); where that is not allowed the test is skipped.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
work="$(mktemp -d)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
serve_pid=""
cleanup() {
  if [ -n "$serve_pid" ]; then kill "$serve_pid" 2>/dev/null || true; wait "$serve_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

command -v minisign >/dev/null || { echo "minisign is not installed"; exit 77; }
# awk reads the whole list: leaving early would end ldconfig with SIGPIPE, which pipefail
# turns into a silent exit of the whole test whenever ldconfig is still writing.
lib="$(ldconfig -p | awk '$1 == "libcurl.so.4" && !found { print $NF; found = 1 }')"
[ -n "$lib" ] || { echo "libcurl.so.4 is not installed, nothing to hide"; exit 77; }
lib="$(readlink -f "$lib")"
unshare -rm true 2>/dev/null || { echo "unshare -rm is not allowed here"; exit 77; }
# Runs "$@" with libcurl.so.4 an empty file (unshare and sh exec it: it keeps their pid).
# shellcheck disable=SC2016 # the inner shell expands them
hide_curl=(unshare -rm sh -c 'mount --bind /dev/null "$1" && shift && exec "$@"' sh "$lib")
without_curl() { "${hide_curl[@]}" "$@"; }

inst="$work/inst"
mkdir "$inst"
minisign -G -W -p "$work/studio.pub" -s "$work/studio.key" >/dev/null
"$tool" import "$inst" --pack "$source_dir/demo/audpck.qor" >/dev/null
"$tool" subscribe "$inst" "http://127.0.0.1:9/channel/" --key "$work/studio.pub" >/dev/null
# The installation's programme and files, beside the subscription (where a fetch notes its
# check) and the lock files.
snapshot() {
  # The as-run log (plays/) is the player's record of what played, written as it plays.
  (cd "$inst" && find . -type f ! -name '*.lock' ! -name 'subscription.json' ! -path './plays/*' -print0 |
    sort -z | xargs -0 sha256sum)
}
before="$(snapshot)"

echo "== the tool starts without libcurl"
without_curl "$tool" --version >/dev/null || fail "qorlum-tool does not start without libcurl"

echo "== the headless player plays without libcurl and logs its failing check"
"${hide_curl[@]}" "$tool" serve "$inst" --stdout --rate 8000 --format slin 2>"$work/serve.log" >/dev/null &
serve_pid=$!
for _ in $(seq 1 300); do
  [ -S "$inst/qorlum.sock" ] && break
  sleep 0.1
done
[ -S "$inst/qorlum.sock" ] || fail "serve did not start: $(cat "$work/serve.log")"
# A fetch beside the player has the player check now (the first check since the subscription,
# so its failure is logged), in its own process without libcurl.
"$tool" fetch "$inst" >"$work/out" 2>&1 || true
grep -q "checks its channel now" "$work/out" || fail "the player was not asked to check: $(cat "$work/out")"
for _ in $(seq 1 600); do
  grep -q "libcurl.so.4 cannot be loaded (install libcurl4)" "$work/serve.log" && break
  kill -0 "$serve_pid" 2>/dev/null || fail "serve ended: $(cat "$work/serve.log")"
  sleep 0.1
done
grep -q "libcurl.so.4 cannot be loaded (install libcurl4)" "$work/serve.log" ||
  fail "serve did not log the missing library: $(cat "$work/serve.log")"
kill -0 "$serve_pid" 2>/dev/null || fail "serve ended after the failing check"
kill "$serve_pid"
wait "$serve_pid" 2>/dev/null || true
serve_pid=""
[ "$(snapshot)" = "$before" ] || fail "the player's failing check changed the installation"

echo "== a fetch says what to install and changes nothing"
set +e
out="$(without_curl "$tool" fetch "$inst" 2>&1)"
rc=$?
set -e
[ "$rc" -ne 0 ] || fail "a fetch without libcurl exits 0: $out"
[[ "$out" == *"the network library libcurl.so.4 cannot be loaded (install libcurl4)"* ]] ||
  fail "the fetch does not say which library is missing: $out"
[ "$(echo "$out" | wc -l)" -eq 1 ] || fail "the failure is not one line: $out"
[ "$(snapshot)" = "$before" ] || fail "the failed fetch changed the installation"
grep -q '127.0.0.1:9/channel/' "$inst/subscription.json" || fail "the subscription was lost"

echo "== with libcurl the same fetch reaches the network (and finds no server)"
set +e
out="$("$tool" fetch "$inst" --timeout 5 2>&1)"
set -e
[[ "$out" != *"cannot be loaded"* ]] || fail "libcurl is not found when it is there: $out"
[[ "$out" == *"127.0.0.1"* ]] || fail "the fetch did not try the server: $out"
echo "PASS"
