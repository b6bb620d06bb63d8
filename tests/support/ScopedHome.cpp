// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/ScopedHome.h"

#include <cstdlib>

namespace korvel::test {

// Copies the three variables before overwriting them, and the destructor replays the copies,
// keeping a variable that was unset apart from one that had a value.
ScopedHome::ScopedHome(const std::filesystem::path& home) {
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
    const char* value = std::getenv(name);
    // A copy, since the setenv calls below may invalidate the pointer from getenv.
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
}

ScopedHome::~ScopedHome() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      // Nullopt means there was no variable.
      unsetenv(name.c_str());
    }
  }
}

}  // namespace korvel::test
