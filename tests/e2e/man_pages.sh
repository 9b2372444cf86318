#!/usr/bin/env bash
# The manual pages as `man` shows them: qorlum-tool's page (written from the command table and
# the error table) and the hand-written ones each have EXIT STATUS, ENVIRONMENT, FILES and
# SEE ALSO; the tool's page lists every exit status the error table has, the variables the
# programs read and the installation's files. Args: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
tool="$build/tools/qorlum-tool"
command -v man >/dev/null || { echo "man is not installed"; exit 77; }

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
shown() { MANPAGER=cat MANWIDTH=100 man -l "$1" 2>/dev/null; }

cmp -s "$build/tools/qorlum-tool.1" <("$tool" --man) || fail "the built page is not what --man writes"
for page in "$build/tools/qorlum-tool.1" "$source_dir/docs/qorlumr.1" "$source_dir/docs/qorlum-shot.1"; do
    text=$(shown "$page")
    for section in "EXIT STATUS" ENVIRONMENT FILES "SEE ALSO"; do
        grep -q "^$section\$" <<<"$text" || fail "$(basename "$page") has no $section"
    done
done

text=$(shown "$build/tools/qorlum-tool.1")
section() { sed -n "/^$1\$/,/^[A-Z]/p" <<<"$text" | tr -s " "; }
for status in 0 1 2 3; do
    section "EXIT STATUS" | grep -Eq "^ +$status( |$)" || fail "EXIT STATUS lists no $status"
done
section "EXIT STATUS" | grep -q "no player is running" || fail "EXIT STATUS does not say what 3 is"
for variable in QORLUM_DIR QORLUM_DRIVE_A QORLUM_DRIVE_B TZ; do
    section ENVIRONMENT | grep -q "$variable" || fail "ENVIRONMENT names no $variable"
done
for file in qorlum.dat qorlum.bak qorlum.lock qorlum.sock afl000.aud; do
    section FILES | grep -q "$file" || fail "FILES names no $file"
done
section "SEE ALSO" | grep -q "qorlum-manifest(5)" || fail "SEE ALSO does not point at the manifest's page"

if [ "$fails" -ne 0 ]; then
    echo "$fails check(s) failed"
    exit 1
fi
echo "the manual pages have their sections"
