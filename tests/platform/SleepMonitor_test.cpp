// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The wake-up watch on a real D-Bus bus of the test's own, with a stand-in owning logind's name.

#include "platform/SleepMonitor.h"

#include <gtest/gtest.h>

#include "support/ManualMainThread.h"
#include "support/PrivateBus.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;

TEST(SleepMonitor, ReportsEachWakeUpFromLogindOnly) {
  test::PrivateBus bus;
  test::ManualMainThread main;
  int resumed = 0;
  SleepMonitor monitor(
      main, [&] { ++resumed; }, bus.Address());
  ASSERT_TRUE(main.RunUntil([&] { return monitor.Watching(); }));

  test::LogindStandIn logind(bus);
  // Another program's signal and the announcement of a sleep are not wake-ups; they go out
  // first, so that they have been seen when the wake-ups that follow them arrive.
  bus.SendAsAnyone(false);
  logind.PrepareForSleep(true);
  logind.PrepareForSleep(false);
  ASSERT_TRUE(main.RunUntil([&] { return resumed == 1; }));
  logind.PrepareForSleep(true);
  logind.PrepareForSleep(false);
  ASSERT_TRUE(main.RunUntil([&] { return resumed == 2; }));
  main.RunPending();
  EXPECT_EQ(resumed, 2);
}

TEST(SleepMonitor, WithoutABusNothingIsWatched) {
  test::ManualMainThread main;
  int resumed = 0;
  {
    SleepMonitor monitor(
        main, [&] { ++resumed; }, "unix:path=/nonexistent/korvel-bus");
    // Time for the watching thread to find no bus and stop.
    main.RunUntil([] { return false; }, 200ms);
    EXPECT_FALSE(monitor.Watching());
  }
  main.RunPending();
  EXPECT_EQ(resumed, 0);
}

}  // namespace
}  // namespace korvel
