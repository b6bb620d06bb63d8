// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/DataDirectory.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/BaseFolders.h"

namespace korvel {
namespace {

constexpr char kProgramFolders[] = "Ostrana/Korvel_Device/";

std::string ProgramFolderUnder(const std::string& base) {
  // With no folder to put it under, a lone '/' stands in its place.
  return (base.empty() || base == "/" ? std::string("/") : base + "/") + kProgramFolders;
}

}  // namespace

std::string DataDirectory() {
  return ProgramFolderUnder(XdgConfigHome());
}

std::string UserSecretsDirectory() {
  return ProgramFolderUnder(XdgDataHome());
}

bool ForceDirectories(const std::string& directory) {
  namespace fs = std::filesystem;
  std::error_code error;
  // From the first missing folder down, each made for its user alone whatever the umask; the
  // folders that exist keep their permissions.
  std::vector<fs::path> missing;
  for (fs::path folder = fs::path(directory).lexically_normal(); !folder.empty();
       folder = folder.parent_path()) {
    if (folder.filename().empty()) folder = folder.parent_path();  // a trailing '/'
    if (fs::exists(folder, error) || error || folder == folder.parent_path()) break;
    missing.push_back(folder);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) == 0) {
      ::chmod(it->c_str(), 0700);
    } else if (errno != EEXIST) {
      return false;
    }
  }
  return fs::is_directory(directory, error);
}

}  // namespace korvel
