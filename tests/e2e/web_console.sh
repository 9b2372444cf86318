#!/usr/bin/env bash
# The web console as a browser uses it: a real `serve` on the test sound server, the console
# beside it on a loopback port, and Debian's chromium driven headless by playwright-core
# (tests/console/*.test.mjs): logging in, the pages following the player, the commands sent
# from the pages landing as the same commands from a shell do, the uploads and the recording,
# the security cases, the player stopped. Before the browser: the console's own refusals (no
# password, an outside address without TLS) and HTTPS with a Secure cookie. Args: BUILD_DIR
# SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
work="$(mktemp -d)"

for need in chromium node npm openssl espeak-ng sox; do
    command -v "$need" >/dev/null || { echo "skipped: $need is not installed (scripts/install-deps.sh)"; exit 77; }
done
# playwright-core and axe-core as package-lock.json pins them.
(cd "$source_dir/tests/console" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)

# shellcheck source=/dev/null
source "$source_dir/tests/e2e/live_fixture.bash"
live_server_start "$work"
cd "$work"
# shellcheck source=tests/e2e/checks.bash
source "$source_dir/tests/e2e/checks.bash"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

make_live_installation "$tool" "$work"
# A second pack for the pack upload, and a damaged copy of it.
espeak-ng -w open.wav "We are open from nine to five."
espeak-ng -w web.wav "Visit our web site for our opening hours."
sox -n -r 11025 -c 1 -b 16 sweep2.wav synth 90 sine 800-200 vol 0.4
cat >manifest2.json <<'JSON'
{
  "messages": [
    {"name": "Opening", "audio": "open.wav", "importance": 95},
    {"name": "Website", "audio": "web.wav", "importance": 95}
  ],
  "background_music": [{"audio": "sweep2.wav", "repeat_count": 1}]
}
JSON
"$tool" pack build manifest2.json -o second.qor >/dev/null
python3 - second.qor damaged.qor <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
for at in range(len(data) // 2, len(data) // 2 + 64):
    data[at] ^= 0x5A
open(sys.argv[2], "wb").write(data)
PY
# What the browser uploads and records: speech, at the rates a phone and a browser use.
espeak-ng -w talk.wav "Thank you for calling. All our staff are helping other callers; please hold."
espeak-ng -w speech_raw.wav "This is a message recorded in the browser. Thank you for holding."
sox speech_raw.wav -r 48000 -c 1 -b 16 speech.wav pad 0.5 3
# The twin that no player holds: the same text typed through edit gives its record bytes.
cp -a inst twin

# No password: the console does not start, and says how to set one.
port=$(free_port)
if out=$("$tool" console inst --listen "127.0.0.1:$port" 2>&1); then
    fail "the console started without a password"
fi
[[ "$out" == *"console password"* ]] || fail "no password: said \"$out\""
printf 'short pass\n' >short.txt
if "$tool" console password inst --password-file short.txt 2>short.err; then
    fail "a 10-character password was taken"
fi
grep -q "at least 12" short.err || fail "the short password's refusal: $(cat short.err)"
password="correct horse battery"
printf '%s\n' "$password" >pw.txt
"$tool" console password inst --password-file pw.txt >/dev/null
[ "$(stat -c %a inst/console-password)" = 600 ] || fail "the password file is not mode 0600"
grep -q "$password" inst/console-password && fail "the password is stored in the clear"
grep -q '^\$argon2id\$' inst/console-password || fail "the password file holds no Argon2id hash"

# Another address: refused without TLS, taken with --plain-http after one warning.
if "$tool" console inst --listen "0.0.0.0:$port" 2>outside.err; then
    fail "an outside address was served in plain HTTP without --plain-http"
fi
grep -q -- "--tls-cert" outside.err || fail "the outside address's refusal: $(cat outside.err)"
"$tool" console inst --listen "0.0.0.0:$port" --plain-http 2>plain.err &
plain=$!
pids+=("$plain")
wait_for 20 curl -s -o /dev/null "http://127.0.0.1:$port/login" || fail "--plain-http: no answer"
kill "$plain"
wait "$plain" || true
[ "$(grep -c "in the clear" plain.err)" = 1 ] || fail "--plain-http did not warn once: $(cat plain.err)"

# HTTPS: the session cookie is Secure.
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
    -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" 2>/dev/null
tls_port=$(free_port)
"$tool" console inst --listen "127.0.0.1:$tls_port" --tls-cert cert.pem --tls-key key.pem \
    2>tls.err &
tls=$!
pids+=("$tls")
wait_for 20 curl -s --cacert cert.pem -o /dev/null "https://127.0.0.1:$tls_port/login" ||
    fail "HTTPS: no answer ($(cat tls.err))"
curl -s --cacert cert.pem -D tls.headers -o /dev/null -H "Origin: https://127.0.0.1:$tls_port" \
    -H 'Content-Type: application/json' --data "{\"password\":\"$password\"}" \
    "https://127.0.0.1:$tls_port/api/login"
grep -qi '^set-cookie:.*HttpOnly; SameSite=Strict; Secure' tls.headers ||
    fail "HTTPS: the cookie is not Secure: $(cat tls.headers)"
kill "$tls"
wait "$tls" || true

"$tool" serve inst --device default 2>serve.err &
serving=$!
pids+=("$serving")
wait_for 60 "$tool" status inst || { fail "serve never answered status"; cat serve.err; exit 1; }
port=$(free_port)
"$tool" console inst --listen "127.0.0.1:$port" 2>console.err &
console=$!
pids+=("$console")
wait_for 30 curl -s -o /dev/null "http://127.0.0.1:$port/login" ||
    { fail "the console never answered"; cat console.err; exit 1; }

export CONSOLE_URL="http://127.0.0.1:$port" CONSOLE_PASSWORD="$password" CONSOLE_WORK="$work"
export QORLUM_TOOL="$tool" SERVE_PID="$serving" CONSOLE_PID="$console"
# The security cases first: the browser's cases end by stopping the player.
for cases in security browser; do
    node --test "$source_dir/tests/console/$cases.test.mjs" ||
        { fail "the console's $cases cases (above)"; tail -40 console.err; }
done
# The console outlived every case and stops on SIGTERM with exit 0.
kill "$console"
wait "$console" || fail "the console did not end with exit 0 on SIGTERM"
[ -z "$(ls -A inst/console-uploads 2>/dev/null)" ] || fail "uploads were left in console-uploads"
[ "$fails" -eq 0 ]
