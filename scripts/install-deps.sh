#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Korvel Device developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs every Debian 12 package needed to build, run, test and benchmark Korvel Device.
#   scripts/install-deps.sh           for this machine
#   scripts/install-deps.sh --arm64   and for cross-building the core to 64-bit ARM and running
#                                     its tests under qemu-user (Debian's multiarch packages)
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  clang-14 libclang-rt-14-dev clang-format
  libboost1.81-dev libssl-dev openssl libsystemd-dev libglib2.0-dev libglib2.0-bin
  libsecret-1-dev gnome-keyring
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-webengine-dev libqt6dbus6
  libqt6opengl6-dev libgl-dev
  libqt6svg6 qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  libgtest-dev libgmock-dev googletest libbenchmark-dev rapidjson-dev
  xvfb xauth dbus dbus-x11 procps imagemagick
  xdotool optipng dunst python3-gi
  reuse scdoc
  debhelper dpkg-dev lintian desktop-file-utils appstream librsvg2-bin systemd
  iproute2 nftables
  glib-networking gsettings-desktop-schemas tinyproxy-bin microsocks
  libproxy1-plugin-kconfig libkf5config-bin libproxy1-plugin-webkit
  libsqlite3-dev sqlite3
  qt6-wayland weston at-spi2-core python3-pyatspi
)

# No libsecret-1-dev:arm64: Debian 12 cannot install it beside the build machine's own (its
# libgcrypt20-dev is not multiarch), so the arm64 core is built without the Secret Service.
arm64_packages=(
  crossbuild-essential-arm64 qemu-user-static binfmt-support
  libboost1.81-dev:arm64 libssl-dev:arm64 libsystemd-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64
  libglib2.0-dev:arm64 libsqlite3-dev:arm64
)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
needs_update=false
if [ "${1:-}" = "--arm64" ]; then
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $SUDO dpkg --add-architecture arm64
    needs_update=true
  fi
  packages+=("${arm64_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ] || $needs_update; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
