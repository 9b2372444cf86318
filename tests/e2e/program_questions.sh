#!/usr/bin/env bash
# Asking a program what it is answers and ends: --version on qorlumr, qorlum-tool and
# qorlum-shot; qorlumr --help and --version (as the player, as lumsetup, and through the
# package's launcher on an account with no installation) never install, start a first run or
# write anything. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

for program in "$build/tools/qorlum-tool" "$build/shot/qorlum-shot" "$build/src/app/qorlumr"; do
  name=$(basename "$program")
  out=$(timeout 20 "$program" --version) || fail "$name --version exited $?"
  [[ "$out" =~ ^$name\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "$name --version said: $out"
done

# The player and the installer in a directory of their own, with an empty home: a question must
# leave both as they were.
mkdir -p "$work/inst" "$work/home"
cp "$build/src/app/qorlumr" "$work/inst/qorlumr"
cp "$build/src/app/qorlumr" "$work/inst/lumsetup"
cp "$source_dir/demo/audpck.qor" "$work/inst/audpck.qor"
before=$(cd "$work" && find . | sort)
ask() { # PROGRAM ARG: runs it as a new account would, offscreen
  HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
    QT_QPA_PLATFORM=offscreen timeout 20 "$@" </dev/null
}
for program in qorlumr lumsetup; do
  for arg in --help --version; do
    status=0
    out=$(ask "$work/inst/$program" "$arg") || status=$?
    [ "$status" = 0 ] || fail "$program $arg exited $status (124: it started instead of answering)"
    case "$arg" in
      --help) [[ "$out" == usage:* ]] || fail "$program --help said: $out" ;;
      --version) [[ "$out" == "qorlumr "* ]] || fail "$program --version said: $out" ;;
    esac
  done
done
# The launcher, pointed at this build's player instead of /usr/lib/qorlum.
sed "s#^package_lib=.*#package_lib=$work/inst#" "$source_dir/packaging/qorlumr-launcher" >"$work/launcher"
for arg in --help --version; do
  status=0
  out=$(ask sh "$work/launcher" "$arg") || status=$?
  [ "$status" = 0 ] || fail "the launcher with $arg exited $status"
  [ -n "$out" ] || fail "the launcher with $arg said nothing"
done
after=$(cd "$work" && find . -path ./launcher -prune -o -print | sort)
[ "$before" = "$after" ] || { fail "a question changed files:"; diff <(echo "$before") <(echo "$after") || true; }
[ "$fails" -eq 0 ] && echo "every program answered its questions and wrote nothing"
exit $((fails > 0))
