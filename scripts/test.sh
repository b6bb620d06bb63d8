#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Korvel Device developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Sets up a fresh Debian 12 machine, builds Korvel Device and runs every test.
#   scripts/test.sh           the core without the GUI, then the window on top of it
#   scripts/test.sh --asan    the core's tests under AddressSanitizer and UBSan (no GUI)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
build_preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

if [ "${1:-}" = "--asan" ]; then
  build_preset asan
  ctest --preset asan -j "$jobs"
  exit 0
fi

# The core is built and tested once without Qt, so that it can never come to depend on it.
build_preset core
ctest --preset core -j "$jobs"
if [ -f app/CMakeLists.txt ]; then
  # The full tree compiles the core as the core tree did, so ccache hands it over; the core's
  # tests have run, the window's remain.
  build_preset default
  ctest --preset default -j "$jobs" -L gui
fi
