// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// "The main thread" as the core sees it: a queue of tasks run one at a time, in order, and
// repeating timers that tick on it. The headless program and the tests run it on an Asio
// io_context, the desktop program on the Qt event loop.

#include <functional>
#include <memory>

namespace korvel {

// A repeating timer. It ticks every Interval() ms on the main thread while it is enabled and
// has a tick handler. Enabling it, changing its interval or setting its handler starts a fresh
// interval; setting a property to the value it already has changes nothing.
class ITimer {
 public:
  virtual ~ITimer() = default;
  virtual void SetInterval(int milliseconds) = 0;
  virtual int Interval() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
  // An empty handler detaches the current one.
  virtual void SetOnTimer(std::function<void()> handler) = 0;
  virtual bool HasOnTimer() const = 0;
};

class IMainThread {
 public:
  virtual ~IMainThread() = default;
  // Queues a task to run on the main thread after those already queued. Any thread may call.
  virtual void Post(std::function<void()> task) = 0;
  // A new timer, disabled, interval 1000 ms, no handler. Used on the main thread only.
  virtual std::unique_ptr<ITimer> CreateTimer() = 0;
};

}  // namespace korvel
