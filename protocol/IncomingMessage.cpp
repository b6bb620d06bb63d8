// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/IncomingMessage.h"

#include <algorithm>
#include <cstring>

#include "base/LargeBuffer.h"

namespace korvel {

namespace asio = boost::asio;

// Lends the free end of its storage for a read and counts what arrived there, so a read needs
// Window first and Commit after, with no more bytes than the window held. Bytes go to the string
// head_ until it is full and no longer worth growing; from then on head_ is fixed and the last of
// blocks_ takes them. A new block is added only when the one before is full, so Take needs a
// stored length for the last block alone.
asio::mutable_buffer IncomingMessage::Window(std::size_t frame_hint) {
  if (blocks_.empty()) {
    if (head_used_ == head_.size()) {
      if (head_.size() == head_.capacity() || head_.capacity() < kFirstRead) {
        if (head_used_ < kFirstRead) {
          head_.reserve(kFirstRead);
        } else if (frame_hint >= 8 * head_used_) {
          // With 4096 bytes held and 32768 or more still to come in the frame, room for all of it
          // is made at once, so the frame needs no joining later.
          ReserveLarge(head_, head_used_ + frame_hint);
        } else if (head_used_ < kHeadMax) {
          ReserveLarge(head_, std::max(2 * head_used_, head_used_ + frame_hint));
        } else {
          return NewBlock(frame_hint);
        }
      }
      // Zeroed in steps as data comes, so that unused room costs no memory.
      head_.resize(std::min(head_.capacity(), head_.size() + kZeroStep));
    }
    return {head_.data() + head_used_, head_.size() - head_used_};
  }
  if (last_used_ == blocks_.back().Size()) return NewBlock(frame_hint);
  return {blocks_.back().Data() + last_used_, blocks_.back().Size() - last_used_};
}

void IncomingMessage::Commit(std::size_t n) {
  (blocks_.empty() ? head_used_ : last_used_) += n;
  total_ += n;
}

void IncomingMessage::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    const asio::mutable_buffer window = Window(bytes.size());
    const std::size_t n = std::min(window.size(), bytes.size());
    std::memcpy(window.data(), bytes.data(), n);
    Commit(n);
    bytes.remove_prefix(n);
  }
}

void IncomingMessage::Discard() {
  head_used_ = 0;
  blocks_.clear();
  last_used_ = 0;
  total_ = 0;
}

std::string IncomingMessage::Take() {
  std::string out;
  if (blocks_.empty()) {
    head_.resize(head_used_);
    out = std::move(head_);
  } else {
    ReserveLarge(out, total_);
    out.append(head_, 0, head_used_);
    // Clearing the string would keep its room while the blocks are copied.
    std::string().swap(head_);
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      PageBlock& block = blocks_[i];
      const std::size_t used = i + 1 == blocks_.size() ? last_used_ : block.Size();
      for (std::size_t off = 0; off < used; off += kCopyStep) {
        const std::size_t n = std::min(kCopyStep, used - off);
        out.append(block.Data() + off, n);
        block.ReleaseUpTo(off + n);
      }
      block = PageBlock();
    }
  }
  // The move above leaves head_ with unspecified content, and Discard resets the counters but not
  // the string.
  head_ = std::string();
  Discard();
  return out;
}

asio::mutable_buffer IncomingMessage::NewBlock(std::size_t frame_hint) {
  blocks_.emplace_back(std::max(frame_hint, kBlock));
  last_used_ = 0;
  return {blocks_.back().Data(), blocks_.back().Size()};
}

}  // namespace korvel
