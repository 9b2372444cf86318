#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, test and run, when missing.
# Runs apt-get as root, or through sudo for a normal user.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev libqt6svg6
  libasound2-dev libpulse-dev libsndfile1-dev libsamplerate0-dev libebur128-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  pulseaudio pulseaudio-utils libasound2-plugins alsa-utils
  fonts-dejavu-core espeak-ng sox xdg-utils strace
  qt6-wayland weston
  xvfb openbox xdotool x11-utils
  desktop-file-utils dpkg-dev man-db groff-base lintian
  tzdata
  libebur128-dev
  ffmpeg
  libsodium-dev libcurl4-openssl-dev nginx minisign openssl
  libmicrohttpd-dev chromium curl iproute2 prometheus prometheus-node-exporter
  iputils-ping nftables vde-switch vde-wirefilter
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# The browser tests run playwright-core and axe-core (tests/console/package-lock.json) on Node:
# Debian's, unless a Node with npm is installed already.
command -v npm >/dev/null || missing+=(nodejs npm)
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
