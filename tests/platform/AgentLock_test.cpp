// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The one-agent-per-user lock, in a temporary runtime folder.

#include "platform/AgentLock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace korvel {
namespace {
namespace fs = std::filesystem;

class AgentLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvel-lock-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    ::setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // The program's own runtime folder.
  std::string OwnFolder() const {
    return (root_ / "config" / "Ostrana" / "Korvel_Device" / "run").string() + "/";
  }
  static void ExpectPrivate(const std::string& folder) {
    struct stat info {};
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0) << folder;
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
    EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
    EXPECT_EQ(info.st_uid, ::geteuid()) << folder;
  }
  // A folder under the test's root with exactly `mode`, or a link to one, or another user's.
  enum class Kind { kFolder, kLink, kOtherUsers, kMissing };
  fs::path Make(const char* name, Kind kind, mode_t mode) const {
    const fs::path path = root_ / name;
    const fs::path folder = kind == Kind::kLink ? root_ / (std::string(name) + "-target") : path;
    if (kind == Kind::kMissing) return path;
    EXPECT_EQ(::mkdir(folder.c_str(), 0700), 0) << folder;
    EXPECT_EQ(::chmod(folder.c_str(), mode), 0) << folder;
    if (kind == Kind::kLink) fs::create_directory_symlink(folder, path);
    if (kind == Kind::kOtherUsers) {
      EXPECT_EQ(::chown(folder.c_str(), 4242, 4242), 0) << folder;
    }
    return path;
  }
  fs::path root_;
};

TEST_F(AgentLockTest, OneHolderAtATimeAndItsNameIsKnown) {
  EXPECT_EQ(AgentLock::Directory(), root_.string() + "/");
  {
    AgentLock first("korvel-deviced");
    EXPECT_FALSE(first.HeldByAnother());
    AgentLock second("korvel-device");
    EXPECT_TRUE(second.HeldByAnother());
    EXPECT_EQ(second.Holder(), "korvel-deviced");
  }
  AgentLock after("korvel-device");
  EXPECT_FALSE(after.HeldByAnother());
  EXPECT_EQ(fs::status(root_ / "korvel-device.lock").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(AgentLockTest, ReleasedWhenTheHolderEndsWithoutCleaningUp) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AgentLock held("korvel-deviced");
    std::_Exit(held.HeldByAnother() ? 1 : 0);  // no destructor runs
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  AgentLock next("korvel-device");
  EXPECT_FALSE(next.HeldByAnother());
}

TEST_F(AgentLockTest, FallsBackToAFolderOfItsOwnWithoutARuntimeFolder) {
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string expected = OwnFolder();
  EXPECT_EQ(AgentLock::Directory(), expected);
  ExpectPrivate(expected);
  AgentLock first("korvel-device");
  EXPECT_FALSE(first.HeldByAnother());
  EXPECT_TRUE(fs::exists(expected + "korvel-device.lock"));
  AgentLock second("korvel-deviced");
  EXPECT_TRUE(second.HeldByAnother());
}

// Another user who could put a file in the runtime folder could hold the lock, or answer the
// desktop program's second start on its socket: the folder is taken only when it is the
// user's own, not a link, and no one else may write in it.
TEST_F(AgentLockTest, TheRuntimeFolderIsTakenOnlyWhenNoOneElseCanWriteInIt) {
  const struct {
    const char* name;
    Kind kind;
    mode_t mode;
    bool taken;
  } cases[] = {
      {"private", Kind::kFolder, 0700, true},
      {"readable", Kind::kFolder, 0755, true},
      {"group-writable", Kind::kFolder, 0770, false},
      {"writable-by-all", Kind::kFolder, 0757, false},
      {"shared-like-tmp", Kind::kFolder, 01777, false},
      {"link", Kind::kLink, 0700, false},
      {"missing", Kind::kMissing, 0700, false},
      {"another-users", Kind::kOtherUsers, 0700, false},
  };
  for (const auto& c : cases) {
    if (c.kind == Kind::kOtherUsers && ::geteuid() != 0) continue;  // only root can make it
    const fs::path runtime = Make(c.name, c.kind, c.mode);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(AgentLock::Directory(), c.taken ? runtime.string() + "/" : OwnFolder()) << c.name;
  }
  ExpectPrivate(OwnFolder());

  // A good folder named relative to the working folder.
  const fs::path relative = fs::relative(root_ / "private", fs::current_path());
  ASSERT_TRUE(relative.is_relative());
  ::setenv("XDG_RUNTIME_DIR", relative.c_str(), 1);
  EXPECT_EQ(AgentLock::Directory(), OwnFolder());
}

// The program's own folder is used only as it makes it: one that is not the user's alone is
// refused, not reused, and nothing is made anywhere.
TEST_F(AgentLockTest, AnOwnFolderThatIsNotTheUsersAloneIsRefused) {
  const struct {
    const char* name;
    Kind kind;
    mode_t mode;
  } cases[] = {
      {"readable", Kind::kFolder, 0755},
      {"link", Kind::kLink, 0700},
      {"another-users", Kind::kOtherUsers, 0700},
  };
  ::unsetenv("XDG_RUNTIME_DIR");
  const fs::path own = fs::path(OwnFolder()).parent_path();
  fs::create_directories(own.parent_path());
  for (const auto& c : cases) {
    if (c.kind == Kind::kOtherUsers && ::geteuid() != 0) continue;  // only root can make it
    fs::rename(Make(c.name, c.kind, c.mode), own);
    EXPECT_EQ(AgentLock::Directory(), "/dev/null/") << c.name;
    AgentLock unguarded("korvel-device");
    EXPECT_FALSE(unguarded.HeldByAnother()) << c.name;
    EXPECT_FALSE(fs::exists(own / "korvel-device.lock")) << c.name;
    fs::remove(own);
  }
}

}  // namespace
}  // namespace korvel
