// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The core's main thread on the Qt event loop: tasks are queued to an object that lives on the
// GUI thread, and timers are QTimers, so the device client's events reach the window on the
// thread that owns its widgets.

#include <QObject>

#include "platform/MainThread.h"

namespace korvel::app {

class QtMainThread : public IMainThread {
 public:
  // Must be made on the GUI thread.
  QtMainThread();
  ~QtMainThread() override;

  void Post(std::function<void()> task) override;
  std::unique_ptr<ITimer> CreateTimer() override;

 private:
  // Receives the queued tasks; tasks still queued when it goes are dropped with it.
  QObject receiver_;
};

}  // namespace korvel::app
