// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The places the file service never reads, lists or changes: the user's secrets, the
// program's own files and the kernel's folders (one table, in ProtectedPaths.cpp), and the
// folders the user adds. Each counts at its path and, where links lead elsewhere, at its real
// path too. Paths are native and real (platform/RealPath.h).

#include <string>
#include <string_view>
#include <vector>

namespace korvel::files {

class ProtectedPaths {
 public:
  ProtectedPaths() = default;

  // The places for the environment as it is now: those of the table when `secrets` is true,
  // and the user's `extra` folders, which count whatever `secrets` says (those that are not
  // absolute are left out). A place that does not exist yet counts from the moment it does.
  static ProtectedPaths Find(bool secrets, const std::vector<std::string>& extra);

  // True when a real path is a protected place or lies within one.
  bool Covers(std::string_view real_path) const;
  // True when a protected place lies strictly within a real path: a folder that holds one.
  bool HoldsAny(std::string_view real_path) const;
  // The names of the protected places directly in a real folder (its protected entries).
  std::vector<std::string_view> NamesIn(std::string_view real_folder) const;

  // The home folder's real path; empty when there is no home.
  const std::string& Home() const { return home_; }

 private:
  void Add(const std::string& path);

  std::vector<std::string> places_;  // sorted, without duplicates
  std::string home_;
};

}  // namespace korvel::files
