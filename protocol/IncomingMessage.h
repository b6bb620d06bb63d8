// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Gathers one incoming WebSocket message. A small message, and a message that comes as one
// large frame, are read straight into the string handed over. The rest of a long fragmented
// message goes into page blocks, joined at the end while each block is given back as it is
// copied, so that memory never holds much more than one copy of the message.

#include <boost/asio/buffer.hpp>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PageMemory.h"

namespace korvel {

class IncomingMessage {
 public:
  // Room for the next read; `frame_hint` is what is left of the current frame when known.
  // Throws std::bad_alloc when there is no room for it.
  boost::asio::mutable_buffer Window(std::size_t frame_hint);
  // Counts the `n` bytes just read into the window.
  void Commit(std::size_t n);
  // Copies bytes that were read elsewhere; throws std::bad_alloc like Window.
  void Append(std::string_view bytes);
  // Forgets what was read (a binary message), keeping the room for the next reads.
  void Discard();
  // The number of bytes read so far.
  std::size_t Size() const { return total_; }
  // The whole message; the gatherer is then empty for the next one.
  std::string Take();
  // Hands the bytes read so far to `use` in order, a block at a time, each block given back
  // once used; the gatherer is then empty, as after Take.
  template <typename Use>
  void Drain(Use use);

  static constexpr std::size_t kFirstRead = 4096;

 private:
  static constexpr std::size_t kHeadMax = std::size_t{1} << 20;
  static constexpr std::size_t kZeroStep = std::size_t{1} << 20;
  static constexpr std::size_t kBlock = std::size_t{8} << 20;
  static constexpr std::size_t kCopyStep = std::size_t{4} << 20;

  boost::asio::mutable_buffer NewBlock(std::size_t frame_hint);

  std::string head_;
  std::size_t head_used_ = 0;
  std::vector<PageBlock> blocks_;
  std::size_t last_used_ = 0;  // bytes filled in blocks_.back()
  std::size_t total_ = 0;
};

template <typename Use>
void IncomingMessage::Drain(Use use) {
  use(std::string_view(head_.data(), head_used_));
  head_ = std::string();
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    use(std::string_view(blocks_[i].Data(),
                         i + 1 == blocks_.size() ? last_used_ : blocks_[i].Size()));
    blocks_[i] = PageBlock();
  }
  Discard();
}

}  // namespace korvel
