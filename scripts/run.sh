#!/usr/bin/env bash
# Installs what is missing, builds the release preset, makes a demo installation from the demo
# pack and shows what the player would play from it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"

# The demo installation: the demo pack imported as the player imports a downloaded pack
# ("audpck.qor" in the installation directory, deleted once imported).
dir="${QORLUM_DIR:-build/demo-installation}"
mkdir -p "$dir"
cp demo/audpck.qor "$dir/audpck.qor"
build/release/tools/qorlum-tool import "$dir"
exec build/release/tools/qorlum-tool state dump "$dir"
