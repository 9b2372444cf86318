#!/usr/bin/env bash
# The programs of a hardened build carry what lintian's hardening checks look for: a PIE
# executable, relro and bind-now, the stack protector and fortified libc calls.
# Usage: hardened.sh PROGRAM...
set -u
status=0
for program in "$@"; do
  header=$(readelf -h "$program") || { echo "$program: not readable"; status=1; continue; }
  dynamic=$(readelf -d "$program")
  segments=$(readelf -lW "$program")
  symbols=$(readelf --dyn-syms -W "$program")
  fail() { echo "$program: $1"; status=1; }
  grep -q 'Type:[[:space:]]*DYN' <<<"$header" || fail "not a position-independent executable"
  grep -q 'GNU_RELRO' <<<"$segments" || fail "no relro segment"
  grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || fail "not linked with -z now"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "no stack protector"
  grep -Eq '__[a-z0-9_]+_chk(@|$| )' <<<"$symbols" || fail "no fortified libc function"
done
[ "$status" -eq 0 ] && echo "hardened: $*"
exit "$status"
