// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A tmpfs of a given size mounted on a new temporary folder, seen by this process only: the
// process moves to a mount namespace of its own first. Where that is not allowed, WhyNot says
// so and the test skips.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "support/PrivateMount.h"

namespace korvel::test {

class SmallDisk {
 public:
  // `size` as tmpfs takes it ("1m").
  explicit SmallDisk(const char* size);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // Why the disk could not be made; empty when it was.
  const std::string& WhyNot() const { return why_not_; }
  const std::filesystem::path& Root() const { return root_; }
  std::uint64_t FreeBlocks() const;

 private:
  std::filesystem::path root_;
  std::string why_not_;
  std::optional<PrivateMount> mount_;
};

}  // namespace korvel::test
