// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "config/GatewaySetting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "deployment/Deployment.h"

namespace korvel {
namespace {

using ::testing::HasSubstr;

// Checks how a HÔTE:PORT text becomes a gateway address and which source gets to supply it. The
// first two tests call the parser directly, with texts it accepts and texts it refuses. The
// GatewayResolution fixture then clears the environment variable before each test, so that
// ResolveGateway sees only what the test sets, and puts the earlier value back afterwards.
// Refusals are matched by fragments of the French messages, so rewording a message means changing
// the expectations here too.
TEST(GatewaySetting, ParsesHostAndPort) {
  // An IPv6 host loses its brackets when parsed: "[::1]:4433" gives host "::1" and port 4433.
  // Ports 1 and 65535 are the two ends of the range, and leading zeros do not count, so "00080"
  // reads as 80.
  const std::pair<const char*, GatewayAddress> cases[] = {
      {"localhost:22020", {"localhost", 22020}},
      {"gw.example.com:1", {"gw.example.com", 1}},
      {"127.0.0.1:65535", {"127.0.0.1", 65535}},
      {"[::1]:4433", {"::1", 4433}},
      {"[fe80::1:2]:443", {"fe80::1:2", 443}},
      {"[::ffff:192.0.2.1]:80", {"::ffff:192.0.2.1", 80}},
      {"my_host-2:00080", {"my_host-2", 80}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(ParseGatewayAddress(text), expected) << text;
  }
  EXPECT_EQ(FormatGatewayAddress({"::1", 4433}), "[::1]:4433");
  EXPECT_EQ(FormatGatewayAddress({"localhost", 22020}), "localhost:22020");
}

TEST(GatewaySetting, RejectsBadAddressesSayingWhy) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "le port manque"},
      {"localhost", "le port manque"},
      {"localhost:", "le port manque"},
      {":22020", "l'hôte manque"},
      {"localhost:0", "de 1 à 65535"},
      {"localhost:65536", "de 1 à 65535"},
      {"localhost:999999", "de 1 à 65535"},
      {"localhost:-1", "de 1 à 65535"},
      {"localhost:+80", "de 1 à 65535"},
      {"localhost:80a", "de 1 à 65535"},
      {"localhost: 80", "de 1 à 65535"},
      {"::1:22020", "entre crochets"},
      {"[::1]", "le port manque"},
      {"[::1]22020", "le port manque"},
      {"[::1:22020", "crochet fermant"},
      {"[]:22020", "IPv6"},
      {"[localhost]:22020", "IPv6"},
      {"[127.0.0.1]:22020", "IPv6"},
      {"local host:22020", "caractère interdit"},
      {"host/path:22020", "caractère interdit"},
      {"wss://localhost:22020", "caractère interdit"},
  };
  for (const auto& [text, why] : cases) {
    try {
      ParseGatewayAddress(text);
      // Reached only if nothing was thrown; the loop goes on, so one run reports every text
      // wrongly accepted.
      ADD_FAILURE() << "accepted: " << text;
    } catch (const InvalidGatewayAddress& e) {
      EXPECT_THAT(e.what(), HasSubstr(why)) << text;
      EXPECT_THAT(e.what(), HasSubstr(std::string("« ") + text + " »")) << text;
      EXPECT_THAT(e.what(), HasSubstr("HÔTE:PORT")) << text;
    }
  }
}

// The command line, then the environment, then the deployment.
class GatewayResolution : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* value = std::getenv(kGatewayEnvironmentVariable);
    // Copied into a string before unsetenv, which may invalidate the pointer from getenv. nullopt
    // keeps "not set" apart from "set to nothing", so that TearDown can restore either.
    saved_ = value ? std::optional<std::string>(value) : std::nullopt;
    ::unsetenv(kGatewayEnvironmentVariable);
  }
  void TearDown() override {
    if (saved_)
      ::setenv(kGatewayEnvironmentVariable, saved_->c_str(), 1);
    else
      ::unsetenv(kGatewayEnvironmentVariable);
  }
  std::optional<std::string> saved_;
};

TEST_F(GatewayResolution, TheDeploymentsGatewayUnlessOverridden) {
  const GatewayAddress deployed{deployment::kGatewayHost, deployment::kGatewayPort};
  GatewaySetting setting = ResolveGateway(std::nullopt);
  EXPECT_EQ(setting.address, deployed);
  // An empty overridden_by marks the deployment's own gateway, and the description then names no
  // source.
  EXPECT_EQ(setting.overridden_by, "");
  EXPECT_EQ(DescribeGateway(setting), "passerelle " + FormatGatewayAddress(deployed));

  ::setenv(kGatewayEnvironmentVariable, "", 1);  // empty: not set
  EXPECT_EQ(ResolveGateway(std::nullopt).address, deployed);

  ::setenv(kGatewayEnvironmentVariable, "[::1]:4433", 1);
  setting = ResolveGateway(std::nullopt);
  EXPECT_EQ(setting.address, (GatewayAddress{"::1", 4433}));
  EXPECT_EQ(setting.overridden_by, "KORVEL_GATEWAY");
  EXPECT_EQ(DescribeGateway(setting),
            "passerelle de développement [::1]:4433 (KORVEL_GATEWAY, au lieu de " +
                FormatGatewayAddress(deployed) + ")");

  setting = ResolveGateway("127.0.0.1:9");  // the command line comes first
  // The variable still holds "[::1]:4433", so this result proves the order of the sources.
  EXPECT_EQ(setting.address, (GatewayAddress{"127.0.0.1", 9}));
  EXPECT_EQ(setting.overridden_by, "--gateway");
}

TEST_F(GatewayResolution, ABadOverrideIsRefusedNamingWhereItCameFrom) {
  ::setenv(kGatewayEnvironmentVariable, "localhost", 1);
  // The inner catch checks the message, then rethrows: without the rethrow EXPECT_THROW would see
  // no exception and fail.
  EXPECT_THROW(
      {
        try {
          ResolveGateway(std::nullopt);
        } catch (const InvalidGatewayAddress& e) {
          EXPECT_THAT(e.what(), HasSubstr("KORVEL_GATEWAY : adresse de passerelle invalide"));
          throw;
        }
      },
      InvalidGatewayAddress);
  // An empty --gateway is an error, not "no override".
  EXPECT_THROW(
      {
        try {
          ResolveGateway("");
        } catch (const InvalidGatewayAddress& e) {
          // The variable still holds the bad "localhost", so this prefix also shows that the
          // command line was looked at first.
          EXPECT_THAT(e.what(), HasSubstr("--gateway : "));
          throw;
        }
      },
      InvalidGatewayAddress);
}

}  // namespace
}  // namespace korvel
