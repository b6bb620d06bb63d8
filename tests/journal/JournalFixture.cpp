// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "JournalFixture.h"

#include <cstdlib>

#include "journal/ActivityDatabase.h"

namespace korvel::test {

// Gives the journal tests a temporary folder, sample entries and a record of what a writer
// announces. The callback from Hear keeps a pointer to its Notices, which must therefore outlive
// the writer holding it. The mutex lets notices arrive on one thread while the test reads them on
// another.
journal::ActivityWriter::Notice Notices::Hear() {
  return [this](const std::string& text) {
    std::lock_guard lock(mutex_);
    said_.push_back(text);
  };
}

std::vector<std::string> Notices::Said() const {
  std::lock_guard lock(mutex_);
  return said_;
}

std::size_t Notices::Count(const std::string& text) const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const std::string& s : said_) count += s == text ? 1 : 0;
  return count;
}

void JournalTest::SetUp() {
  // A writable array, since mkdtemp puts the real name over the X's in place.
  char pattern[] = "/tmp/korvel-journal-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  folder_ = pattern;
  path_ = journal::JournalPath(folder_.string() + "/");
}

void JournalTest::TearDown() {
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing, so cleanup cannot fail a
  // test.
  std::filesystem::remove_all(folder_, ignored);
}

journal::ActivityEntry JournalTest::Call(int n, const char* call, std::int64_t time_ms) {
  journal::ActivityEntry entry;
  // Zero stands for the current time, so an entry cannot be given time 0 itself.
  entry.time_ms = time_ms != 0 ? time_ms : journal::NowMs();
  entry.call = call;
  entry.library = "documents";
  entry.path = "/home/ann/Documents/f" + std::to_string(n) + ".txt";
  entry.bytes = n;
  entry.duration_us = 10 + n;
  return entry;
}

std::vector<journal::ActivityEntry> JournalTest::All() const {
  journal::ActivityReader reader(path_);
  std::vector<journal::ActivityEntry> entries;
  reader.ForEach({}, false, [&](const journal::ActivityEntry& e) {
    entries.push_back(e);
    return true;
  });
  return entries;
}

}  // namespace korvel::test
