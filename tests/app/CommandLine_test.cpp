// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// korvel-device's own options are answered before any window: without a display, they must not
// reach the toolkit, which would abort for want of a platform.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "deployment/Deployment.h"

namespace korvel {
namespace {

struct Outcome {
  int status = -1;
  std::string out;
};

// Runs korvel-device with `flag` in an empty environment: no display, no session bus.
Outcome RunWithoutDisplay(const std::string& flag) {
  Outcome outcome;
  FILE* pipe = ::popen(("env -i " KORVEL_DEVICE " " + flag + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return outcome;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) outcome.out += buffer;
  const int wait_status = ::pclose(pipe);
  if (WIFEXITED(wait_status)) outcome.status = WEXITSTATUS(wait_status);
  return outcome;
}

TEST(DeviceCommandLine, VersionAndHelpNeedNoDisplay) {
  for (const char* flag : {"--version", "-v"}) {
    const Outcome run = RunWithoutDisplay(flag);
    EXPECT_EQ(run.status, 0) << flag;
    EXPECT_EQ(run.out, std::string("korvel-device ") + deployment::kVersion + "\n") << flag;
  }
  for (const char* flag : {"--help", "-h"}) {
    const Outcome run = RunWithoutDisplay(flag);
    EXPECT_EQ(run.status, 0) << flag;
    EXPECT_EQ(run.out.rfind("Usage : korvel-device", 0), 0u) << run.out;
  }
}

}  // namespace
}  // namespace korvel
