// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/ManualMainThread.h"

#include <algorithm>

namespace korvel::test {

// Stands in for the main thread with work a test drives by hand: tasks, guarded by mutex_ because
// other threads may post them, and timers on the virtual now_, which no lock guards. A timer has
// two halves: the ManualTimer its owner holds, and this state, listed in timers_ for Advance to
// search. Destroying the ManualTimer unlists and frees the state, so timers must be destroyed
// before their ManualMainThread.
struct ManualMainThread::TimerState {
  int interval = 1000;
  bool enabled = false;
  std::function<void()> handler;
  std::chrono::milliseconds due{0};
  bool Running() const { return enabled && handler && interval > 0; }
};

namespace {

class ManualTimer : public ITimer {
 public:
  ManualTimer(ManualMainThread::TimerState* state, const std::chrono::milliseconds& now,
              std::function<void()> on_destroy)
      : state_(state), now_(now), on_destroy_(std::move(on_destroy)) {}
  ~ManualTimer() override { on_destroy_(); }

  void SetInterval(int milliseconds) override {
    // Setting the same value again leaves the running countdown alone; a new one restarts it from
    // now_.
    if (state_->interval == milliseconds) return;
    state_->interval = milliseconds;
    Restart();
  }
  int Interval() const override { return state_->interval; }
  void SetEnabled(bool enabled) override {
    if (state_->enabled == enabled) return;
    state_->enabled = enabled;
    Restart();
  }
  bool Enabled() const override { return state_->enabled; }
  void SetOnTimer(std::function<void()> handler) override {
    state_->handler = std::move(handler);
    Restart();
  }
  bool HasOnTimer() const override { return static_cast<bool>(state_->handler); }

 private:
  void Restart() { state_->due = now_ + std::chrono::milliseconds(state_->interval); }

  ManualMainThread::TimerState* state_;
  const std::chrono::milliseconds& now_;
  std::function<void()> on_destroy_;
};

}  // namespace

ManualMainThread::ManualMainThread() = default;
ManualMainThread::~ManualMainThread() = default;

void ManualMainThread::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  arrived_.notify_all();
}

std::unique_ptr<ITimer> ManualMainThread::CreateTimer() {
  auto* state = new TimerState;
  timers_.push_back(state);
  return std::make_unique<ManualTimer>(state, now_, [this, state] {
    timers_.erase(std::find(timers_.begin(), timers_.end(), state));
    delete state;
  });
}

int ManualMainThread::RunPending() {
  int ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return ran;
      // Taken out under the lock but run without it, so a task can itself call Post without
      // deadlock.
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    ++ran;
  }
}

void ManualMainThread::Advance(std::chrono::milliseconds by) {
  const auto until = now_ + by;
  RunPending();
  for (;;) {
    TimerState* next = nullptr;
    for (TimerState* t : timers_) {
      // The strict comparison gives timers due at the same moment their order of creation.
      if (t->Running() && t->due <= until && (next == nullptr || t->due < next->due)) next = t;
    }
    if (next == nullptr) break;
    now_ = next->due;
    // Set before the handler runs, so a restart made by the handler wins. An interval of 1000
    // started at 0 and advanced by 2500 ticks at 1000 and 2000, and is next due at 3000.
    next->due += std::chrono::milliseconds(next->interval);
    // A copy, because the handler may replace itself or destroy its timer.
    auto handler = next->handler;
    handler();
    RunPending();
  }
  now_ = until;
}

bool ManualMainThread::RunUntil(const std::function<bool()>& done,
                                std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    RunPending();
    if (done()) return true;
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_until(lock, deadline, [&] { return !tasks_.empty(); })) {
      lock.unlock();
      // Time is up: tasks that slipped in get one last run before the verdict.
      RunPending();
      return done();
    }
  }
}

}  // namespace korvel::test
