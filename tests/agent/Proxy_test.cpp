// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// korvel-deviced and the way to the gateway: the environment's proxy variables, as a headless
// agent gets them (a shell, or Environment= in a drop-in of its unit), and section [reseau] of
// conf.ini. Real proxies run on loopback for the variables to name: tinyproxy (HTTP CONNECT)
// and microsocks (SOCKS5). The agent logs the way it takes at each change of it.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>

#include "AgentHome.h"
#include "config/Settings.h"
#include "platform/DataDirectory.h"
#include "support/LocalProxy.h"
#include "support/TestGateway.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;

constexpr const char* kVariables[] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                      "http_proxy",  "HTTP_PROXY",  "no_proxy",  "NO_PROXY"};

class AgentProxy : public AgentHome {
 protected:
  void SetUp() override {
    AgentHome::SetUp();
    for (const char* name : kVariables) ::unsetenv(name);
  }
  void TearDown() override {
    for (const char* name : kVariables) ::unsetenv(name);
    AgentHome::TearDown();
  }

  // Starts the agent against `gateway` with `env` added to its environment, and waits for its
  // log to hold `line`; then for its login when `logs_in`.
  void RunAgent(test::TestGateway& gateway, const std::map<std::string, std::string>& env,
                const std::string& line, bool logs_in) {
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    Start({GatewayOption(gateway)});
    EXPECT_TRUE(WaitForErrors(line, 20s)) << Errors();
    if (logs_in) {
      EXPECT_TRUE(gateway->WaitForLogins(1, 20s)) << Errors();
    }
    ::kill(pid_, SIGTERM);
    EXPECT_EQ(Wait(), 0) << Errors();
  }
};

TEST_F(AgentProxy, TheEnvironmentsProxiesAreTheWay) {
  const test::LocalProxy http(ProxyServer::Kind::kHttp);
  const test::LocalProxy socks(ProxyServer::Kind::kSocks5);
  if (!http.Ready() || !socks.Ready()) GTEST_SKIP() << "tinyproxy and microsocks are needed";
  SaveAccount();
  const std::string http_port = std::to_string(http.Port());
  const std::string socks_port = std::to_string(socks.Port());
  const struct {
    std::map<std::string, std::string> env;
    std::string way;
  } cases[] = {
      {{{"https_proxy", "http://127.0.0.1:" + http_port}},
       "Accès à la passerelle : proxy HTTP 127.0.0.1:" + http_port},
      {{{"HTTPS_PROXY", "127.0.0.1:" + http_port}},
       "Accès à la passerelle : proxy HTTP 127.0.0.1:" + http_port},
      {{{"all_proxy", "socks5h://127.0.0.1:" + socks_port}},
       "Accès à la passerelle : proxy SOCKS5 127.0.0.1:" + socks_port},
      {{{"ALL_PROXY", "socks5://[::1]:" + socks_port},
        {"all_proxy", "socks5://localhost:" + socks_port}},
       "Accès à la passerelle : proxy SOCKS5 localhost:" + socks_port},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    test::TestGateway gateway;
    RunAgent(gateway, c.env, c.way + ", selon le proxy du système (variables d'environnement)",
             true);
    for (const char* name : kVariables) ::unsetenv(name);
  }
}

TEST_F(AgentProxy, NoProxyAndNoneGoDirect) {
  SaveAccount();
  // A proxy that does not exist (nothing serves port 1): only a direct way logs in.
  const std::string nowhere = "http://127.0.0.1:1";
  {
    test::TestGateway gateway;
    RunAgent(gateway, {{"https_proxy", nowhere}, {"no_proxy", "example.org,localhost"}},
             "Accès à la passerelle : direct, selon le proxy du système (variables "
             "d'environnement)",
             true);
  }
  Settings settings = LoadSettings(DataDirectory());
  settings.network.proxy = NetworkSettings::Proxy::kNone;
  SaveSettings(DataDirectory(), settings);
  test::TestGateway gateway;
  RunAgent(gateway, {{"https_proxy", nowhere}, {"all_proxy", nowhere}},
           "Accès à la passerelle : direct, selon le réglage Aucun proxy", true);
}

TEST_F(AgentProxy, TheSectionOfConfIniIsReadAndItsFaultsAreSaid) {
  SaveAccount();
  const std::string conf = DataDirectory() + "conf.ini";
  std::ofstream(conf, std::ios::app)
      << "[reseau]\nProxy=Manuel\nProxyType=SOCKS5\nProxyHost=proxy.lan\nProxyPort=1080\n"
         "ProxyUser=ann\nProxyPassword=s3cret-proxy\n";
  test::TestGateway gateway;
  // An unknown choice is the system's proxy, and says so.
  RunAgent(gateway, {}, "Accès à la passerelle : direct, selon le proxy du système", true);
  EXPECT_NE(Errors().find("conf.ini, section [reseau] : valeur inconnue Proxy=Manuel (attendu : "
                          "System, None, Manual) ; le proxy du système est utilisé."),
            std::string::npos)
      << Errors();
  // The password written in the clear was protected at once, and is in no log.
  EXPECT_EQ(ReadAll(conf).find("s3cret-proxy"), std::string::npos);
  EXPECT_EQ(Errors().find("s3cret-proxy"), std::string::npos);

  Settings settings = LoadSettings(DataDirectory());
  EXPECT_EQ(settings.network.proxy_password, "s3cret-proxy");
  settings.network.proxy = NetworkSettings::Proxy::kManual;
  settings.network.proxy_port = 0;
  SaveSettings(DataDirectory(), settings);
  test::TestGateway unreached;
  RunAgent(unreached, {},
           "Accès à la passerelle impossible, selon le réglage Proxy manuel : Proxy manuel "
           "inutilisable : port de proxy invalide : 0 (attendu : un nombre de 1 à 65535)",
           false);
  EXPECT_EQ(Errors().find("s3cret-proxy"), std::string::npos);
}

}  // namespace
}  // namespace korvel
