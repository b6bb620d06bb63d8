// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Reading the journal back: the filters of the window and of --activity, a page at a time,
// newest first, and clearing it.

#include <gtest/gtest.h>

#include "JournalFixture.h"
#include "journal/ActivityDatabase.h"

namespace korvel::test {
namespace {

using journal::ActivityEntry;
using journal::ActivityFilter;
using journal::ActivityKind;

// Checks journal queries against a real database file that a writer fills before each test. The
// fixture records seven entries of known age, call and outcome, then closes the writer, so the
// tests open the file through readers of their own. Filter cases compare the paths that come back,
// order included, while the paging test walks by entry id and then adds entries through a second
// writer. A last test needs no fixture, as its database does not exist.
constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;

class JournalQueryTest : public JournalTest {
 protected:
  void SetUp() override {
    JournalTest::SetUp();
    // Read once, so that the entries' ages and the bounds of the filters count from the same
    // instant; the base SetUp must come first because it sets path_.
    now_ = journal::NowMs();
    journal::ActivityWriter writer(path_, {}, {});
    const auto add = [&](const char* call, const std::string& path, std::int64_t age_days,
                         bool success, const std::string& target = {}) {
      ActivityEntry e;
      // Whole days back from now_: an age of 3 gives now_ - 259,200,000 ms. The four entries of
      // age 0 share one time, so their expected order, last recorded first, cannot come from the
      // time alone.
      e.time_ms = now_ - age_days * kDayMs;
      e.call = call;
      e.path = path;
      e.target = target;
      e.success = success;
      writer.Record(e);
    };
    add("filesystem.file.read", "/home/ann/Documents/Rapport 2025.pdf", 40, true);
    add("filesystem.file.write", "/home/ann/Documents/notes.txt", 10, true);
    add("filesystem.file.rename", "/home/ann/Documents/a.txt", 3, true,
        "/home/ann/Documents/b_100%.txt");
    add("filesystem.dir.delete", "/home/ann/Pictures/Vacances", 0, true);
    add("filesystem.file.write", "/etc/passwd", 0, false);
    add("device.login", "localhost:22020", 0, true);
    add(journal::kDisconnectionCall, "localhost:22020", 0, true);
    writer.Flush();
  }

  std::vector<std::string> Paths(const ActivityFilter& filter) {
    journal::ActivityReader reader(path_);
    std::vector<std::string> paths;
    // The limit of 100 is well above the seven entries, so one page holds every match and no
    // cursor is needed.
    for (const ActivityEntry& e : reader.Page(filter, std::nullopt, 100)) paths.push_back(e.path);
    return paths;
  }

  std::int64_t now_ = 0;
};

TEST_F(JournalQueryTest, FiltersKeepWhatTheyNameNewestFirst) {
  const auto text = [](const char* t) {
    ActivityFilter f;
    f.text = t;
    return f;
  };
  const auto kind = [](const char* k) {
    ActivityFilter f;
    EXPECT_TRUE(f.SetKindNamed(k));
    return f;
  };
  const auto since = [&](std::int64_t days) {
    ActivityFilter f;
    // One second of slack keeps entries stamped exactly at the bound inside it: since(0) starts at
    // now_ - 1000, and the entries of age 0 lie at now_.
    f.since_ms = now_ - days * kDayMs - 1000;
    return f;
  };
  const struct {
    const char* what;
    ActivityFilter filter;
    std::vector<std::string> expected;
  } cases[] = {
      {"everything",
       {},
       {"localhost:22020", "localhost:22020", "/etc/passwd", "/home/ann/Pictures/Vacances",
        "/home/ann/Documents/a.txt", "/home/ann/Documents/notes.txt",
        "/home/ann/Documents/Rapport 2025.pdf"}},
      {"a name in any case", text("rapport"), {"/home/ann/Documents/Rapport 2025.pdf"}},
      {"the new name of a rename", text("b_100%"), {"/home/ann/Documents/a.txt"}},
      // The filter's own wildcards stand for themselves.
      {"a wildcard", text("_1"), {"/home/ann/Documents/a.txt"}},
      {"a folder", text("Pictures"), {"/home/ann/Pictures/Vacances"}},
      {"lectures", kind("lectures"), {"/home/ann/Documents/Rapport 2025.pdf"}},
      {"écritures", kind("écritures"), {"/etc/passwd", "/home/ann/Documents/notes.txt"}},
      {"renommages", kind("renommages"), {"/home/ann/Documents/a.txt"}},
      {"suppressions", kind("suppressions"), {"/home/ann/Pictures/Vacances"}},
      {"connexions", kind("connexions"), {"localhost:22020", "localhost:22020"}},
      {"refus", kind("refus"), {"/etc/passwd"}},
      {"today",
       since(0),
       {"localhost:22020", "localhost:22020", "/etc/passwd", "/home/ann/Pictures/Vacances"}},
      {"7 days",
       since(7),
       {"localhost:22020", "localhost:22020", "/etc/passwd", "/home/ann/Pictures/Vacances",
        "/home/ann/Documents/a.txt"}},
      {"30 days",
       since(30),
       {"localhost:22020", "localhost:22020", "/etc/passwd", "/home/ann/Pictures/Vacances",
        "/home/ann/Documents/a.txt", "/home/ann/Documents/notes.txt"}},
  };
  // The refused write to /etc/passwd is expected under both "écritures" and "refus": one goes by
  // the call, the other by the outcome, so kinds may overlap.
  for (const auto& c : cases) EXPECT_EQ(Paths(c.filter), c.expected) << c.what;

  // Text and kind must both match: "écritures" alone finds two entries, and "notes" leaves one of
  // them.
  ActivityFilter both = kind("écritures");
  both.text = "notes";
  EXPECT_EQ(Paths(both), std::vector<std::string>{"/home/ann/Documents/notes.txt"});
  ActivityFilter until;
  // The bound falls between the ages of 10 and 40 days, so only the oldest entry remains.
  until.until_ms = now_ - 20 * kDayMs;
  EXPECT_EQ(Paths(until), std::vector<std::string>{"/home/ann/Documents/Rapport 2025.pdf"});
  EXPECT_FALSE(ActivityFilter().SetKindNamed("tout"));
}

TEST_F(JournalQueryTest, PagesFollowOneAnotherAndNewerEntriesComeApart) {
  journal::ActivityReader reader(path_);
  const std::vector<ActivityEntry> first = reader.Page({}, std::nullopt, 3);
  ASSERT_EQ(first.size(), 3u);
  // The last id of a page is the cursor for the next, which starts strictly below it; seven
  // entries make pages of 3, 3 and 1.
  const std::vector<ActivityEntry> second = reader.Page({}, first.back().id, 3);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_LT(second.front().id, first.back().id);
  EXPECT_EQ(reader.Page({}, second.back().id, 3).size(), 1u);

  const std::int64_t last = reader.LastId();
  EXPECT_TRUE(reader.Newer({}, last, 10).empty());
  {
    // There is no Flush here: closing the scope destroys the writer, and the reads below count on
    // both entries being in the file by then.
    journal::ActivityWriter writer(path_, {}, {});
    writer.Record(Call(1));
    writer.Record(Call(2));
  }
  const std::vector<ActivityEntry> newer = reader.Newer({}, last, 10);
  ASSERT_EQ(newer.size(), 2u);
  EXPECT_EQ(newer[0].bytes, 2);
  EXPECT_EQ(newer[1].bytes, 1);
}

TEST_F(JournalQueryTest, ClearingLeavesOneEntryThatSaysSo) {
  journal::ClearJournal(path_, now_);
  const std::vector<ActivityEntry> all = All();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].call, journal::kJournalCall);
  EXPECT_EQ(all[0].message, "Historique effacé");
}

TEST(JournalReader, AJournalNotMadeYetReadsAsEmpty) {
  journal::ActivityReader reader("/nonexistent/korvel/activity.sqlite");
  EXPECT_TRUE(reader.Page({}, std::nullopt, 10).empty());
  EXPECT_EQ(reader.LastId(), 0);
}

}  // namespace
}  // namespace korvel::test
