#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Korvel Device and runs every test.
#   scripts/test.sh           the build without the GUI (the core alone), then the full build
#   scripts/test.sh --asan    the same tests under AddressSanitizer and UBSan (no GUI)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
run_preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
  ctest --preset "$1" -j "$jobs"
}

if [ "${1:-}" = "--asan" ]; then
  run_preset asan
  exit 0
fi

# The core is built and tested once without Qt, so that it can never come to depend on it.
run_preset core
if [ -f app/CMakeLists.txt ]; then
  run_preset default
fi
