// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/StreamedText.h"

#include <chrono>

namespace korvel {

bool StreamedText::Push(std::string piece, const std::function<bool()>& abandoned) {
  std::unique_lock lock(mutex_);
  // The owner's abandonment is a flag of its own, not a notification: looked at now and then.
  constexpr auto kRecheck = std::chrono::milliseconds(50);
  while (!cancelled_ && queue_.size() >= kMaxQueued) {
    if (abandoned && abandoned()) cancelled_ = true;
    if (!cancelled_) taken_.wait_for(lock, kRecheck);
  }
  if (cancelled_) return false;
  queue_.push_back(std::move(piece));
  Wake();
  return true;
}

std::string StreamedText::Spare() {
  const std::lock_guard lock(mutex_);
  if (spares_.empty()) return {};
  std::string buffer = std::move(spares_.back());
  spares_.pop_back();
  buffer.clear();
  return buffer;
}

void StreamedText::Finish() {
  const std::lock_guard lock(mutex_);
  finished_ = true;
  Wake();
}

void StreamedText::Fail() {
  const std::lock_guard lock(mutex_);
  failed_ = true;
  Wake();
}

StreamedText::Next StreamedText::Take(std::string& piece, std::function<void()> on_ready) {
  const std::lock_guard lock(mutex_);
  if (failed_) return Next::kFailed;
  if (!queue_.empty()) {
    piece = std::move(queue_.front());
    queue_.pop_front();
    if (queue_.size() <= kRefillAt) taken_.notify_one();
    return Next::kPiece;
  }
  if (finished_) return Next::kFinished;
  on_ready_ = std::move(on_ready);
  return Next::kWaiting;
}

void StreamedText::Recycle(std::string buffer) {
  const std::lock_guard lock(mutex_);
  // Every buffer in circulation is kept, so that the writer never writes into fresh memory:
  // its page faults would cost more than the text itself. They are bounded by the queue.
  if (spares_.size() < kMaxQueued + 2) spares_.push_back(std::move(buffer));
}

void StreamedText::Cancel() {
  const std::lock_guard lock(mutex_);
  cancelled_ = true;
  on_ready_ = nullptr;
  queue_.clear();
  spares_.clear();
  taken_.notify_all();
  pushed_.notify_all();
}

std::optional<std::string> StreamedText::WaitForWhole() {
  std::string whole;
  std::unique_lock lock(mutex_);
  for (;;) {
    pushed_.wait(lock, [this] { return !queue_.empty() || finished_ || failed_ || cancelled_; });
    if (failed_ || cancelled_) return std::nullopt;
    while (!queue_.empty()) {
      whole += queue_.front();
      queue_.pop_front();
    }
    taken_.notify_one();
    if (finished_) return whole;
  }
}

void StreamedText::Wake() {
  // Called with the lock held, so that once Cancel returns no call is under way.
  pushed_.notify_all();
  if (auto on_ready = std::move(on_ready_)) {
    on_ready_ = nullptr;
    on_ready();
  }
}

}  // namespace korvel
