// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/OversizedMessage.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace korvel {
namespace {

// Scans JSON text over any number of Feed calls, holding its place in the members so that a chunk
// may end anywhere, even between a backslash and the character it escapes. Step follows depth and
// keys: in the top object a colon opens a value through StartValue, Capture collects its text, and
// EndMember stores it in kept_ at the comma or closing brace. Strings that are neither keys nor
// captured go through SkipString instead. Nothing is read once the top object has closed, and
// Outline and Kept report only members that have ended.
constexpr std::array<std::string_view, 3> kKept = {"call", "callId", "answer"};
// Longer keys are none of those kept.
constexpr std::size_t kMaxKey = 16;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

void OversizedMessage::Feed(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && !over_) {
    if (in_string_ && !reading_key_ && capture_ != Capturing::kOn) {
      i = SkipString(bytes, i);
    } else {
      Step(bytes[i++]);
    }
  }
}

std::size_t OversizedMessage::SkipString(std::string_view bytes, std::size_t at) {
  const std::size_t end = bytes.size();
  while (at < end) {
    if (escape_) {
      escape_ = false;
      ++at;
      continue;
    }
    // Here no backslash before `at` escapes anything from `at` on: only the backslashes between
    // `at` and a quote say whether that quote is escaped.
    const void* found = std::memchr(bytes.data() + at, '"', end - at);
    const std::size_t quote =
        found == nullptr ? end
                         : static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    // Backslashes pair up: after two of them the quote closes the string, after three it is
    // escaped and the search goes on.
    std::size_t run = 0;
    while (quote - run > at && bytes[quote - run - 1] == '\\') ++run;
    if (found == nullptr) {
      // The chunk ends on an unpaired backslash, so the next Feed must take its first byte as
      // escaped.
      escape_ = run % 2 == 1;
      return end;
    }
    if (run % 2 == 0) {
      in_string_ = false;
      return quote + 1;
    }
    at = quote + 1;
  }
  return end;
}

void OversizedMessage::Step(char c) {
  if (in_string_) {
    if (escape_) {
      escape_ = false;
      // A key written with escapes is never one of those kept.
      if (reading_key_) key_.assign(kMaxKey + 1, '\\');
    } else if (c == '\\') {
      escape_ = true;
    } else if (c == '"') {
      in_string_ = false;
    }
    if (reading_key_) {
      if (!in_string_) {
        reading_key_ = false;
      } else if (!escape_ && key_.size() <= kMaxKey) {
        key_ += c;
      }
    } else {
      Capture(c);
    }
    return;
  }
  if (!started_) {
    if (IsSpace(c)) return;
    started_ = c == '{';
    over_ = !started_;
    depth_ = 1;
    key_next_ = true;
    return;
  }
  switch (c) {
    case '"':
      in_string_ = true;
      if (depth_ == 1 && key_next_) {
        // A string after the colon is then read as a value, until a comma asks for the next key.
        key_next_ = false;
        reading_key_ = true;
        key_.clear();
      } else {
        Capture(c);
      }
      return;
    case '{':
    case '[':
      Capture(c);
      ++depth_;
      return;
    case '}':
    case ']':
      if (depth_ == 1) {
        EndMember();
        over_ = true;
        return;
      }
      Capture(c);
      --depth_;
      return;
    case ',':
      if (depth_ == 1) {
        EndMember();
        key_next_ = true;
        return;
      }
      Capture(c);
      return;
    case ':':
      if (depth_ == 1 && !in_value_) return StartValue();
      Capture(c);
      return;
    default:
      // Spaces count only between two parts of a value, never around it.
      if (IsSpace(c)) {
        if (!value_.empty()) ++spaces_;
        return;
      }
      Capture(c);
      return;
  }
}

void OversizedMessage::StartValue() {
  in_value_ = true;
  value_.clear();
  spaces_ = 0;
  const bool wanted = std::find(kKept.begin(), kKept.end(), key_) != kKept.end();
  // With {"callId":7,"callId":8} the second value is not captured and 7 stands. A first value that
  // was too long blocks later ones too.
  const bool known =
      std::any_of(kept_.begin(), kept_.end(), [&](const Member& m) { return m.name == key_; });
  capture_ = wanted && !known ? Capturing::kOn : Capturing::kOff;
}

void OversizedMessage::Capture(char c) {
  if (capture_ != Capturing::kOn) return;
  // A value of 1024 bytes is kept and one more byte gives it up; waiting spaces count before they
  // are added.
  if (value_.size() + spaces_ >= kMaxValue) {
    capture_ = Capturing::kTooLong;
    value_ = std::string();
    return;
  }
  // A tab or line break between two parts of a value comes out as a plain space.
  value_.append(spaces_, ' ');
  spaces_ = 0;
  value_ += c;
}

void OversizedMessage::EndMember() {
  if (in_value_ && capture_ != Capturing::kOff) {
    kept_.push_back({key_, capture_ == Capturing::kTooLong ? std::string("\"\"") : value_});
  }
  in_value_ = false;
  capture_ = Capturing::kOff;
  value_.clear();
  spaces_ = 0;
}

std::optional<std::string> OversizedMessage::Kept(std::string_view name) const {
  for (const Member& m : kept_) {
    if (m.name == name) return m.value;
  }
  return std::nullopt;
}

std::string OversizedMessage::Outline() const {
  std::string text = "{";
  for (const Member& m : kept_) {
    if (text.size() > 1) text += ',';
    // The names need no escaping, since each equals an entry of kKept.
    text += '"' + m.name + "\":" + m.value;
  }
  text += '}';
  return text;
}

}  // namespace korvel
