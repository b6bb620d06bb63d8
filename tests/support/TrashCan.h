// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The user's home trash as a desktop's file manager reads it: each entry of Trash/files with
// the original path and date of its Trash/info/<name>.trashinfo, and the way "Restaurer" puts
// an entry back.

#include <filesystem>
#include <string>
#include <vector>

namespace korvel::test {

struct TrashedEntry {
  std::string name;           // in Trash/files
  std::string original_path;  // the info's Path, unescaped
  std::string deletion_date;  // the info's DeletionDate as written
  bool has_entry = false;     // Trash/files/<name> exists, links not followed
};

class TrashCan {
 public:
  // The trash in `data_home` ($XDG_DATA_HOME).
  explicit TrashCan(const std::filesystem::path& data_home) : root_(data_home / "Trash") {}

  std::filesystem::path Files() const { return root_ / "files"; }
  // Every info file, sorted by name, and every entry of Trash/files that has none, whose
  // original path is then empty.
  std::vector<TrashedEntry> Entries() const;
  // Moves the entry back to its original path (never over an existing one) and drops its info.
  void Restore(const TrashedEntry& entry) const;

 private:
  std::filesystem::path root_;
};

}  // namespace korvel::test
