// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The systemd user unit as systemd itself reads it: every directive understood, and a sandbox
// that `systemd-analyze security` rates OK (an exposure of 4.0 at most).

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "AgentHome.h"

namespace korvel {
namespace {
namespace fs = std::filesystem;

// The program named `name` on PATH; empty when there is none.
fs::path OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder) / name;
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// The build writes the unit beside the program it starts.
fs::path Unit() {
  return fs::path(KORVEL_DEVICED).parent_path() / "korvel-deviced.service";
}

TEST_F(AgentHome, SystemdUnderstandsTheUnitAndRatesItsSandboxOk) {
  const fs::path analyze = OnPath("systemd-analyze");
  if (analyze.empty()) GTEST_SKIP() << "systemd-analyze is not installed";
  ASSERT_TRUE(fs::exists(Unit())) << Unit();

  // --offline reads the unit file alone, without a running service manager; the user
  // manager's settings still need a runtime folder, the fixture's.
  std::vector<std::string> args = {analyze.string(), "security",   "--user",
                                   "--offline=true", "--no-pager", Unit().string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (root_ / "stdout").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (root_ / "stderr").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Output() << Errors();

  // A directive systemd does not know, or a value it cannot read, is reported and ignored.
  EXPECT_EQ(Errors().find(Unit().string() + ":"), std::string::npos) << Errors();
  std::smatch level;
  const std::string report = Output();
  ASSERT_TRUE(
      std::regex_search(report, level, std::regex("Overall exposure level for [^:]+: ([0-9.]+)")))
      << report;
  EXPECT_LE(std::stod(level[1]), 4.0) << report;
}

}  // namespace
}  // namespace korvel
