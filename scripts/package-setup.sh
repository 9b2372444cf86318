#!/usr/bin/env bash
# scripts/package-setup.sh PACK HELP OUT: makes a delivered installer OUT that installs the
# player of the release build with the help document HELP and the initial pack PACK of the
# user's own, by the same packaging step that makes build/release/src/setup/lumsetup. OUT is
# started as (or renamed to) "lumsetup" or "install".
set -euo pipefail

if [ "$#" -ne 3 ]; then
  echo "usage: scripts/package-setup.sh PACK HELP OUT" >&2
  exit 2
fi
abs() { case "$1" in /*) printf '%s\n' "$1" ;; *) printf '%s/%s\n' "$PWD" "$1" ;; esac; }
pack="$(abs "$1")" help="$(abs "$2")" out="$(abs "$3")"
for f in "$pack" "$help"; do
  [ -f "$f" ] || { echo "package-setup.sh: no file $f" >&2; exit 2; }
done
[ -d "$(dirname "$out")" ] || { echo "package-setup.sh: no directory $(dirname "$out") for $out" >&2; exit 2; }
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target qorlumr qorlum-append-tail
cmake -DTOOL=build/release/src/setup/qorlum-append-tail -DIMAGE=build/release/src/app/qorlumr \
  -DHELP="$help" -DPACK="$pack" -DOUTPUT="$out" -P cmake/package_setup.cmake
echo "package-setup.sh: made $out"
