// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/AsioMainThread.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

namespace korvel {
namespace asio = boost::asio;

// Drives tasks and repeating timers from one io_context, so that posted tasks and timer handlers
// run on the thread inside Run(). The work guard keeps run() waiting when nothing is queued, which
// leaves Stop() to end it. Each timer re-arms itself after every expiry, and its state has no
// lock, so its methods belong on the thread in Run().
struct AsioMainThread::State {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
};

namespace {

class AsioTimer : public ITimer {
 public:
  explicit AsioTimer(asio::io_context& io) : core_(std::make_shared<Core>(io)) {}
  ~AsioTimer() override { core_->timer.cancel(); }

  void SetInterval(int milliseconds) override {
    // An unchanged interval leaves the pending wait and its deadline alone; a new one starts a
    // full interval from now.
    if (core_->interval == milliseconds) return;
    core_->interval = milliseconds;
    Restart();
  }
  int Interval() const override { return core_->interval; }
  void SetEnabled(bool enabled) override {
    if (core_->enabled == enabled) return;
    core_->enabled = enabled;
    Restart();
  }
  bool Enabled() const override { return core_->enabled; }
  void SetOnTimer(std::function<void()> handler) override {
    core_->handler = std::move(handler);
    Restart();
  }
  bool HasOnTimer() const override { return static_cast<bool>(core_->handler); }

 private:
  // Shared with pending waits, so that a wait completing after the timer is gone finds nothing.
  struct Core {
    explicit Core(asio::io_context& io) : timer(io) {}
    asio::steady_timer timer;
    int interval = 1000;
    bool enabled = false;
    std::function<void()> handler;
    unsigned generation = 0;  // bumped at each restart: older waits do nothing
  };

  void Restart() {
    // cancel() cannot recall a completion that is already queued without an error. Going from 1000
    // to 250 ms raises the generation from 1 to 2, so a queued wait holding 1 returns without
    // calling the handler.
    ++core_->generation;
    core_->timer.cancel();
    if (core_->enabled && core_->handler && core_->interval > 0) Arm(core_);
  }

  static void Arm(const std::shared_ptr<Core>& core) {
    core->timer.expires_after(std::chrono::milliseconds(core->interval));
    core->timer.async_wait([weak = std::weak_ptr<Core>(core),
                            generation = core->generation](const boost::system::error_code& ec) {
      auto core = weak.lock();
      if (ec || !core || generation != core->generation) return;
      // Armed before the handler runs, so that a handler that disables or destroys the timer
      // cancels this new wait too.
      Arm(core);
      // The handler may restart or destroy the timer: it runs on a copy.
      auto handler = core->handler;
      handler();
    });
  }

  std::shared_ptr<Core> core_;
};

}  // namespace

AsioMainThread::AsioMainThread() : state_(std::make_unique<State>()) {}
AsioMainThread::~AsioMainThread() = default;

void AsioMainThread::Post(std::function<void()> task) {
  asio::post(state_->io, std::move(task));
}

// The timer refers to this object's io_context and must be destroyed before it.
std::unique_ptr<ITimer> AsioMainThread::CreateTimer() {
  return std::make_unique<AsioTimer>(state_->io);
}

void AsioMainThread::Run() {
  // After a Stop(), run() would return at once without this.
  state_->io.restart();
  state_->io.run();
}

void AsioMainThread::Stop() {
  state_->io.stop();
}

asio::io_context& AsioMainThread::Context() {
  return state_->io;
}

}  // namespace korvel
