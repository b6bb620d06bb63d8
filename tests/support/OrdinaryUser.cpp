// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/OrdinaryUser.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace korvel::test {
namespace {
// Forks so that giving up root, which cannot be taken back, stays within the child, and returns
// the outcome as an exit status: 0 for success, 1 for test failures, 2 when the hand-over failed.
// The parent reports anything but 0 as a failure of its own.
constexpr uid_t kNobody = 65534;
}

void RunAsOrdinaryUser(const std::filesystem::path& root, const std::function<void()>& body,
                       const std::function<void()>& prepare) {
  // Buffered output would otherwise be copied by the fork and could be printed twice.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (prepare) prepare();
    if (::geteuid() == 0) {
      bool handed_over = ::lchown(root.c_str(), kNobody, kNobody) == 0;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        handed_over = ::lchown(entry.path().c_str(), kNobody, kNobody) == 0 && handed_over;
      // The user changes last: without root the group calls would be refused.
      if (!handed_over || ::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
          ::setuid(kNobody) != 0)
        ::_exit(2);
    }
    body();
    // _exit does not flush stdio.
    std::fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child process failed";
}

}  // namespace korvel::test
