#!/usr/bin/env bash
# The packaging step that makes a delivered installer: a pack and help of one's own come out of
# the installer it makes exactly as given, and pieces the installer would refuse (an image that
# is no program, a pack that is none) are refused here, with one line and no file made.
# Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
append="$build/src/setup/qorlum-append-tail"
player="$build/src/app/qorlumr"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fails=0
check() { local what="$1"; shift; if ! "$@"; then echo "FAIL: $what"; fails=$((fails + 1)); fi; }

cd "$work"
printf 'H%s' "own pack bytes" >pack.qor
printf '<!DOCTYPE html><title>Own help</title>\n' >help.html
"$append" "$player" help.html pack.qor lumsetup
size() { stat -c %s "$1"; }
u32() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }
L="$(size lumsetup)"
help_start="$(u32 lumsetup $((L - 8)))"
pack_start="$(u32 lumsetup $((L - 4)))"
check "help_start is the player's length" test "$help_start" = "$(size "$player")"
check "pack_start follows the help" test "$pack_start" = "$((help_start + $(size help.html)))"
check "the image is the player as built" cmp -s <(head -c "$help_start" lumsetup) "$player"
check "the help is exact" cmp -s <(tail -c +"$((help_start + 1))" lumsetup | head -c "$(size help.html)") help.html
check "the pack is exact" cmp -s <(tail -c +"$((pack_start + 1))" lumsetup | head -c "$(size pack.qor)") pack.qor
check "the file is executable" test -x lumsetup

for bad in image pack; do
  status=0
  if [ "$bad" = image ]; then
    "$append" help.html help.html pack.qor out 2>err || status=$?
  else
    "$append" "$player" help.html help.html out 2>err || status=$?
  fi
  check "a bad $bad is refused" test "$status" = 1
  check "in one line" test "$(wc -l <err | tr -d ' ')" = 1
  check "and no file is made" test -z "$(ls out* 2>/dev/null)"
done

[ "$fails" -eq 0 ] || exit 1
echo "append tail: ok"
