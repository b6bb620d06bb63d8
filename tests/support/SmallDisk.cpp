// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/SmallDisk.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace korvel::test {

SmallDisk::SmallDisk(const char* size) {
  if (unshare(CLONE_NEWNS) != 0) {
    why_not_ = std::string("no mount namespace of its own: ") + std::strerror(errno);
    return;
  }
  // Mounts made here must not reach the namespace the test came from.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why_not_ = std::string("mounts not made private: ") + std::strerror(errno);
    return;
  }
  char pattern[] = "/tmp/korvel-full-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    why_not_ = std::string("no temporary folder: ") + std::strerror(errno);
    return;
  }
  root_ = pattern;
  const std::string options = std::string("size=") + size;
  if (mount("tmpfs", pattern, "tmpfs", 0, options.c_str()) != 0) {
    why_not_ = std::string("tmpfs not mounted: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallDisk::~SmallDisk() {
  if (mounted_) umount2(root_.c_str(), MNT_DETACH);
  std::error_code ignored;
  if (!root_.empty()) std::filesystem::remove(root_, ignored);
}

std::uint64_t SmallDisk::FreeBlocks() const {
  struct statvfs st {};
  statvfs(root_.c_str(), &st);
  return st.f_bfree;
}

}  // namespace korvel::test
