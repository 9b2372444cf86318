#!/usr/bin/env bash
# Channels end to end: a real nginx on 127.0.0.1 serves a channel our tool publishes; a shop
# subscribes and fetches. The pack goes live (and not before its go-live time), an unchanged
# channel costs one request answered 304, the shop's report arrives by PUT and the fleet view
# lists it. Then every fault leaves the programme as it was (its state and every audio file
# byte for byte) and says why: the server stopped in the middle of the pack (the next fetch
# resumes with Range), a flipped byte, another key, an old channel served again, a 500, an
# endless body, a stall after the headers, a full disk, a self-signed certificate without and
# with --ca; and beside a running player the player checks and imports, whichever spelling of
# its directory it was started with.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
export XDG_STATE_HOME="$work/state" # the studio's list of its shops' report keys
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
for program in minisign openssl python3 sox curl; do
  command -v "$program" >/dev/null || { echo "$program is not installed"; exit 77; }
done
# shellcheck source=tests/e2e/nginx_fixture.bash
source "$here/nginx_fixture.bash"
helpers=()
cleanup() {
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  nginx_stop_all
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }
wait_for() {
  local seconds="$1" i; shift
  for i in $(seq 1 "$((seconds * 10))"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Packs: a tune under one message, told apart by their notes; the tune long enough that a slow
# server is caught in the middle of it. Pack e, one message and no music, shares no sound with
# the others, so its import replaces every sound of the programme.
make_pack() { # NAME NOTE SECONDS
  (cd "$work" &&
    sox -n -r 11025 -c 1 "tune-$1.wav" synth "$3" sine 300 vol 0.5 &&
    sox -n -r 11025 -c 1 hello.wav synth 2 sine 700 vol 0.5 &&
    printf '{"messages": [{"name": "Hello", "audio": "hello.wav", "importance": 90}],
      "background_music": [{"audio": "tune-%s.wav", "repeat_count": 1}],
      "pack_info": {"messages_by": "Studio", "user": "Shop A", "note": "%s"}}\n' "$1" "$2" >"m-$1.json" &&
    "$tool" pack build "m-$1.json" -o "$1.qor" >/dev/null)
}
make_pack a Autumn 4
make_pack b Winter 60
make_pack c Spring 4
make_pack d Summer 4
(cd "$work" && sox -n -r 11025 -c 1 welcome.wav synth 3 sine 500 vol 0.5 &&
  printf '{"messages": [{"name": "Welcome", "audio": "welcome.wav", "importance": 90}],
    "pack_info": {"messages_by": "Studio", "user": "Shop A", "note": "Harvest"}}\n' >m-e.json &&
  "$tool" pack build m-e.json -o e.qor >/dev/null)

www="$work/www"
channel="$www/c"
reports="$www/reports"
mkdir -p "$channel" "$reports"
"$tool" channel keygen "$work/studio.pub" "$work/studio.key" --unencrypted >/dev/null
"$tool" channel keygen "$work/other.pub" "$work/other.key" --unencrypted >/dev/null

nginx_start main "$www"
port="$nginx_port_main"
url="http://127.0.0.1:$port/c/"
publish() { "$tool" channel publish "$channel" "$work/$1.qor" --key "$work/studio.key" \
  --report-url "http://127.0.0.1:$port/reports/" "${@:2}" >/dev/null; }

# The programme as the user would lose it: the state and every audio file's bytes.
inst="$work/shop"
mkdir "$inst"
programme() { "$tool" state dump "$inst"; (cd "$inst" && sha256sum ./*.aud 2>/dev/null || true); }
note() { "$tool" state dump "$inst" | python3 -c 'import json,sys; print(json.load(sys.stdin)["pack_info"]["note"])'; }
no_download_left() { ! ls "$inst"/channel-*.part >/dev/null 2>&1; }

# expect_refusal WHY ARGS...: fetch fails, says WHY in one line, leaves the programme as it was.
expect_refusal() {
  local why="$1"; shift
  local before after rc=0
  before="$(programme)"
  "$tool" fetch "$inst" "$@" >"$work/out" 2>"$work/err" || rc=$?
  [ "$rc" = 1 ] || { cat "$work/out" "$work/err"; fail "fetch exited $rc, not 1, for: $why"; }
  [ "$(wc -l <"$work/err")" = 1 ] || { cat "$work/err"; fail "not one line for: $why"; }
  grep -q -- "$why" "$work/err" || { cat "$work/err"; fail "the error does not say: $why"; }
  after="$(programme)"
  [ "$before" = "$after" ] || fail "the programme changed after: $why"
}

echo "== minisign verifies what we publish"
publish a
minisign -Vm "$channel/channel.json" -p "$work/studio.pub" >/dev/null || fail "minisign refused our signature"

echo "== an encrypted studio key: made, read back with its password, refused with another"
printf 'a studio password\n' >"$work/pw"
printf 'not the password\n' >"$work/badpw"
chmod 644 "$work/pw"
"$tool" channel keygen "$work/enc.pub" "$work/enc.key" --password-file "$work/pw" >/dev/null 2>"$work/err"
grep -q "may be read by other users" "$work/err" || fail "a password file others may read was not told: $(cat "$work/err")"
chmod 600 "$work/pw"
[ "$(stat -c %a "$work/enc.key")" = 600 ] || fail "the secret key is readable by others"
[ "$(stat -c %a "$work/studio.key")" = 600 ] || fail "the unencrypted secret key is readable by others"
mkdir "$work/enc-channel"
"$tool" channel publish "$work/enc-channel" "$work/a.qor" --key "$work/enc.key" --password-file "$work/pw" >/dev/null ||
  fail "publish with the encrypted key failed"
minisign -Vm "$work/enc-channel/channel.json" -p "$work/enc.pub" >/dev/null || fail "minisign refused the encrypted key's signature"
rc=0; "$tool" channel publish "$work/enc-channel" "$work/b.qor" --key "$work/enc.key" --password-file "$work/badpw" 2>"$work/err" || rc=$?
[ "$rc" = 2 ] && grep -q "wrong password: \"$work/enc.key\"" "$work/err" || fail "a wrong password was not refused: $(cat "$work/err")"
grep -q '"sequence": 1,' "$work/enc-channel/channel.json" || fail "a refused publish changed the channel"
rc=0; "$tool" channel keygen "$work/enc.pub" "$work/enc2.key" --unencrypted 2>"$work/err" || rc=$?
[ "$rc" = 2 ] && grep -q "the file exists: .*keys are never replaced" "$work/err" || fail "keygen replaced a key file: $(cat "$work/err")"
[ ! -e "$work/enc2.key" ] || fail "keygen left half a key pair"

echo "== subscribe and fetch apply the pack; the report arrives; an unchanged channel is a 304"
out="$("$tool" subscribe "$inst" "$url" --key "$work/studio.pub" --every 10s)"
player_id="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["player_id"])' "$inst/subscription.json")"
[[ "$out" == *"$player_id"* ]] || fail "subscribe does not name the player id: $out"
"$tool" fetch "$inst" >"$work/out" || fail "the first fetch failed: $(cat "$work/out")"
grep -q "sequence 1 is live" "$work/out" || fail "first fetch: $(cat "$work/out")"
[ "$(note)" = Autumn ] || fail "pack a is not live"
no_download_left || fail "a download was left after the import"
[ -f "$reports/$player_id.json" ] || fail "no report was put"
grep -q '"applied_sequence": 1' "$reports/$player_id.json" || fail "the report: $(cat "$reports/$player_id.json")"
grep -q '"playing": "Autumn"' "$reports/$player_id.json" || fail "the report: $(cat "$reports/$player_id.json")"
"$tool" fleet "$reports" --channel "$channel" >"$work/out" || fail "fleet: $(cat "$work/out")"
grep -q "Shop A ($(echo "$player_id" | cut -c1-8)): sequence 1" "$work/out" || fail "fleet: $(cat "$work/out")"
log_lines="$(nginx_log main | wc -l)"
"$tool" fetch "$inst" >"$work/out" || fail "the second fetch failed"
grep -q unchanged "$work/out" || fail "second fetch: $(cat "$work/out")"
nginx_log main | tail -n +"$((log_lines + 1))" >"$work/second.log"
grep -qE '^GET /c/channel.json 304 0 inm=[^-]' "$work/second.log" || { cat "$work/second.log"; fail "no conditional 304"; }
! grep -q -E 'minisig|\.qor' "$work/second.log" || { cat "$work/second.log"; fail "an unchanged channel fetched more than its index"; }

echo "== a pack waits for its go-live time"
publish c --go-live +1h
"$tool" fetch "$inst" >"$work/out" || fail "fetch of a waiting pack failed"
grep -q "waits for its go-live time" "$work/out" || fail "waiting: $(cat "$work/out")"
[ "$(note)" = Autumn ] || fail "a pack went live before its go-live time"
ls "$inst"/channel-*.qor >/dev/null || fail "the waiting pack was not kept checked"
"$tool" fetch "$inst" --now "$(($(date +%s) + 3601))" >"$work/out" || fail "fetch after go-live failed"
grep -q "sequence 2 is live" "$work/out" || fail "after go-live: $(cat "$work/out")"
[ "$(note)" = Spring ] || fail "pack c is not live after its go-live time"
cp "$channel/channel.json" "$work/old.json"
cp "$channel/channel.json.minisig" "$work/old.json.minisig"

echo "== a flipped byte in the pack"
publish b
pack_b="$channel/$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["pack"])' "$channel/channel.json")"
cp "$pack_b" "$work/b.good"
python3 -c 'import sys; f=open(sys.argv[1],"r+b"); f.seek(5000); b=f.read(1); f.seek(5000); f.write(bytes([b[0]^1]))' "$pack_b"
expect_refusal "does not have the SHA-256"
no_download_left || fail "the damaged download was kept"
cp "$work/b.good" "$pack_b"

echo "== a channel signed with another key"
cp "$channel/channel.json.minisig" "$work/b.minisig"
minisign -S -W -s "$work/other.key" -m "$channel/channel.json" >/dev/null
expect_refusal "signed with key"
cp "$work/b.minisig" "$channel/channel.json.minisig"

echo "== the server stops in the middle of the pack; the next fetch resumes with Range"
cp "$channel/channel.json" "$work/b.json"
nginx_stop main
nginx_keep_port="$port" nginx_start main "$www" rate 20k
"$tool" fetch "$inst" >"$work/cut.out" 2>"$work/cut.err" &
fetch_pid=$!
partial_grown() { [ "$(stat -c %s "$inst"/channel-*.part 2>/dev/null || echo 0)" -gt 40000 ]; }
wait_for 60 partial_grown || fail "the slow download did not start"
nginx_stop main
rc=0; wait "$fetch_pid" || rc=$?
[ "$rc" = 1 ] || fail "a cut download exited $rc: $(cat "$work/cut.out" "$work/cut.err")"
cut_at="$(stat -c %s "$inst"/channel-*.part)"
[ "$(note)" = Spring ] || fail "a cut download changed the programme"
nginx_keep_port="$port" nginx_start main "$www"
"$tool" fetch "$inst" >"$work/out" || fail "the resumed fetch failed: $(cat "$work/out")"
grep -q "sequence 3 is live" "$work/out" || fail "resumed: $(cat "$work/out")"
[ "$(note)" = Winter ] || fail "pack b is not live after the resume"
nginx_log main | grep -q "^GET /c/pack-.* 206 .* range=bytes=$cut_at-" || { nginx_log main | tail; fail "no Range request from byte $cut_at"; }

echo "== an old channel.json and its signature served again"
cp "$work/old.json" "$channel/channel.json"
cp "$work/old.json.minisig" "$channel/channel.json.minisig"
expect_refusal "below the applied 3: an old channel served again"
cp "$work/b.json" "$channel/channel.json"
cp "$work/b.minisig" "$channel/channel.json.minisig"

echo "== a pack the import would refuse, signed and whole by its hash: refused, and not fetched again"
head -c 20000 "$work/c.qor" >"$work/cut.qor"
cut_sha="$(sha256sum "$work/cut.qor" | cut -d' ' -f1)"
cp "$work/cut.qor" "$channel/pack-$cut_sha.qor"
python3 -c 'import json,sys,time; print(json.dumps({"format": 2, "channel": "c", "sequence": 4, "pack": "pack-%s.qor" % sys.argv[1],
  "size": 20000, "sha256": sys.argv[1], "go_live": 0, "published": int(time.time()), "expires": int(time.time()) + 3600}, indent=2))' "$cut_sha" >"$channel/channel.json"
minisign -S -W -s "$work/studio.key" -m "$channel/channel.json" >/dev/null
expect_refusal "would be refused by the import"
no_download_left || fail "a refused pack was kept"
log_lines="$(nginx_log main | wc -l)"
expect_refusal "was found damaged before"
! nginx_log main | tail -n +"$((log_lines + 1))" | grep -q "GET /c/pack-$cut_sha" || fail "a refused pack was fetched again"
rm "$channel/pack-$cut_sha.qor"
cp "$work/b.json" "$channel/channel.json"
cp "$work/b.minisig" "$channel/channel.json.minisig"

echo "== the fault servers: 500, an endless index, an endless pack, a stall after the headers, a redirect loop, a drip"
publish d
fault_server() { # MODE: starts the server on the channel and sets fault_url
  rm -f "$work/fault.port"
  python3 "$here/channel_fault_server.py" "$1" "$channel" "$work/fault.port" &
  helpers+=($!)
  wait_for 20 test -s "$work/fault.port" || fail "the fault server did not start"
  fault_url="http://127.0.0.1:$(cat "$work/fault.port")/c/"
  "$tool" subscribe "$inst" "$fault_url" --key "$work/studio.pub" --every 10s >/dev/null
}
stop_fault_server() { kill "${helpers[-1]}" 2>/dev/null || true; wait "${helpers[-1]}" 2>/dev/null || true; unset 'helpers[-1]'; }
fault_server 500
expect_refusal "the server answered 500"
stop_fault_server
fault_server huge
expect_refusal "the server sent more than the 16384 bytes"
stop_fault_server
fault_server hugepack
expect_refusal "the server sent more than the [0-9]* bytes channel.json names"
no_download_left || fail "an oversize download was kept"
stop_fault_server
# A slow server ends the fetch at --timeout, far sooner than it would end by itself.
refused_in_time() { # MODE WHY
  fault_server "$1"
  local started=$SECONDS
  expect_refusal "$2" --timeout 3
  [ $((SECONDS - started)) -lt 60 ] || fail "the $1 server held the fetch for $((SECONDS - started)) s"
  stop_fault_server
}
refused_in_time stall "the server stopped sending"
fault_server loop
expect_refusal "redirects followed"
stop_fault_server
refused_in_time drip "sent too slowly"
"$tool" subscribe "$inst" "$url" --key "$work/studio.pub" --every 10s >/dev/null
expect_refusal "over the limit of 1000" --max-size 1000

echo "== the disk fills during the download"
rm -f "$inst"/channel-*
(trap '' XFSZ; ulimit -f 16; expect_refusal "the partial download was removed") || exit 1
no_download_left || fail "a download on a full disk was kept"

echo "== the disk fills during the import: said, and the next fetch imports the kept pack"
before="$(programme)"
rc=0; (trap '' XFSZ; ulimit -f 40; "$tool" fetch "$inst" >"$work/out" 2>"$work/err") || rc=$?
[ "$rc" = 1 ] || fail "an import on a full disk exited $rc: $(cat "$work/out" "$work/err")"
grep -q "the next check tries again" "$work/err" || fail "an import on a full disk: $(cat "$work/err")"
[ "$(programme)" = "$before" ] || fail "an import on a full disk changed the programme"
ls "$inst"/channel-*.qor >/dev/null || fail "the checked pack was not kept for the next check"
log_lines="$(nginx_log main | wc -l)"

echo "== beside a running player the player checks and imports"
"$tool" serve "$inst" --stdout >/dev/null 2>"$work/serve.log" &
helpers+=($!)
wait_for 30 test -S "$inst/qorlum.sock" || fail "serve did not start: $(cat "$work/serve.log")"
"$tool" fetch "$inst" >"$work/out" 2>"$work/err" || fail "fetch beside the player: $(cat "$work/out" "$work/err")"
grep -q "checks its channel now" "$work/out" || fail "beside the player: $(cat "$work/out")"
wait_for 60 grep -q "channel: sequence 4 is live" "$work/serve.log" ||
  fail "the player did not put sequence 4 live: $(cat "$work/serve.log")"
! nginx_log main | tail -n +"$((log_lines + 1))" | grep -q "GET /c/pack-" || fail "the kept pack was fetched again"
[ "$(note)" = Summer ] || fail "the player did not import pack d"
kill "${helpers[-1]}"; wait "${helpers[-1]}" || true; unset 'helpers[-1]'

echo "== TLS with a self-signed certificate, without and with --ca"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$work/tls.key" -out "$work/tls.pem" 2>/dev/null
nginx_start tls "$www" tls "$work/tls.pem" "$work/tls.key"
tls_url="https://127.0.0.1:$nginx_port_tls/c/"
publish a
"$tool" subscribe "$inst" "$tls_url" --key "$work/studio.pub" >/dev/null
expect_refusal "certificate"
"$tool" subscribe "$inst" "$tls_url" --key "$work/studio.pub" --ca "$work/tls.pem" >/dev/null
"$tool" fetch "$inst" >"$work/out" || fail "fetch over TLS with --ca: $(cat "$work/out")"
grep -q "sequence 5 is live" "$work/out" || fail "TLS: $(cat "$work/out")"
[ "$(note)" = Autumn ] || fail "pack a is not live over TLS"

echo "== the fleet view: one shop, on the newest sequence"
"$tool" fleet "$reports" --channel "$channel" >"$work/out" || fail "fleet: $(cat "$work/out")"
grep -q "sequence 5" "$work/out" || fail "fleet: $(cat "$work/out")"
rc=0; "$tool" fleet "$reports" --now "$(($(date +%s) + 3600))" >"$work/out" || rc=$?
[ "$rc" = 1 ] && grep -q "silent" "$work/out" || fail "a silent shop is not flagged: $(cat "$work/out")"

echo "== a channel moved keeps the shop's sequence; another key is followed only with --reset"
applied() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["applied_sequence"])' "$inst/subscription.json"; }
"$tool" subscribe "$inst" "$url" --key "$work/studio.pub" >/dev/null
[ "$(applied)" = 5 ] || fail "moving the channel forgot the applied sequence: $(applied)"
cp "$channel/channel.json" "$work/e.json"
cp "$channel/channel.json.minisig" "$work/e.minisig"
cp "$work/old.json" "$channel/channel.json"
cp "$work/old.json.minisig" "$channel/channel.json.minisig"
expect_refusal "below the applied 5: an old channel served again"
cp "$work/e.json" "$channel/channel.json"
cp "$work/e.minisig" "$channel/channel.json.minisig"
rc=0; "$tool" subscribe "$inst" "$url" --key "$work/other.pub" >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" = 2 ] && grep -q "follows another channel: .*applied sequence 5.*--reset" "$work/err" ||
  fail "another key was taken without --reset ($rc): $(cat "$work/out" "$work/err")"
[ "$(applied)" = 5 ] || fail "a refused subscribe changed the subscription"
"$tool" subscribe "$inst" "$url" --key "$work/other.pub" --reset >/dev/null
[ "$(applied)" = 0 ] || fail "--reset kept the applied sequence"
"$tool" subscribe "$inst" "$tls_url" --key "$work/studio.pub" --ca "$work/tls.pem" >/dev/null

echo "== a player started with any spelling of its directory puts the pack live"
ln -s "$inst" "$work/shop-link"
sequence=5
pack=a
for spelling in shop ./shop shop/ shop-link "../$(basename "$work")/shop"; do
  sequence=$((sequence + 1))
  sleep 1 # nginx's ETag is the index's size and mtime in seconds: a new second, a new ETag
  pack="$([ "$pack" = a ] && echo e || echo a)" # every sound replaced at each import
  publish "$pack"
  (cd "$work" && exec "$tool" serve "$spelling" --stdout >/dev/null 2>"$work/serve.log") &
  helpers+=($!)
  wait_for 30 test -S "$inst/qorlum.sock" || fail "serve $spelling did not start: $(cat "$work/serve.log")"
  (cd "$work" && "$tool" fetch "$spelling" >"$work/out" 2>&1) || fail "fetch $spelling beside the player: $(cat "$work/out")"
  wait_for 60 grep -q "channel: sequence $sequence is live" "$work/serve.log" ||
    fail "serve $spelling did not put sequence $sequence live: $(cat "$work/serve.log")"
  # The programme played on through the import: it was never without audio.
  ! grep -q "nothing to play" "$work/serve.log" || fail "the import was told as silence: $(cat "$work/serve.log")"
  kill "${helpers[-1]}"; wait "${helpers[-1]}" || true; unset 'helpers[-1]'
done
sleep 1
publish c
(cd "$work" && "$tool" fetch ./shop-link/ >"$work/out") || fail "fetch ./shop-link/: $(cat "$work/out")"
grep -q "sequence $((sequence + 1)) is live" "$work/out" || fail "fetch ./shop-link/: $(cat "$work/out")"
[ "$(note)" = Spring ] || fail "fetch ./shop-link/ did not import pack c"

echo "== plain http is said at subscribe; an index of another channel of the same studio is refused"
"$tool" subscribe "$inst" "$url" --key "$work/studio.pub" >/dev/null 2>"$work/err"
grep -q "only the studio's signature protects the channel" "$work/err" || fail "plain http was not said: $(cat "$work/err")"
"$tool" subscribe "$inst" "$tls_url" --key "$work/studio.pub" --ca "$work/tls.pem" >/dev/null 2>"$work/err"
[ ! -s "$work/err" ] || fail "https was said to be plain: $(cat "$work/err")"
mkdir "$www/c2"
"$tool" channel publish "$www/c2" "$work/d.qor" --key "$work/studio.key" --sequence 90 >/dev/null
cp "$channel/channel.json" "$work/own.json"
cp "$channel/channel.json.minisig" "$work/own.minisig"
cp "$www/c2/channel.json" "$www/c2/channel.json.minisig" "$channel/"
expect_refusal 'the index of the channel "c2", not of "c" this shop follows'
cp "$work/own.json" "$channel/channel.json"
cp "$work/own.minisig" "$channel/channel.json.minisig"

echo "== an expired index: what plays stays, no new pack is taken, the report says it; refresh renews it"
later="$(($(date +%s) + 7200))"
sequence="$(($(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["sequence"])' "$channel/channel.json") + 1))"
sleep 1
publish a --valid 1h
"$tool" fetch "$inst" >"$work/out" || fail "fetch of an index valid for an hour: $(cat "$work/out")"
grep -q "sequence $sequence is live" "$work/out" || fail "valid for an hour: $(cat "$work/out")"
expect_refusal "the channel's index expired on $(date -u -d "@$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["expires"])' "$channel/channel.json")" '+%Y-%m-%d %H:%M:%S') UTC" --now "$later"
grep -q "expired on" "$reports/$player_id.json" || fail "the report does not say the index expired: $(cat "$reports/$player_id.json")"
sleep 1
"$tool" channel refresh "$channel" --key "$work/studio.key" >/dev/null || fail "refresh failed"
log_lines="$(nginx_log tls | wc -l)"
"$tool" fetch "$inst" --now "$later" >"$work/out" || fail "fetch after the refresh: $(cat "$work/out")"
grep -q "sequence $((sequence + 1)) is live (the same pack, signed again)" "$work/out" || fail "refresh: $(cat "$work/out")"
! nginx_log tls | tail -n +"$((log_lines + 1))" | grep -q "GET /c/pack-" || fail "a refreshed pack was fetched again"
[ "$(note)" = Autumn ] || fail "the refreshed pack is not what plays"
sleep 1
publish c --valid 1h
expect_refusal "the channel's index expired on" --now "$later"
[ "$(note)" = Autumn ] || fail "a pack was taken from an expired index"

echo "== signed reports: a forged, an unsigned and a future-dated report are untrusted, never ok"
"$tool" subscribe "$inst" "$tls_url" --key "$work/studio.pub" --ca "$work/tls.pem" --name "Harbour St Bakery" >"$work/out"
grep -q "^report key RW" "$work/out" || fail "subscribe does not print the report key: $(cat "$work/out")"
[ "$(stat -c %a "$inst/report.key")" = 600 ] || fail "the report key is readable by others"
"$tool" fetch "$inst" >/dev/null || fail "fetch with a name"
grep -q '"signature"' "$reports/$player_id.json" || fail "the report is not signed: $(cat "$reports/$player_id.json")"
short="$(echo "$player_id" | cut -c1-8)"
"$tool" fleet "$reports" --channel "$channel" >"$work/out" || fail "fleet of a signed shop: $(cat "$work/out")"
grep -q "^Harbour St Bakery ($short): sequence .*; ok$" "$work/out" || fail "fleet: $(cat "$work/out")"
# Another installation signs a report with the shop's player id and its own key.
mkdir "$work/forger"
"$tool" subscribe "$work/forger" "$tls_url" --key "$work/studio.pub" --ca "$work/tls.pem" >"$work/out"
forger_key="$(sed -n 's/^report key \(RW[^ ]*\) .*/\1/p' "$work/out")"
python3 -c 'import json,sys; s=json.load(open(sys.argv[1])); s["player_id"]=sys.argv[2]; json.dump(s, open(sys.argv[1],"w"))' \
  "$work/forger/subscription.json" "$player_id"
"$tool" fetch "$work/forger" >/dev/null || fail "the forger's fetch"
expect_untrusted() { # WHY FLEET_ARGS...
  local rc=0
  "$tool" fleet "$reports" "${@:2}" >"$work/out" || rc=$?
  [ "$rc" = 1 ] || fail "fleet exited $rc with an untrusted report: $(cat "$work/out")"
  grep -q "untrusted report ($1)" "$work/out" || fail "not untrusted ($1): $(cat "$work/out")"
}
expect_untrusted "signed by another key than this shop's" --channel "$channel"
grep -q "; ok" "$work/out" && fail "a forged report is ok: $(cat "$work/out")"
rc=0; "$tool" fleet enroll "$reports" "$player_id" "$forger_key" 2>"$work/err" || rc=$?
[ "$rc" = 2 ] && grep -q "enrolled with another key" "$work/err" || fail "enroll replaced a shop's key: $(cat "$work/err")"
"$tool" fetch "$inst" --now "$(($(date +%s) + 900))" >/dev/null || fail "the shop's fetch 15 min ahead"
expect_untrusted "dated 1[45] min ahead" --channel "$channel"
"$tool" fetch "$inst" >/dev/null || fail "the shop's fetch"
printf '{"player_id": "%s", "installation": "Shop Z", "applied_sequence": 99999, "playing": "x",
  "last_error": "", "time": %s, "every": 900}\n' "$(printf 'f%.0s' $(seq 32))" "$(date +%s)" >"$reports/$(printf 'f%.0s' $(seq 32)).json"
expect_untrusted "not signed"
grep -q "^Harbour St Bakery ($short): sequence .*; ok$" "$work/out" || fail "a forged sequence put the shop behind: $(cat "$work/out")"
rm "$reports/$(printf 'f%.0s' $(seq 32)).json"

echo "== a staged rollout, widened to all, a halted one and a rollback"
# Whether the shop is among SHARE percent of sequence SEQ: hashlib's SHA-256 of "id:seq".
in_rollout() { python3 -c 'import hashlib,sys
h = int.from_bytes(hashlib.sha256(("%s:%s" % (sys.argv[1], sys.argv[2])).encode()).digest()[:8], "big")
sys.exit(0 if h % 100 < int(sys.argv[3]) else 1)' "$player_id" "$1" "$2"; }
channel_sequence() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["sequence"])' "$channel/channel.json"; }
sleep 1
publish d --rollout 10%
staged="$(channel_sequence)"
"$tool" fetch "$inst" >"$work/out" || fail "fetch of a staged rollout: $(cat "$work/out")"
if in_rollout "$staged" 10; then
  grep -q "sequence $staged is live" "$work/out" || fail "a shop of the 10% did not take it: $(cat "$work/out")"
else
  grep -q "sequence $staged rolls out to 10% of the shops, this one not yet" "$work/out" || fail "held back: $(cat "$work/out")"
  [ "$(note)" = Spring ] || fail "a shop outside the rollout took its pack"
fi
sleep 1
"$tool" channel rollout "$channel" 100% --key "$work/studio.key" >/dev/null || fail "channel rollout 100%"
"$tool" fetch "$inst" >"$work/out" || fail "fetch after the widening: $(cat "$work/out")"
grep -q "sequence $staged is live" "$work/out" || fail "widened: $(cat "$work/out")"
[ "$(note)" = Summer ] || fail "the widened pack is not live"
"$tool" fleet "$reports" --channel "$channel" >"$work/out" || fail "fleet of the rollout: $(cat "$work/out")"
grep -q "^sequence $staged rolls out to 100%; live: sequence $staged at 1 shop$" "$work/out" || fail "fleet's rollout: $(cat "$work/out")"
sleep 1
publish e
"$tool" channel halt "$channel" --key "$work/studio.key" >/dev/null || fail "channel halt"
"$tool" fetch "$inst" >"$work/out" || fail "fetch of a halted sequence: $(cat "$work/out")"
grep -q "sequence $((staged + 1)) was halted; sequence $staged stays live" "$work/out" || fail "halted: $(cat "$work/out")"
[ "$(note)" = Summer ] || fail "a halted pack was taken"
sleep 1
"$tool" channel rollback "$channel" --key "$work/studio.key" >/dev/null || fail "channel rollback"
log_lines="$(nginx_log tls | wc -l)"
"$tool" fetch "$inst" >"$work/out" || fail "fetch of the rollback: $(cat "$work/out")"
grep -q "sequence $((staged + 2)) is live (the same pack, signed again)" "$work/out" || fail "rollback: $(cat "$work/out")"
! nginx_log tls | tail -n +"$((log_lines + 1))" | grep -q "GET /c/pack-" || fail "the pack rolled back to was fetched again"
[ "$(tail -n 5 "$channel/history.jsonl" | python3 -c 'import json,sys; print(" ".join(json.loads(l)["action"] for l in sys.stdin))')" = \
  "publish rollout publish halt rollback" ] || fail "history.jsonl: $(tail -n 5 "$channel/history.jsonl")"

echo "== a key rotation: one by another key is refused; the shop follows the next key; a replay is refused"
"$tool" channel keygen "$work/next.pub" "$work/next.key" --unencrypted >/dev/null
cp -r "$channel" "$work/rogue"
"$tool" channel rotate "$work/rogue" --key "$work/other.key" --new-key "$work/next.pub" >/dev/null || fail "the rogue rotation was not made"
cp "$channel/channel.json" "$work/own.json"
cp "$channel/channel.json.minisig" "$work/own.minisig"
cp "$work/rogue/channel.json" "$work/rogue/channel.json.minisig" "$channel/"
expect_refusal "signed with key"
cp "$work/own.json" "$channel/channel.json"
cp "$work/own.minisig" "$channel/channel.json.minisig"
sleep 1
"$tool" channel rotate "$channel" --key "$work/studio.key" --new-key "$work/next.pub" >/dev/null || fail "channel rotate"
cp "$channel/channel.json" "$work/rotation.json"
cp "$channel/channel.json.minisig" "$work/rotation.minisig"
"$tool" fetch "$inst" >"$work/out" || fail "fetch of the rotation: $(cat "$work/out")"
grep -q "is live (the same pack, signed again)" "$work/out" || fail "rotation: $(cat "$work/out")"
next_line="$(tail -n 1 "$work/next.pub")"
grep -q "\"public_key\": \"$next_line\"" "$inst/subscription.json" || fail "the shop does not follow the next key: $(cat "$inst/subscription.json")"
rc=0; "$tool" channel publish "$channel" "$work/a.qor" --key "$work/studio.key" 2>"$work/err" || rc=$?
[ "$rc" = 2 ] && grep -q "rotated to the key" "$work/err" || fail "the old key still publishes ($rc): $(cat "$work/err")"
sleep 1
"$tool" channel publish "$channel" "$work/a.qor" --key "$work/next.key" >/dev/null || fail "publish with the next key"
"$tool" fetch "$inst" >"$work/out" || fail "fetch after the rotation: $(cat "$work/out")"
[ "$(note)" = Autumn ] || fail "the next key's pack is not live"
cp "$work/rotation.json" "$channel/channel.json"
cp "$work/rotation.minisig" "$channel/channel.json.minisig"
expect_refusal "signed with key"
echo "PASS"
