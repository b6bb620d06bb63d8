// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/ContentExtractor.h"

#include <algorithm>
#include <system_error>

#include "base/JSONEscape.h"

namespace korvel {
namespace {

// The wire text is read a slice at a time, so that its letters stay in the cache until they
// are decoded.
constexpr std::size_t kSlice = 64 * 1024;
constexpr std::size_t kLettersRoom = kSlice + 16 + 8;
// Longer keys never match the ones looked for.
constexpr std::size_t kMaxKey = 16;
// A content ends with at most a few "=": more is no content to take out.
constexpr std::size_t kMaxLast = 64;

}  // namespace

ContentExtractor::ContentExtractor(Opener opener, std::size_t max_text)
    : opener_(std::move(opener)), max_text_(max_text) {}

void ContentExtractor::Feed(std::string_view bytes) {
  switch (state_) {
    case State::Head:
      FeedHead(bytes);
      break;
    case State::Content:
      FeedContent(bytes);
      break;
    case State::Padding:
      FeedPadding(bytes);
      break;
    case State::Dropped:
      FeedDropped(bytes);
      break;
    case State::Tail:
      FeedTail(bytes);
      break;
    case State::Whole:
      whole_.Append(bytes);
      break;
    case State::Oversized:
      if (oversized_) oversized_->Feed(bytes);
      return;
  }
  if (state_ != State::Oversized && Held() > max_text_) Overflow();
}

ContentExtractor::Message ContentExtractor::Finish() {
  if (state_ == State::Oversized) return Remains();
  if (state_ == State::Head) return {std::move(text_), nullptr, {}};
  if (state_ == State::Tail) {
    const std::optional<JSONValue> message = JSONValue::Parse(text_);
    if (message && IsTakenContent(*message)) {
      Base64Decoder decoder;
      char* out = content_->Reserve(Base64Decoder::Room(last_.size()));
      std::size_t n = decoder.Decode(last_, out);
      n += decoder.Finish(out + n);
      content_->Commit(n);
      return {std::move(text_), std::move(content_), {}};
    }
  }
  if (state_ != State::Whole) KeepWhole();
  if (state_ == State::Oversized) return Remains();
  return {whole_.Take(), nullptr, {}};
}

void ContentExtractor::FeedHead(std::string_view bytes) {
  const std::size_t room = kMaxHead > text_.size() ? kMaxHead - text_.size() : 0;
  const std::size_t limit = std::min(bytes.size(), room);
  for (std::size_t i = 0; i < limit; ++i) {
    if (!ReadHeadByte(bytes[i])) continue;
    text_.append(bytes.substr(0, i + 1));
    StartContent();
    return Feed(bytes.substr(i + 1));
  }
  text_.append(bytes.substr(0, limit));
  if (limit == bytes.size()) return;
  KeepWhole();
  Feed(bytes.substr(limit));
}

bool ContentExtractor::ReadHeadByte(char c) {
  if (in_string_) {
    if (escape_) {
      escape_ = false;
      // A key written with escapes is never one of those looked for.
      if (reading_key_) key_.assign(kMaxKey + 1, '\\');
    } else if (c == '\\') {
      escape_ = true;
    } else if (c == '"') {
      in_string_ = false;
      reading_key_ = false;
    } else if (reading_key_ && key_.size() <= kMaxKey) {
      key_ += c;
    }
    return false;
  }
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
      return false;
    case '"':
      if (key_next_) {
        key_next_ = false;
        reading_key_ = true;
        key_.clear();
      } else if (value_of_ == "content" && open_.size() == 2 && open_.back() == 'p') {
        return true;
      }
      value_of_.clear();
      in_string_ = true;
      return false;
    case ':':
      value_of_ = key_;
      return false;
    case ',':
      key_next_ = !open_.empty() && open_.back() != 'a';
      break;
    case '{':
      open_.push_back(open_.size() == 1 && value_of_ == "params" ? 'p' : 'o');
      key_next_ = true;
      break;
    case '[':
      open_.push_back('a');
      key_next_ = false;
      break;
    case '}':
    case ']':
      if (!open_.empty()) open_.pop_back();
      key_next_ = false;
      break;
    default:
      break;
  }
  value_of_.clear();
  return false;
}

void ContentExtractor::StartContent() {
  // The head closed where it stands (the content's string, `params`, the top object) is valid
  // JSON exactly when the head is a valid start of one.
  const std::string probe = text_ + "\"}}";
  const std::optional<JSONValue> message = JSONValue::Parse(probe);
  const JSONValue* call = message ? message->Find("call") : nullptr;
  std::unique_ptr<FileBeside> spool;
  if (call != nullptr && call->IsString() && message->Find("answer") == nullptr) {
    head_ = probe;
    head_has_id_ = message->Find("callId") != nullptr;
    try {
      spool = opener_(*message);
    } catch (const std::exception&) {
      spool.reset();
    }
  }
  if (!spool) {
    KeepWhole();
    return;
  }
  call_ = call->Text();
  content_ = std::make_shared<ReceivedContent>(std::move(spool));
  content_at_ = text_.size();
  letters_ = std::make_unique<char[]>(kLettersRoom);
  state_ = State::Content;
}

void ContentExtractor::FeedContent(std::string_view bytes) {
  while (!bytes.empty()) {
    if (pending_backslash_) {
      if (bytes.front() != '/') return LeaveStrictContent(bytes);
      pending_backslash_ = false;
      letters_[pending_letters_++] = '/';
      bytes.remove_prefix(1);
      continue;
    }
    const std::string_view slice = bytes.substr(0, kSlice);
    std::size_t consumed = 0;
    const std::size_t letters =
        Base64LettersOfStrictJSON(slice, letters_.get() + pending_letters_, consumed);
    DecodeLetters(pending_letters_ + letters);
    bytes.remove_prefix(consumed);
    // Nothing more of a content that failed to be written is decoded.
    if (content_->Failed()) {
      state_ = State::Dropped;
      return FeedDropped(bytes);
    }
    if (consumed == slice.size()) continue;
    const char c = bytes.front();
    if (c == '\\' && bytes.size() == 1) {
      pending_backslash_ = true;
      return;
    }
    // The slice ended between the two bytes of an escaped slash: the next one starts there.
    if (c == '\\' && consumed + 1 == slice.size() && bytes[1] == '/') continue;
    if (c != '"' && c != '=') return LeaveStrictContent(bytes);
    AppendEscaped(std::string_view(letters_.get(), pending_letters_), last_);
    pending_letters_ = 0;
    state_ = State::Padding;
    return FeedPadding(bytes);
  }
}

void ContentExtractor::FeedPadding(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] == '=' && last_.size() < kMaxLast) last_ += bytes[i++];
  if (i == bytes.size()) return;
  if (bytes[i] != '"') return LeaveStrictContent(bytes.substr(i));
  state_ = State::Tail;
  FeedTail(bytes.substr(i));
}

void ContentExtractor::FeedDropped(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (dropped_escape_) {
      dropped_escape_ = false;
    } else if (c == '\\') {
      dropped_escape_ = true;
    } else if (c == '"') {
      state_ = State::Tail;
      return FeedTail(bytes.substr(i));
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // No JSON string holds a control character: this is no call to answer.
      KeepWhole();
      return Feed(bytes.substr(i));
    }
  }
}

void ContentExtractor::FeedTail(std::string_view bytes) {
  text_.append(bytes);
  // Past a failed content the tail is kept, up to the bound, for the call to be answered: the
  // message as it came would have been held whole anyway.
  if (text_.size() - content_at_ > kMaxTail && !content_->Failure()) KeepWhole();
}

void ContentExtractor::DecodeLetters(std::size_t letters) {
  const std::size_t whole = letters / 4 * 4;
  Base64Decoder decoder;
  content_->Commit(decoder.Decode(std::string_view(letters_.get(), whole),
                                  content_->Reserve(Base64Decoder::Room(whole))));
  std::memmove(letters_.get(), letters_.get() + whole, letters - whole);
  pending_letters_ = letters - whole;
}

void ContentExtractor::LeaveStrictContent(std::string_view rest) {
  if (content_->Failure()) {
    dropped_escape_ = pending_backslash_;
    state_ = State::Dropped;
    return FeedDropped(rest);
  }
  KeepWhole();
  Feed(rest);
}

void ContentExtractor::KeepWhole() {
  if (state_ == State::Head) {
    whole_.Append(text_);
  } else {
    // Past the bound with the content's letters alone: nothing is encoded again.
    if (text_.size() + Base64Length(content_->Size()) > max_text_) return Overflow();
    whole_.Append(std::string_view(text_).substr(0, content_at_));
    if (!AppendContentText()) {
      whole_ = IncomingMessage();
      return Overflow();
    }
    whole_.Append(std::string_view(text_).substr(content_at_));
    content_.reset();
    letters_.reset();
  }
  text_ = std::string();
  state_ = State::Whole;
}

void ContentExtractor::Overflow() {
  // What is held goes through in the order of the wire, a content taken out skipped: its
  // letters never end its string, and a backslash read last escapes what comes.
  OversizedMessage& dropped = oversized_.emplace();
  if (state_ == State::Whole) {
    whole_.Drain([&](std::string_view piece) { dropped.Feed(piece); });
  } else {
    const std::string_view text = text_;
    dropped.Feed(text.substr(0, content_at_));
    if ((state_ == State::Content && pending_backslash_) ||
        (state_ == State::Dropped && dropped_escape_))
      dropped.Feed("\\");
    dropped.Feed(text.substr(content_at_));
  }
  text_ = std::string();
  whole_ = IncomingMessage();
  letters_.reset();
  if (head_.empty()) {
    content_.reset();
  } else if (!content_ || !content_->Failed()) {
    content_ = std::make_shared<ReceivedContent>(std::make_error_code(std::errc::message_size));
  }
  state_ = State::Oversized;
}

bool ContentExtractor::AppendContentText() {
  // Without every byte taken so far the text cannot be given back as it came.
  if (content_->Failure()) throw std::system_error(content_->Failure());
  constexpr std::size_t kChunk = 3 * 64 * 1024;
  const std::unique_ptr<char[]> bytes(new char[kChunk]);
  std::string text;
  for (std::uint64_t offset = 0; offset < content_->Size(); offset += kChunk) {
    const std::size_t n = content_->ReadAt(offset, bytes.get(), kChunk);
    text.clear();
    AppendBase64JSON(std::string_view(bytes.get(), n), text);
    whole_.Append(text);
    if (whole_.Size() > max_text_) return false;
  }
  text.clear();
  AppendEscaped(std::string_view(letters_.get(), pending_letters_), text);
  if (pending_backslash_) text += '\\';
  text += last_;
  whole_.Append(text);
  return true;
}

ContentExtractor::Message ContentExtractor::Remains() {
  if (head_.empty()) return {{}, nullptr, oversized_->Outline()};
  // The call's number may stand after its content.
  std::string text = std::move(head_);
  const std::optional<std::string> id = oversized_->Kept("callId");
  if (!head_has_id_ && id) text.insert(1, "\"callId\":" + *id + ",");
  return {std::move(text), std::move(content_), {}};
}

bool ContentExtractor::IsTakenContent(const JSONValue& message) const {
  if (!message.IsObject() || message.Find("answer") != nullptr) return false;
  const JSONValue* call = message.Find("call");
  if (call == nullptr || !call->IsString() || call->Text() != call_) return false;
  const JSONValue* params = message.Find("params");
  const JSONValue* content =
      params != nullptr && params->IsObject() ? params->Find("content") : nullptr;
  return content != nullptr && content->IsString() &&
         content->RawText().Stored().data() == text_.data() + content_at_;
}

}  // namespace korvel
