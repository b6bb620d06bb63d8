// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The way to the gateway that the client gives its transport at each attempt, from the network
// settings: the system's proxies (here the environment's), none, or the user's proxy.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "device/GatewayClient.h"
#include "support/ManualMainThread.h"

namespace korvel {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using Proxy = NetworkSettings::Proxy;
using ProxyType = NetworkSettings::ProxyType;
using Kind = ProxyServer::Kind;
using Env = std::map<std::string, std::string>;

// Keeps the events the client gives its transport, so that the test can ask for the way as the
// transport does; it never connects.
class CapturingTransport : public IWebSocketTransport {
 public:
  explicit CapturingTransport(TransportEvents& events) : events_(events) {}
  void SetEvents(TransportEvents events) override { events_ = std::move(events); }
  void Connect() override {}
  void Close() override {}
  bool Active() const override { return false; }
  void SendText(std::shared_ptr<const std::string>) override {}
  void SendStream(std::shared_ptr<StreamedText>) override {}
  void CheckLink(std::chrono::milliseconds) override {}

 private:
  TransportEvents& events_;
};

// The proxy variables of the environment, set for the life of the value; the client reads them
// when it is made.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const Env& values) {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "http_proxy",
                             "HTTP_PROXY", "no_proxy", "NO_PROXY"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    for (const auto& [name, value] : values) ::setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct Rig {
  explicit Rig(const Env& environment) : env(environment) {
    client = std::make_unique<GatewayClient>(main, std::make_unique<CapturingTransport>(events));
    client->OnLog = [this](GatewayClient&, const std::string& text) { logs.push_back(text); };
  }
  // The way for one attempt, asked for as the transport asks, from its own thread.
  ProxyPlan Attempt() {
    ProxyPlan plan;
    std::thread([&] { plan = events.OnProxyLookup("gw.example.org", 22020); }).join();
    main.RunPending();
    return plan;
  }

  ScopedEnvironment env;
  test::ManualMainThread main;
  TransportEvents events;
  std::unique_ptr<GatewayClient> client;
  std::vector<std::string> logs;
};

ProxyServer Server(Kind kind, std::string host, std::uint16_t port, std::string user = {},
                   std::string password = {}) {
  return {kind, std::move(host), port, std::move(user), std::move(password)};
}

TEST(ProxyWay, TheSystemsProxyByDefault) {
  Rig rig(Env{{"https_proxy", "http://ann:pr%40xy@127.0.0.1:8888"}});
  const ProxyPlan plan = rig.Attempt();
  EXPECT_EQ(plan.error, "");
  ASSERT_EQ(plan.routes.size(), 1u);
  EXPECT_EQ(plan.routes[0], Server(Kind::kHttp, "127.0.0.1", 8888, "ann", "pr@xy"));
  EXPECT_THAT(rig.logs, ElementsAre("Accès à la passerelle : proxy HTTP 127.0.0.1:8888, selon le "
                                    "proxy du système (variables d'environnement)"));
  // The same way again is not logged again.
  rig.Attempt();
  EXPECT_EQ(rig.logs.size(), 1u);
}

TEST(ProxyWay, NoProxyAndNoneGoDirect) {
  {
    Rig rig(Env{{"all_proxy", "socks5h://127.0.0.1:1080"}, {"no_proxy", ".example.org"}});
    const ProxyPlan plan = rig.Attempt();
    EXPECT_EQ(plan.error, "");
    EXPECT_THAT(plan.routes, ElementsAre(std::nullopt));
    EXPECT_THAT(rig.logs, ElementsAre("Accès à la passerelle : direct, selon le proxy du système "
                                      "(variables d'environnement)"));
  }
  Rig rig(Env{{"https_proxy", "http://127.0.0.1:8888"}});
  NetworkSettings none;
  none.proxy = Proxy::kNone;
  none.proxy_host = "ignored.example.org";
  none.proxy_port = 3128;
  rig.client->SetNetworkSettings(none);
  const ProxyPlan plan = rig.Attempt();
  EXPECT_EQ(plan.error, "");
  EXPECT_THAT(plan.routes, ElementsAre(std::nullopt));
  EXPECT_THAT(rig.logs,
              ElementsAre("Accès à la passerelle : direct, selon le réglage Aucun proxy"));
}

TEST(ProxyWay, TheManualProxyOfTheSettings) {
  Rig rig(Env{{"https_proxy", "http://127.0.0.1:8888"}});
  rig.client->SetNetworkSettings(
      {Proxy::kManual, ProxyType::kSocks5, "[::1]", 1080, "ann", "s3cret"});
  ProxyPlan plan = rig.Attempt();
  EXPECT_EQ(plan.error, "");
  EXPECT_THAT(plan.routes, ElementsAre(Server(Kind::kSocks5, "::1", 1080, "ann", "s3cret")));

  rig.client->SetNetworkSettings({Proxy::kManual, ProxyType::kHttp, "", 3128, "ann", "s3cret"});
  plan = rig.Attempt();
  EXPECT_THAT(plan.routes, IsEmpty());
  EXPECT_EQ(plan.error, "Proxy manuel inutilisable : adresse du proxy manquante");

  rig.client->SetNetworkSettings(
      {Proxy::kManual, ProxyType::kHttp, "proxy.lan", 70000, "ann", "s3cret"});
  plan = rig.Attempt();
  EXPECT_EQ(
      plan.error,
      "Proxy manuel inutilisable : port de proxy invalide : 70000 (attendu : un nombre de 1 à "
      "65535)");
  EXPECT_THAT(rig.logs,
              ElementsAre("Accès à la passerelle : proxy SOCKS5 [::1]:1080, selon le réglage "
                          "Proxy manuel",
                          "Accès à la passerelle impossible, selon le réglage Proxy manuel : Proxy "
                          "manuel inutilisable : adresse du proxy manquante",
                          "Accès à la passerelle impossible, selon le réglage Proxy manuel : Proxy "
                          "manuel inutilisable : port de proxy invalide : 70000 (attendu : un "
                          "nombre de 1 à 65535)"));
  for (const std::string& line : rig.logs) EXPECT_THAT(line, Not(HasSubstr("s3cret")));
}

TEST(ProxyWay, AnAddressThatCannotBeUsedIsAnErrorWithoutThePassword) {
  for (const char* url : {"ftp://ann:s3cret@proxy:21", "http://ann:s3cret@proxy:99999",
                          "https://ann:s3cret@proxy:443"}) {
    Rig rig(Env{{"https_proxy", url}});
    const ProxyPlan plan = rig.Attempt();
    EXPECT_THAT(plan.routes, IsEmpty()) << url;
    EXPECT_THAT(plan.error, Not(IsEmpty())) << url;
    EXPECT_THAT(plan.error, Not(HasSubstr("s3cret"))) << url;
    ASSERT_EQ(rig.logs.size(), 1u);
    EXPECT_THAT(rig.logs[0], HasSubstr("Accès à la passerelle impossible, selon le proxy du "
                                       "système (variables d'environnement) : "));
    EXPECT_THAT(rig.logs[0], Not(HasSubstr("s3cret")));
  }
}

}  // namespace
}  // namespace korvel
