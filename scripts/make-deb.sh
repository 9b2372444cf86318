#!/usr/bin/env bash
# Builds the release preset and makes the Debian package with CPack in build/release, then
# shows its contents, validates its menu entry and runs lintian on it (installing lintian
# first when it is missing: it is needed here only). Prints the package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
(cd build/release && cpack -G DEB)

deb="$(ls -t build/release/qorlum_*.deb | head -n 1)"
echo "== contents of $deb"
dpkg-deb -c "$deb"
echo "== desktop-file-validate packaging/qorlum.desktop"
desktop-file-validate packaging/qorlum.desktop
echo "(valid)"

if ! command -v lintian >/dev/null 2>&1; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  echo "installing lintian"
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends lintian ||
    { "${sudo_cmd[@]}" apt-get update -q && DEBIAN_FRONTEND=noninteractive \
      "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends lintian; }
fi
echo "== lintian $deb"
# Root may run lintian only when it says so; what lintian finds is shown, not hidden.
lintian_args=()
if [ "$(id -u)" -eq 0 ]; then lintian_args=(--allow-root); fi
lintian "${lintian_args[@]}" --info "$deb" || echo "lintian reported the findings above"
echo "$deb"
