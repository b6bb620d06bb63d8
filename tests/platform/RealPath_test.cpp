// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/RealPath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace korvel::fs {
namespace {

namespace fsys = std::filesystem;

// Each test gets its own tree under /tmp: home/ann with a folder, a file and four links, one of
// them to its own parent folder and one dangling. The expected paths start with the text of top_,
// so they hold only where /tmp is not itself a link.
class RealPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvel-realpath-XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern is a writable array and top_ is
    // read from it afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    top_ = pattern;
    fsys::create_directories(top_ / "home" / "ann" / "Docs");
    std::ofstream(top_ / "home" / "ann" / "note") << "x";
    fsys::create_directory_symlink(top_ / "home" / "ann", top_ / "home" / "ann" / "Documents");
    fsys::create_directory_symlink("..", top_ / "home" / "ann" / "up");
    fsys::create_directory_symlink("/", top_ / "home" / "ann" / "slash");
    fsys::create_symlink("gone", top_ / "home" / "ann" / "dangling");
  }
  // remove_all deletes links without following them, so the link to "/" costs only itself.
  void TearDown() override { fsys::remove_all(top_); }

  // Joined as text, because path's operator/ would let an absolute right side such as "/home/ann"
  // replace top_.
  std::string At(const std::string& rest) const { return top_.string() + rest; }

  fsys::path top_;
};

TEST_F(RealPaths, LinksDotsAndMissingEndsResolveAsTheKernelWouldTakeThem) {
  const struct {
    std::string path, real;
  } cases[] = {
      {At("/home/ann"), At("/home/ann")},
      {At("/home/ann/."), At("/home/ann")},
      {At("/home/ann/"), At("/home/ann")},
      {At("/home/./ann/"), At("/home/ann")},
      {At("/home/ann/Docs/.."), At("/home/ann")},
      {At("/home/ann/Documents"), At("/home/ann")},
      {At("/home/ann/Documents/Docs"), At("/home/ann/Docs")},
      {At("/home/ann/up"), At("/home")},
      {At("/home/ann/slash"), "/"},
      {At("/home/ann/slash/tmp"), "/tmp"},
      // What does not exist: resolved up to where it stops, the rest as text.
      {At("/home/ann/new/deeper"), At("/home/ann/new/deeper")},
      {At("/home/ann/Documents/new/./x"), At("/home/ann/new/x")},
      {At("/home/ann/new/.."), At("/home/ann")},
      {At("/home/ann/new/../../ann/Docs"), At("/home/ann/Docs")},
      {At("/home/ann/dangling"), At("/home/ann/dangling")},
      {At("/home/ann/note/x"), At("/home/ann/note/x")},
      {"/", "/"},
      {"relative/path", "relative/path"},
      {"", ""},
  };
  // For "new/../../ann/Docs" the first ".." takes back the missing "new", the second leads from
  // ann to home, and ann/Docs follows from there.
  for (const auto& c : cases) EXPECT_EQ(RealPath(c.path), c.real) << c.path;
}

TEST_F(RealPaths, AnOpenDescriptorNamesWhatWasOpened) {
  const int fd = open(At("/home/ann/Documents/Docs").c_str(), O_PATH | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(RealPathOf(fd), At("/home/ann/Docs"));
  close(fd);
  EXPECT_EQ(RealPathOf(-1), "");
}

TEST(PathParts, FoldersAndTheirNames) {
  EXPECT_TRUE(IsAtOrBelow("/home/ann", "/home/ann"));
  EXPECT_TRUE(IsAtOrBelow("/home/ann/x", "/home/ann"));
  EXPECT_TRUE(IsAtOrBelow("/home", "/"));
  EXPECT_TRUE(IsAtOrBelow("/", "/"));
  // A shared beginning is not enough: "/home/anne" continues the name "ann" instead of starting a
  // new part after a slash.
  EXPECT_FALSE(IsAtOrBelow("/home/anne", "/home/ann"));
  EXPECT_FALSE(IsAtOrBelow("/home", "/home/ann"));
  EXPECT_EQ(FolderPart("/a/b"), "/a");
  EXPECT_EQ(FolderPart("/a"), "/");
  EXPECT_EQ(NamePart("/a/b"), "b");
  EXPECT_EQ(NamePart("/a"), "a");
}

}  // namespace
}  // namespace korvel::fs
