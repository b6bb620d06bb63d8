// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Takes the long `content` of a call out of a message while the message arrives: its base64 is
// decoded into a new file beside the destination as it comes, and the message keeps an empty
// string in its place. A file of gigabytes then never sits in memory as text.
//
// Only the strict wire form is taken out: `content` a member of the object `params` of the
// message's top object, written as base64 letters with every "/" escaped, "=" completion at
// its end. Everything else, and every message that turns out to be no such call, is handed over
// whole, byte for byte as it came: the content taken so far is encoded again in its place (the
// strict form makes that exact), so that such a message is answered as if it had never been
// taken apart. Once part of the content could not be written, the message can no longer be
// given back: the rest of its content is read and dropped, and the call goes on with the
// content's failure, which it is answered with. Only a message that turns out to be no such
// call then fails to be received.
//
// What is held of the message as text (all of it when kept whole, else what surrounds the
// content) is bounded: past `max_text` the message is read on and dropped as it comes. A call
// read up to its content is then handed over as that beginning, closed there, with a content
// that was not received (std::errc::message_size), or that failed to be written: its handler
// refuses it as it would refuse it whole, or answers that failure. Of any other message only
// what its answer needs is handed over (OversizedMessage).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Base64.h"
#include "base/JSONValue.h"
#include "protocol/IncomingMessage.h"
#include "protocol/OversizedMessage.h"
#include "protocol/ReceivedContent.h"

namespace korvel {

class ContentExtractor {
 public:
  // Given the message up to its content (closed there, so that it parses), says where the
  // content goes: a new file beside its destination, or null to keep it in the message.
  using Opener = std::function<std::unique_ptr<FileBeside>(const JSONValue& message)>;

  explicit ContentExtractor(Opener opener, std::size_t max_text = SIZE_MAX);
  ContentExtractor(const ContentExtractor&) = delete;
  ContentExtractor& operator=(const ContentExtractor&) = delete;

  // The next bytes of the message. Throws std::bad_alloc when a message kept whole finds no
  // room.
  void Feed(std::string_view bytes);

  struct Message {
    // The text to handle: with an empty string in place of the content when `content` is set
    // (and nothing after it, for a message past the bound), else the whole message as it
    // came; empty when `outline` is set.
    std::string text;
    std::shared_ptr<ReceivedContent> content;
    // Set for a message past the bound, which was dropped: OversizedMessage::Outline.
    std::optional<std::string> outline;
  };
  // The message is complete.
  Message Finish();

  // Beyond these sizes a message is kept whole: what comes before its content, and what comes
  // after it, are short in every call that carries a file.
  static constexpr std::size_t kMaxHead = 64 * 1024;
  static constexpr std::size_t kMaxTail = 1024 * 1024;

 private:
  enum class State { Head, Content, Padding, Dropped, Tail, Whole, Oversized };

  void FeedHead(std::string_view bytes);
  void FeedContent(std::string_view bytes);
  void FeedPadding(std::string_view bytes);
  // The rest of a content that failed to be written, up to its closing quote.
  void FeedDropped(std::string_view bytes);
  void FeedTail(std::string_view bytes);
  // Reads one byte of the head's structure; true at the opening quote of the content.
  bool ReadHeadByte(char c);
  // The head ends at the opening quote of a content: the content is taken out when the opener
  // gives it a place.
  void StartContent();
  // Decodes the whole groups of the letters gathered; the rest waits for its group.
  void DecodeLetters(std::size_t letters);
  // Keeps the message whole from now on: the text so far, the content encoded again in place;
  // drops it instead when that is past the bound.
  void KeepWhole();
  // The text held, in bytes.
  std::size_t Held() const { return text_.size() + whole_.Size(); }
  // Drops the message from now on: what is held, and what comes, goes through an
  // OversizedMessage. A call read up to its content is handed over from there.
  void Overflow();
  // The content is not in its strict form from `rest` on: the message is kept whole, or, when
  // part of the content could not be written, the rest of the content is dropped.
  void LeaveStrictContent(std::string_view rest);
  // What is handed over of a message past the bound.
  Message Remains();
  // Appends the content taken so far in its wire form; false when that goes past the bound.
  bool AppendContentText();
  // Whether the parsed text has the content taken out as its call's effective `content`.
  bool IsTakenContent(const JSONValue& message) const;

  Opener opener_;
  const std::size_t max_text_;
  State state_ = State::Head;

  // The text kept: the head, then (once the content is over) an empty string's closing quote
  // and the tail. `content_at_` is where the content's text stood.
  std::string text_;
  std::size_t content_at_ = 0;
  std::string call_;  // the call's name when the content was taken
  // The message up to its content, closed there, when it is a call: what is handled of it
  // once it goes past the bound.
  std::string head_;
  bool head_has_id_ = false;

  // Reading the head: the containers open (o: object, p: the top object's `params`, a: array),
  // whether a key comes next, the key being read and the one whose value comes.
  std::vector<char> open_;
  bool in_string_ = false;
  bool escape_ = false;
  bool key_next_ = false;
  bool reading_key_ = false;
  std::string key_;
  std::string value_of_;

  // Taking the content: the letters not yet decoded (fewer than a group between pieces), a
  // backslash that ended the last piece, and the wire text of the content's last letters and
  // its "=" once the end is near.
  std::shared_ptr<ReceivedContent> content_;
  std::unique_ptr<char[]> letters_;
  std::size_t pending_letters_ = 0;
  bool pending_backslash_ = false;
  std::string last_;
  // Dropping the content: a backslash was the last byte read.
  bool dropped_escape_ = false;

  IncomingMessage whole_;
  std::optional<OversizedMessage> oversized_;
};

}  // namespace korvel
