// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/PrivateNames.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace korvel::test {
namespace {

constexpr const char* kHosts = "/etc/hosts";
constexpr const char* kNsswitch = "/etc/nsswitch.conf";

std::string Failed(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

PrivateNames::PrivateNames(const std::string& hosts) {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvel-names-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    why_ = Failed("no temporary folder");
    return;
  }
  dir_ = pattern;
  std::ofstream(dir_ / "hosts") << hosts;
  std::ofstream(dir_ / "nsswitch.conf") << "hosts: files\n";
  original_ = open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
  if (original_ < 0) {
    why_ = Failed("no namespace file");
    return;
  }
  if (unshare(CLONE_NEWNS) != 0) {
    why_ = Failed("a mount namespace cannot be made here");
    return;
  }
  entered_ = true;
  // Mounts made here must not reach the namespace the test came from.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why_ = Failed("mounts not made private");
    return;
  }
  if (mount((dir_ / "hosts").c_str(), kHosts, nullptr, MS_BIND, nullptr) != 0 ||
      mount((dir_ / "nsswitch.conf").c_str(), kNsswitch, nullptr, MS_BIND, nullptr) != 0) {
    why_ = Failed("the name files cannot be replaced");
  }
}

PrivateNames::~PrivateNames() {
  // Entering a mount namespace moves the thread to its root folder.
  const int cwd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (entered_ && setns(original_, CLONE_NEWNS) == 0) {
    if (cwd >= 0 && fchdir(cwd) != 0) std::abort();
  } else if (entered_) {
    // Still here (a thread started meanwhile shares this thread's file-system state): the
    // system's own files come back, the namespace otherwise mirrors the original.
    umount2(kHosts, MNT_DETACH);
    umount2(kNsswitch, MNT_DETACH);
  }
  if (cwd >= 0) close(cwd);
  if (original_ >= 0) close(original_);
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

}  // namespace korvel::test
