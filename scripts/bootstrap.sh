#!/usr/bin/env bash
# Installs the Debian packages Kiraso needs to build and test, when missing.
# Uses sudo when not run as root. Installs nothing from anywhere else.
set -euo pipefail

packages=(
  build-essential cmake pkg-config file
  libncurses-dev libchafa-dev libsdl2-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev
)
mode=${1:-}
if [ "$mode" = "--web" ] || [ "$mode" = "--test" ]; then
  # The browser page: Debian's emscripten (its libraries come prebuilt; no
  # ports, which would need the network).
  packages+=(emscripten)
fi
if [ "$mode" = "--test" ]; then
  # xvfb and xterm need the core X fonts, which come only as recommendations.
  packages+=(libvterm-dev tmux faketime xvfb xauth xfonts-base fonts-dejavu-core xterm xdotool imagemagick x11-utils
             clang libclang-rt-14-dev bc python3 groff-base man-db)
  # The browser tests drive Debian's Chromium; they never download a browser.
  packages+=(chromium)
fi
if [ "$mode" = "--web" ] || [ "$mode" = "--test" ]; then
  # Node.js and npm from Debian, unless the machine has its own: a Node.js
  # that brings npm along conflicts with Debian's npm package.
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "bootstrap: installing ${missing[*]}" >&2
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "bootstrap: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
