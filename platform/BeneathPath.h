// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Paths resolved beneath a folder: whatever ".." segments and links a path holds, what it
// reaches stays inside the folder. A path that would leave it fails with EACCES. Links that
// stay inside work, absolute ones included; the folder itself may be a link.

#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace korvel::fs {

class Beneath {
 public:
  // Opens the folder (links followed: it is the boundary, wherever it lies).
  explicit Beneath(const std::string& folder);

  const std::string& Folder() const { return folder_; }
  int Descriptor() const { return root_.Descriptor(); }

  // A path inside the folder split into the directory that holds its last component, opened
  // as a path descriptor (O_PATH), and that component's name, which is not followed. An
  // empty `name` means that `relative` names the folder itself.
  struct Parent {
    File directory;
    std::string name;
  };
  Parent ParentOf(std::string_view relative) const;

  // Opens what `relative` names, links followed, with open(2) `flags` and `mode`.
  File Open(std::string_view relative, int flags, unsigned mode = 0) const;

 private:
  File Walk(std::string_view relative, int flags, unsigned mode) const;

  std::string folder_;
  File root_;
};

}  // namespace korvel::fs
