// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// korvel-deviced as a separate process in a fresh home: the fixture of the agent's tests.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/Settings.h"
#include "platform/DataDirectory.h"
#include "support/TestGateway.h"

extern char** environ;

namespace korvel {

inline std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh home for the agent and the test: HOME and the XDG folders point into it.
class AgentHome : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvel-agent-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    // The one-agent lock lives here: tests running side by side never meet on it. Apart from
    // the home, as a session's runtime folder is: nothing in it is shared.
    std::filesystem::create_directory(root_ / "runtime");
    std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
    ::unsetenv("KORVEL_GATEWAY");
    ::unsetenv("JOURNAL_STREAM");
    // Tests run under systemd must not report to the service manager of their own unit, and
    // tests run in a desktop session must not store keys in the user's own keyring.
    ::unsetenv("NOTIFY_SOCKET");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::filesystem::create_directories(root_ / "home" / "Documents");
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::unsetenv("KORVEL_GATEWAY");
    ::unsetenv("JOURNAL_STREAM");
    ::unsetenv("NOTIFY_SOCKET");
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // Saves the account of the test gateway as `korvel-deviced --configure` would.
  static void SaveAccount(const std::string& password = test::TestGateway::kPassword) {
    ForceDirectories(DataDirectory());
    Settings settings;
    settings.login = test::TestGateway::kLogin;
    settings.password = password;
    settings.device_name = "serveur-nas";
    SaveSettings(DataDirectory(), settings);
  }

  static std::string GatewayOption(const test::TestGateway& gateway) {
    return "--gateway=localhost:" + std::to_string(gateway.Port());
  }

  // Starts the agent with `args`, its standard input from `input` and its output in files.
  void Start(std::vector<std::string> args, const std::string& input = {}) {
    std::ofstream(root_ / "stdin") << input;
    pid_ = Spawn(std::move(args), "stdin", "stdout", "stderr");
    ASSERT_GT(pid_, 0);
  }

  // Waits for the agent to end; its exit code, or -1 when it was killed or did not end.
  int Wait(std::chrono::seconds timeout = std::chrono::seconds(20)) {
    const int status = WaitFor(pid_, timeout);
    pid_ = 0;
    return status;
  }

  int Run(std::vector<std::string> args, const std::string& input = {}) {
    Start(std::move(args), input);
    return Wait();
  }

  // Runs a second korvel-deviced to its end beside the one started, with no input; its exit
  // code, its standard output in `output`.
  int RunBeside(std::vector<std::string> args, std::string& output) {
    std::ofstream(root_ / "beside.stdin").close();
    const int status =
        WaitFor(Spawn(std::move(args), "beside.stdin", "beside.stdout", "beside.stderr"),
                std::chrono::seconds(20));
    output = ReadAll(root_ / "beside.stdout");
    return status;
  }

  std::string Output() const { return ReadAll(root_ / "stdout"); }
  std::string Errors() const { return ReadAll(root_ / "stderr"); }
  // Waits until the agent's standard error holds `text`, for at most `timeout`.
  bool WaitForErrors(const std::string& text,
                     std::chrono::seconds timeout = std::chrono::seconds(30)) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Errors().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  std::filesystem::path root_;
  pid_t pid_ = 0;

 private:
  // The agent with `args`, its standard streams from and to these files of the test's folder;
  // its process id, or 0 when it could not be started.
  pid_t Spawn(std::vector<std::string> args, const char* in, const char* out, const char* err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (root_ / in).c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (root_ / out).c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (root_ / err).c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    args.insert(args.begin(), KORVEL_DEVICED);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, KORVEL_DEVICED, &actions, nullptr, argv.data(), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  static int WaitFor(pid_t pid, std::chrono::seconds timeout) {
    if (pid <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

}  // namespace korvel
