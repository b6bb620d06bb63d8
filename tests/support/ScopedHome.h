// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A home of the test's own for as long as it lives: HOME, XDG_CONFIG_HOME and XDG_DATA_HOME
// (where the trash is) point into it, and are put back as they were afterwards. GLib reads the
// home and data folders once per process: a test that trashes anything makes one home only,
// and CTest runs each test in a process of its own.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvel::test {

class ScopedHome {
 public:
  explicit ScopedHome(const std::filesystem::path& home);
  ~ScopedHome();
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace korvel::test
