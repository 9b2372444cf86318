#!/usr/bin/env bash
# Every command that puts a file in place by renaming it (the state file and its backup, a
# user message's sound, an edit, a setting, an imported pack, the sound cache and a built pack,
# a disk set, a channel's files, a subscription and a fetched pack) flushes the directory after
# each rename, seen in the calls it makes (strace): a kill leaves the page cache whole, a power
# cut does not, and an unflushed rename can come back as the old file or none. Against a real
# nginx for the fetch. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
tool="$build/tools/qorlum-tool"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
# LeakSanitizer cannot run under ptrace.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
for program in strace python3 sox; do
  command -v "$program" >/dev/null || { echo "$program is not installed"; exit 77; }
done
# shellcheck source=tests/e2e/nginx_fixture.bash
source "$here/nginx_fixture.bash"
cleanup() {
  nginx_stop_all
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
fails=0

# traced NAME COMMAND...: runs the command under strace; every rename it made must be flushed.
traced() {
  local name="$1" rc=0
  shift
  strace -ff -y -o "$name.trace" -e trace=rename,renameat,renameat2,fsync,fdatasync,chdir \
    "$@" >"$name.out" 2>&1 || rc=$?
  if [ "$rc" != 0 ]; then
    echo "FAIL: $name: the command failed ($rc): $(tail -n 3 "$name.out")"
    fails=$((fails + 1))
    return
  fi
  if ! python3 "$here/rename_flushes.py" "$name.trace" "$work" >"$name.check"; then
    echo "FAIL: $name:"
    sed 's/^/  /' "$name.check"
    fails=$((fails + 1))
  else
    echo "$name: $(grep -c '^rename' "$name.check") rename(s), each flushed"
  fi
}

sox -n -r 11025 -c 1 tune.wav synth 3 sine 300 vol 0.5
sox -n -r 11025 -c 1 hello.wav synth 2 sine 700 vol 0.5
sox -n -r 11025 -c 1 later.wav synth 2 sine 500 vol 0.5
cat >manifest.json <<'JSON'
{"pack_info": {"messages_by": "Studio", "note": "Autumn"},
 "messages": [{"name": "Hello", "audio": "hello.wav", "importance": 90}],
 "background_music": [{"audio": "tune.wav", "repeat_count": 1}]}
JSON
mkdir inst
traced pack_build_with_cache "$tool" pack build manifest.json -o "$work/pack.qor" --cache "$work/cache"
traced disk_set "$tool" pack build manifest.json --disks 2 -o "$work/disks"
traced import_pack "$tool" import "$work/inst" --pack "$work/pack.qor"
traced settings "$tool" settings "$work/inst" --level 60
traced edit "$tool" edit "$work/inst" --message 0 --name "Welcome"
traced message_add "$tool" message add "$work/inst" "$work/later.wav" --name "Later"
traced message_delete "$tool" message delete "$work/inst" 1
mkdir disk_inst
traced import_disks "$tool" import "$work/disk_inst" --disk "$work/disks/disk1" --disk "$work/disks/disk2"

mkdir -p www/c
"$tool" channel keygen "$work/studio.pub" "$work/studio.key" --unencrypted >/dev/null
traced channel_publish "$tool" channel publish "$work/www/c" "$work/pack.qor" --key "$work/studio.key"
nginx_start main "$work/www"
mkdir shop
traced subscribe "$tool" subscribe "$work/shop" "http://127.0.0.1:$nginx_port_main/c/" --key "$work/studio.pub"
traced fetch "$tool" fetch "$work/shop"

[ "$fails" -eq 0 ] || exit 1
echo "every rename flushed: ok"
