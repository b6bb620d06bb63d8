// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/BeneathPath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace korvel::fs {
namespace {

namespace fsys = std::filesystem;

class BeneathPath : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvel-beneath-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    top_ = pattern;
    lib_ = top_ / "lib";
    fsys::create_directories(lib_ / "a" / "b");
    fsys::create_directories(top_ / "out");
    std::ofstream(lib_ / "a" / "b" / "in.txt") << "in";
    std::ofstream(top_ / "out" / "out.txt") << "out";
    fsys::create_directory_symlink("b", lib_ / "a" / "rel");
    fsys::create_directory_symlink("../a/b", lib_ / "a" / "up-and-back");
    fsys::create_directory_symlink(lib_ / "a", lib_ / "abs");
    fsys::create_directory_symlink(top_ / "lib" / "." / "a" / ".." / "a", lib_ / "abs-dots");
    fsys::create_directory_symlink(top_ / "out", lib_ / "abs-out");
    fsys::create_directory_symlink("../out", lib_ / "rel-out");
    fsys::create_directory_symlink(lib_ / ".." / "out", lib_ / "abs-dots-out");
    fsys::create_symlink("loop", lib_ / "loop");
  }
  void TearDown() override { fsys::remove_all(top_); }

  // The content read through Open, or the errno it failed with.
  std::string Read(std::string_view relative) {
    try {
      const File file = Beneath(lib_.string()).Open(relative, O_RDONLY);
      char buffer[16];
      const ssize_t n = read(file.Descriptor(), buffer, sizeof buffer);
      return std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    } catch (const std::system_error& e) {
      return std::string("errno ") + std::to_string(e.code().value());
    }
  }

  fsys::path top_;
  fsys::path lib_;
};

TEST_F(BeneathPath, LinksAreFollowedInsideAndRefusedOutside) {
  const std::string denied = "errno " + std::to_string(EACCES);
  const struct {
    std::string_view relative;
    std::string result;
  } cases[] = {
      {"a/b/in.txt", "in"},
      {"/a//./b/in.txt", "in"},
      {"a/rel/in.txt", "in"},
      {"a/up-and-back/in.txt", "in"},
      {"abs/b/in.txt", "in"},
      {"abs/rel/in.txt", "in"},
      {"abs-dots/b/in.txt", "in"},
      {"a/b/../../a/b/in.txt", "in"},
      {"../out/out.txt", denied},
      {"a/../../out/out.txt", denied},
      {"abs-out/out.txt", denied},
      {"rel-out/out.txt", denied},
      {"abs-dots-out/out.txt", denied},
      {"abs/../../out/out.txt", denied},
      {"a/missing", "errno " + std::to_string(ENOENT)},
      {"loop/x", "errno " + std::to_string(ELOOP)},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.relative), c.result) << c.relative;
}

TEST_F(BeneathPath, TheParentIsResolvedAndTheLastNameIsNot) {
  const Beneath root(lib_.string());
  Beneath::Parent parent = root.ParentOf("abs/rel");
  EXPECT_EQ(parent.name, "rel");
  struct stat st {};
  ASSERT_EQ(fstatat(parent.directory.Descriptor(), "rel", &st, AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(root.ParentOf("").name, "");
  EXPECT_EQ(root.ParentOf("abs-out").name, "abs-out");
  EXPECT_THROW(root.ParentOf("abs-out/out.txt"), std::system_error);
}

}  // namespace
}  // namespace korvel::fs
