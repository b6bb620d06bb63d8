// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// korvel-device as a process of the test's own, in the test's home, pointed at a test gateway
// and its account service, whose certificate its browsers trust by its pin; stopped with the
// object. Its standard error goes to a file of the test.

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <string>

#include "support/TestGateway.h"

namespace korvel::test {

// Writes conf.ini with the test gateway's account, as the program's own save does.
void WriteGatewayAccountSettings();

class DeviceProcess {
 public:
  // `changes` adds to (or, with an empty value, takes out of) the test's environment.
  DeviceProcess(TestGateway& gateway, std::filesystem::path error_file,
                const QProcessEnvironment& changes = {});
  ~DeviceProcess();
  DeviceProcess(const DeviceProcess&) = delete;
  DeviceProcess& operator=(const DeviceProcess&) = delete;

  // False when it could not start.
  bool Start();
  // The exit code once it ended within `timeout_ms`, or -1.
  int WaitForExit(int timeout_ms);
  void Stop();
  bool Running() const { return process_.state() != QProcess::NotRunning; }
  std::string Errors() const;

 private:
  QProcess process_;
  std::filesystem::path error_file_;
};

}  // namespace korvel::test
