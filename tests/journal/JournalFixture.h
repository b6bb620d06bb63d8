// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A folder of the test's own for a journal file, and what the journal's tests share.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "journal/ActivityEntry.h"
#include "journal/ActivityQuery.h"
#include "journal/ActivityWriter.h"

namespace korvel::test {

// The notices a writer says, kept for the test.
class Notices {
 public:
  journal::ActivityWriter::Notice Hear();
  std::vector<std::string> Said() const;
  std::size_t Count(const std::string& text) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> said_;
};

class JournalTest : public ::testing::Test {
 public:
  // An entry of a file call, `n` telling it apart.
  static journal::ActivityEntry Call(int n, const char* call = "filesystem.file.read",
                                     std::int64_t time_ms = 0);

 protected:
  void SetUp() override;
  void TearDown() override;

  // Every entry, oldest first.
  std::vector<journal::ActivityEntry> All() const;

  std::filesystem::path folder_;
  std::string path_;  // folder_/activity.sqlite
};

}  // namespace korvel::test
