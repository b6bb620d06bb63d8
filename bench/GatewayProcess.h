// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The development gateway as a process of its own, driven through its operator input, for the
// benchmarks that measure the client alone: in-process, the gateway's own work on a transfer
// (a 1.4 GB message taken in and freed) would share the client's CPU time and address space.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

extern char** environ;

namespace korvel::bench {

class GatewayProcess {
 public:
  // Starts korvel-gateway on a free port with the certificate pair in `pki` and one account;
  // its log goes to `dir`/gateway.log.
  GatewayProcess(const std::filesystem::path& dir, const std::filesystem::path& pki,
                 const std::string& login, const std::string& password) {
    const std::filesystem::path accounts = dir / "accounts.json";
    std::ofstream(accounts) << "{\"" << login << "\":\"" << password << "\"}\n";
    log_ = dir / "gateway.log";
    int to_gateway[2];
    int from_gateway[2];
    if (::pipe2(to_gateway, O_CLOEXEC) != 0 || ::pipe2(from_gateway, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_gateway[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_gateway[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string cert = (pki / "server.pem").string();
    const std::string key = (pki / "server.key").string();
    const std::string accounts_text = accounts.string();
    const char* argv[] = {KORVEL_GATEWAY_PROGRAM, "--port",  "0",         "--cert",
                          cert.c_str(),           "--key",   key.c_str(), "--accounts",
                          accounts_text.c_str(),  "--brief", nullptr};
    const int failed = posix_spawn(&pid_, KORVEL_GATEWAY_PROGRAM, &actions, nullptr,
                                   const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_gateway[0]);
    ::close(from_gateway[1]);
    if (failed != 0) throw std::runtime_error("cannot start " KORVEL_GATEWAY_PROGRAM);
    in_ = ::fdopen(to_gateway[1], "w");
    out_ = ::fdopen(from_gateway[0], "r");
    for (int i = 0; i < 200 && port_ == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::ifstream log(log_);
      std::string line;
      while (std::getline(log, line)) {
        const auto at = line.find("listening on ");
        if (at != std::string::npos) port_ = std::stoi(line.substr(line.rfind(':') + 1));
      }
    }
    if (port_ == 0) throw std::runtime_error("the gateway did not start: see " + log_.string());
  }

  ~GatewayProcess() {
    if (in_ != nullptr) std::fclose(in_);
    if (out_ != nullptr) std::fclose(out_);
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

  GatewayProcess(const GatewayProcess&) = delete;
  GatewayProcess& operator=(const GatewayProcess&) = delete;

  int Port() const { return port_; }
  pid_t Pid() const { return pid_; }
  const std::filesystem::path& Log() const { return log_; }

  // Waits until a device has logged in.
  bool WaitForLogin(std::chrono::seconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      std::ifstream log(log_);
      const std::string text((std::istreambuf_iterator<char>(log)), {});
      if (text.find(": accepted") != std::string::npos) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // Sends one call to the logged-in device and returns the answer as the gateway prints it: whole
  // when short, its beginning and end when long. `params` is a JSON object text; a member
  // "contentFromFile" makes the gateway send that file's base64 as "content".
  std::string Call(const std::string& name, const std::string& params) {
    std::fprintf(in_, "{\"call\":\"%s\",\"params\":%s}\n", name.c_str(), params.c_str());
    std::fflush(in_);
    std::string answer;
    for (int c = std::fgetc(out_); c != EOF && c != '\n'; c = std::fgetc(out_)) {
      answer.push_back(static_cast<char>(c));
    }
    return answer;
  }

 private:
  pid_t pid_ = 0;
  int port_ = 0;
  std::filesystem::path log_;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
};

}  // namespace korvel::bench
