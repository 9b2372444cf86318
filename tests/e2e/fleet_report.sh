#!/usr/bin/env bash
# The studio's monthly page, `fleet report`, over the reports of three shops (one that stopped
# reporting before the month): one self-contained HTML file that names nothing outside itself,
# opened in headless Chromium, whose text (as the browser reads it) holds each shop's counts as
# worked out by hand below, its silence and the shop that did not report, and which prints on
# one A4 page; `fleet plays` adds up the same counts. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
tool="$build/tools/qorlum-tool"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
command -v chromium >/dev/null || { echo "chromium is not installed (bash scripts/install-deps.sh)"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir reports
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# Five days of January for two shops, a day of December that the page must leave out.
python3 - <<'PY'
import json, time
def report(pid, name, time, plays, silence):
    r = {"player_id": pid, "installation": name, "applied_sequence": 4, "playing": "Winter",
         "last_error": "", "time": time, "every": 900,
         "plays": [{"day": d, "id": i, "name": n, "plays": p, "whole": w, "heard_seconds": s}
                   for d, i, n, p, w, s in plays],
         "silence": [{"day": d, "seconds": s} for d, s in silence]}
    json.dump(r, open(f"reports/{pid}.json", "w"), indent=2)
days = [f"2027-01-0{d}" for d in range(1, 6)]
now = int(time.time()) - 60  # a report of a minute ago: believed
report("a1b2c3d4", "Bakery <Linden> & Co", now,
       [("2026-12-31", 11, "Opening hours", 50, 50, 600.0)] +
       [(d, 11, "Opening hours", 96, 95, 1142.4) for d in days] +
       [(d, 12, "Winter offers", 48, 48, 955.2) for d in days],
       [("2027-01-03", 754), ("2026-12-31", 60)])
report("b2c3d4e5", "Hairdresser am Markt", now,
       [(d, 13, "Please hold", 160, 160, 640.0) for d in days], [])
report("c3d4e5f6", "Optician Nord", 1798000000, [], [])
PY

TZ=UTC "$tool" fleet report reports --month 2027-01 --out report.html >out.txt || fail "fleet report: $(cat out.txt)"
grep -Eiq '(src|href)=|url\(|@import|<script|<link' report.html && fail "the page names something outside itself"
grep -q "&lt;Linden&gt; &amp; Co" report.html || fail "a shop's name is not escaped"

browser() {
    local profile
    profile="$(mktemp -d)"
    local args=(--headless --disable-gpu --no-first-run --disable-background-networking
        --disable-component-update --disable-sync --user-data-dir="$profile")
    [ "$(id -u)" = 0 ] && args+=(--no-sandbox)
    chromium "${args[@]}" "$@" 2>>chromium.log
    rm -rf "$profile"
}
browser --dump-dom "file://$work/report.html" >dom.html
browser --window-size=900,1100 --screenshot="$work/report.png" "file://$work/report.html" >/dev/null
browser --print-to-pdf="$work/report.pdf" "file://$work/report.html" >/dev/null
[ -s report.png ] || fail "Chromium made no screenshot"
python3 - <<'PY' || fail "the page's text does not hold the counts"
import html, re
dom = open("dom.html").read()
text = html.unescape(re.sub(r"\s+", " ", re.sub(r"<[^>]+>", " ", dom.split("</style>", 1)[1])))
want = [
    # 5 days of 96 plays, 95 whole, 1142.4 s; of 48, 48, 955.2 s; together 720, 715, 174.8 min.
    "Bakery <Linden> & Co", "Opening hours 480 475 95.2", "Winter offers 240 240 79.6",
    "All messages 720 715 174.8", "3 January 2027 12 min 34 s", "for 12 min 34 s in all",
    "Hairdresser am Markt", "Please hold 800 800 53.3", "No silence",
    "Optician Nord: no report in January 2027",
    "2 of 3 shops reported: 1520 plays, 228.1 minutes heard",
]
missing = [w for w in want if w not in text]
assert not missing, (missing, text)
assert "31 December" not in text and "50 50" not in text, text
PY
pages=$(grep -a -c "/Type */Page\b" report.pdf || true)
[ "$pages" = 1 ] || fail "the page prints on $pages pages"
grep -aq "MediaBox \[0 0 594.9" report.pdf || fail "the print is not A4: $(grep -a -o 'MediaBox[^]]*' report.pdf | head -1)"

TZ=UTC "$tool" fleet plays reports --from 2027-01-01 --to 2027-01-31 --csv >plays.csv
grep -q '^Bakery <Linden> & Co,a1b2c3d4,11,Opening hours,480,475,95.2$' plays.csv &&
    grep -q '^Hairdresser am Markt,b2c3d4e5,13,Please hold,800,800,53.3$' plays.csv ||
    fail "fleet plays: $(cat plays.csv)"
"$tool" fleet report reports --month 2027-13 --out x.html 2>bad.err && fail "month 13 was taken"
grep -q -- '--month "2027-13"' bad.err || fail "bad month: $(cat bad.err)"

[ "$fails" = 0 ] && echo "the page: $(wc -c <report.html) bytes, one A4 page"
exit $((fails > 0))
