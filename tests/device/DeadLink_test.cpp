// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Links that die without a close: TCP keepalive and the user timeout on the gateway socket,
// a half-open link made by a packet filter in a private network namespace, and the
// reconnection after the system wakes from sleep, announced on a private D-Bus bus.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "platform/SocketOptions.h"
#include "protocol/BeastTransport.h"
#include "support/ManualMainThread.h"
#include "support/PrivateBus.h"
#include "support/PrivateNetwork.h"
#include "support/TestGateway.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;
using test::ClientEvents;
using test::ManualMainThread;
using test::TestGateway;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;
using CS = ConnectionState;

std::uint16_t PortOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return 0;
}

// This process's TCP socket connected to the local port `peer_port`: the client's end of its
// connection to the gateway (the gateway's own sockets have that port on their side). -1 when
// there is none.
int ClientSocketTo(std::uint16_t peer_port) {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int found = -1;
  while (const dirent* entry = readdir(dir)) {
    const int fd = std::atoi(entry->d_name);
    if (fd <= 2 || fd == dirfd(dir)) continue;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
        PortOf(address) == peer_port) {
      found = fd;
    }
  }
  closedir(dir);
  return found;
}

std::uint16_t LocalPort(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return PortOf(address);
}

int IntOption(int fd, int level, int name) {
  int value = -1;
  socklen_t length = sizeof value;
  if (getsockopt(fd, level, name, &value, &length) != 0) return -1;
  return value;
}

// A client of `gateway` whose connection gives up on a silent peer after `timings`.
std::unique_ptr<GatewayClient> MakeClient(IMainThread& main, const TestGateway& gateway,
                                          const DeadLinkTimings& timings) {
  auto client = std::make_unique<GatewayClient>(
      main, std::make_unique<BeastTransport>(main, "localhost", gateway.Port(),
                                             TestGateway::kOrigin, timings));
  test::UseTestAccount(*client);
  client->SetReconnectDelay(5000);
  client->SetAutoReconnect(true);
  return client;
}

bool WaitConnected(ManualMainThread& main, const GatewayClient& client) {
  return main.RunUntil([&] { return client.CurrentConnectionState() == CS::Connected; });
}

TEST(DeadLink, TheGatewaySocketProbesAndBoundsUnacknowledgedData) {
  const DeadLinkTimings defaults;
  const DeadLinkTimings shortened{3s, 2s, 4, 7000ms};
  for (const bool production : {true, false}) {
    SCOPED_TRACE(production ? "production client, default timings" : "injected timings");
    TestGateway gateway;
    ManualMainThread main;
    auto client = production ? gateway.MakeClient(main) : MakeClient(main, gateway, shortened);
    const DeadLinkTimings& expected = production ? defaults : shortened;
    client->SetActive(true);
    ASSERT_TRUE(WaitConnected(main, *client));

    const int fd = ClientSocketTo(gateway.Port());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(IntOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(IntOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), expected.idle.count());
    EXPECT_EQ(IntOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), expected.interval.count());
    EXPECT_EQ(IntOption(fd, IPPROTO_TCP, TCP_KEEPCNT), expected.probes);
    EXPECT_EQ(IntOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT), expected.unacknowledged.count());
  }
  // Defaults that report a dead link within about a minute.
  EXPECT_LE(defaults.idle + defaults.interval * defaults.probes, 90s);
  EXPECT_LE(defaults.unacknowledged, 90s);
}

TEST(DeadLink, ASettingRefusedBySystemIsReported) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  EXPECT_EQ(DetectDeadLink(pipe_fds[0], {}), std::errc::not_a_socket);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

// The peer vanishes: every packet of the connection is dropped from now on, without a reset,
// while the link is idle or while a message waits for its acknowledgement. The failure takes
// the ordinary path: error line, countdown, reconnection.
TEST(DeadLink, AHalfOpenLinkIsReportedAndReconnected) {
  for (const bool sending : {false, true}) {
    SCOPED_TRACE(sending ? "message waiting for its acknowledgement" : "idle link");
    test::PrivateNetwork network;
    if (!network.Ready()) GTEST_SKIP() << network.Why();
    // Both ends live in the namespace: their threads start after it was entered.
    TestGateway gateway;
    ManualMainThread main;
    auto client = MakeClient(main, gateway, DeadLinkTimings{1s, 1s, 2, 2000ms});
    ClientEvents events(*client);
    client->SetActive(true);
    ASSERT_TRUE(WaitConnected(main, *client));
    const int fd = ClientSocketTo(gateway.Port());
    ASSERT_GE(fd, 0);
    events.Take();

    if (!network.DropTcpPort(LocalPort(fd))) GTEST_SKIP() << "nft cannot filter here";
    const auto dropped = std::chrono::steady_clock::now();
    if (sending) client->WriteData(R"({"note":"lost"})");
    ASSERT_TRUE(main.RunUntil([&] { return events.Count("Error") == 1; }, 60s));
    const auto reported = std::chrono::steady_clock::now() - dropped;
    std::cout << "[ figure ] " << (sending ? "sending" : "idle") << ": dead link reported "
              << std::chrono::duration_cast<std::chrono::milliseconds>(reported).count()
              << " ms after the drop\n";
    main.RunPending();

    const auto lines = events.Take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], StartsWith("Action Disconnected Périphérique déconnecté | Error : "));
    EXPECT_THAT(lines[0], HasSubstr("délai d'attente dépassé"));
    EXPECT_THAT(lines[1], StartsWith("Error "));
    EXPECT_EQ(client->CurrentConnectionState(), CS::Disconnected);

    // A new connection uses another port and gets through.
    for (int second = 0; second < 5; ++second) main.Advance(1000ms);
    ASSERT_TRUE(WaitConnected(main, *client));
    EXPECT_EQ(gateway->AcceptedLogins(), 2u);
  }
}

// A connected client whose transport the test checks on demand, as a change of network does.
struct CheckRig {
  CheckRig() {
    auto owned = std::make_unique<BeastTransport>(main, "localhost", gateway.Port(),
                                                  TestGateway::kOrigin, DeadLinkTimings{});
    transport = owned.get();
    client = std::make_unique<GatewayClient>(main, std::move(owned));
    test::UseTestAccount(*client);
    client->SetReconnectDelay(5000);
    client->SetAutoReconnect(true);
    events = std::make_unique<ClientEvents>(*client);
  }
  bool Connect() {
    client->SetActive(true);
    if (!WaitConnected(main, *client)) return false;
    events->Take();
    return true;
  }
  // Runs the main thread for `time` of real time.
  void RunFor(std::chrono::milliseconds time) {
    main.RunUntil([] { return false; }, time);
  }

  TestGateway gateway;
  ManualMainThread main;
  BeastTransport* transport = nullptr;
  std::unique_ptr<GatewayClient> client;
  std::unique_ptr<ClientEvents> events;
};

// The network changed and the way to the gateway is gone: the check reports the link broken
// within its deadline, and the client reconnects as after any broken link.
TEST(LinkCheck, AGatewayThatStoppedAnsweringIsReportedWithinTheDeadline) {
  test::PrivateNetwork network;
  if (!network.Ready()) GTEST_SKIP() << network.Why();
  CheckRig r;
  ASSERT_TRUE(r.Connect());
  const int fd = ClientSocketTo(r.gateway.Port());
  ASSERT_GE(fd, 0);
  if (!network.DropTcpPort(LocalPort(fd))) GTEST_SKIP() << "nft cannot filter here";
  const auto start = std::chrono::steady_clock::now();
  r.transport->CheckLink(500ms);
  ASSERT_TRUE(r.main.RunUntil([&] { return r.events->Count("Error") == 1; }, 5s));
  std::cout << "[ figure ] broken link reported "
            << std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
                   .count()
            << " ms after a check with a 500 ms deadline\n";
  r.main.RunPending();
  EXPECT_THAT(r.events->Take(),
              ElementsAre("Action Disconnected Périphérique déconnecté | Error : Connexion "
                          "interrompue : le serveur ne répond plus",
                          "Error Connexion interrompue : le serveur ne répond plus"));
  for (int second = 0; second < 5; ++second) r.main.Advance(1000ms);
  ASSERT_TRUE(WaitConnected(r.main, *r.client));
  EXPECT_EQ(r.gateway->AcceptedLogins(), 2u);
}

// A gateway that answers keeps the link: with its pong, or, while the pong is held up behind a
// long frame it sends or behind what it has not read, with the data and acknowledgements of its
// TCP.
TEST(LinkCheck, AGatewayThatAnswersKeepsTheLink) {
  CheckRig r;
  ASSERT_TRUE(r.Connect());
  if (!SincePeerHeard(ClientSocketTo(r.gateway.Port())))
    GTEST_SKIP() << "this system does not tell when the peer was last heard from (TCP_INFO)";
  const auto device = r.gateway->WaitForDevice();
  ASSERT_TRUE(device);

  r.transport->CheckLink(500ms);
  r.RunFor(1000ms);

  // A 300 MB frame takes far longer than the deadline to arrive, and the pong comes after it.
  device->SendBinary(std::string(300u << 20, 'x'));
  ASSERT_TRUE(r.main.RunUntil([&] { return r.gateway->Handshakes() > 0; }));
  r.transport->CheckLink(20ms);
  r.RunFor(1500ms);

  r.gateway->SetReadingPaused(true);
  r.transport->CheckLink(200ms);
  r.RunFor(600ms);
  r.gateway->SetReadingPaused(false);

  EXPECT_THAT(r.events->Lines(), IsEmpty());
  EXPECT_EQ(r.client->CurrentConnectionState(), CS::Connected);
  // The link still carries calls both ways.
  auto answer = device->Call("sms.send", "{}");
  EXPECT_TRUE(r.main.RunUntil([&] { return answer.wait_for(0s) == std::future_status::ready; }));
}

// Closing right after a check: the close waits for the ping being written, then the closing
// handshake ends the connection in order.
TEST(LinkCheck, ClosingDuringACheckClosesInOrder) {
  CheckRig r;
  ASSERT_TRUE(r.Connect());
  const auto device = r.gateway->WaitForDevice();
  ASSERT_TRUE(device);
  r.transport->CheckLink(500ms);
  r.client->SetActive(false);
  ASSERT_TRUE(device->WaitForClosed(5s));
  r.RunFor(700ms);
  EXPECT_THAT(r.events->Take(),
              ElementsAre("Action Disconnected Périphérique déconnecté | Disconnect Code : 1000",
                          "Disconnect 1000"));
  // A check without a connection does nothing.
  r.transport->CheckLink(10ms);
  r.RunFor(100ms);
  EXPECT_THAT(r.events->Lines(), IsEmpty());
}

// Counts the tasks run on the main thread that were posted to it, so that a test knows when a
// notification that changes nothing has been handled.
class CountingMainThread : public IMainThread {
 public:
  void Post(std::function<void()> task) override {
    main.Post([this, task = std::move(task)] {
      task();
      ++ran;
    });
  }
  std::unique_ptr<ITimer> CreateTimer() override { return main.CreateTimer(); }
  // Runs the main thread until one more posted task has run.
  bool RunOneMore() {
    const int before = ran;
    return main.RunUntil([&] { return ran > before; });
  }

  ManualMainThread main;
  int ran = 0;  // main thread only
};

// A gateway, a client of it that watches a private bus for wake-ups, and logind on that bus.
struct ResumeRig {
  ResumeRig() : client(MakeClient(main, gateway, {})), events(*client), logind(bus) {
    // A client with its own transport watches no bus until told to.
    EXPECT_FALSE(client->WatchingSleep());
    client->ReconnectAfterSleep(bus.Address());
    EXPECT_TRUE(main.main.RunUntil([&] { return client->WatchingSleep(); }));
  }

  // Announces a wake-up and runs the main thread until the client has seen it.
  void Resume() {
    main.main.RunPending();
    logind.PrepareForSleep(false);
    ASSERT_TRUE(main.RunOneMore());
  }

  test::PrivateBus bus;
  TestGateway gateway;
  CountingMainThread main;
  std::unique_ptr<GatewayClient> client;
  ClientEvents events;
  test::LogindStandIn logind;
};

TEST(ResumeFromSleep, AConnectedClientReconnectsAtOnce) {
  ResumeRig r;
  r.client->SetActive(true);
  ASSERT_TRUE(WaitConnected(r.main.main, *r.client));
  r.events.Take();

  r.Resume();
  EXPECT_THAT(r.events.Take(),
              ElementsAre("Action Disconnected Périphérique déconnecté | Disconnect Code : 1000",
                          "Disconnect 1000", "BeforeConnect"));
  ASSERT_TRUE(WaitConnected(r.main.main, *r.client));
  EXPECT_EQ(r.gateway->AcceptedLogins(), 2u);
  // No countdown was left running.
  r.events.Take();
  for (int second = 0; second < 10; ++second) r.main.main.Advance(1000ms);
  EXPECT_THAT(r.events.Lines(), IsEmpty());
  EXPECT_EQ(r.gateway->Connections(), 2u);
}

TEST(ResumeFromSleep, NoChangeWhenNotConnected) {
  ResumeRig r;
  // Never connected.
  r.Resume();
  EXPECT_THAT(r.events.Lines(), IsEmpty());
  EXPECT_EQ(r.client->CurrentConnectionState(), CS::Undefined);

  // Counting down after the gateway closed the link: the countdown goes on as it was.
  r.client->SetActive(true);
  ASSERT_TRUE(WaitConnected(r.main.main, *r.client));
  const auto device = r.gateway->WaitForDevice();
  ASSERT_TRUE(device);
  device->Close();
  ASSERT_TRUE(r.main.main.RunUntil([&] { return r.events.Count("Exception") == 1; }));
  r.main.main.Advance(1000ms);
  r.events.Take();
  r.Resume();
  EXPECT_THAT(r.events.Lines(), IsEmpty());
  EXPECT_EQ(r.client->CurrentConnectionState(), CS::Disconnected);
  for (int second = 0; second < 4; ++second) r.main.main.Advance(1000ms);
  EXPECT_THAT(r.events.Take(), ElementsAre("Notify 3", "Notify 2", "Notify 1", "BeforeConnect"));
  ASSERT_TRUE(WaitConnected(r.main.main, *r.client));
  EXPECT_EQ(r.gateway->Connections(), 2u);
}

}  // namespace
}  // namespace korvel
