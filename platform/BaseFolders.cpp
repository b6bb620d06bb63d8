// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/BaseFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace korvel {
namespace {

// Finds each folder through a chain of fallbacks, from environment variable to home folder to
// password database. A variable that is unset, empty or relative is passed over, and an empty
// result means that the chain ran out, so callers test for it before appending a name.
std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string XdgFolder(const char* variable, const char* under_home) {
  std::string folder = AbsoluteEnv(variable);
  if (folder.empty()) {
    const std::string home = HomeFolder();
    if (home.empty()) return {};
    // A home of "/" is dropped, giving "/.config" rather than "//.config".
    folder = (home == "/" ? "" : home) + under_home;
  }
  return WithoutTrailingSlashes(std::move(folder));
}

}  // namespace

std::string HomeFolder() {
  std::string home = AbsoluteEnv("HOME");
  if (!home.empty()) return WithoutTrailingSlashes(std::move(home));
  const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf() gives -1 when it sets no limit. The strings in `entry` point into this buffer, so
  // the folder is returned as a copy.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return WithoutTrailingSlashes(found->pw_dir);
  }
  return {};
}

std::string XdgConfigHome() {
  return XdgFolder("XDG_CONFIG_HOME", "/.config");
}

std::string XdgDataHome() {
  return XdgFolder("XDG_DATA_HOME", "/.local/share");
}

}  // namespace korvel
