// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The network watch in a network namespace of the test's own, where a pair of virtual
// interfaces gets addresses and routes that come and go.

#include "platform/NetworkMonitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "support/ManualMainThread.h"
#include "support/PrivateNetwork.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;

// Runs `ip` in the calling thread's namespace.
bool Ip(const std::string& arguments) {
  return std::system(("ip " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(NetworkMonitor, ReportsAddressesAndRoutesThatComeAndGo) {
  test::PrivateNetwork network;
  if (!network.Ready()) GTEST_SKIP() << network.Why();
  if (!Ip("link add korvel0 type veth peer name korvel1"))
    GTEST_SKIP() << "no virtual Ethernet pair can be made here";
  ASSERT_TRUE(Ip("link set korvel0 up") && Ip("link set korvel1 up"));

  test::ManualMainThread main;
  std::vector<bool> changes;
  NetworkMonitor monitor(main, [&](bool available) { changes.push_back(available); });
  ASSERT_TRUE(main.RunUntil([&] { return monitor.Watching(); }));
  main.RunUntil([] { return false; }, 300ms);
  changes.clear();

  // An address and its subnet's route: a change, but no default route yet.
  ASSERT_TRUE(Ip("address add 10.99.0.1/24 dev korvel0"));
  ASSERT_TRUE(main.RunUntil([&] { return !changes.empty(); }));
  EXPECT_FALSE(changes.back());

  // The network comes back: a default route.
  changes.clear();
  ASSERT_TRUE(Ip("route add default via 10.99.0.2 dev korvel0"));
  ASSERT_TRUE(main.RunUntil([&] { return !changes.empty() && changes.back(); }));

  // And goes away again.
  changes.clear();
  ASSERT_TRUE(Ip("route del default"));
  ASSERT_TRUE(main.RunUntil([&] { return !changes.empty() && !changes.back(); }));

  // Another address on the same link is a change too.
  changes.clear();
  ASSERT_TRUE(Ip("address add 10.98.0.1/24 dev korvel0"));
  ASSERT_TRUE(main.RunUntil([&] { return !changes.empty(); }));
}

// Counts what is posted to the main thread, which runs it only when told.
struct CountingMainThread : IMainThread {
  void Post(std::function<void()> task) override {
    ++posted;
    main.Post(std::move(task));
  }
  std::unique_ptr<ITimer> CreateTimer() override { return main.CreateTimer(); }
  test::ManualMainThread main;
  std::atomic<int> posted = 0;
};

TEST(NetworkMonitor, NothingIsReportedOnceItIsGone) {
  test::PrivateNetwork network;
  if (!network.Ready()) GTEST_SKIP() << network.Why();
  if (!Ip("link add korvel0 type veth peer name korvel1"))
    GTEST_SKIP() << "no virtual Ethernet pair can be made here";
  ASSERT_TRUE(Ip("link set korvel0 up"));
  CountingMainThread main;
  int changes = 0;
  {
    NetworkMonitor monitor(main, [&](bool) { ++changes; });
    ASSERT_TRUE(main.main.RunUntil([&] { return monitor.Watching(); }));
    // A change reaches the queue, then the monitor goes before the main thread runs it.
    const int before = main.posted;
    ASSERT_TRUE(Ip("address add 10.99.0.1/24 dev korvel0"));
    for (int i = 0; i < 100 && main.posted == before; ++i) std::this_thread::sleep_for(20ms);
    ASSERT_GT(main.posted, before);
  }
  main.main.RunPending();
  EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace korvel
