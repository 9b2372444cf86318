#!/usr/bin/env bash
# The package's launcher brings the user's installation up to the package: an installed player,
# uninstaller and help that differ from the package's are replaced (mode kept) and it says so in
# one line, the messages, music and settings staying as they were; a copy that is the package's
# is left alone, not even rewritten; an installation that cannot be written says so in one line
# and its own copy still starts. The package is this build's player and help in a directory of
# the test's, the home a fake one. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
# shellcheck source=tests/e2e/player_fixture.bash
source "$(dirname "$0")/player_fixture.bash" "$1" "$2" qorlum_launcher

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

cd "$work"
make_playing_installation
# The package: the player and its help where the launcher looks for them.
mkdir -p pkg/lib pkg/share home
cp "$player" pkg/lib/qorlumr
cp "$source_dir/resources/qorlum.html" pkg/share/qorlum.html
sed -e "s#^package_lib=.*#package_lib=$work/pkg/lib#" \
  -e "s#^package_share=.*#package_share=$work/pkg/share#" \
  "$source_dir/packaging/qorlumr-launcher" >launcher
cp "$player" "$inst/uninst"

# An older installation: its programs and help are other bytes (here: the player's with a few
# more after them, which still runs), the uninstaller without the owner's execute bit for
# others, so that keeping the mode shows.
make_old_copy() {
  for name in qorlumr uninst; do
    cp "$player" "$inst/$name"
    printf 'an older build' >>"$inst/$name"
  done
  chmod 0755 "$inst/qorlumr"
  chmod 0750 "$inst/uninst"
  printf '<!-- older help -->\n' >>"$inst/qorlum.html"
}

# What the user would lose: the entries with the audio they name, the settings, and the audio's
# bytes (not the state file's: the player it starts may save its counts).
library() {
  "$tool" state dump "$inst" | python3 -c '
import json, sys
d = json.load(sys.stdin)
for table, rows in sorted(d.items()):
    if isinstance(rows, list):
        for r in rows:
            if isinstance(r, dict):
                print(table, r.get("name"), r.get("slot"), r.get("length"))
print("settings", json.dumps(d["settings"], sort_keys=True))
'
  (cd "$inst" && sha256sum afl*.aud)
}

# Runs SCRIPT (the launcher, or a script that ends in it) with the fake home until the player it
# started is up, then ends the player; $launched says whether it was. Up is answering `status`,
# or, with UP=running (a read-only installation has no socket), being the installed player
# process, still running 2 s later. Its stderr goes to ERR. Args: ERR [unshare --mount] SCRIPT.
answers_status() { "$tool" status "$inst" >/dev/null 2>&1; }
launch() {
  local err="$1"
  shift
  (cd / && HOME="$work/home" XDG_DATA_HOME= QORLUM_DIR="$inst" exec "$@") 2>"$err" >/dev/null &
  local pid=$!
  if [ "${UP:-}" = running ]; then
    held_until_up "$pid" installed_player_runs "$pid"
  else
    held_until_up "$pid" answers_status
  fi
}

echo "an older copy:"
make_old_copy
before=$(library)
launch old.err sh "$work/launcher"
cat old.err
[ "$launched" = 1 ] || fail "the updated player did not start"
for name in qorlumr uninst; do
  cmp -s "$player" "$inst/$name" || fail "$name was not replaced by the package's"
done
cmp -s pkg/share/qorlum.html "$inst/qorlum.html" || fail "the help was not replaced"
[ "$(stat -c %a "$inst/qorlumr")" = 755 ] || fail "qorlumr's mode was not kept"
[ "$(stat -c %a "$inst/uninst")" = 750 ] || fail "uninst's mode was not kept"
[ "$(grep -c "updated qorlum.html, uninst, qorlumr in $inst to the package's qorlumr " old.err)" = 1 ] ||
  fail "the update was not said in one line"
after=$(library)
[ "$before" = "$after" ] || { fail "the update changed the library:"; diff <(echo "$before") <(echo "$after") || true; }
[ -z "$(cd "$inst" && ls -A | grep '\.part\.' || true)" ] || fail "temporary files left: $(ls -A "$inst")"

echo "the package's copy:"
inodes=$(stat -c '%n %i' "$inst/qorlumr" "$inst/uninst" "$inst/qorlum.html")
launch same.err sh "$work/launcher"
[ "$launched" = 1 ] || fail "the player did not start from the package's copy"
[ "$inodes" = "$(stat -c '%n %i' "$inst/qorlumr" "$inst/uninst" "$inst/qorlum.html")" ] ||
  fail "a copy that is the package's was rewritten"
if grep -q "updated\|cannot update" same.err; then fail "the launcher spoke of an update: $(cat same.err)"; fi

echo "an older copy that cannot be written:"
make_old_copy
old=$(sha256sum "$inst/qorlumr" "$inst/uninst")
if [ "$(id -u)" = 0 ]; then
  # Root writes through permissions: the installation is bound read-only over itself instead,
  # in a mount namespace of the launcher's own.
  unshare --mount true 2>/dev/null || { echo "no mount namespace here"; exit 77; }
  cat >ro-launcher <<INNER
mount --bind "$inst" "$inst" && mount -o remount,bind,ro "$inst" || exit 90
exec sh "$work/launcher"
INNER
  UP=running launch ro.err unshare --mount sh "$work/ro-launcher"
else
  chmod a-w "$inst"
  UP=running launch ro.err sh "$work/launcher"
  chmod u+w "$inst"
fi
cat ro.err
[ "$(grep -c "cannot update" ro.err)" = 1 ] || fail "the failed update was not said in one line"
grep -qE "cannot update $inst/qorlum.html to the package's version \((Read-only file system|Permission denied)\)" ro.err ||
  fail "the line does not say what failed and why"
[ "$old" = "$(sha256sum "$inst/qorlumr" "$inst/uninst")" ] || fail "the unwritable copy changed"
[ "$launched" = 1 ] || fail "the installed copy did not start after the failed update"

echo "a question, whatever follows it:"
# Asked where no installation is yet, it answers from the package's player and installs nothing.
for question in "--help extra" "--version extra words" "-h x"; do
  # shellcheck disable=SC2086
  out=$(cd / && HOME="$work/home" XDG_DATA_HOME= QORLUM_DIR="$work/none" timeout 60 \
    sh "$work/launcher" $question 2>&1) || fail "qorlumr $question exited $?"
  case "$question" in
    --version*) want="qorlumr " ;;
    *) want="usage: qorlumr" ;;
  esac
  [[ "$out" == "$want"* ]] || fail "qorlumr $question said: $out"
  [ ! -e "$work/none" ] || fail "qorlumr $question installed the player"
done

if [ "$fails" -ne 0 ]; then
  echo "player log:"; cat "$work/player.log" 2>/dev/null || true
  exit 1
fi
echo "the launcher updates the installed copy: ok"
