// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/PrivateMount.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace korvel::test {

PrivateMount::PrivateMount(const char* type, const std::string& options, std::filesystem::path at)
    : at_(std::move(at)) {
  if (unshare(CLONE_NEWNS) != 0) {
    why_not_ = std::string("no mount namespace of its own: ") + std::strerror(errno);
    return;
  }
  // Mounts made here must not reach the namespace the test came from.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why_not_ = std::string("mounts not made private: ") + std::strerror(errno);
    return;
  }
  if (mount(type, at_.c_str(), type, 0, options.empty() ? nullptr : options.c_str()) != 0) {
    why_not_ = std::string(type) + " not mounted: " + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

PrivateMount::~PrivateMount() {
  if (mounted_) umount2(at_.c_str(), MNT_DETACH);
}

}  // namespace korvel::test
