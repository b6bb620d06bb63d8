// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The instruction sets the base64 codec's hot loops run on. The codec takes the fastest one the
// processor has; tests and benchmarks choose each in turn to hold them against one another.

#include <vector>

namespace korvel {

// x86-64 builds only have the vector paths; every other build runs the portable one.
enum class Base64Path { kPortable, kAvx2, kAvx512 };

// The paths this processor runs, the portable one first and the fastest last.
std::vector<Base64Path> SupportedBase64Paths();

// The path the codec uses now.
Base64Path CurrentBase64Path();

// Makes every thread's codec use `path` from now on, or the fastest supported path below it
// when the processor lacks it; returns the path now in use.
Base64Path UseBase64Path(Base64Path path);

const char* Base64PathName(Base64Path path);

}  // namespace korvel
