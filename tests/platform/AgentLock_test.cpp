// The one-agent-per-user lock, in a temporary runtime folder.

#include "platform/AgentLock.h"

#include <gtest/gtest.h>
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

TEST_F(AgentLockTest, FallsBackToTheDataDirectoryWithoutARuntimeFolder) {
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string expected = (root_ / "config" / "Ostrana" / "Korvel_Device").string() + "/";
  EXPECT_EQ(AgentLock::Directory(), expected);
  AgentLock first("korvel-device");
  EXPECT_FALSE(first.HeldByAnother());
  EXPECT_TRUE(fs::exists(expected + "korvel-device.lock"));
  AgentLock second("korvel-deviced");
  EXPECT_TRUE(second.HeldByAnother());
}

}  // namespace
}  // namespace korvel
