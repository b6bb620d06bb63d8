// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A text message written on one thread while another sends it. The writer hands over the
// text in pieces, in order, and waits while kMaxQueued pieces are not taken yet, so memory
// stays bounded whatever the length of the text; the sender takes the pieces as the
// connection can take them.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace korvel {

class StreamedText {
 public:
  // Pieces handed over and not taken yet, at most.
  static constexpr std::size_t kMaxQueued = 4;
  // A writer waiting for room is woken once the queue is down to this many: it then writes
  // several pieces in a row, where waking it for each piece taken would cost a system call
  // per piece.
  static constexpr std::size_t kRefillAt = 1;

  // --- The writer's side.
  // Queues the next piece, waiting while the queue is full. False when the text will not be
  // sent (the sender gave up, or `abandoned` says nobody waits for it): the writer stops.
  bool Push(std::string piece, const std::function<bool()>& abandoned);
  // An emptied buffer of an earlier piece, to write the next one into without new memory.
  std::string Spare();
  // The last piece has been pushed.
  void Finish();
  // The text cannot be completed: the sender must not end the message as if it were whole.
  void Fail();

  // --- The sender's side.
  enum class Next { kPiece, kWaiting, kFinished, kFailed };
  // Takes the next piece into `piece` (kPiece). With nothing to take yet (kWaiting),
  // `on_ready` is called once, on the writer's thread, when there is.
  Next Take(std::string& piece, std::function<void()> on_ready);
  // Gives back the buffer of a piece that has been sent.
  void Recycle(std::string buffer);
  // The sender gives up: pushes fail from now on. Any thread; more than once is harmless.
  void Cancel();
  // A sender with no connection to feed: waits for every piece and returns the whole text,
  // or nothing when the writer failed or gave up.
  std::optional<std::string> WaitForWhole();

 private:
  void Wake();

  std::mutex mutex_;
  std::condition_variable taken_;
  std::condition_variable pushed_;
  std::deque<std::string> queue_;
  std::vector<std::string> spares_;
  std::function<void()> on_ready_;
  bool finished_ = false;
  bool failed_ = false;
  bool cancelled_ = false;  // by the sender
};

}  // namespace korvel
