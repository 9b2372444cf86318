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

bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"

# The player works in the directory that holds its program file: the installation is a copy of
# the program, its help document and the pack it imports on the first run.
dir="${QORLUM_DIR:-$HOME/.local/share/qorlum}"
mkdir -p "$dir"
cp build/release/src/app/qorlumr resources/qorlum.html "$dir/"
cp demo/audpck.qor "$dir/audpck.qor"
echo "run.sh: starting the player in $dir (close it from its window menu and confirm)"
exec "$dir/qorlumr" install
