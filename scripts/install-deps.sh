#!/usr/bin/env bash
# Installs every Debian 12 package needed to build, run, test and benchmark Korvel Device.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  clang-14 libclang-rt-14-dev clang-format
  libboost1.81-dev libssl-dev openssl libsystemd-dev
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev libqt6dbus6 libqt6opengl6-dev libgl-dev
  libqt6svg6
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth dbus dbus-x11 procps imagemagick
  xdotool optipng dunst
  iproute2 nftables
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
