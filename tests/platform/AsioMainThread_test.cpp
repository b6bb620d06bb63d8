// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <thread>

#include "platform/AsioMainThread.h"

namespace korvel {
namespace {

TEST(AsioMainThread, RunsPostedTasksInOrderFromAnyThread) {
  AsioMainThread main_thread;
  std::vector<int> order;
  std::thread other([&] {
    for (int i = 0; i < 100; ++i) main_thread.Post([&order, i] { order.push_back(i); });
    main_thread.Post([&] { main_thread.Stop(); });
  });
  main_thread.Run();
  other.join();
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(AsioMainThread, TimerTicksWhileEnabledWithAHandler) {
  AsioMainThread main_thread;
  auto timer = main_thread.CreateTimer();
  EXPECT_FALSE(timer->Enabled());
  EXPECT_FALSE(timer->HasOnTimer());
  EXPECT_EQ(timer->Interval(), 1000);
  timer->SetInterval(1);
  int ticks = 0;
  timer->SetOnTimer([&] {
    if (++ticks == 3) {
      timer->SetEnabled(false);
      // Runs after anything a stale wait could still deliver.
      main_thread.Post([&] { main_thread.Stop(); });
    }
  });
  EXPECT_TRUE(timer->HasOnTimer());
  timer->SetEnabled(true);
  main_thread.Run();
  EXPECT_EQ(ticks, 3);
}

TEST(AsioMainThread, ATimerMayBeDestroyedFromItsOwnTick) {
  AsioMainThread main_thread;
  auto timer = main_thread.CreateTimer();
  timer->SetInterval(1);
  int ticks = 0;
  timer->SetOnTimer([&] {
    ++ticks;
    timer.reset();
    main_thread.Post([&] { main_thread.Stop(); });
  });
  timer->SetEnabled(true);
  main_thread.Run();
  EXPECT_EQ(ticks, 1);
}

}  // namespace
}  // namespace korvel
