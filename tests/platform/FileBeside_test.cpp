// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A file written beside a name: read back while it is written, known by the folder and name
// it replaces, and taken as the new file by ReplaceContent only where a new file takes the
// old one's place.

#include "platform/FileContents.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/BeneathPath.h"

namespace korvel {
namespace {

namespace fsys = std::filesystem;

class FileBesideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvel-beside-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    top_ = pattern;
    fsys::create_directories(top_ / "a");
    fsys::create_directories(top_ / "b");
    fsys::create_directory_symlink("a", top_ / "a-link");
  }
  void TearDown() override { fsys::remove_all(top_); }

  static fs::File OpenFolder(const fsys::path& folder, int flags = O_PATH) {
    fs::File directory(open(folder.c_str(), flags | O_DIRECTORY | O_CLOEXEC));
    EXPECT_GE(directory.Descriptor(), 0) << folder;
    return directory;
  }
  static void Write(const fsys::path& path, std::string_view content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string Read(const fsys::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }
  static ino_t InodeOf(const fsys::path& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_ino;
  }
  static ino_t InodeOf(FileBeside& file) {
    struct stat st {};
    fstat(file.Output().Descriptor(), &st);
    return st.st_ino;
  }

  fsys::path top_;
};

TEST_F(FileBesideTest, ReadsBackWhatIsWrittenAndKnowsTheNameItReplaces) {
  FileBeside file(OpenFolder(top_ / "a").Descriptor(), "f.txt", 0600);
  file.Output().WriteAll("content", 7);
  char back[16] = {};
  EXPECT_EQ(pread(file.Output().Descriptor(), back, sizeof back, 0), 7);
  EXPECT_STREQ(back, "content");

  const struct {
    fsys::path folder;
    int flags;
    const char* name;
    bool replaces;
  } cases[] = {
      {top_ / "a", O_PATH, "f.txt", true},      {top_ / "a", O_RDONLY, "f.txt", true},
      {top_ / "a-link", O_PATH, "f.txt", true}, {top_ / "a" / ".." / "a", O_PATH, "f.txt", true},
      {top_ / "a", O_PATH, "g.txt", false},     {top_ / "a", O_PATH, "f.txt.tmp", false},
      {top_ / "b", O_PATH, "f.txt", false},     {top_, O_PATH, "f.txt", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file.Replaces(OpenFolder(c.folder, c.flags).Descriptor(), c.name), c.replaces)
        << c.folder << " " << c.name;
  }

  file.Commit();
  EXPECT_EQ(Read(top_ / "a" / "f.txt"), "content");
  EXPECT_FALSE(file.Replaces(OpenFolder(top_ / "a").Descriptor(), "f.txt")) << "once in place";
}

// The prepared file becomes the file, with the old one's identity, wherever a new file would
// have been written; everywhere else the content is produced into the file as without it.
TEST_F(FileBesideTest, ReplaceContentTakesThePreparedFileOnlyWhereANewFileTakesThePlace) {
  enum class Becomes { Prepared, Old, Fresh };
  const struct {
    const char* file;          // replaced, in "a"
    const char* prepared_for;  // in "a"
    const char* hard_link;     // another name of the file, or null
    const char* symlink;       // the name written through, or null
    Becomes becomes;
  } cases[] = {
      {"plain.txt", "plain.txt", nullptr, nullptr, Becomes::Prepared},
      {"shared.txt", "shared.txt", "shared-too.txt", nullptr, Becomes::Old},
      {"target.txt", "link.txt", nullptr, "link.txt", Becomes::Old},
      {"other.txt", "not-other.txt", nullptr, nullptr, Becomes::Fresh},
  };
  for (const auto& c : cases) {
    const fsys::path file = top_ / "a" / c.file;
    Write(file, "old content");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    const bool attributes = setxattr(file.c_str(), "user.origin", "camera", 6, 0) == 0;
    if (c.hard_link != nullptr) fsys::create_hard_link(file, top_ / "a" / c.hard_link);
    if (c.symlink != nullptr) fsys::create_symlink(c.file, top_ / "a" / c.symlink);
    const ino_t old_inode = InodeOf(file);

    FileBeside prepared(OpenFolder(top_ / "a").Descriptor(), c.prepared_for, 0600);
    prepared.Output().WriteAll("prepared", 8);
    const ino_t prepared_inode = InodeOf(prepared);
    int produced = 0;
    fs::ReplaceContent(
        fs::Beneath((top_ / "a").string()), c.symlink != nullptr ? c.symlink : c.file, 8,
        [&](fs::File& writer) {
          ++produced;
          writer.WriteAll("produced", 8);
        },
        &prepared);

    const bool adopted = c.becomes == Becomes::Prepared;
    EXPECT_EQ(Read(file), adopted ? "prepared" : "produced") << c.file;
    EXPECT_EQ(produced, adopted ? 0 : 1) << c.file;
    const ino_t inode = InodeOf(file);
    EXPECT_EQ(inode == prepared_inode, adopted) << c.file;
    EXPECT_EQ(inode == old_inode, c.becomes == Becomes::Old) << c.file;
    EXPECT_EQ(fsys::status(file).permissions(), fsys::perms(0640)) << c.file;
    char origin[16] = {};
    if (attributes) {
      EXPECT_EQ(getxattr(file.c_str(), "user.origin", origin, sizeof origin), 6) << c.file;
    }
    if (c.hard_link != nullptr) {
      EXPECT_EQ(InodeOf(top_ / "a" / c.hard_link), inode) << c.file;
    }
    if (c.symlink != nullptr) {
      EXPECT_TRUE(fsys::is_symlink(top_ / "a" / c.symlink)) << c.file;
    }
  }
}

// A writer killed after its new file got its hidden name and before the rename leaves that
// file behind; the next run of the program that writes into the folder removes it. The files
// of writers still at work, and whatever the program does not make, stay.
TEST_F(FileBesideTest, TheNextRunRemovesWhatAKilledWriterLeftAndNothingElse) {
  const fsys::path folder = top_ / "a";
  // A writer at work: its file has a hidden name from the start.
  std::string live;
  const fs::File writer(CreateFileBeside((folder / "key").string(), 0600, live));
  ASSERT_GE(writer.Descriptor(), 0);

  const struct {
    const char* name;
    bool removed;
  } leftovers[] = {
      {".f.txt.0123abcd.tmp", true},      {".archive.tar.gz.ffffffff.tmp", true},
      {".f.txt.0123ABCD.tmp", false},     {".f.txt.0123abc.tmp", false},
      {"f.txt.0123abcd.tmp", false},      {"..0123abcd.tmp", false},
      {".f.txt.0123abcd.tmp.bak", false}, {".f.txt.0123abcd.tmpx", false},
  };
  for (const auto& l : leftovers) Write(folder / l.name, "partial");
  // The right names on what the program never leaves: a folder, a link, another user's file.
  fsys::create_directory(folder / ".d.0123abcd.tmp");
  fsys::create_symlink("f.txt", folder / ".l.0123abcd.tmp");
  Write(folder / ".theirs.0123abcd.tmp", "partial");
  const bool theirs = chown((folder / ".theirs.0123abcd.tmp").c_str(), 4242, 4242) == 0;

  // The next run: a process of its own.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::error_code error;
    _exit(ReplaceFileContents((folder / "g.txt").string(), "new", 0600, error) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(Read(folder / "g.txt"), "new");
  for (const auto& l : leftovers) {
    EXPECT_EQ(fsys::exists(folder / l.name), !l.removed) << l.name;
  }
  EXPECT_TRUE(fsys::exists(live)) << "the live writer's file";
  EXPECT_TRUE(fsys::is_directory(folder / ".d.0123abcd.tmp"));
  EXPECT_TRUE(fsys::is_symlink(folder / ".l.0123abcd.tmp"));
  if (theirs) {
    EXPECT_TRUE(fsys::exists(folder / ".theirs.0123abcd.tmp"));
  }
}

// An unnamed file is locked before it gets its name, and stays locked until it is in place.
TEST_F(FileBesideTest, AFileBesideIsLockedWhileItIsWritten) {
  FileBeside file(OpenFolder(top_ / "a").Descriptor(), "f.txt", 0600);
  const std::string self = "/proc/self/fd/" + std::to_string(file.Output().Descriptor());
  const fs::File other(open(self.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_GE(other.Descriptor(), 0);
  EXPECT_NE(flock(other.Descriptor(), LOCK_EX | LOCK_NB), 0);
  file.Commit();
  EXPECT_EQ(flock(other.Descriptor(), LOCK_EX | LOCK_NB), 0) << "released once in place";
}

}  // namespace
}  // namespace korvel
