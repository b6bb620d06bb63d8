// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/TrashCan.h"

#include <glib.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace korvel::test {
namespace fsys = std::filesystem;
namespace {

// Reads a trash folder and puts its entries back. Entries() first turns each info file into an
// entry through ReadInfo, then adds the files that have no info, and sorts the lot by name.
// Restore() takes such an entry and uses its name to find both the trashed file and its info.
// Nothing is cached, so each call sees the folder as it is then.
constexpr std::string_view kInfoSuffix = ".trashinfo";

std::string Unescaped(const std::string& text) {
  // GLib returns null for a malformed escape such as "%zz"; otherwise the string is ours to free
  // with g_free.
  const std::unique_ptr<char, decltype(&g_free)> plain(g_uri_unescape_string(text.c_str(), nullptr),
                                                       g_free);
  if (!plain) throw std::runtime_error("not a valid escaped path: " + text);
  return plain.get();
}

TrashedEntry ReadInfo(const fsys::path& info, const fsys::path& files) {
  TrashedEntry entry;
  const std::string file_name = info.filename().string();
  entry.name = file_name.substr(0, file_name.size() - kInfoSuffix.size());
  // symlink_status keeps a dangling link counted as present.
  entry.has_entry = fsys::exists(fsys::symlink_status(files / entry.name));
  std::ifstream in(info);
  std::string line;
  bool in_group = false;
  while (std::getline(in, line)) {
    if (line.starts_with('[')) {
      // Any other group header ends the group, so its keys are ignored.
      in_group = line == "[Trash Info]";
    } else if (in_group && line.starts_with("Path=")) {
      entry.original_path = Unescaped(line.substr(5));
    } else if (in_group && line.starts_with("DeletionDate=")) {
      entry.deletion_date = line.substr(13);
    }
  }
  return entry;
}

}  // namespace

std::vector<TrashedEntry> TrashCan::Entries() const {
  std::vector<TrashedEntry> entries;
  // With an error code, a missing folder gives an empty loop instead of an exception.
  std::error_code missing;
  for (const auto& info : fsys::directory_iterator(root_ / "info", missing)) {
    if (info.path().string().ends_with(kInfoSuffix)) entries.push_back(ReadInfo(info, Files()));
  }
  for (const auto& file : fsys::directory_iterator(Files(), missing)) {
    const std::string name = file.path().filename().string();
    if (!fsys::exists(root_ / "info" / (name + std::string(kInfoSuffix)))) {
      entries.push_back({name, "", "", true});
    }
  }
  std::sort(entries.begin(), entries.end(),
            [](const TrashedEntry& a, const TrashedEntry& b) { return a.name < b.name; });
  return entries;
}

void TrashCan::Restore(const TrashedEntry& entry) const {
  if (fsys::exists(fsys::symlink_status(entry.original_path))) {
    throw std::runtime_error("something is in the way: " + entry.original_path);
  }
  // Moved first: if the rename throws, the info is still there.
  fsys::rename(Files() / entry.name, entry.original_path);
  fsys::remove(root_ / "info" / (entry.name + std::string(kInfoSuffix)));
}

}  // namespace korvel::test
