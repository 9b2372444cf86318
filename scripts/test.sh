#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer preset warning-free and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset debug
cmake --build --preset debug -j "$(nproc)"

# Services the end-to-end tests need (a sound server with a null sink) are started here and
# stopped when the run ends.
if [ -f scripts/sound-server.sh ]; then
  # shellcheck source=/dev/null
  source scripts/sound-server.sh
  sound_server_start
  trap sound_server_stop EXIT
fi

ctest --preset debug -j "$(nproc)"
