#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Korvel Device developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Cross-builds the core (no GUI) for 64-bit ARM and runs its tests under qemu-user.
#   scripts/arm64-test.sh
# The packages come from Debian's multiarch archive (scripts/install-deps.sh --arm64).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --arm64

# Test programs that start other programs of the build (the agent, the development gateway)
# need the kernel to hand ARM programs to the emulator by itself.
if [ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
  if [ ! -e /proc/sys/fs/binfmt_misc/register ] && [ "$(id -u)" -eq 0 ]; then
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null || true
  fi
  if [ -w /proc/sys/fs/binfmt_misc/register ]; then
    update-binfmts --enable qemu-aarch64 2>/dev/null || true
  fi
fi

build=build-arm64
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_GUI=OFF -DKORVEL_BUILD_TESTS=ON \
  -DKORVEL_BUILD_BENCH=OFF -DKORVEL_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

# Every test runs under qemu-user. Without the kernel's hand-over (no binfmt_misc, as in some
# containers) the agent's tests cannot start korvel-deviced, an ARM program, and are left out.
skip_pattern='^$'
if [ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
  echo "No binfmt_misc hand-over to qemu-aarch64: the AgentHome tests are left out." >&2
  skip_pattern='^AgentHome\.'
fi
start=$(date +%s)
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure -E "$skip_pattern" --timeout 900
echo "arm64 tests under qemu-user: $(($(date +%s) - start)) s"
