#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Korvel Device developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the Debian packages korvel-device, korvel-deviced and korvel-gateway, their -dbgsym
# packages and the source package into dist/, then runs lintian on them.
#   scripts/package.sh [--gateway-host HOST] [--gateway-port PORT] [--service-domain DOMAIN]
#                      [--origin ORIGIN] [--reconnect-delay-ms MS] [--scrambler-start-key N]
#                      [--scrambler-multiplier N] [--scrambler-addend N]
# Each argument sets the CMake cache variable of cmake/KorvelDeployment.cmake of the same name
# (--gateway-host: KORVEL_GATEWAY_HOST); without them the packages carry the development values.
# The packages are built from a copy of the files git knows, in build-package/ (removed
# afterwards), so that the build never cleans or writes in the checkout.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  sed -n '9,13s/^# \{0,1\}//p' "$0" >&2
  exit "${1:-2}"
}

deployment=()
while [ $# -gt 0 ]; do
  case "$1" in
    --gateway-host | --gateway-port | --service-domain | --origin | --reconnect-delay-ms | \
      --scrambler-start-key | --scrambler-multiplier | --scrambler-addend)
      [ $# -ge 2 ] || usage
      variable=KORVEL_$(printf '%s' "${1#--}" | tr 'a-z-' 'A-Z_')
      deployment+=("-D$variable=$2")
      shift 2
      ;;
    -h | --help) usage 0 ;;
    *) usage ;;
  esac
done
# CMake checks the values; one with a space could not pass through make anyway.
for option in "${deployment[@]}"; do
  case "$option" in
    *[[:space:]]*)
      echo "package.sh: ${option#-D}: a value holds no spaces" >&2
      exit 2
      ;;
  esac
done

bash scripts/install-deps.sh

version=$(sed -n 's/^project(KorvelDevice VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
changelog_version=$(dpkg-parsechangelog --show-field Version)
if [ "$version" != "$changelog_version" ]; then
  echo "package.sh: debian/changelog is at $changelog_version, CMakeLists.txt at $version;" \
    "add an entry: dch --newversion $version" >&2
  exit 1
fi
for metainfo in data/*.metainfo.xml; do
  if ! grep -q "<release version=\"$version\"" "$metainfo"; then
    echo "package.sh: $metainfo has no <release version=\"$version\">" >&2
    exit 1
  fi
done

stage=$PWD/build-package
source_dir=$stage/korvel-device-$version
rm -rf "$stage"
mkdir -p "$source_dir" dist
# Tracked and new files, without what .gitignore leaves out; a tracked file deleted in the
# checkout is left out too.
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do
    if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi
  done |
  tar --create --null --files-from=- --file=- | tar --extract --directory="$source_dir"

(cd "$stage" && dpkg-source --build "korvel-device-$version")

# debhelper gives the build a HOME of its own, and ccache would keep its objects there: the
# cache named here outlives the build. CMake launches ccache with CCACHE_BASEDIR, and the copy's
# path stays the same from one run to the next.
export CCACHE_DIR=${CCACHE_DIR:-$(ccache --get-config cache_dir)}
DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}"
export DEB_BUILD_OPTIONS
export KORVEL_PACKAGE_DEPLOYMENT="${deployment[*]}"
(cd "$source_dir" && dpkg-buildpackage -us -uc -b)

rm -f dist/korvel-device*_* dist/korvel-gateway*_*
# Debian names the debug-symbol packages NAME-dbgsym_*.deb (not .ddeb, as Ubuntu does).
mv "$stage"/*.deb "$stage"/*.buildinfo "$stage"/*.changes "$stage"/*.dsc "$stage"/*.tar.* dist/
# The copy and its build tree with debug information take over a gigabyte; ccache keeps what a
# next build needs.
rm -rf "$stage"

lintian --fail-on error,warning --info --pedantic dist/korvel-device_"$version"_*.changes \
  dist/korvel-device_"$version".dsc
ls -l dist/
