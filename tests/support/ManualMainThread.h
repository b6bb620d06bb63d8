// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A main thread for tests: tasks posted from any thread run when the test says so, and timers
// run on a virtual clock that only Advance() moves, so countdowns are tested without waiting.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/MainThread.h"

namespace korvel::test {

class ManualMainThread : public IMainThread {
 public:
  ManualMainThread();
  ~ManualMainThread() override;

  void Post(std::function<void()> task) override;
  std::unique_ptr<ITimer> CreateTimer() override;

  // Runs the queued tasks, and those they queue, until the queue is empty; returns how many ran.
  int RunPending();
  // Moves the virtual clock forward, firing due timer ticks in time order, each followed by
  // the tasks it queued.
  void Advance(std::chrono::milliseconds by);
  // Runs tasks as they arrive until `done` holds or `timeout` of real time has passed.
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));
  std::chrono::milliseconds Now() const { return now_; }

  struct TimerState;

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::function<void()>> tasks_;
  std::chrono::milliseconds now_{0};
  std::vector<TimerState*> timers_;
};

}  // namespace korvel::test
