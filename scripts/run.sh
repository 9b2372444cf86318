#!/usr/bin/env bash
# Installs what is missing, builds the release preset, makes a demo installation from the demo
# pack and starts the player there as on its first run, playing through the default sound
# device. The installation goes to $QORLUM_DIR (default ~/.local/share/qorlum).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display to show the player on." >&2
  echo "  To run it without one (it still plays): QT_QPA_PLATFORM=offscreen bash scripts/run.sh" >&2
  exit 1
fi
if [ ! -f demo/audpck.qor ]; then
  echo "run.sh: the demo pack demo/audpck.qor is missing" >&2
  exit 1
fi

# The player works in the directory that holds its program file: the installation is a copy of
# the program, its help document and the pack it imports on the first run.
dir="${QORLUM_DIR:-$HOME/.local/share/qorlum}"
mkdir -p "$dir"
dir="$(cd "$dir" && pwd -P)"

# A player already running there holds its program file (it cannot be replaced) and owns the
# state and sound files beside it; a second one must not share them.
for exe in /proc/[0-9]*/exe; do
  if [ "$(readlink "$exe" 2>/dev/null)" = "$dir/qorlumr" ]; then
    pid="${exe#/proc/}"
    echo "run.sh: a player is already running in $dir (process ${pid%/exe})." >&2
    echo "  Close it from its window menu and confirm, then run this again." >&2
    exit 1
  fi
done

bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)" --target qorlumr

cp build/release/src/app/qorlumr resources/qorlum.html "$dir/"
cp demo/audpck.qor "$dir/audpck.qor"
echo "run.sh: starting the player in $dir (close it from its window menu and confirm)"
exec "$dir/qorlumr" install
