// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/ChildProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

// Runs a helper program with posix_spawnp and gathers its output in a temporary file, which Output
// reads from the start at each call. pid_ carries the state: positive while the child is not yet
// reaped, -1 when it did not start or Ended has reaped it, so the destructor signals only a
// process that is still this object's child. WaitListening polls the port with real connections
// and asks Ended between tries.
extern char** environ;

namespace korvel::test {
namespace {

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

bool Accepts(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(port);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> args) {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvel-child-XXXXXX").string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return;
  close(fd);
  output_ = pattern;
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must stay unchanged until the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_.c_str(), O_WRONLY | O_APPEND,
                                   0);
  // Must follow the redirection of standard output: it copies whatever that descriptor is at this
  // point.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // A failed spawn leaves the pid unspecified, hence the reset.
  if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  if (!output_.empty()) std::filesystem::remove(output_, ignored);
}

bool ChildProcess::Ended() {
  // With WNOHANG, waitpid gives 0 while the child runs. Once it is reaped its number may be
  // reused, so it is forgotten.
  if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
  return pid_ <= 0;
}

std::string ChildProcess::Output() const {
  std::ifstream in(output_);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool ChildProcess::WaitListening(std::uint16_t port) {
  // 500 tries with pauses of 10 ms make up the five seconds.
  for (int i = 0; i < 500; ++i) {
    if (Accepts(port)) return true;
    if (Ended()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace korvel::test
