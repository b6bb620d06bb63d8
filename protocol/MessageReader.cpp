// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/MessageReader.h"

#include <algorithm>

namespace korvel {

namespace asio = boost::asio;

// Sends each read to one of three readers: in_, extractor_ or oversized_. A message starts in in_
// and changes reader at most once: to oversized_ when it passes max_text_, or to extractor_ when
// it is still unfinished at kExtractFrom and an opener is set. While one of those two is active,
// bytes pass through piece_ instead of in_. Window and Commit must therefore alternate, since
// Commit looks for the bytes where the current reader made Window put them.
MessageReader::MessageReader(ContentExtractor::Opener opener, std::size_t max_text)
    : opener_(std::move(opener)), max_text_(max_text) {}

asio::mutable_buffer MessageReader::Window(std::size_t frame_hint) {
  if (extractor_ || oversized_) {
    if (!piece_) piece_ = std::make_unique<char[]>(kReadPiece);
    return asio::buffer(piece_.get(), kReadPiece);
  }
  // A frame that announces more than the bound gets no room for it.
  const std::size_t left = max_text_ - std::min(max_text_, in_.Size());
  // The extra byte lets a message step past the bound, which is how Commit notices it: with 10
  // bytes left, a longer frame gives a hint of 11.
  return in_.Window(std::min(frame_hint, left + 1));
}

std::optional<ContentExtractor::Message> MessageReader::Commit(std::size_t n, bool binary,
                                                               bool done) {
  const std::string_view piece(piece_.get(), piece_ ? n : 0);
  if (oversized_) {
    oversized_->Feed(piece);
  } else if (extractor_) {
    extractor_->Feed(piece);
  } else {
    in_.Commit(n);
    // Binary messages are not part of the protocol: read and forgotten.
    if (binary) {
      in_.Discard();
      return std::nullopt;
    }
    // A message of exactly max_text_ bytes is still handed over whole.
    if (in_.Size() > max_text_) {
      Overflow();
    } else if (!done && opener_ && in_.Size() >= kExtractFrom) {
      extractor_.emplace(opener_, max_text_);
      extractor_->Feed(in_.Take());
    }
  }
  if (!done) return std::nullopt;
  ContentExtractor::Message message;
  if (oversized_) {
    message.outline = oversized_->Outline();
    oversized_.reset();
  } else if (extractor_) {
    message = extractor_->Finish();
    extractor_.reset();
  } else {
    message.text = in_.Take();
  }
  return message;
}

void MessageReader::Overflow() {
  OversizedMessage& dropped = oversized_.emplace();
  in_.Drain([&](std::string_view bytes) { dropped.Feed(bytes); });
  in_ = IncomingMessage();
}

std::string MessageReader::TooLargeText() {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  static_assert(kMaxText % kMiB == 0);
  return "Message trop volumineux : la limite est de " + std::to_string(kMaxText / kMiB) +
         " Mio (" + std::to_string(kMaxText) + " octets)";
}

void MessageReader::Release() {
  in_ = IncomingMessage();
  extractor_.reset();
  oversized_.reset();
  piece_.reset();
}

}  // namespace korvel
