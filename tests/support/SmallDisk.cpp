// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/SmallDisk.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace korvel::test {

// Makes an empty folder, then mounts a tmpfs on it through PrivateMount, whose reason for failing
// becomes this object's own.
SmallDisk::SmallDisk(const char* size) {
  char pattern[] = "/tmp/korvel-full-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    why_not_ = std::string("no temporary folder: ") + std::strerror(errno);
    return;
  }
  root_ = pattern;
  mount_.emplace("tmpfs", std::string("size=") + size, root_);
  why_not_ = mount_->WhyNot();
}

SmallDisk::~SmallDisk() {
  // Unmount first: a folder cannot be removed while it is a mount point.
  mount_.reset();
  std::error_code ignored;
  if (!root_.empty()) std::filesystem::remove(root_, ignored);
}

std::uint64_t SmallDisk::FreeBlocks() const {
  struct statvfs st {};
  // Counts blocks of f_frsize bytes, not bytes.
  statvfs(root_.c_str(), &st);
  return st.f_bfree;
}

}  // namespace korvel::test
