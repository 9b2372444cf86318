#!/usr/bin/env bash
# The channel's sequence rules, each with a go-live time in the past and in the future, against
# a real nginx: a shop has sequence 2 applied; channel.json signed anew with the sequence below,
# equal to or above it is checked with `fetch`. Below: refused as an old channel served again,
# the programme as it was. Equal, a new index (so a new ETag): taken as the live one, nothing
# fetched or imported. Above: fetched, and live at once or kept waiting for its time. Every
# expectation is written in the table below. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
tool="$build/tools/qorlum-tool"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
for program in minisign python3 sox; do
  command -v "$program" >/dev/null || { echo "$program is not installed"; exit 77; }
done
# shellcheck source=tests/e2e/nginx_fixture.bash
source "$here/nginx_fixture.bash"
cleanup() {
  nginx_stop_all
  rm -rf "$work"
}
trap cleanup EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

make_pack() { # NAME NOTE
  (cd "$work" &&
    sox -n -r 11025 -c 1 "tune-$1.wav" synth 3 sine 300 vol 0.5 &&
    sox -n -r 11025 -c 1 hello.wav synth 2 sine 700 vol 0.5 &&
    printf '{"messages": [{"name": "Hello", "audio": "hello.wav", "importance": 90}],
      "background_music": [{"audio": "tune-%s.wav", "repeat_count": 1}],
      "pack_info": {"messages_by": "Studio", "note": "%s"}}\n' "$1" "$2" >"m-$1.json" &&
    "$tool" pack build "m-$1.json" -o "$1.qor" >/dev/null)
}
make_pack a Autumn
make_pack b Winter
make_pack c Spring

www="$work/www"
channel="$www/c"
mkdir -p "$channel"
"$tool" channel keygen "$work/studio.pub" "$work/studio.key" --unencrypted >/dev/null
nginx_start main "$www"
url="http://127.0.0.1:$nginx_port_main/c/"
note() { "$tool" state dump "$1" | python3 -c 'import json,sys; print(json.load(sys.stdin)["pack_info"]["note"])'; }
applied() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["applied_sequence"])' "$1/subscription.json"; }

# channel SEQUENCE PACK GO_LIVE: channel.json naming PACK.qor (copied under its digest) with
# SEQUENCE and GO_LIVE (seconds since 1970), signed with the studio's key. Each one has a time
# of its own, so nginx gives each a new ETag even within one second.
written=$(($(date +%s) - 100000))
channel() {
  local sha
  sha="$(sha256sum "$work/$2.qor" | cut -d' ' -f1)"
  cp "$work/$2.qor" "$channel/pack-$sha.qor"
  python3 -c 'import json,os,sys,time; print(json.dumps({"format": 1, "sequence": int(sys.argv[1]),
    "pack": "pack-%s.qor" % sys.argv[2], "size": os.path.getsize(sys.argv[3]), "sha256": sys.argv[2],
    "go_live": int(sys.argv[4]), "published": int(time.time())}, indent=2))' \
    "$1" "$sha" "$work/$2.qor" "$3" >"$channel/channel.json"
  rm -f "$channel/channel.json.minisig"
  minisign -S -W -s "$work/studio.key" -m "$channel/channel.json" >/dev/null
  written=$((written + 1))
  touch -d "@$written" "$channel/channel.json" "$channel/channel.json.minisig"
}

# A shop on sequence 2 (pack b), with sequence 1 (pack a) before it.
shop_on_two() { # DIR
  mkdir "$1"
  channel 1 a 0
  "$tool" subscribe "$1" "$url" --key "$work/studio.pub" --every 1h >/dev/null
  "$tool" fetch "$1" >/dev/null
  channel 2 b 0
  "$tool" fetch "$1" >/dev/null
  [ "$(note "$1")" = Winter ] && [ "$(applied "$1")" = 2 ] || fail "$1: the shop is not on sequence 2"
}

# The programme and everything the import writes: any import changes some of it.
programme() { (cd "$1" && sha256sum qorlum.dat ./*.aud); }

now=$(date +%s)
past=$((now - 3600))
future=$((now + 3600))
# case  sequence  pack  go-live  exit  says  note-after  applied-after  pack-fetched
cases=(
  "old_past      1 a $past   1 'below the applied 2: an old channel served again' Winter 2 no"
  "old_future    1 a $future 1 'below the applied 2: an old channel served again' Winter 2 no"
  "same_past     2 b $past   0 'sequence 2 is live' Winter 2 no"
  "same_future   2 b $future 0 'sequence 2 is live' Winter 2 no"
  "same_other    2 c $past   0 'sequence 2 is live' Winter 2 no"
  "newer_past    3 c $past   0 'sequence 3 is live' Spring 3 yes"
  "newer_future  3 c $future 0 'waits for its go-live time' Winter 2 yes"
)
for row in "${cases[@]}"; do
  eval "set -- $row"
  name=$1 seq=$2 pack=$3 go_live=$4 want_exit=$5 says=$6 want_note=$7 want_applied=$8 fetched=$9
  shop="$work/$name"
  shop_on_two "$shop"
  before="$(programme "$shop")"
  channel "$seq" "$pack" "$go_live"
  log_from="$(nginx_log main | wc -l)"
  rc=0
  "$tool" fetch "$shop" >"$work/out" 2>&1 || rc=$?
  requests="$(nginx_log main | tail -n +"$((log_from + 1))")"
  [ "$rc" = "$want_exit" ] || fail "$name: fetch exited $rc, not $want_exit: $(cat "$work/out")"
  grep -q -- "$says" "$work/out" || fail "$name: fetch does not say '$says': $(cat "$work/out")"
  grep -q '^GET /c/channel.json 200' <<<"$requests" || fail "$name: the new index was not read: $requests"
  [ "$(note "$shop")" = "$want_note" ] || fail "$name: the shop plays $(note "$shop"), not $want_note"
  [ "$(applied "$shop")" = "$want_applied" ] || fail "$name: applied $(applied "$shop"), not $want_applied"
  if [ "$fetched" = no ]; then
    ! grep -q '^GET /c/pack-' <<<"$requests" || fail "$name: a pack was fetched: $requests"
    [ "$(programme "$shop")" = "$before" ] || fail "$name: the programme was written again"
  else
    grep -q '^GET /c/pack-' <<<"$requests" || fail "$name: the newer pack was not fetched: $requests"
  fi
  echo "$name: exit $rc, $(tr '\n' ' ' <"$work/out")"
done

[ "$fails" -eq 0 ] || exit 1
echo "the channel's sequence rules: ok"
