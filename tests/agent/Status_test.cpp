// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// `korvel-deviced --status` beside a running agent, after it has gone, and when none ran.

#include <sys/stat.h>

#include <functional>

#include "AgentHome.h"
#include "platform/AgentLock.h"

namespace korvel {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kNotRunning = 3;

class Status : public AgentHome {
 protected:
  // Runs --status until the agent is running and its output `shows` what the test waits for,
  // for up to 30 seconds; the last output.
  std::string StatusWhen(const std::function<bool(const std::string&)>& shows) {
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!(RunBeside({"--status"}, output) == 0 && shows(output)) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(100ms);
    return output;
  }
  std::string StatusWhen(const std::string& part) {
    return StatusWhen(
        [&](const std::string& output) { return output.find(part) != std::string::npos; });
  }

  fs::path StatusFile() const { return root_ / "runtime" / "korvel-deviced.status"; }
};

TEST_F(Status, NoAgentRunning) {
  std::string output;
  EXPECT_EQ(RunBeside({"--status"}, output), kNotRunning);
  EXPECT_EQ(output, "korvel-deviced n'est pas en marche.\n");

  // The desktop program serves the device instead.
  const AgentLock desktop("korvel-device");
  EXPECT_EQ(RunBeside({"--status"}, output), kNotRunning);
  EXPECT_EQ(output,
            "korvel-deviced n'est pas en marche : le programme korvel-device est l'agent en "
            "marche pour cet utilisateur.\n");
}

TEST_F(Status, FollowsTheRunningAgentUntilItEnds) {
  test::TestGateway gateway;
  SaveAccount();
  Start({GatewayOption(gateway)});
  auto device = gateway->WaitForDevice(30s);
  ASSERT_NE(device, nullptr) << Errors();

  std::string output = StatusWhen("État : Connecté");
  const std::string port = std::to_string(gateway.Port());
  for (const std::string& expected :
       {"korvel-deviced est en marche (PID " + std::to_string(pid_) + ").\n",
        std::string("État : Connecté, depuis le "), "\nPasserelle : localhost:" + port + "\n",
        std::string("\nDernière erreur : aucune\n")})
    EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
  struct stat info {};
  ASSERT_EQ(::stat(StatusFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The reason of a lost connection stays shown through the attempts that follow.
  device->Drop();
  output = StatusWhen([](const std::string& shown) {
    return shown.find("Dernière erreur : ") != std::string::npos &&
           shown.find("Dernière erreur : aucune") == std::string::npos;
  });
  EXPECT_EQ(output.find("Dernière erreur : aucune"), std::string::npos) << output;
  EXPECT_NE(output.find("Passerelle : localhost:" + port), std::string::npos) << output;

  // Killed, the agent leaves its file behind; the released lock shows it does not run.
  ::kill(pid_, SIGKILL);
  EXPECT_EQ(Wait(), -1);
  EXPECT_TRUE(fs::exists(StatusFile()));
  EXPECT_EQ(RunBeside({"--status"}, output), kNotRunning);
  EXPECT_EQ(output, "korvel-deviced n'est pas en marche.\n");

  // An agent that ends cleanly removes its file.
  Start({GatewayOption(gateway)});
  output = StatusWhen("État : Connecté");
  EXPECT_NE(output.find("(PID " + std::to_string(pid_) + ")"), std::string::npos) << output;
  ::kill(pid_, SIGTERM);
  EXPECT_EQ(Wait(), 0) << Errors();
  EXPECT_FALSE(fs::exists(StatusFile()));
  EXPECT_EQ(RunBeside({"--status"}, output), kNotRunning);
}

}  // namespace
}  // namespace korvel
