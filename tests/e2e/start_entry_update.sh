#!/usr/bin/env bash
# A start from the session's autostart entry brings an older installation up to the package: the
# entry (as the installer writes it, naming the installed player) is run as a desktop runs it,
# its Exec split as desktop entries are, and the player it starts hands the start over to the
# package's launcher, which replaces the older player and starts the package's; the state file,
# the audio and the settings are left as they were. An installation that cannot be written still
# plays from its own copy, started once (no hand-over loop). The package is this build's player,
# launcher and help shown at /usr/bin, /usr/lib/qorlum and /usr/share/qorlum by overlays in a
# mount namespace of the test's. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
# shellcheck source=tests/e2e/player_fixture.bash
source "$(dirname "$0")/player_fixture.bash" "$1" "$2" qorlum_start_entry

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

[ "$(id -u)" = 0 ] || { echo "the package's places are overlaid as root only"; exit 77; }
unshare --mount true 2>/dev/null || { echo "no mount namespace here"; exit 77; }

cd "$work"
make_playing_installation
mkdir -p pkg/bin pkg/lib/qorlum pkg/share/qorlum home/.config/autostart
cp "$source_dir/packaging/qorlumr-launcher" pkg/bin/qorlumr
chmod 0755 pkg/bin/qorlumr
cp "$player" pkg/lib/qorlum/qorlumr
cp "$source_dir/resources/qorlum.html" pkg/share/qorlum/qorlum.html

# The entry the installer writes: the installed player in double quotes.
cat >home/.config/autostart/qorlumr.desktop <<ENTRY
[Desktop Entry]
Type=Application
Name=Qor Lumora on-hold player
Exec="$inst/qorlumr"
Terminal=false
X-GNOME-Autostart-enabled=true
ENTRY

# The Exec line as a desktop splits it: the string value's escapes first, then arguments split
# at spaces outside double quotes, where a backslash quotes the next character; NUL-separated.
exec_words() {
  python3 - "$1" <<'PY'
import sys
exec_line = None
group = None
for line in open(sys.argv[1], encoding="utf-8"):
    line = line.strip()
    if line.startswith("["):
        group = line
    elif group == "[Desktop Entry]" and line.startswith("Exec="):
        exec_line = line[len("Exec="):]
value, i = "", 0
while i < len(exec_line):
    c = exec_line[i]
    if c == "\\" and i + 1 < len(exec_line):
        i += 1
        c = {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(exec_line[i], exec_line[i])
    value += c
    i += 1
words, word, quoted, i, started = [], "", False, 0, False
while i < len(value):
    c = value[i]
    if quoted and c == "\\" and i + 1 < len(value):
        i += 1
        word += value[i]
    elif c == '"':
        quoted, started = not quoted, True
    elif c == " " and not quoted:
        if word or started:
            words.append(word)
        word, started = "", False
    else:
        word += c
    i += 1
if word or started:
    words.append(word)
sys.stdout.write("\0".join(words))
PY
}

cat >start-from-entry <<INNER
set -e
for part in bin lib share; do
  mount -t overlay overlay -o "lowerdir=$work/pkg/\$part:/usr/\$part" "/usr/\$part"
done
[ -n "\${READ_ONLY:-}" ] && { mount --bind "$inst" "$inst"; mount -o remount,bind,ro "$inst"; }
mapfile -d '' words < <(cat "$work/exec-words")
exec "\${words[@]}"
INNER
exec_words home/.config/autostart/qorlumr.desktop >exec-words

# An older installation: its player and help are other bytes (the player's with a few more
# after them, which still runs).
make_old_copy() {
  cp "$player" "$inst/qorlumr"
  printf 'an older build' >>"$inst/qorlumr"
  chmod 0755 "$inst/qorlumr"
  printf '<!-- older help -->\n' >>"$inst/qorlum.html"
}

# What the user would lose: every file of the installation but the programs and the help
# (the state file and the audio), by their bytes, and the settings as the tool reads them.
library() {
  (cd "$inst" && find . -maxdepth 1 -type f ! -name qorlumr ! -name uninst ! -name qorlum.html \
    ! -name '*.lock' ! -name '*.sock' -printf '%f\n' | sort | xargs -r sha256sum)
  "$tool" state dump "$inst" | python3 -c 'import json,sys; print(json.dumps(json.load(sys.stdin)["settings"], sort_keys=True))'
}

# Starts the entry in the namespace until the installed player process runs and has lasted 2 s,
# then ends it; $launched says whether it did. Its stderr goes to ERR.
launch() {
  (cd / && HOME="$work/home" XDG_DATA_HOME='' XDG_CONFIG_HOME='' exec unshare --mount bash \
    "$work/start-from-entry") 2>"$1" >/dev/null &
  local pid=$!
  held_until_up "$pid" installed_player_runs "$pid"
}

echo "an older copy started from the autostart entry:"
make_old_copy
before=$(library)
launch old.err
cat old.err
[ "$launched" = 1 ] || fail "the updated player did not start"
cmp -s "$player" "$inst/qorlumr" || fail "the player was not replaced by the package's"
cmp -s pkg/share/qorlum/qorlum.html "$inst/qorlum.html" || fail "the help was not replaced"
[ "$(grep -c "updated qorlum.html, qorlumr in $inst to the package's qorlumr " old.err)" = 1 ] ||
  fail "the update was not said in one line"
after=$(library)
[ "$before" = "$after" ] || { fail "the update changed the programme:"; diff <(echo "$before") <(echo "$after") || true; }

echo "the package's copy started from the autostart entry:"
inode=$(stat -c %i "$inst/qorlumr")
launch same.err
[ "$launched" = 1 ] || fail "the player did not start from the package's copy"
[ "$inode" = "$(stat -c %i "$inst/qorlumr")" ] || fail "a copy that is the package's was rewritten"
if grep -q "updated\|cannot update" same.err; then fail "an update was spoken of: $(cat same.err)"; fi

echo "an older copy that cannot be written:"
make_old_copy
old=$(sha256sum "$inst/qorlumr")
READ_ONLY=1 launch ro.err
export -n READ_ONLY
cat ro.err
[ "$launched" = 1 ] || fail "the installed copy did not play after the failed update"
[ "$(grep -c "cannot update" ro.err)" = 1 ] || fail "the failed update was not said once"
[ "$old" = "$(sha256sum "$inst/qorlumr")" ] || fail "the unwritable copy changed"

if [ "$fails" -ne 0 ]; then exit 1; fi
echo "a start from the autostart entry updates the installed copy: ok"
