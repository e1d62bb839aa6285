#!/usr/bin/env bash
# Installs the Debian packages Kiraso needs, when missing:
#   bootstrap.sh                to build the program (`make run`, `make install`)
#   bootstrap.sh --package      also to pack it (`make package`)
#   bootstrap.sh --web          also to build the browser page (`make web`)
#   bootstrap.sh --unit         also to build and run the unit tests (`make check`)
#   bootstrap.sh --test         also to build and run every test and benchmark
#   bootstrap.sh --cross-arm64  the arm64 cross compiler, the :arm64 libraries
#                               (Debian multiarch) and qemu-user to run them
#   bootstrap.sh --list ...     print the packages of those sets, install nothing
# Uses sudo when not run as root. Installs nothing from anywhere else.
set -euo pipefail

list=false
sets=()
for arg in "$@"; do
  case "$arg" in
    --list) list=true ;;
    --package | --web | --unit | --test | --cross-arm64) sets+=("${arg#--}") ;;
    *) echo "bootstrap: unknown argument '$arg' (--package, --web, --unit, --test, --cross-arm64, --list)" >&2; exit 2 ;;
  esac
done

# What the program needs to build: compiler, CMake, and its libraries.
packages=(build-essential cmake pkg-config libncurses-dev libchafa-dev libsdl2-dev libpng-dev)
cross_arch=""
for set in "${sets[@]+"${sets[@]}"}"; do
  case "$set" in
    # CPack finds the libraries' packages through file and dpkg-shlibdeps (dpkg-dev).
    package) packages+=(file dpkg-dev) ;;
    # The browser page: Debian's emscripten (its libraries come prebuilt; no
    # ports, which would need the network).
    web) packages+=(emscripten) ;;
    # The unit tests run in-process: no browser, display or emulator.
    unit) packages+=(libgtest-dev libgmock-dev libvterm-dev) ;;
    # xvfb and xterm need the core X fonts, which come only as recommendations.
    # The browser tests drive Debian's Chromium; they never download a browser.
    test) packages+=(file dpkg-dev libgtest-dev libgmock-dev libbenchmark-dev
                     libvterm-dev tmux faketime xvfb xauth xfonts-base fonts-dejavu-core xterm xdotool imagemagick
                     x11-utils clang libclang-rt-14-dev bc python3 groff-base man-db lintian desktop-file-utils
                     emscripten chromium) ;;
    cross-arm64) cross_arch=arm64
                 packages+=(g++-aarch64-linux-gnu qemu-user
                            libncurses-dev:arm64 libchafa-dev:arm64 libsdl2-dev:arm64 libpng-dev:arm64
                            libgtest-dev:arm64 libgmock-dev:arm64 libvterm-dev:arm64) ;;
  esac
done

for set in "${sets[@]+"${sets[@]}"}"; do
  if [ "$set" = web ] || [ "$set" = test ]; then
    # Node.js and npm from Debian, unless the machine has its own: a Node.js
    # that brings npm along conflicts with Debian's npm package.
    command -v node >/dev/null || packages+=(nodejs)
    command -v npm >/dev/null || packages+=(npm)
    break
  fi
done

if $list; then
  printf '%s\n' "${packages[@]}"
  exit 0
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
# The :arm64 packages come through multiarch: apt learns of them once the
# architecture is added, with the next update.
if [ -n "$cross_arch" ] && ! dpkg --print-foreign-architectures | grep -qx "$cross_arch"; then
  "${sudo[@]}" dpkg --add-architecture "$cross_arch"
fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
