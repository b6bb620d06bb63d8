// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A program a test starts and stops (a proxy, a crafted TLS server): its standard output and
// error go to a file the test can read, its input is empty, and it is ended with the object.
// It starts in the calling thread's namespaces (network, mounts).

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvel::test {

class ChildProcess {
 public:
  // Starts `args` (the program found on PATH); Started() is false when it could not be.
  explicit ChildProcess(std::vector<std::string> args);
  // Ends the program (SIGTERM) and waits for it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  // Whether the program has ended by itself.
  bool Ended();
  // What it wrote so far.
  std::string Output() const;
  // Waits until something accepts TCP connections on the loopback's `port`, for at most five
  // seconds; false when the program ended or never listened.
  bool WaitListening(std::uint16_t port);

 private:
  pid_t pid_ = -1;
  std::filesystem::path output_;
};

}  // namespace korvel::test
