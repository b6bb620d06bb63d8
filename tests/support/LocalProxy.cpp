// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/LocalProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

extern char** environ;

namespace korvel::test {
namespace {

bool Accepts(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

}  // namespace

std::uint16_t LocalProxy::FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

LocalProxy::LocalProxy(ProxyServer::Kind kind, const std::string& user,
                       const std::string& password) {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvel-proxy-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    why_ = "no temporary folder";
    return;
  }
  dir_ = pattern;
  port_ = FreePort();
  server_ = {kind, "127.0.0.1", port_, user, password};
  const std::string port = std::to_string(port_);
  std::vector<std::string> args;
  if (kind == ProxyServer::Kind::kHttp) {
    const auto config = dir_ / "tinyproxy.conf";
    std::ofstream out(config);
    // No ConnectPort line: CONNECT goes to any port. No Allow line: every client is served.
    out << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 32\n"
        << "LogLevel Connect\nLogFile \"" << (dir_ / "log").string() << "\"\n";
    if (!user.empty()) out << "BasicAuth " << user << " " << password << "\n";
    args = {"tinyproxy", "-d", "-c", config.string()};
  } else {
    args = {"microsocks", "-i", "127.0.0.1", "-p", port};
    if (!user.empty()) args.insert(args.end(), {"-u", user, "-P", password});
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string output = (dir_ / "output").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    why_ = args[0] + " cannot be started (scripts/install-deps.sh installs it)";
    return;
  }
  for (int i = 0; i < 500; ++i) {
    if (Accepts(port_)) return;
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      why_ = args[0] + " ended at once: " + Log();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  why_ = args[0] + " does not listen on port " + port;
}

LocalProxy::~LocalProxy() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

std::string LocalProxy::Log() const {
  std::string text;
  for (const char* name : {"output", "log"}) {
    std::ifstream in(dir_ / name);
    text.append(std::istreambuf_iterator<char>(in), {});
  }
  return text;
}

}  // namespace korvel::test
