# A real nginx on 127.0.0.1 for the channel tests, with its own configuration, logs and temporary
# files in a directory of the test's own. Sourced after the test has set `work` (a directory
# removed at its exit):
#
#   source "$(dirname "$0")/nginx_fixture.bash"
#
#   nginx_start NAME ROOT [OPTIONS...]   serves ROOT on a free port of 127.0.0.1; sets
#                                        nginx_port_NAME; OPTIONS: tls CERT KEY, rate BYTES/s
#                                        (the speed of each response), nopid
#   nginx_stop NAME                      stops it and waits until it is gone
#   nginx_log NAME                       its access log: one line per request,
#                                        "METHOD URI STATUS BYTES inm=IF-NONE-MATCH range=RANGE"
#
# Everything under ROOT is served as static files (ETag and Last-Modified on, Range answered);
# PUT is taken under /reports/ (WebDAV), as a studio's report address would.
# Exits 77 (skipped) when nginx is not installed.

if ! command -v nginx >/dev/null 2>&1 && [ ! -x /usr/sbin/nginx ]; then
  echo "nginx is not installed (Debian: nginx)"
  exit 77
fi
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"

declare -A nginx_pids=()

nginx_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

nginx_start() {
  local name="$1" root="$2"; shift 2
  local dir="$work/nginx-$name" tls_cert="" tls_key="" rate=""
  while [ $# -gt 0 ]; do
    case "$1" in
      tls) tls_cert="$2"; tls_key="$3"; shift 3 ;;
      rate) rate="$2"; shift 2 ;;
      *) echo "nginx_start: unknown option $1"; return 2 ;;
    esac
  done
  mkdir -p "$dir/tmp"
  local port="${nginx_keep_port:-$(nginx_free_port)}"
  local listen="listen 127.0.0.1:$port;"
  [ -n "$tls_cert" ] && listen="listen 127.0.0.1:$port ssl; ssl_certificate $tls_cert; ssl_certificate_key $tls_key;"
  {
    [ "$(id -u)" = 0 ] && echo "user root;"
    echo "worker_processes 1; pid $dir/nginx.pid; error_log $dir/error.log info;"
    echo "events { worker_connections 256; }"
    echo "http {"
    echo "  log_format t '\$request_method \$request_uri \$status \$body_bytes_sent inm=\$http_if_none_match range=\$http_range';"
    echo "  access_log $dir/access.log t;"
    echo "  client_body_temp_path $dir/tmp/body; proxy_temp_path $dir/tmp/proxy;"
    echo "  fastcgi_temp_path $dir/tmp/fastcgi; uwsgi_temp_path $dir/tmp/uwsgi; scgi_temp_path $dir/tmp/scgi;"
    echo "  types { application/json json; application/octet-stream qor; text/plain minisig; }"
    echo "  server {"
    echo "    $listen"
    echo "    root $root;"
    [ -n "$rate" ] && echo "    limit_rate $rate;"
    echo "    location /reports/ { dav_methods PUT; create_full_put_path on; client_max_body_size 64k; }"
    echo "  }"
    echo "}"
  } >"$dir/nginx.conf"
  "$nginx_bin" -p "$dir" -e "$dir/error.log" -c "$dir/nginx.conf" -g 'daemon off;' 2>>"$dir/error.log" &
  nginx_pids[$name]=$!
  printf -v "nginx_port_$name" '%s' "$port"
  local i scheme=http
  [ -n "$tls_cert" ] && scheme=https
  for i in $(seq 1 100); do
    if curl -sk -o /dev/null "$scheme://127.0.0.1:$port/" 2>/dev/null; then
      return 0
    fi
    if ! kill -0 "${nginx_pids[$name]}" 2>/dev/null; then
      break
    fi
    sleep 0.1
  done
  echo "nginx $name did not start:"; cat "$dir/error.log"
  return 1
}

nginx_stop() {
  local name="$1" pid="${nginx_pids[$1]:-}"
  [ -z "$pid" ] && return 0
  kill -TERM "$pid" 2>/dev/null || true
  local i
  for i in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  unset "nginx_pids[$name]"
}

nginx_log() {
  cat "$work/nginx-$1/access.log" 2>/dev/null
}

nginx_stop_all() {
  local name
  for name in "${!nginx_pids[@]}"; do
    nginx_stop "$name"
  done
}
