// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The messages of one connection as they are read: a text message gathered whole
// (IncomingMessage), the long content of a call decoded to disk while it arrives
// (ContentExtractor), binary messages dropped. What is held of a message as text is bounded
// (kMaxText): a longer message is read on and dropped as it comes, and only what its answer
// needs is handed over (OversizedMessage), so that no message, whatever its size, holds more
// memory than the bound.

#include <boost/asio/buffer.hpp>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "protocol/ContentExtractor.h"
#include "protocol/IncomingMessage.h"
#include "protocol/OversizedMessage.h"

namespace korvel {

class MessageReader {
 public:
  // `opener` says where the long content of a call goes; unset, every content stays in its
  // message.
  explicit MessageReader(ContentExtractor::Opener opener, std::size_t max_text = kMaxText);

  // Room for the next read; `frame_hint` is what is left of the current frame when known.
  // Throws std::bad_alloc when there is no room for it.
  boost::asio::mutable_buffer Window(std::size_t frame_hint);
  // Counts the `n` bytes just read into the window, of a binary message or a text one, `done`
  // when they end it. A text message that is complete is handed over. Throws std::bad_alloc
  // when a message kept whole finds no room, and std::system_error when a message whose
  // content could not be written turns out to be no call (ContentExtractor).
  std::optional<ContentExtractor::Message> Commit(std::size_t n, bool binary, bool done);
  // Forgets the message being read and gives its memory back.
  void Release();

  // The text held of a message at most. The calls' own members are short, and a file's content
  // goes to disk as it comes: what the bound leaves is a call whose content stays in its
  // message (one that will be refused, or one written in another form than the wire's usual
  // one), that is up to 48 MiB of file. A message kept whole costs about its size again while
  // it is joined, and an answer that quotes it (one that is no JSON) up to six times its size
  // for control characters: the worst message stays under half a gigabyte, inside a small
  // memory limit, where the message itself could be gigabytes.
  static constexpr std::size_t kMaxText = std::size_t{64} << 20;
  // A text message still unfinished at this length is read on through the content extractor,
  // a piece at a time.
  static constexpr std::size_t kExtractFrom = 1024 * 1024;
  static constexpr std::size_t kReadPiece = 256 * 1024;

  // The failure of a message past the bound, which names the bound.
  static std::string TooLargeText();

 private:
  void Overflow();

  ContentExtractor::Opener opener_;
  const std::size_t max_text_;
  IncomingMessage in_;
  // A long message whose content goes to disk as it comes, read a piece at a time.
  std::optional<ContentExtractor> extractor_;
  // A message past the bound, read a piece at a time and dropped.
  std::optional<OversizedMessage> oversized_;
  std::unique_ptr<char[]> piece_;
};

}  // namespace korvel
