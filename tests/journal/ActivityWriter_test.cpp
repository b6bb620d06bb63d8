// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The journal's writer on real SQLite files: the file it makes, the order and fields of what it
// writes, a full queue, the retention, and the faults of the disk and the file.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <thread>

#include "JournalFixture.h"
#include "journal/ActivityDatabase.h"
#include "journal/Sqlite.h"
#include "support/FileText.h"
#include "support/SmallDisk.h"

namespace korvel::test {
namespace {

namespace fsys = std::filesystem;
using journal::ActivityEntry;
using journal::ActivityWriter;
using namespace std::chrono_literals;

constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;

mode_t ModeOf(const fsys::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST_F(JournalTest, WritesEveryEntryInOrderWithItsFieldsInAPrivateWalFile) {
  Notices notices;
  {
    ActivityWriter writer(path_, {}, notices.Hear());
    ActivityEntry rename = Call(0, "filesystem.file.rename");
    rename.target = "/home/ann/Documents/nouveau nom.txt";
    rename.bytes.reset();
    writer.Record(rename);
    ActivityEntry refused = Call(1, "filesystem.file.write");
    refused.success = false;
    refused.message = "Exception [EWSCFileSystemException] : Le fichier n'existe pas";
    writer.Record(refused);
    for (int n = 2; n < 1000; ++n) writer.Record(Call(n));
    writer.Flush();
    EXPECT_TRUE(writer.Writing());
    // Readers meet the WAL and its shared memory, for the user alone like the file.
    for (const char* suffix : {"", "-wal", "-shm"})
      EXPECT_EQ(ModeOf(path_ + suffix), 0600u) << suffix;
  }
  EXPECT_TRUE(notices.Said().empty()) << testing::PrintToString(notices.Said());

  journal::SqliteDatabase db(path_, journal::SqliteDatabase::Mode::kReadOnly);
  auto mode = db.Prepare("PRAGMA journal_mode");
  ASSERT_TRUE(mode.Step());
  EXPECT_EQ(mode.Text(0), "wal");
  EXPECT_EQ(db.QueryInt("PRAGMA user_version"), journal::kSchemaVersion);

  const std::vector<ActivityEntry> all = All();
  ASSERT_EQ(all.size(), 1000u);
  EXPECT_EQ(all[0].call, "filesystem.file.rename");
  EXPECT_EQ(all[0].path, "/home/ann/Documents/f0.txt");
  EXPECT_EQ(all[0].target, "/home/ann/Documents/nouveau nom.txt");
  EXPECT_FALSE(all[0].bytes);
  EXPECT_FALSE(all[1].success);
  EXPECT_EQ(all[1].message, "Exception [EWSCFileSystemException] : Le fichier n'existe pas");
  for (int n = 2; n < 1000; ++n) {
    const ActivityEntry& e = all[static_cast<std::size_t>(n)];
    EXPECT_EQ(e.path, "/home/ann/Documents/f" + std::to_string(n) + ".txt");
    EXPECT_EQ(e.library, "documents");
    EXPECT_EQ(e.bytes, n);
    EXPECT_EQ(e.duration_us, 10 + n);
    EXPECT_TRUE(e.success);
    EXPECT_GT(e.id, all[static_cast<std::size_t>(n - 1)].id);
  }
}

// The writer is held inside its first entry; what comes meanwhile beyond the queue's room is
// counted, and the count is written after the entries that were queued before.
TEST_F(JournalTest, AFullQueueCountsEntriesInsteadOfWaitingForThem) {
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool release = false;
  ActivityWriter::Options options;
  options.capacity = 8;
  Notices notices;
  ActivityWriter writer(path_, options, notices.Hear(), [&](ActivityEntry&) {
    std::unique_lock lock(mutex);
    held = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
  });
  writer.Record(Call(0));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return held; }));
  }
  const auto start = std::chrono::steady_clock::now();
  for (int n = 1; n <= 20; ++n) writer.Record(Call(n));
  // Nothing waited for the writer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  // The queue is taken before anything else comes.
  writer.Flush();
  writer.Record(Call(21));
  writer.Flush();
  EXPECT_EQ(writer.Lost(), 12u);

  const std::vector<ActivityEntry> all = All();
  ASSERT_EQ(all.size(), 11u);
  for (int n = 0; n <= 8; ++n) EXPECT_EQ(all[static_cast<std::size_t>(n)].bytes, n);
  EXPECT_EQ(all[9].call, journal::kJournalCall);
  EXPECT_EQ(all[9].message, "12 entrées non enregistrées");
  EXPECT_EQ(all[10].bytes, 21);
}

TEST_F(JournalTest, RetentionByDaysAndByCountAtStartAndOnceADay) {
  const std::int64_t now = journal::NowMs();
  {
    ActivityWriter writer(path_, {}, {});
    for (int n = 0; n < 30; ++n) writer.Record(Call(n, "filesystem.file.read", now - 100 * kDayMs));
    for (int n = 30; n < 150; ++n) writer.Record(Call(n, "filesystem.file.read", now - kDayMs));
    writer.Flush();
  }
  ASSERT_EQ(All().size(), 150u);

  // At start: what is older than KeepDays goes.
  {
    ActivityWriter::Options options;
    options.retention = {90, 0};
    ActivityWriter writer(path_, options, {});
    writer.Flush();
  }
  std::vector<ActivityEntry> all = All();
  ASSERT_EQ(all.size(), 120u);
  EXPECT_EQ(all.front().bytes, 30);

  // At start: only the newest MaxEntries stay.
  {
    ActivityWriter::Options options;
    options.retention = {90, 50};
    ActivityWriter writer(path_, options, {});
    writer.Flush();
  }
  all = All();
  ASSERT_EQ(all.size(), 50u);
  EXPECT_EQ(all.front().bytes, 100);
  EXPECT_EQ(all.back().bytes, 149);

  // Once a day (here much sooner): entries that grew old meanwhile go too.
  ActivityWriter::Options options;
  options.retention = {1, 0};
  options.retention_every = 200ms;
  ActivityWriter writer(path_, options, {});
  writer.Record(Call(500, "filesystem.file.read", now - 2 * kDayMs));
  writer.Flush();
  ASSERT_FALSE(All().empty());
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!All().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(All().empty());
}

// A file that is no database, and a database damaged inside, are moved aside with the day's
// date; a new journal is made and the user is told.
TEST_F(JournalTest, ADamagedFileIsMovedAsideAndANewOneMade) {
  const struct {
    const char* what;
    std::function<void(const std::string& path)> spoil;
  } cases[] = {
      {"not a database",
       [](const std::string& path) { std::ofstream(path) << std::string(8192, 'x'); }},
      {"a damaged page",
       [](const std::string& path) {
         {
           ActivityWriter writer(path, {}, {});
           for (int n = 0; n < 2000; ++n) writer.Record(Call(n));
         }
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(4096 * 3);
         const std::string garbage(4096 * 4, '\x5a');
         file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fsys::directory_iterator(folder_)) fsys::remove(e.path());
    c.spoil(path_);
    const std::string damaged = ReadFile(path_);
    Notices notices;
    {
      ActivityWriter writer(path_, {}, notices.Hear());
      writer.Record(Call(7));
      writer.Flush();
      EXPECT_TRUE(writer.Writing());
    }
    const std::vector<std::string> said = notices.Said();
    ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
    char date[16];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    const std::string aside = path_ + ".damaged-" + date;
    EXPECT_EQ(said[0], "Journal d'activité endommagé : mis de côté sous " + aside +
                           " ; un nouveau journal est commencé");
    EXPECT_TRUE(ReadFile(aside) == damaged);
    const std::vector<ActivityEntry> all = All();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].bytes, 7);
  }
}

TEST_F(JournalTest, AJournalOfALaterVersionIsLeftAlone) {
  {
    journal::SqliteDatabase db(path_, journal::SqliteDatabase::Mode::kCreate);
    db.Execute("PRAGMA user_version = 99");
  }
  const std::string before = ReadFile(path_);
  Notices notices;
  {
    ActivityWriter writer(path_, {}, notices.Hear());
    writer.Record(Call(1));
    writer.Flush();
    EXPECT_FALSE(writer.Writing());
  }
  ASSERT_EQ(notices.Said().size(), 1u);
  EXPECT_NE(notices.Said()[0].find("vient d'une version plus récente"), std::string::npos);
  EXPECT_TRUE(ReadFile(path_) == before);
}

// Without a folder it can write, the program goes on without a journal, and says so once.
TEST_F(JournalTest, AFolderThatCannotBeWrittenLeavesNoJournalAndSaysSo) {
  // A file where the folder should be.
  std::ofstream(folder_ / "data") << "not a folder";
  const std::string blocked = journal::JournalPath((folder_ / "data" / "sub").string() + "/");
  Notices notices;
  ActivityWriter writer(blocked, {}, notices.Hear());
  for (int n = 0; n < 100; ++n) writer.Record(Call(n));
  writer.Flush();
  EXPECT_FALSE(writer.Writing());
  const std::vector<std::string> said = notices.Said();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].rfind("Journal d'activité indisponible : ", 0), 0u) << said[0];
  EXPECT_NE(said[0].find("le programme continue sans journal"), std::string::npos);
}

// A read-only file system, where even root cannot write.
TEST(JournalFaults, AReadOnlyFolderLeavesNoJournalAndSaysSo) {
  SmallDisk disk("1m");
  if (!disk.WhyNot().empty()) GTEST_SKIP() << "no small disk: " << disk.WhyNot();
  ASSERT_EQ(::mount(nullptr, disk.Root().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  Notices notices;
  ActivityWriter writer(journal::JournalPath(disk.Root().string() + "/"), {}, notices.Hear());
  writer.Record(JournalTest::Call(1));
  writer.Flush();
  EXPECT_FALSE(writer.Writing());
  ASSERT_EQ(notices.Said().size(), 1u);
  EXPECT_NE(notices.Said()[0].find("impossible d'écrire dans " + disk.Root().string()),
            std::string::npos)
      << notices.Said()[0];
}

// The disk fills up: the writing stops, said once; the entries meanwhile are counted; once there
// is room again the count is written and the entries after it too.
TEST(JournalFaults, AFullDiskSuspendsTheJournalOnceUntilSpaceReturns) {
  SmallDisk disk("2m");
  if (!disk.WhyNot().empty()) GTEST_SKIP() << "no small disk: " << disk.WhyNot();
  const std::string path = journal::JournalPath(disk.Root().string() + "/");
  ActivityWriter::Options options;
  options.retry_every = 50ms;
  Notices notices;
  ActivityWriter writer(path, options, notices.Hear());
  writer.Record(JournalTest::Call(0));
  writer.Flush();
  ASSERT_TRUE(writer.Writing());

  // Everything left is taken.
  const fsys::path filler = disk.Root() / "filler";
  {
    std::ofstream out(filler, std::ios::binary);
    const std::string block(64 * 1024, 'f');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  std::uint64_t recorded = 0;
  for (int round = 0; round < 20; ++round) {
    for (int n = 0; n < 10; ++n) {
      ActivityEntry entry = JournalTest::Call(1000 + round * 10 + n);
      entry.path += std::string(16 * 1024, 'p');
      writer.Record(entry);
      ++recorded;
    }
    writer.Flush();
  }
  EXPECT_FALSE(writer.Writing());
  EXPECT_EQ(notices.Count(journal::kDiskFullNotice), 1u) << testing::PrintToString(notices.Said());
  const std::uint64_t lost = writer.Lost();
  EXPECT_GT(lost, 0u);
  EXPECT_LE(lost, recorded);

  fsys::remove(filler);
  std::this_thread::sleep_for(100ms);
  writer.Record(JournalTest::Call(5000));
  writer.Flush();
  EXPECT_TRUE(writer.Writing());
  EXPECT_EQ(notices.Count(journal::kResumedNotice), 1u);
  EXPECT_EQ(notices.Count(journal::kDiskFullNotice), 1u);

  journal::ActivityReader reader(path);
  std::vector<ActivityEntry> all;
  reader.ForEach({}, false, [&](const ActivityEntry& e) {
    all.push_back(e);
    return true;
  });
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(all.back().bytes, 5000);
  const ActivityEntry& count = all[all.size() - 2];
  EXPECT_EQ(count.call, journal::kJournalCall);
  EXPECT_EQ(count.message, journal::LostEntriesText(lost));
  // Every entry is either written or counted.
  EXPECT_EQ(all.size() - 3 + lost, recorded);
}

// Readers read while the writer writes, without waiting for it or failing.
TEST_F(JournalTest, ReadersReadWhileTheWriterWrites) {
  ActivityWriter writer(path_, {}, {});
  writer.Record(Call(0));
  writer.Flush();
  std::atomic<bool> done = false;
  std::int64_t last_seen = 0;
  int reads = 0;
  std::thread reader_thread([&] {
    journal::ActivityReader reader(path_);
    while (!done) {
      const std::vector<ActivityEntry> page = reader.Page({}, std::nullopt, 100);
      if (!page.empty()) {
        EXPECT_GE(page.front().id, last_seen);
        last_seen = page.front().id;
      }
      ++reads;
    }
  });
  // In batches the queue always holds: a slow machine (qemu) must not drop what it records.
  for (int n = 1; n < 20000; ++n) {
    writer.Record(Call(n));
    if (n % 1000 == 0) writer.Flush();
  }
  writer.Flush();
  done = true;
  reader_thread.join();
  EXPECT_GT(reads, 0);
  EXPECT_EQ(All().size(), 20000u);
}

}  // namespace
}  // namespace korvel::test
