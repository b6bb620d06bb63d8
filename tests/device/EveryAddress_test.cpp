// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A gateway name with several addresses, as the device client meets it: names of the test's own
// (PrivateNames) in a private network namespace whose packet filter makes an address vanish
// the way a broken IPv6 route does. The client races the addresses (AddressRace.h).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iostream>

#include "protocol/BeastTransport.h"
#include "support/LocalProxy.h"
#include "support/ManualMainThread.h"
#include "support/PrivateNames.h"
#include "support/PrivateNetwork.h"
#include "support/RoutedTransport.h"
#include "support/TestGateway.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;
using test::ClientEvents;
using test::ManualMainThread;
using test::TestGateway;
using testing::ElementsAre;
using CS = ConnectionState;

constexpr const char* kName = "gw.korvel.localhost";  // named by the test certificate's wildcard
constexpr const char* kAddress6 = "fd77::1";
constexpr const char* kAddress4 = "10.77.0.1";

// A private network with one IPv6 and one IPv4 address, both given to kName, IPv6 first;
// localhost is 127.0.0.1.
struct TwoAddresses {
  TwoAddresses() {
    if (!network.Ready()) return;
    if (!network.AddAddress(std::string(kAddress6) + "/64") ||
        !network.AddAddress(std::string(kAddress4) + "/24")) {
      why = "addresses cannot be added (ip from iproute2)";
    }
  }
  std::string Why() const { return network.Ready() ? why : network.Why(); }

  test::PrivateNetwork network;
  std::string why;
  test::PrivateNames names{std::string(kAddress6) + " " + kName + "\n" + kAddress4 + " " + kName +
                           "\n127.0.0.1 localhost\n"};
};

// A port on both addresses that refuses connections: bound, not listening.
struct RefusingPort {
  RefusingPort() {
    fd = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin6_port);
  }
  ~RefusingPort() { close(fd); }
  int fd = -1;
  std::uint16_t port = 0;
};

std::unique_ptr<GatewayClient> ClientOf(IMainThread& main, std::uint16_t port) {
  auto client = std::make_unique<GatewayClient>(
      main, std::make_unique<BeastTransport>(main, kName, port, TestGateway::kOrigin));
  test::UseTestAccount(*client);
  client->SetReconnectDelay(1000);
  client->SetAutoReconnect(true);
  return client;
}

TEST(EveryAddress, TheSecondAddressLogsInWhenTheFirstVanishes) {
  TwoAddresses net;
  if (!net.Why().empty() || !net.names.Ready()) GTEST_SKIP() << net.Why() << net.names.Why();
  if (!net.network.DropTcpTo(kAddress6)) GTEST_SKIP() << "nft cannot filter here";
  const test::TestPKI& pki = test::TestPKI::Get();
  gateway::DevGateway::Options options;
  options.address = kAddress4;
  options.certificate_file = pki.server_cert;
  options.key_file = pki.server_key;
  gateway::DevGateway gateway(options);
  gateway.SetAccount(TestGateway::kLogin, TestGateway::kPassword);
  {
    ManualMainThread main;
    auto client = ClientOf(main, gateway.Port());
    for (int attempt = 1; attempt <= 2; ++attempt) {
      const auto start = std::chrono::steady_clock::now();
      client->SetActive(true);
      ASSERT_TRUE(
          main.RunUntil([&] { return client->CurrentConnectionState() == CS::Connected; }, 5s));
      std::cout << "[ figure ] logged in through the second address "
                << std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - start)
                       .count()
                << " ms after the start\n";
      client->SetActive(false);
    }
    // The IPv6 address was tried first each time, and vanished.
    EXPECT_GE(net.network.DroppedTo(), 2u);
    EXPECT_EQ(gateway.Connections(), 2u);
    EXPECT_EQ(gateway.AcceptedLogins(), 2u);
  }
}

// The proxy's own name is raced the same way: its first address vanishes, its second one
// carries the tunnel.
TEST(EveryAddress, AProxysSecondAddressCarriesTheTunnelWhenItsFirstVanishes) {
  TwoAddresses net;
  if (!net.Why().empty() || !net.names.Ready()) GTEST_SKIP() << net.Why() << net.names.Why();
  if (!net.network.DropTcpTo(kAddress6)) GTEST_SKIP() << "nft cannot filter here";
  TestGateway gateway;
  for (const ProxyServer::Kind kind : {ProxyServer::Kind::kHttp, ProxyServer::Kind::kSocks5}) {
    test::LocalProxy proxy(kind, {}, {}, true);
    if (!proxy.Ready()) GTEST_SKIP() << proxy.Why();
    ProxyServer route = proxy.Server();
    route.host = kName;
    const std::uint64_t dropped = net.network.DroppedTo();
    ManualMainThread main;
    GatewayClient client(main, std::make_unique<test::RoutedTransport>(
                                   std::make_unique<BeastTransport>(
                                       main, "localhost", gateway.Port(), TestGateway::kOrigin),
                                   [route](const std::string&, std::uint16_t) {
                                     return ProxyPlan{{route}, {}};
                                   }));
    test::UseTestAccount(client);
    client.SetActive(true);
    EXPECT_TRUE(
        main.RunUntil([&] { return client.CurrentConnectionState() == CS::Connected; }, 5s));
    EXPECT_GT(net.network.DroppedTo(), dropped);
  }
  EXPECT_EQ(gateway->AcceptedLogins(), 2u);
}

// Every address fails: one failure per attempt, naming the host and the reason the last
// address failed for, and the countdown to the next attempt.
TEST(EveryAddress, AllAddressesFailingGiveOneFailurePerAttempt) {
  for (const bool vanishing : {false, true}) {
    SCOPED_TRACE(vanishing ? "IPv6 vanishes, IPv4 refuses" : "both refuse");
    TwoAddresses net;
    if (!net.Why().empty() || !net.names.Ready()) GTEST_SKIP() << net.Why() << net.names.Why();
    if (vanishing && !net.network.DropTcpTo(kAddress6)) GTEST_SKIP() << "nft cannot filter here";
    RefusingPort port;
    ManualMainThread main;
    auto client = ClientOf(main, port.port);
    ClientEvents events(*client);
    // The vanishing address gives up after its own connect time, long after the other one.
    const std::string reason =
        vanishing ? "délai d'attente dépassé" : "connexion refusée par l'hôte distant";
    const std::string failure = "Exception Exception : Connexion à " + std::string(kName) + ":" +
                                std::to_string(port.port) + " impossible : " + reason;
    client->SetActive(true);
    ASSERT_TRUE(main.RunUntil([&] { return events.Count("Exception") == 1; }, 15s));
    main.RunPending();
    EXPECT_THAT(events.Take(), ElementsAre("BeforeConnect", failure));
    if (vanishing) continue;  // ten seconds an attempt
    main.Advance(1000ms);
    ASSERT_TRUE(main.RunUntil([&] { return events.Count("Exception") == 1; }));
    main.RunPending();
    EXPECT_THAT(events.Take(), ElementsAre("BeforeConnect", failure));
  }
}

TEST(EveryAddress, ANameWithoutAddressFailsEachAttemptOnce) {
  test::PrivateNetwork network;
  if (!network.Ready()) GTEST_SKIP() << network.Why();
  test::PrivateNames names("");
  if (!names.Ready()) GTEST_SKIP() << names.Why();
  ManualMainThread main;
  auto client = ClientOf(main, 22020);
  ClientEvents events(*client);
  const std::string failure = "Exception Exception : Résolution du nom " + std::string(kName) +
                              " impossible : hôte inconnu";
  client->SetActive(true);
  ASSERT_TRUE(main.RunUntil([&] { return events.Count("Exception") == 1; }));
  main.RunPending();
  EXPECT_THAT(events.Take(), ElementsAre("BeforeConnect", failure));
  main.Advance(1000ms);
  ASSERT_TRUE(main.RunUntil([&] { return events.Count("Exception") == 1; }));
  main.RunPending();
  EXPECT_THAT(events.Take(), ElementsAre("BeforeConnect", failure));
}

}  // namespace
}  // namespace korvel
