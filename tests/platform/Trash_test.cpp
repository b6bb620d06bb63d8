// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Trash.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "support/ScopedHome.h"
#include "support/TrashCan.h"

namespace korvel::fs {
namespace {

namespace fsys = std::filesystem;

// A home of the test's own, set before GIO first reads it.
class TrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvel-trash-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fsys::create_directories(Home() / "Documents");
    home_.emplace(Home());
  }
  void TearDown() override {
    home_.reset();
    fsys::remove_all(root_);
  }

  fsys::path Home() const { return root_ / "home"; }
  test::TrashCan Can() const { return test::TrashCan(Home() / ".local" / "share"); }

  static std::string ReadFile(const fsys::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fsys::path root_;
  std::optional<test::ScopedHome> home_;
};

// Another program (the file manager) may trash a file of the same name at the same moment:
// every entry gets a name of its own in the trash, with its own info, and none is lost.
TEST_F(TrashTest, EntriesOfOneNameTrashedAtOnceEachGetTheirOwnPlaceAndInfo) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 15;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    const fsys::path folder = Home() / "Documents" / std::to_string(t);
    fsys::create_directory(folder);
    threads.emplace_back([&, t, folder] {
      for (int round = 0; round < kRounds; ++round) {
        std::ofstream(folder / "same.txt") << t << ' ' << round;
        std::error_code error;
        if (MoveToTrash((folder / "same.txt").string(), error) != TrashResult::kMoved) {
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));

  const std::vector<test::TrashedEntry> entries = Can().Entries();
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kThreads * kRounds));
  std::set<std::string> contents;
  for (const test::TrashedEntry& entry : entries) {
    ASSERT_TRUE(entry.has_entry) << entry.name;
    const std::string content = ReadFile(Can().Files() / entry.name);
    // The info names the folder the content came from.
    const std::string thread = content.substr(0, content.find(' '));
    EXPECT_EQ(entry.original_path, (Home() / "Documents" / thread / "same.txt").string());
    contents.insert(content);
  }
  EXPECT_EQ(contents.size(), entries.size());
}

TEST_F(TrashTest, WhatCannotBeMovedStaysInPlaceWithTheReason) {
  const fsys::path documents = Home() / "Documents";
  std::ofstream(documents / "ro.txt") << "keep";
  fsys::permissions(documents / "ro.txt", fsys::perms::owner_write, fsys::perm_options::remove);
  fsys::create_directories(documents / "locked" / "in");
  fsys::permissions(documents / "locked", fsys::perms::owner_read | fsys::perms::owner_exec);
  fsys::create_symlink("missing-target", documents / "dangling");
  const Beneath library(documents.string());

  const struct {
    std::string relative;
    TrashResult result;
    std::errc error;
  } cases[] = {
      {"missing.txt", TrashResult::kFailed, std::errc::no_such_file_or_directory},
      // Deleting it is refused; so is moving it to the trash.
      {"ro.txt", TrashResult::kFailed, std::errc::permission_denied},
      // A folder goes whole, its owner given back what moving it needs.
      {"locked", TrashResult::kMoved, std::errc()},
      // A link goes as the link, whatever it points to.
      {"dangling", TrashResult::kMoved, std::errc()},
  };
  for (const auto& c : cases) {
    std::error_code error;
    EXPECT_EQ(MoveToTrash(library, c.relative, error), c.result) << c.relative;
    EXPECT_EQ(error.value(), static_cast<int>(c.error)) << c.relative;
  }
  EXPECT_EQ(ReadFile(documents / "ro.txt"), "keep");
  EXPECT_FALSE(fsys::exists(documents / "locked"));
  EXPECT_TRUE(fsys::is_directory(Can().Files() / "locked" / "in"));
  EXPECT_TRUE(fsys::is_symlink(Can().Files() / "dangling"));

  // A path that leaves the folder is refused before anything moves.
  fsys::create_directory_symlink(root_, documents / "up");
  std::error_code error;
  EXPECT_THROW(MoveToTrash(library, "up/home", error), std::system_error);
  EXPECT_TRUE(fsys::exists(Home()));
}

// GIO fills the info in after the move and does not say when it could not (a quota, a full
// disk; here a file-size limit of 0): the entry comes back to its place and no info is left.
TEST_F(TrashTest, AnEntryWhoseInfoCannotBeWrittenComesBack) {
  const fsys::path documents = Home() / "Documents";
  std::ofstream(documents / "a.txt") << "a";
  std::ofstream(documents / "b.txt") << "b";
  std::error_code error;
  // One entry of the name in the trash already: the next takes the name after it.
  ASSERT_EQ(MoveToTrash((documents / "b.txt").string(), error), TrashResult::kMoved);
  std::ofstream(documents / "b.txt") << "b2";

  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const rlimit nothing{0, before.rlim_max};
  const auto signal_before = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &nothing), 0);
  const TrashResult a = MoveToTrash((documents / "a.txt").string(), error);
  const std::error_code a_error = error;
  const TrashResult b = MoveToTrash((documents / "b.txt").string(), error);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, signal_before);

  EXPECT_EQ(a, TrashResult::kFailed);
  EXPECT_EQ(a_error.value(), ENOSPC);
  EXPECT_EQ(b, TrashResult::kFailed);
  EXPECT_EQ(ReadFile(documents / "a.txt"), "a");
  EXPECT_EQ(ReadFile(documents / "b.txt"), "b2");
  const std::vector<test::TrashedEntry> entries = Can().Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].original_path, (documents / "b.txt").string());
}

}  // namespace
}  // namespace korvel::fs
