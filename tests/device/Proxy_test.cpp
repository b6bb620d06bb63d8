// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The device client through proxies, in a private network namespace: real tinyproxy (HTTP
// CONNECT) and microsocks (SOCKS5) on the loopback, with and without authentication, and a small
// server of the test's own for proxies that misbehave. The gateway's name resolves for the
// proxies only (PrivateNames while they start), so a client that logs in went through them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "protocol/BeastTransport.h"
#include "support/LocalProxy.h"
#include "support/Loopback.h"
#include "support/ManualMainThread.h"
#include "support/PrivateNames.h"
#include "support/PrivateNetwork.h"
#include "support/RoutedTransport.h"
#include "support/TestGateway.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;
using test::ClientEvents;
using test::LocalProxy;
using test::ManualMainThread;
using test::TestGateway;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using CS = ConnectionState;
using Kind = ProxyServer::Kind;

// Resolves for the proxies (and the gateway's certificate names it by its wildcard).
constexpr const char* kName = "gw.korvel.localhost";
constexpr const char* kUser = "proxy-user";
constexpr const char* kPassword = "s3cret-proxy-pw";

// A server on the loopback that answers every connection its own way, for the proxies that
// misbehave: it reads what the client sends first, then runs `answer` on the socket.
class FakeProxy {
 public:
  explicit FakeProxy(std::function<void(int fd)> answer) : answer_(std::move(answer)) {
    const test::LoopbackSocket bound = test::BindLoopback();
    listener_ = bound.fd;
    port_ = bound.port;
    listen(listener_, 8);
    thread_ = std::thread([this] {
      for (int fd; (fd = accept(listener_, nullptr, nullptr)) >= 0;) {
        ++accepted_;
        char request[1024];
        if (recv(fd, request, sizeof request, 0) > 0) answer_(fd);
        close(fd);
      }
    });
  }
  ~FakeProxy() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  std::uint16_t Port() const { return port_; }
  int Accepted() const { return accepted_; }

  static std::function<void(int)> Says(std::string bytes) {
    return [bytes = std::move(bytes)](int fd) { send(fd, bytes.data(), bytes.size(), 0); };
  }

 private:
  std::function<void(int)> answer_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

// A gateway, and proxies that know its name, in a network of the test's own.
struct ProxyRig {
  ProxyRig() {
    if (!network.Ready()) return;
    test::PrivateNames names(std::string("127.0.0.1 localhost ") + kName + "\n");
    if (!names.Ready()) {
      why = names.Why();
      return;
    }
    http = std::make_unique<LocalProxy>(Kind::kHttp);
    http_auth = std::make_unique<LocalProxy>(Kind::kHttp, kUser, kPassword);
    socks = std::make_unique<LocalProxy>(Kind::kSocks5);
    socks_auth = std::make_unique<LocalProxy>(Kind::kSocks5, kUser, kPassword);
    for (const auto* proxy : {http.get(), http_auth.get(), socks.get(), socks_auth.get()}) {
      if (!proxy->Ready()) why = proxy->Why();
    }
  }
  std::string Why() const { return network.Ready() ? why : network.Why(); }

  // A client of `host` on the gateway whose attempts take `routes`.
  std::unique_ptr<GatewayClient> Client(std::vector<std::optional<ProxyServer>> routes,
                                        const std::string& host = kName,
                                        std::string plan_error = {}) {
    auto transport = std::make_unique<test::RoutedTransport>(
        std::make_unique<BeastTransport>(main, host, gateway.Port(), TestGateway::kOrigin),
        [routes, plan_error](const std::string&, std::uint16_t) {
          return ProxyPlan{routes, plan_error};
        });
    auto client = std::make_unique<GatewayClient>(main, std::move(transport));
    test::UseTestAccount(*client);
    client->SetReconnectDelay(1000);
    client->SetAutoReconnect(true);
    return client;
  }

  // Starts an attempt and returns its outcome: "Connect", or the failure's line.
  std::string Attempt(GatewayClient& client, ClientEvents& events) {
    client.SetActive(true);
    main.RunUntil([&] {
      return events.Count("Exception") + events.Count("Error") > 0 ||
             client.CurrentConnectionState() == CS::Connected;
    });
    main.RunPending();
    const auto lines = events.Take();
    return client.CurrentConnectionState() == CS::Connected ? "Connect" : lines.back();
  }

  test::PrivateNetwork network;
  std::string why;
  std::unique_ptr<LocalProxy> http, http_auth, socks, socks_auth;
  TestGateway gateway;
  ManualMainThread main;
};

ProxyServer With(ProxyServer server, const std::string& user, const std::string& password) {
  server.user = user;
  server.password = password;
  return server;
}

TEST(Proxy, LogsInThroughHttpAndSocksProxiesWithAndWithoutAuthentication) {
  ProxyRig r;
  if (!r.Why().empty()) GTEST_SKIP() << r.Why();
  const struct {
    const char* label;
    const LocalProxy* proxy;
  } cases[] = {{"HTTP", r.http.get()},
               {"HTTP, Basic authentication", r.http_auth.get()},
               {"SOCKS5", r.socks.get()},
               {"SOCKS5, user name and password", r.socks_auth.get()}};
  std::size_t logins = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto client = r.Client({c.proxy->Server()});
    ClientEvents events(*client);
    EXPECT_EQ(r.Attempt(*client, events), "Connect");
    EXPECT_EQ(r.gateway->AcceptedLogins(), ++logins);
    // The proxy carried the gateway's name, not an address of it.
    EXPECT_THAT(c.proxy->Log(), HasSubstr(kName));
  }
  // Straight to it, the name does not even resolve here.
  auto direct = r.Client({std::nullopt});
  ClientEvents events(*direct);
  EXPECT_EQ(r.Attempt(*direct, events), std::string("Exception Exception : Résolution du nom ") +
                                            kName + " impossible : hôte inconnu");
}

TEST(Proxy, TlsThroughTheTunnelChecksTheGatewaysName) {
  ProxyRig r;
  if (!r.Why().empty()) GTEST_SKIP() << r.Why();
  TestGateway other_host(TestGateway::Certificate::kOtherHost);
  for (const LocalProxy* proxy : {r.http.get(), r.socks.get()}) {
    auto transport = std::make_unique<test::RoutedTransport>(
        std::make_unique<BeastTransport>(r.main, "localhost", other_host.Port(),
                                         TestGateway::kOrigin),
        [route = proxy->Server()](const std::string&, std::uint16_t) {
          return ProxyPlan{{route}, {}};
        });
    GatewayClient client(r.main, std::move(transport));
    ClientEvents events(client);
    test::UseTestAccount(client);
    const std::string outcome = r.Attempt(client, events);
    EXPECT_THAT(outcome, HasSubstr("Négociation TLS avec localhost impossible"));
    EXPECT_THAT(outcome, HasSubstr("hostname mismatch"));
  }
  EXPECT_EQ(other_host->Handshakes(), 0u);
}

TEST(Proxy, RefusalsAndFaultsFailTheAttemptWithTheirReason) {
  ProxyRig r;
  if (!r.Why().empty()) GTEST_SKIP() << r.Why();
  FakeProxy garbage(FakeProxy::Says("SSH-2.0-OpenSSH_9.2\r\n"));
  FakeProxy closing([](int) {});
  FakeProxy early_bytes(FakeProxy::Says("HTTP/1.1 200 OK\r\n\r\n\x16\x03\x01 extra"));
  const std::uint16_t nobody = test::FreeLoopbackPort();
  const auto fake = [](Kind kind, std::uint16_t port) {
    return ProxyServer{kind, "127.0.0.1", port, {}, {}};
  };
  const auto name = [](std::uint16_t port) { return "Le proxy 127.0.0.1:" + std::to_string(port); };
  const std::string refused = "connexion refusée par l'hôte distant";
  const struct {
    const char* label;
    ProxyServer route;
    std::string failure;
  } cases[] = {
      {"HTTP, authentication not given", With(r.http_auth->Server(), "", ""),
       name(r.http_auth->Port()) + " a refusé la connexion : 407 Proxy Authentication Required"},
      {"HTTP, wrong password", With(r.http_auth->Server(), kUser, "faux"),
       name(r.http_auth->Port()) + " a refusé la connexion : 401 Unauthorized"},
      {"SOCKS, authentication not given", With(r.socks_auth->Server(), "", ""),
       name(r.socks_auth->Port()) + " demande une authentification"},
      {"SOCKS, wrong password", With(r.socks_auth->Server(), kUser, "faux"),
       name(r.socks_auth->Port()) + " a refusé l'identifiant ou le mot de passe"},
      {"HTTP, nothing listening", fake(Kind::kHttp, nobody),
       "Proxy HTTP injoignable : Connexion à 127.0.0.1:" + std::to_string(nobody) +
           " impossible : " + refused},
      {"SOCKS, nothing listening", fake(Kind::kSocks5, nobody),
       "Proxy SOCKS injoignable : Connexion à 127.0.0.1:" + std::to_string(nobody) +
           " impossible : " + refused},
      {"HTTP, garbage", fake(Kind::kHttp, garbage.Port()),
       name(garbage.Port()) +
           " a répondu de façon inattendue : ce n'est pas une réponse HTTP valide"},
      {"SOCKS, garbage", fake(Kind::kSocks5, garbage.Port()),
       name(garbage.Port()) + " a répondu de façon inattendue : ce n'est pas un proxy SOCKS5"},
      {"HTTP, closes early", fake(Kind::kHttp, closing.Port()),
       name(closing.Port()) + " a fermé la connexion"},
      {"SOCKS, closes early", fake(Kind::kSocks5, closing.Port()),
       name(closing.Port()) + " a fermé la connexion"},
      {"HTTP, bytes before the tunnel", fake(Kind::kHttp, early_bytes.Port()),
       name(early_bytes.Port()) +
           " a répondu de façon inattendue : des données avant l'ouverture du tunnel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto client = r.Client({c.route});
    ClientEvents events(*client);
    EXPECT_EQ(r.Attempt(*client, events), "Exception Exception : " + c.failure);
    // The usual countdown follows, and the next attempt fails the same way, once.
    r.main.Advance(1000ms);
    EXPECT_EQ(r.Attempt(*client, events), "Exception Exception : " + c.failure);
    EXPECT_THAT(events.logs, Not(testing::Contains(HasSubstr(kPassword))));
  }
  EXPECT_EQ(r.gateway->Connections(), 0u);
}

TEST(Proxy, ATargetTheProxyCannotReachIsItsRefusal) {
  ProxyRig r;
  if (!r.Why().empty()) GTEST_SKIP() << r.Why();
  // The gateway's name resolves for the proxies, but nothing listens on this port.
  const std::uint16_t closed = test::FreeLoopbackPort();
  for (const LocalProxy* proxy : {r.http.get(), r.socks.get()}) {
    auto transport = std::make_unique<test::RoutedTransport>(
        std::make_unique<BeastTransport>(r.main, kName, closed, TestGateway::kOrigin),
        [route = proxy->Server()](const std::string&, std::uint16_t) {
          return ProxyPlan{{route}, {}};
        });
    GatewayClient client(r.main, std::move(transport));
    ClientEvents events(client);
    test::UseTestAccount(client);
    EXPECT_THAT(r.Attempt(client, events),
                testing::StartsWith("Exception Exception : Le proxy 127.0.0.1:" +
                                    std::to_string(proxy->Port()) + " a refusé la connexion : "));
  }
}

TEST(Proxy, EachRouteIsTriedInTurn) {
  ProxyRig r;
  if (!r.Why().empty()) GTEST_SKIP() << r.Why();
  const ProxyServer dead{Kind::kSocks5, "127.0.0.1", test::FreeLoopbackPort(), {}, {}};
  {
    auto client = r.Client({dead, r.http->Server()});
    ClientEvents events(*client);
    EXPECT_EQ(r.Attempt(*client, events), "Connect");
  }
  {
    // Straight to the gateway after a proxy that fails: "localhost" resolves here.
    auto client = r.Client({dead, std::nullopt}, "localhost");
    ClientEvents events(*client);
    EXPECT_EQ(r.Attempt(*client, events), "Connect");
  }
  {
    // Every route fails: the failure is the last route's.
    auto client = r.Client({With(r.http_auth->Server(), "", ""), dead});
    ClientEvents events(*client);
    EXPECT_EQ(r.Attempt(*client, events),
              "Exception Exception : Proxy SOCKS injoignable : Connexion à 127.0.0.1:" +
                  std::to_string(dead.port) + " impossible : connexion refusée par l'hôte distant");
  }
  EXPECT_EQ(r.gateway->AcceptedLogins(), 2u);
}

TEST(Proxy, AProxySettingThatCannotBeUsedConnectsNothing) {
  ProxyRig r;
  if (!r.Why().empty()) GTEST_SKIP() << r.Why();
  FakeProxy listening(FakeProxy::Says(""));
  const std::string error = "Adresse du proxy non valide : http://127.0.0.1:99999";
  auto client =
      r.Client({ProxyServer{Kind::kHttp, "127.0.0.1", listening.Port(), {}, {}}}, kName, error);
  ClientEvents events(*client);
  EXPECT_EQ(r.Attempt(*client, events), "Exception Exception : " + error);
  EXPECT_EQ(listening.Accepted(), 0);
  EXPECT_EQ(r.gateway->Connections(), 0u);
}

}  // namespace
}  // namespace korvel
