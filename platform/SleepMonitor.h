// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Tells the main thread when the system wakes from sleep, as logind announces it on the system
// bus (the signal PrepareForSleep(false) of org.freedesktop.login1.Manager). Connections that
// were open before the sleep have often died meanwhile without a word.

#include <functional>
#include <memory>
#include <string>

#include "platform/MainThread.h"

namespace korvel {

class SleepMonitor {
 public:
  // Watches the bus at the D-Bus address `bus_address`, the system bus when it is empty, on a
  // thread of its own; `on_resumed` runs on the main thread at each wake-up. Without a bus, or
  // when the bus goes away, nothing more is reported. Only the owner of logind's bus name is
  // heard, so another program cannot fake a wake-up.
  SleepMonitor(IMainThread& main_thread, std::function<void()> on_resumed,
               std::string bus_address = {});
  // Stops watching; a wake-up still queued for the main thread is dropped.
  ~SleepMonitor();
  SleepMonitor(const SleepMonitor&) = delete;
  SleepMonitor& operator=(const SleepMonitor&) = delete;

  // Whether the bus has taken the subscription, as last reported to the main thread: from
  // then on no wake-up is missed.
  bool Watching() const;

  struct Shared;
  struct Watcher;

 private:
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<Watcher> watcher_;
};

}  // namespace korvel
