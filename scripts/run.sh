#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Korvel Device and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

if [ -x build/app/korvel-device ]; then
  exec build/app/korvel-device "$@"
fi
echo "Built. There is no program to start yet: the core library and its tests are in build/."
echo "Run the tests with: scripts/test.sh"
