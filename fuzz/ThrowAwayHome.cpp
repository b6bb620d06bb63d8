// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ThrowAwayHome.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>

namespace korvel::fuzz {
namespace {

// Shared with RemoveHome because an atexit handler takes no arguments.
std::string home_folder;

void RemoveHome() {
  // Takes the failure that remove_all would otherwise throw; an exception leaving an exit handler
  // ends in std::terminate.
  std::error_code ignored;
  std::filesystem::remove_all(home_folder, ignored);
}

}  // namespace

std::string MakeThrowAwayHome() {
  namespace fs = std::filesystem;
  std::string home = (fs::temp_directory_path() / "korvel-fuzz-XXXXXX").string();
  // mkdtemp writes the unique name over the X's in place, so home is copied only afterwards.
  if (::mkdtemp(home.data()) == nullptr) std::abort();
  home_folder = home;
  // Registered after home_folder was constructed, so it runs before that string is destroyed.
  std::atexit(RemoveHome);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  // Where deleted entries go: the trash.
  ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  for (const char* folder : {"Documents", "Pictures", "Music", "Videos", "Downloads"})
    fs::create_directories(fs::path(home) / folder);
  return home;
}

}  // namespace korvel::fuzz
