#!/usr/bin/env bash
# The metrics in a real monitoring: `metrics` and `fleet metrics` pass `promtool check metrics`,
# the shipped alert rules pass their own `promtool test rules`, and a real node_exporter and
# Prometheus on 127.0.0.1 (their own configuration, ports and data in a temporary directory)
# scrape a playing `serve` through the textfile collector, a line written every second as the
# README's timer does; the test's sound server is killed under the player and Prometheus's
# HTTP API shows QorlumOutputDown firing, and the player back shows it gone.
# Args: BUILD_DIR SOURCE_DIR.
# shellcheck source=tests/e2e/plays_fixture.bash
source "$(dirname "$0")/plays_fixture.bash" "$1" "$2"
for program in promtool prometheus prometheus-node-exporter curl; do
    command -v "$program" >/dev/null || { echo "$program is not installed (bash scripts/install-deps.sh)"; exit 77; }
done
unset QORLUM_SOUND_PID QORLUM_SOUND_DIR
# shellcheck source=scripts/sound-server.sh
source "$source_dir/scripts/sound-server.sh"
trap 'for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done; sound_server_stop; rm -rf "$work"' EXIT
sound_server_start

echo "== the rules and their tests"
promtool check rules "$source_dir/packaging/prometheus/qorlum-alerts.yml" >/dev/null ||
    fail "promtool check rules"
(cd "$source_dir/packaging/prometheus" && promtool test rules qorlum-alerts.test.yml) >rules.out 2>&1 ||
    { fail "promtool test rules"; cat rules.out; }

"$tool" serve inst --device default 2>serve.err &
pids+=("$!")
for _ in $(seq 1 100); do "$tool" status inst >/dev/null 2>&1 && break; sleep 0.1; done
sleep 3
"$tool" metrics inst >box.prom || fail "metrics exited $?"
promtool check metrics <box.prom || fail "promtool check metrics on metrics"
grep -q '^qorlum_output_up 1$' box.prom || fail "the playing box is not up: $(cat box.prom)"
grep -q '^qorlum_plays_today{message="One",id="[0-9]*"} [1-9]' box.prom || fail "no plays of One today"
mkdir reports
cat >reports/a1b2.json <<JSON
{"player_id": "a1b2", "installation": "Bakery", "applied_sequence": 2, "playing": "Winter",
 "last_error": "", "time": $(date +%s), "every": 900,
 "plays": [{"day": "$(date +%F)", "id": 11, "name": "One", "plays": 4, "whole": 4, "heard_seconds": 2.4}],
 "silence": [{"day": "$(date +%F)", "seconds": 75}]}
JSON
"$tool" fleet metrics reports >fleet.prom || fail "fleet metrics exited $?"
promtool check metrics <fleet.prom || fail "promtool check metrics on fleet metrics"
grep -q '^qorlum_shop_silent_seconds_today{shop="Bakery",player_id="a1b2"} 75$' fleet.prom ||
    fail "fleet metrics: $(cat fleet.prom)"

echo "== node_exporter and Prometheus"
mkdir textfile data
# The README's timer line: written beside, renamed into place.
(while :; do
    "$tool" metrics inst >textfile/qorlum.prom.tmp 2>/dev/null && mv textfile/qorlum.prom.tmp textfile/qorlum.prom
    sleep 1
done) &
pids+=("$!")
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
node_port=$(free_port)
prom_port=$(free_port)
prometheus-node-exporter --web.listen-address="127.0.0.1:$node_port" \
    --collector.disable-defaults --collector.textfile \
    --collector.textfile.directory="$work/textfile" >node.log 2>&1 &
pids+=("$!")
# The rule as shipped, with its minute shortened so the test need not wait it out.
sed 's/^        for: 1m$/        for: 5s/' "$source_dir/packaging/prometheus/qorlum-alerts.yml" >rules.yml
grep -q "for: 5s" rules.yml || fail "the output-down rule has no minute to shorten"
cat >prometheus.yml <<YML
global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files: ["$work/rules.yml"]
scrape_configs:
  - job_name: qorlum
    static_configs: [{targets: ["127.0.0.1:$node_port"], labels: {instance: shop1}}]
YML
prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/data" \
    --web.listen-address="127.0.0.1:$prom_port" >prometheus.log 2>&1 &
pids+=("$!")
api="http://127.0.0.1:$prom_port/api/v1"
# query EXPR: the value of the first sample, or nothing.
query() {
    curl -s --max-time 5 --get "$api/query" --data-urlencode "query=$1" |
        python3 -c 'import json,sys; r=json.load(sys.stdin)["data"]["result"]; print(r[0]["value"][1] if r else "")' 2>/dev/null || true
}
firing() {
    curl -s --max-time 5 "$api/alerts" |
        python3 -c 'import json,sys; a=json.load(sys.stdin)["data"]["alerts"]; sys.exit(0 if any(x["labels"]["alertname"]==sys.argv[1] and x["state"]=="firing" for x in a) else 1)' "$1"
}
up=""
for _ in $(seq 1 60); do up=$(query 'qorlum_output_up'); [ "$up" = 1 ] && break; sleep 1; done
[ "$up" = 1 ] || { fail "Prometheus did not scrape the box up ($up)"; tail -5 prometheus.log node.log; }
firing QorlumOutputDown && fail "the output-down alert fires while the box plays"

sound_server_kill
fired=0
for _ in $(seq 1 60); do firing QorlumOutputDown && { fired=1; break; }; sleep 1; done
[ "$fired" = 1 ] || fail "QorlumOutputDown did not fire within 60 s of the sound server's end"
[ "$(query 'qorlum_output_up')" = 0 ] || fail "the box is not down in Prometheus"
sound_server_revive
gone=0
for _ in $(seq 1 60); do firing QorlumOutputDown || { gone=1; break; }; sleep 1; done
[ "$gone" = 1 ] || fail "QorlumOutputDown still fires 60 s after the sound server came back"

[ "$fails" = 0 ] && echo "QorlumOutputDown fired with the sound server gone, and cleared with it back"
exit $((fails > 0))
