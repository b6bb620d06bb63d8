// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The client when the network changes, against the development gateway in a network namespace
// of the test's own: a pair of virtual interfaces whose addresses and routes come and go makes
// GIO's network monitor report changes, and a packet filter makes the gateway unreachable or a
// link silently dead. Countdowns run on the fake clock of ManualMainThread, which the test never
// moves here: every new attempt comes from a network change.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <iostream>

#include "support/ManualMainThread.h"
#include "support/PrivateNetwork.h"
#include "support/TestGateway.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;
using test::ClientEvents;
using test::ManualMainThread;
using test::TestGateway;
using testing::Contains;
using testing::HasSubstr;
using testing::StartsWith;
using CS = ConnectionState;

bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// This process's port connected to the local port `peer_port` (the client's end of its link to
// the gateway); 0 when there is none.
std::uint16_t ClientPortTo(std::uint16_t peer_port) {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return 0;
  std::uint16_t found = 0;
  while (const dirent* entry = readdir(dir)) {
    const int fd = std::atoi(entry->d_name);
    sockaddr_in6 peer{}, self{};
    socklen_t length = sizeof peer;
    if (fd <= 2 || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) continue;
    const std::uint16_t port = peer.sin6_family == AF_INET
                                   ? ntohs(reinterpret_cast<sockaddr_in&>(peer).sin_port)
                                   : ntohs(peer.sin6_port);
    length = sizeof self;
    if (port != peer_port || getsockname(fd, reinterpret_cast<sockaddr*>(&self), &length) != 0)
      continue;
    found = self.sin6_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in&>(self).sin_port)
                                        : ntohs(self.sin6_port);
  }
  closedir(dir);
  return found;
}

// A namespace with a pair of virtual interfaces, the gateway and a client of it that follows
// the network's changes, with reconnection after 5 s.
struct Rig {
  Rig() {
    if (!network.Ready()) {
      why = network.Why();
      return;
    }
    if (!Shell("ip link add korvel0 type veth peer name korvel1") ||
        !Shell("ip link set korvel0 up") || !Shell("ip link set korvel1 up") ||
        !Shell("ip address add 10.99.0.1/24 dev korvel0")) {
      why = "no virtual Ethernet pair can be made here";
      return;
    }
    // Both threads of the gateway and the client's start in the namespace.
    gateway = std::make_unique<TestGateway>();
    client = gateway->MakeClient(main);
    events = std::make_unique<ClientEvents>(*client);
    client->SetReconnectDelay(5000);
    client->SetAutoReconnect(true);
    if (!main.RunUntil([&] { return client->WatchingNetwork(); })) why = "no network monitor";
  }

  // Refuses connections to the gateway at once (a reset), as when its network is gone.
  bool RefuseGateway() {
    return Shell("nft add table inet korvel_change") &&
           Shell(
               "nft add chain inet korvel_change out '{ type filter hook output priority 0; }'") &&
           Shell("nft add rule inet korvel_change out tcp dport " +
                 std::to_string(gateway->Port()) + " reject with tcp reset");
  }
  bool AdmitGateway() { return Shell("nft delete table inet korvel_change"); }

  bool Connected() {
    return main.RunUntil([&] { return client->CurrentConnectionState() == CS::Connected; });
  }

  test::PrivateNetwork network;
  std::string why;
  ManualMainThread main;
  std::unique_ptr<TestGateway> gateway;
  std::unique_ptr<GatewayClient> client;
  std::unique_ptr<ClientEvents> events;
};

TEST(NetworkChange, TheNetworkComingBackDuringACountdownEndsIt) {
  Rig r;
  if (!r.why.empty()) GTEST_SKIP() << r.why;
  ASSERT_TRUE(r.RefuseGateway());
  r.client->SetActive(true);
  ASSERT_TRUE(r.main.RunUntil([&] { return r.events->Count("Exception") == 1; }));
  EXPECT_EQ(r.client->CurrentConnectionState(), CS::Disconnected);
  r.AdmitGateway();

  // A change without a default route is no network to try: the countdown goes on.
  ASSERT_TRUE(Shell("ip address add 10.98.0.1/24 dev korvel0"));
  r.main.RunUntil([] { return false; }, 500ms);
  EXPECT_EQ(r.events->Count("BeforeConnect"), 1u);

  // The network comes back: an attempt at once, without waiting for the countdown.
  const auto back = std::chrono::steady_clock::now();
  ASSERT_TRUE(Shell("ip route add default via 10.99.0.2 dev korvel0"));
  ASSERT_TRUE(r.Connected());
  std::cout << "[ figure ] logged in again "
            << std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - back)
                   .count()
            << " ms after the default route came back\n";
  EXPECT_EQ(r.events->Count("BeforeConnect"), 2u);
  EXPECT_EQ(r.events->Count("Notify"), 0u);
  EXPECT_THAT(r.events->logs,
              Contains("Le réseau a changé : nouvelle tentative de connexion sans attendre"));
  EXPECT_EQ((*r.gateway)->AcceptedLogins(), 1u);
}

TEST(NetworkChange, ALinkThatAnswersIsKept) {
  Rig r;
  if (!r.why.empty()) GTEST_SKIP() << r.why;
  r.client->SetActive(true);
  ASSERT_TRUE(r.Connected());
  r.events->Take();

  ASSERT_TRUE(Shell("ip route add default via 10.99.0.2 dev korvel0"));
  ASSERT_TRUE(r.main.RunUntil([&] {
    return std::count(r.events->logs.begin(), r.events->logs.end(),
                      "Le réseau a changé : vérification de la connexion") > 0;
  }));
  // Past the deadline of the check, the link is still there.
  r.main.RunUntil([] { return false; }, GatewayClient::kLinkCheckDeadline + 1s);
  EXPECT_TRUE(r.events->Lines().empty()) << r.events->Lines().front();
  EXPECT_EQ(r.client->CurrentConnectionState(), CS::Connected);
  EXPECT_EQ((*r.gateway)->Connections(), 1u);
}

TEST(NetworkChange, ALinkThatDiedWithTheOldNetworkIsReplacedAtOnce) {
  Rig r;
  if (!r.why.empty()) GTEST_SKIP() << r.why;
  r.client->SetActive(true);
  ASSERT_TRUE(r.Connected());
  r.events->Take();

  // The link stops passing packets, then the network changes.
  const std::uint16_t port = ClientPortTo(r.gateway->Port());
  ASSERT_NE(port, 0);
  if (!r.network.DropTcpPort(port)) GTEST_SKIP() << "nft cannot filter here";
  const auto changed = std::chrono::steady_clock::now();
  ASSERT_TRUE(Shell("ip route add default via 10.99.0.2 dev korvel0"));

  ASSERT_TRUE(r.main.RunUntil([&] { return r.events->Count("Error") == 1; }, 20s));
  const auto broken = std::chrono::steady_clock::now() - changed;
  EXPECT_GE(broken, GatewayClient::kLinkCheckDeadline - 100ms);
  ASSERT_TRUE(r.Connected());
  const auto again = std::chrono::steady_clock::now() - changed;
  std::cout << "[ figure ] dead link reported "
            << std::chrono::duration_cast<std::chrono::milliseconds>(broken).count()
            << " ms after the change, logged in again after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(again).count() << " ms\n";
  const auto lines = r.events->Take();
  EXPECT_THAT(lines.front(), StartsWith("Action Disconnected Périphérique déconnecté | Error : "));
  EXPECT_THAT(lines, Contains(StartsWith("Error Connexion interrompue")));
  EXPECT_THAT(lines, Contains("BeforeConnect"));
  EXPECT_EQ(r.events->Count("Notify"), 0u);
  EXPECT_EQ((*r.gateway)->AcceptedLogins(), 2u);
}

}  // namespace
}  // namespace korvel
