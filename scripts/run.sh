#!/usr/bin/env bash
# Installs what is missing, builds the release preset and starts the player.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"

# For now the player's inspection tool: what the state of a fresh installation holds.
dir="${QORLUM_DIR:-$HOME/.local/share/qorlum}"
mkdir -p "$dir"
exec build/release/tools/qorlum-tool state dump "$dir"
