// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/UserFolders.h"

#include "platform/BaseFolders.h"

#include <fstream>
#include <string_view>

namespace korvel {
namespace {

struct FolderNames {
  std::string_view key;
  std::string_view default_name;
};

FolderNames NamesOf(UserFolder folder) {
  switch (folder) {
    case UserFolder::Documents:
      return {"XDG_DOCUMENTS_DIR", "Documents"};
    case UserFolder::Pictures:
      return {"XDG_PICTURES_DIR", "Pictures"};
    case UserFolder::Music:
      return {"XDG_MUSIC_DIR", "Music"};
    case UserFolder::Videos:
      return {"XDG_VIDEOS_DIR", "Videos"};
    case UserFolder::Downloads:
      return {"XDG_DOWNLOAD_DIR", "Downloads"};
  }
  return {};
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The value of a shell assignment: a double-quoted text with backslash escapes, or a bare word.
std::string AssignedValue(std::string_view text) {
  std::string value;
  if (!text.empty() && text.front() == '"') {
    for (std::size_t i = 1; i < text.size() && text[i] != '"'; ++i) {
      if (text[i] == '\\' && i + 1 < text.size()) ++i;
      value += text[i];
    }
    return value;
  }
  const auto end = text.find_first_of(" \t\r");
  return std::string(text.substr(0, end));
}

// The folder a value names: "$HOME/..." inside the home folder, or an absolute path. Anything
// else (a relative path) is not a valid entry and leaves the default in place.
std::string FolderOfValue(const std::string& value, const std::string& home) {
  for (std::string_view prefix : {std::string_view("$HOME"), std::string_view("${HOME}")}) {
    if (value.compare(0, prefix.size(), prefix) == 0 &&
        (value.size() == prefix.size() || value[prefix.size()] == '/')) {
      if (home.empty()) return std::string();
      return WithoutTrailingSlashes(home + value.substr(prefix.size()));
    }
  }
  if (!value.empty() && value.front() == '/') return WithoutTrailingSlashes(value);
  return std::string();
}

}  // namespace

std::optional<std::string> ConfiguredUserFolderPath(UserFolder folder) {
  const std::string_view key = NamesOf(folder).key;
  const std::string config = XdgConfigHome();
  if (config.empty()) return std::nullopt;
  const std::string home = HomeFolder();
  std::optional<std::string> result;
  std::ifstream file(config + "/user-dirs.dirs");
  std::string line;
  // The file is a shell fragment: the last assignment of a name counts.
  while (std::getline(file, line)) {
    std::string_view text(line);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (text.size() <= key.size() || text.compare(0, key.size(), key) != 0 ||
        text[key.size()] != '=') {
      continue;
    }
    std::string folder_path = FolderOfValue(AssignedValue(text.substr(key.size() + 1)), home);
    if (!folder_path.empty()) result = std::move(folder_path);
  }
  // A folder set to the home folder itself is how the user turns it off: there is none.
  if (result && *result == home) result->clear();
  return result;
}

std::string UserFolderPath(UserFolder folder) {
  if (std::optional<std::string> configured = ConfiguredUserFolderPath(folder)) {
    return std::move(*configured);
  }
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/" + std::string(NamesOf(folder).default_name);
}

}  // namespace korvel
