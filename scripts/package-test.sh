#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Korvel Device developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs the packages that scripts/package.sh left in dist/ on this machine, runs each
# program, checks the installed desktop files and that the agent's unit is not turned on for
# every user, then purges the packages and checks that none of their files is left behind.
# It refuses to run where one of them is installed already: the purge would remove it.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive

shopt -s nullglob
debs=(dist/*.deb)
if [ ${#debs[@]} -eq 0 ]; then
  echo "package-test.sh: no package in dist/; run scripts/package.sh first" >&2
  exit 1
fi
packages=()
for deb in "${debs[@]}"; do packages+=("$(dpkg-deb --field "$deb" Package)"); done
for package in "${packages[@]}"; do
  if dpkg-query --show --showformat='${db:Status-Status}' "$package" 2>/dev/null |
    grep -qx installed; then
    echo "package-test.sh: $package is installed on this machine already" >&2
    exit 1
  fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "package-test.sh: $*" >&2
  exit 1
}

# What of the packages' paths exists before they come: directories of other packages.
for deb in "${debs[@]}"; do dpkg-deb --fsys-tarfile "$deb" | tar --list; done |
  sed 's|^\./|/|; s|/$||' | sort -u >"$scratch/contents"
while IFS= read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then echo "$path"; fi
done <"$scratch/contents" >"$scratch/before"

$SUDO apt-get install -y -q --no-install-recommends "${debs[@]/#/./}"

version=$(dpkg-query --show --showformat='${Version}' korvel-deviced)
[ "$(korvel-deviced --version)" = "korvel-deviced $version" ] || fail "korvel-deviced --version"
# Without a display: the version is answered before Qt starts.
env -u DISPLAY -u WAYLAND_DISPLAY korvel-device --version | grep -qF "$version" ||
  fail "korvel-device --version"
korvel-gateway --version | grep -qF "$version" || fail "korvel-gateway --version"
desktop-file-validate /usr/share/applications/fr.ostrana.KorvelDevice.desktop
appstreamcli validate --no-net /usr/share/metainfo/fr.ostrana.KorvelDevice.metainfo.xml \
  /usr/share/metainfo/fr.ostrana.KorvelDevice.Agent.metainfo.xml
[ ! -e /etc/systemd/user/default.target.wants/korvel-deviced.service ] ||
  fail "the agent's unit is enabled for every user"

# Every list starts with the root, as "/.".
for package in "${packages[@]}"; do dpkg-query --listfiles "$package"; done |
  grep -vx '/\.' | sort -u >"$scratch/installed"
$SUDO apt-get purge -y -q "${packages[@]}"

left=()
while IFS= read -r path; do
  if { [ -e "$path" ] || [ -L "$path" ]; } && ! grep -qxF "$path" "$scratch/before"; then
    left+=("$path")
  fi
done <"$scratch/installed"
if [ ${#left[@]} -gt 0 ]; then
  printf 'package-test.sh: left behind after the purge: %s\n' "${left[@]}" >&2
  exit 1
fi
echo "package-test.sh: ${packages[*]} installed, run and purged without a trace"
