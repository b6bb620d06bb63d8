// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The property of a fuzz target: a failure names the check that failed and stops the run at
// once, and libFuzzer keeps the input that broke it.

#include <cstdio>
#include <cstdlib>

namespace korvel::fuzz {

inline void Check(bool condition, const char* file = __builtin_FILE(),
                  int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "check failed at %s:%d\n", file, line);
  std::abort();
}

}  // namespace korvel::fuzz
