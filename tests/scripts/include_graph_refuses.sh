#!/usr/bin/env bash
# The folder checker fails where the house would break unseen: no directory given, an include
# of no project file, a library folder in another's namespace, a folder note that is missing or
# longer than three lines. Each case is a small tree of its own; a whole tree passes.
# Args: SOURCE_DIR (for the script).
set -euo pipefail
checker="$1/scripts/include-graph.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

note() { printf 'Holds it.\nMay include the core.\nIncluded by nothing.\n' >"$1/README.md"; }

# A tree that passes: the core's lowest folder and the fleet, which includes it by name.
whole() {
    local t="$work/$1"
    mkdir -p "$t/src/core/library" "$t/src/fleet"
    printf '#pragma once\nnamespace qorlum {}\n' >"$t/src/core/library/bytes.h"
    printf '#include "library/bytes.h"\nnamespace qorlum::fleet {}\n' >"$t/src/fleet/a.cpp"
    printf '#include "fleet/a.h"\nnamespace qorlum::fleet {}\n' >"$t/src/fleet/b.cpp"
    printf '#pragma once\n' >"$t/src/fleet/a.h"
    note "$t/src/core/library"
    note "$t/src/fleet"
    echo "$t"
}

expect() { # STATUS WHAT -- ARGS...
    local want="$1" what="$2"
    shift 3
    local got=0
    out=$(python3 "$checker" "$@" 2>&1) || got=$?
    if [ "$got" != "$want" ]; then
        echo "FAIL: $what: exit $got, not $want"
        echo "$out"
        exit 1
    fi
    if [ -n "${needle:-}" ] && ! grep -qF "$needle" <<<"$out"; then
        echo "FAIL: $what: no \"$needle\" in:"
        echo "$out"
        exit 1
    fi
}

needle="" expect 0 "a whole tree" -- "$(whole ok)" --check
needle="usage" expect 2 "no directory" -- --check
needle="usage" expect 2 "a directory that is not there" -- "$work/none" --check
t=$(whole unresolved)
printf '#include "fleet/missing.h"\nnamespace qorlum::fleet {}\n' >"$t/src/fleet/c.cpp"
needle='"fleet/missing.h", which is no file' expect 1 "an unresolved include" -- "$t" --check
t=$(whole namespace)
printf 'namespace qorlum::tool {}\n' >"$t/src/fleet/c.cpp"
needle="opens no namespace qorlum::fleet" expect 1 "another folder's namespace" -- "$t" --check
t=$(whole long_note)
printf 'one\ntwo\nthree\nfour\n' >"$t/src/fleet/README.md"
needle="has 4 lines" expect 1 "a long note" -- "$t" --check
t=$(whole no_note)
rm "$t/src/fleet/README.md"
needle="src/fleet has no README.md" expect 1 "no note" -- "$t" --check
echo "the checker refuses every broken tree and passes the whole one"
