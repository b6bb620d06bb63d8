// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// file.write against crashes: the new content goes to a new file that takes the old one's
// place with everything that made it that file, or, where a new file would be another file,
// into the same file; never a mix, never a file left behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "FileServiceFixture.h"
#include "files/FileService.h"

namespace korvel::test {
namespace {

namespace fsys = std::filesystem;
using WriteSafety = FileServiceTest;

struct stat StatOf(const fsys::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st;
}

std::vector<std::string> Names(const fsys::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fsys::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Attribute(const fsys::path& path, const char* name) {
  char value[256];
  const ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(n));
}

// A POSIX access ACL in the kernel's form: rw for the owner, r for user 4242 and the group.
std::string AccessAcl() {
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  const std::uint32_t kNone = 0xFFFFFFFF;
  const Entry entries[] = {
      {0x01, 6, kNone}, {0x02, 4, 4242}, {0x04, 4, kNone}, {0x10, 4, kNone}, {0x20, 0, kNone}};
  std::string acl(4, '\0');
  const std::uint32_t version = 2;
  std::memcpy(acl.data(), &version, 4);
  acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
  return acl;
}

TEST_F(WriteSafety, ANewFileTakesThePlaceWithTheOldOnesModeAndAttributes) {
  const fsys::path file = Documents() / "f.txt";
  WriteFile(file, "old content");
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  ASSERT_EQ(setxattr(file.c_str(), "user.origin", "camera", 6, 0), 0);
  const std::string acl = AccessAcl();
  const bool acls =
      setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  const struct stat before = StatOf(file);

  const Answer answer = Call("filesystem.file.write",
                             {{"library", "documents"}, {"file", "f.txt"}, {"content", "TkVX"}});
  EXPECT_EQ(answer.ResultText(), "true") << answer.Message();
  EXPECT_EQ(ReadFile(file), "NEW");
  const struct stat after = StatOf(file);
  EXPECT_NE(after.st_ino, before.st_ino) << "written through a new file";
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(Attribute(file, "user.origin"), "camera");
  if (acls) {
    EXPECT_EQ(Attribute(file, "system.posix_acl_access"), acl);
  }
  EXPECT_EQ(Names(Documents()), std::vector<std::string>{"f.txt"});
}

// Where a new file would not be the same file to its readers, the same file is written.
TEST_F(WriteSafety, InPlaceWhereANewFileWouldChangeWhatTheFileIs) {
  fsys::create_directories(Documents() / "linked");
  WriteFile(Documents() / "linked" / "a.txt", "old");
  fsys::create_hard_link(Documents() / "linked" / "a.txt", Documents() / "linked" / "b.txt");
  fsys::create_directories(Documents() / "locked");
  WriteFile(Documents() / "locked" / "c.txt", "old");
  fsys::create_directories(Documents() / "through");
  WriteFile(Documents() / "through" / "target.txt", "old");
  fsys::create_symlink("target.txt", Documents() / "through" / "link.txt");
  ASSERT_EQ(chmod((Documents() / "locked").c_str(), 0555), 0);

  const struct {
    const char* file;
    fsys::path written;
    std::vector<std::string> names;  // of the folder afterwards
  } cases[] = {
      {"linked\\a.txt", Documents() / "linked" / "b.txt", {"a.txt", "b.txt"}},
      {"locked\\c.txt", Documents() / "locked" / "c.txt", {"c.txt"}},
      {"through\\link.txt", Documents() / "through" / "target.txt", {"link.txt", "target.txt"}},
  };
  for (const auto& c : cases) {
    // A user the system lets write anywhere may write in a read-only folder.
    if (c.written.parent_path() == Documents() / "locked" &&
        access(c.written.parent_path().c_str(), W_OK) == 0)
      continue;
    const ino_t inode = StatOf(c.written).st_ino;
    const Answer answer = Call("filesystem.file.write",
                               {{"library", "documents"}, {"file", c.file}, {"content", "TkVX"}});
    EXPECT_EQ(answer.ResultText(), "true") << c.file << answer.Message();
    EXPECT_EQ(ReadFile(c.written), "NEW") << c.file;
    EXPECT_EQ(StatOf(c.written).st_ino, inode) << c.file;
    EXPECT_EQ(Names(c.written.parent_path()), c.names) << c.file;
  }
  EXPECT_TRUE(fsys::is_symlink(Documents() / "through" / "link.txt"));
  chmod((Documents() / "locked").c_str(), 0755);

  // A file mounted over another name, which only a privileged test can make.
  const fsys::path mounted = Documents() / "mounted.txt";
  WriteFile(mounted, "old");
  WriteFile(Home() / "source.txt", "old");
  if (mount((Home() / "source.txt").c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) == 0) {
    const Answer answer =
        Call("filesystem.file.write",
             {{"library", "documents"}, {"file", "mounted.txt"}, {"content", "TkVX"}});
    EXPECT_EQ(answer.ResultText(), "true") << answer.Message();
    EXPECT_EQ(ReadFile(Home() / "source.txt"), "NEW");
    umount(mounted.c_str());
    EXPECT_EQ(ReadFile(mounted), "old");
  }

  // Another user's file, which only a privileged agent can meet and write.
  const fsys::path theirs = Documents() / "theirs.txt";
  WriteFile(theirs, "old");
  if (chown(theirs.c_str(), 4242, 4242) == 0) {
    const ino_t inode = StatOf(theirs).st_ino;
    EXPECT_EQ(Call("filesystem.file.write",
                   {{"library", "documents"}, {"file", "theirs.txt"}, {"content", "TkVX"}})
                  .ResultText(),
              "true");
    EXPECT_EQ(ReadFile(theirs), "NEW");
    EXPECT_EQ(StatOf(theirs).st_ino, inode);
    EXPECT_EQ(StatOf(theirs).st_uid, 4242u);
  }
}

// A write killed at any moment leaves the old content or the new one; what it had begun is
// gone after the next write into the folder, made by another run of the program.
TEST_F(WriteSafety, AWriteKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
  constexpr std::size_t kSize = 24 << 20;
  const fsys::path file = Documents() / "big.bin";
  std::string old_bytes(kSize, '\0');
  std::string new_bytes(kSize, '\0');
  std::mt19937 rng(7);
  for (std::size_t i = 0; i < kSize; ++i) {
    old_bytes[i] = static_cast<char>(rng());
    new_bytes[i] = static_cast<char>(rng());
  }
  const std::string text =
      R"({"library":"documents","file":"big.bin","content":")" + ReferenceBase64(new_bytes) + "\"}";
  const std::optional<JSONValue> params = JSONValue::Parse(text);
  ASSERT_TRUE(params);

  // The write in a child of its own, through the handler; killed after `delay` unless negative.
  const auto write_in_child = [&](std::chrono::microseconds delay) {
    const pid_t child = fork();
    if (child == 0) {
      CallRequest call;
      call.name = "filesystem.file.write";
      call.params = &*params;
      call.log = [](std::string) {};
      call.abandoned = [] { return false; };
      try {
        files::HandleFileWrite(call, &*params);
      } catch (...) {
        _exit(1);
      }
      _exit(0);
    }
    if (delay.count() >= 0) {
      std::this_thread::sleep_for(delay);
      kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  };

  WriteFile(file, old_bytes);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(write_in_child(std::chrono::microseconds(-1)), 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  ASSERT_TRUE(ReadFile(file) == new_bytes);

  // Moments before, during and after the write: killed early, midway, or too late to matter.
  std::uniform_int_distribution<long> moment(0, whole.count() * 2);
  int old_seen = 0;
  int new_seen = 0;
  for (int round = 0; round < 12; ++round) {
    WriteFile(file, old_bytes);
    write_in_child(std::chrono::microseconds(moment(rng)));
    const std::string now = ReadFile(file);
    const bool is_old = now == old_bytes;
    const bool is_new = now == new_bytes;
    EXPECT_TRUE(is_old || is_new) << "round " << round << ": " << now.size() << " bytes";
    old_seen += is_old;
    new_seen += is_new;
    EXPECT_EQ(write_in_child(std::chrono::microseconds(-1)), 0) << "round " << round;
    EXPECT_TRUE(ReadFile(file) == new_bytes) << "round " << round;
    EXPECT_EQ(Names(Documents()), std::vector<std::string>{"big.bin"}) << "round " << round;
  }
  std::printf("killed writes: %d left the old file, %d the new one\n", old_seen, new_seen);
}

}  // namespace
}  // namespace korvel::test
