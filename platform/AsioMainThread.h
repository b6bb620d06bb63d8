// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The main thread on an Asio io_context, for the headless program and the tests.

#include <memory>

#include "platform/MainThread.h"

namespace boost::asio {
class io_context;
}

namespace korvel {

class AsioMainThread : public IMainThread {
 public:
  AsioMainThread();
  ~AsioMainThread() override;

  void Post(std::function<void()> task) override;
  std::unique_ptr<ITimer> CreateTimer() override;

  // Runs tasks and timers on the calling thread until Stop().
  void Run();
  // Makes Run() return; any thread may call.
  void Stop();
  boost::asio::io_context& Context();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace korvel
