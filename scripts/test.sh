#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer preset warning-free and runs every test, then
# builds the fuzz targets (clang, warning-free) and runs each for a few seconds on a copy of its
# corpus, so they keep compiling and stay clean. FUZZ_SECONDS sets how long (default 10).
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

# The fuzz targets run even when a test failed, so one run shows both; either fails the run.
status=0
ctest --preset debug -j "$(nproc)" || status=$?
bash scripts/fuzz.sh --seconds "${FUZZ_SECONDS:-10}" || status=1
exit "$status"
