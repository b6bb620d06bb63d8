// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A file system mounted on a folder and seen by this process only: the calling thread moves to
// a mount namespace of its own first, and the threads it starts afterwards share it (threads
// already running keep the namespace they had). Where that is not allowed, WhyNot says so and
// the test skips.

#include <filesystem>
#include <string>

namespace korvel::test {

class PrivateMount {
 public:
  // Mounts a file system of `type` (as mount(8) -t takes it) with `options` on the existing
  // folder `at`.
  PrivateMount(const char* type, const std::string& options, std::filesystem::path at);
  // Unmounts it.
  ~PrivateMount();
  PrivateMount(const PrivateMount&) = delete;
  PrivateMount& operator=(const PrivateMount&) = delete;

  // Why it could not be mounted; empty when it was.
  const std::string& WhyNot() const { return why_not_; }

 private:
  std::filesystem::path at_;
  std::string why_not_;
  bool mounted_ = false;
};

}  // namespace korvel::test
