// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/JSONValue.h"

#include <cstring>
#include <utility>

#include "base/Ascii.h"
#include "base/JSONEscape.h"

namespace korvel {

// ---- texts ----

JSONText JSONText::Owned(std::string text) {
  JSONText t;
  t.own_ = std::move(text);
  return t;
}

// Keeps a pointer and a length without copying, so the wire bytes must outlive the text. `escaped`
// says that backslash escapes are still in them.
JSONText JSONText::View(std::string_view wire, bool escaped) {
  JSONText t;
  t.external_ = wire.data();
  t.size_ = wire.size();
  t.escaped_ = escaped;
  return t;
}

std::string JSONText::Decoded() const {
  if (!escaped_) return std::string(Stored());
  std::string plain;
  plain.reserve(size_);
  ForEachDecodedPiece(Stored(), [&](std::string_view piece) { plain.append(piece); });
  return plain;
}

bool JSONText::Equals(std::string_view plain) const {
  if (!escaped_) return Stored() == plain;
  return Decoded() == plain;
}

// ---- building ----

// Out of line: the member vector needs JSONMember complete.
JSONValue::JSONValue() = default;
JSONValue::~JSONValue() = default;
JSONValue::JSONValue(const JSONValue&) = default;
JSONValue::JSONValue(JSONValue&&) noexcept = default;
JSONValue& JSONValue::operator=(const JSONValue&) = default;
JSONValue& JSONValue::operator=(JSONValue&&) noexcept = default;

JSONValue JSONValue::Bool(bool value) {
  JSONValue v;
  v.type_ = value ? JSONType::True : JSONType::False;
  return v;
}

JSONValue JSONValue::Number(std::int64_t value) {
  JSONValue v;
  v.type_ = JSONType::Number;
  v.text_ = JSONText::Owned(std::to_string(value));
  return v;
}

JSONValue JSONValue::String(std::string text) {
  JSONValue v;
  v.type_ = JSONType::String;
  v.text_ = JSONText::Owned(std::move(text));
  return v;
}

JSONValue JSONValue::Object() {
  JSONValue v;
  v.type_ = JSONType::Object;
  return v;
}

JSONValue JSONValue::Array() {
  JSONValue v;
  v.type_ = JSONType::Array;
  return v;
}

// The writer runs when WriteASCII reaches this value, not here, so whatever it refers to must
// still be alive then.
JSONValue JSONValue::Deferred(Writer writer) {
  JSONValue v;
  v.type_ = JSONType::Deferred;
  v.writer_ = std::move(writer);
  return v;
}

JSONValue JSONValue::Streamed(Writer writer, std::string summary) {
  JSONValue v = Deferred(std::move(writer));
  v.streamed_ = true;
  // The summary is what Text() returns for this value; the written JSON still comes from the
  // writer.
  v.text_ = JSONText::Owned(std::move(summary));
  return v;
}

JSONValue& JSONValue::AddPair(std::string name, JSONValue value) {
  // A pair with an empty name is dropped silently, value included. Duplicate names are both kept
  // and written, while Find sees the first. Parsed objects bypass this method and keep empty
  // names.
  if (!name.empty()) children_.push_back({JSONText::Owned(std::move(name)), std::move(value)});
  return *this;
}

JSONValue& JSONValue::AddPair(std::string name, std::string text) {
  return AddPair(std::move(name), String(std::move(text)));
}

JSONValue& JSONValue::Push(JSONValue value) {
  children_.push_back({JSONText(), std::move(value)});
  return *this;
}

// ---- reading ----

std::string JSONValue::Text() const {
  switch (type_) {
    case JSONType::Null:
      return "null";
    case JSONType::True:
      return "true";
    case JSONType::False:
      return "false";
    case JSONType::Number:
    case JSONType::String:
      return text_.Decoded();
    // The writer is not run here: the result is the summary given to Streamed.
    case JSONType::Deferred:
      return std::string(text_.Stored());
    default:
      return std::string();
  }
}

// Linear search in insertion order; the first of duplicate names wins. The pointer goes into the
// child vector, so adding another child may invalidate it.
const JSONValue* JSONValue::Find(std::string_view name) const {
  if (type_ != JSONType::Object) return nullptr;
  for (const JSONMember& m : children_) {
    if (m.name.Equals(name)) return &m.value;
  }
  return nullptr;
}

JSONValue* JSONValue::Find(std::string_view name) {
  return const_cast<JSONValue*>(std::as_const(*this).Find(name));
}

// ---- parsing ----

class JSONParser {
 public:
  explicit JSONParser(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool ParseDocument(JSONValue& out) {
    SkipSpace();
    if (!ParseValue(out, 0)) return false;
    SkipSpace();
    // Anything but white space after the value fails the whole document, such as the 2 in "1 2".
    return p_ == end_;
  }

 private:
  void SkipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  bool Expect(char c) {
    SkipSpace();
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }

  // Expects p_ past any white space and `out` freshly made, because children are appended to it.
  // `depth` counts the containers around this value, 0 at the top.
  bool ParseValue(JSONValue& out, int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        return ParseObject(out, depth + 1);
      case '[':
        return ParseArray(out, depth + 1);
      case '"':
        out.type_ = JSONType::String;
        return ParseString(out.text_);
      case 't':
        return ParseWord("true", JSONType::True, out);
      case 'f':
        return ParseWord("false", JSONType::False, out);
      case 'n':
        return ParseWord("null", JSONType::Null, out);
      default:
        return ParseNumber(out);
    }
  }

  bool ParseObject(JSONValue& out, int depth) {
    // Bounds the recursion of the parser, and with it that of WriteASCII over the parsed tree. The
    // outermost container has depth 1, so exactly kMaxDepth nested levels pass.
    if (depth > JSONValue::kMaxDepth) return false;
    out.type_ = JSONType::Object;
    ++p_;
    SkipSpace();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      SkipSpace();
      if (p_ == end_ || *p_ != '"') return false;
      // The reference stays good while the value is parsed, since nested calls grow the member's
      // own children and not this vector. The next round may move the member, but no longer uses
      // it.
      JSONMember& member = out.children_.emplace_back();
      if (!ParseString(member.name) || !Expect(':')) return false;
      SkipSpace();
      if (!ParseValue(member.value, depth)) return false;
      SkipSpace();
      if (p_ == end_) return false;
      if (*p_ == '}') {
        ++p_;
        return true;
      }
      // After a comma the loop demands another quoted name, so {"a":1,} fails.
      if (*p_++ != ',') return false;
    }
  }

  bool ParseArray(JSONValue& out, int depth) {
    if (depth > JSONValue::kMaxDepth) return false;
    out.type_ = JSONType::Array;
    ++p_;
    SkipSpace();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      SkipSpace();
      if (!ParseValue(out.children_.emplace_back().value, depth)) return false;
      SkipSpace();
      if (p_ == end_) return false;
      if (*p_ == ']') {
        ++p_;
        return true;
      }
      // After a comma another value must follow: in [1,] the bracket falls through to ParseNumber,
      // which finds no digit and fails.
      if (*p_++ != ',') return false;
    }
  }

  bool ParseWord(std::string_view word, JSONType type, JSONValue& out) {
    // The length test comes first so that memcmp stays inside the text. What follows the word is
    // left to the caller, which rejects the x of "nullx".
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::memcmp(p_, word.data(), word.size()) != 0)
      return false;
    p_ += word.size();
    out.type_ = type;
    return true;
  }

  // p_ is on the opening quote; leaves p_ after the closing one.
  bool ParseString(JSONText& out) {
    const char* start = ++p_;
    bool escaped = false;
    for (;;) {
      p_ = FindStringStop(p_, end_);
      if (p_ == end_) return false;
      const char c = *p_;
      if (c == '"') break;
      if (c != '\\') return false;  // raw control character
      escaped = true;
      if (end_ - p_ < 2) return false;
      const char e = p_[1];
      if (e == 'u') {
        if (end_ - p_ < 6 || !IsHexDigit(p_[2]) || !IsHexDigit(p_[3]) || !IsHexDigit(p_[4]) ||
            !IsHexDigit(p_[5]))
          return false;
        p_ += 6;
      } else if (std::strchr("\"\\/bfnrt", e) != nullptr && e != '\0') {
        // Steps over the escaped character too, so that the quote in \" does not end the string.
        // The test for '\0' above is needed because strchr also matches the list's terminator.
        p_ += 2;
      } else {
        return false;
      }
    }
    // The view leaves out both quotes and keeps the escapes undecoded. Surrogates are not paired
    // here: a lone one is accepted and becomes U+FFFD when decoded.
    out = JSONText::View(std::string_view(start, static_cast<std::size_t>(p_ - start)), escaped);
    ++p_;
    return true;
  }

  // Also the end point for any character that starts no other value: with no digit there, it
  // fails.
  bool ParseNumber(JSONValue& out) {
    const char* start = p_;
    auto digits = [&] {
      const char* from = p_;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
      return p_ > from;
    };
    if (p_ < end_ && *p_ == '-') ++p_;
    // A leading zero stands alone: "012" stops after the 0, and the caller then fails on the 1.
    if (p_ < end_ && *p_ == '0') {
      ++p_;
    } else if (!digits()) {
      return false;
    }
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (!digits()) return false;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits()) return false;
    }
    // The number stays as written and is never converted, so 1.50 or a very long integer is
    // written back unchanged.
    out.type_ = JSONType::Number;
    out.text_ =
        JSONText::View(std::string_view(start, static_cast<std::size_t>(p_ - start)), false);
    return true;
  }

  const char* p_;
  const char* end_;
};

// The strings and numbers of the result point into `text`, which must outlive the value and its
// copies. A tree left half built by a failure is discarded.
std::optional<JSONValue> JSONValue::Parse(std::string_view text) {
  JSONValue value;
  if (!JSONParser(text).ParseDocument(value)) return std::nullopt;
  return value;
}

// ---- writing ----

void JSONValue::WriteASCII(std::string& out, const Drain& drain) const {
  switch (type_) {
    case JSONType::Null:
      out += "null";
      return;
    case JSONType::True:
      out += "true";
      return;
    case JSONType::False:
      out += "false";
      return;
    case JSONType::Number:
      out += text_.Stored();
      return;
    case JSONType::String:
      if (!text_.Escaped()) {
        WriteASCIIString(text_.Stored(), out);
      } else {
        out += '"';
        ForEachDecodedPiece(text_.Stored(), [&](std::string_view p) { AppendEscaped(p, out); });
        out += '"';
      }
      return;
    case JSONType::Array:
    case JSONType::Object: {
      const bool object = type_ == JSONType::Object;
      out += object ? '{' : '[';
      bool first = true;
      for (const JSONMember& m : children_) {
        if (!first) out += ',';
        first = false;
        if (object) {
          out += '"';
          if (m.name.Escaped()) {
            ForEachDecodedPiece(m.name.Stored(),
                                [&](std::string_view p) { AppendEscaped(p, out); });
          } else {
            AppendEscaped(m.name.Stored(), out);
          }
          out += "\":";
        }
        m.value.WriteASCII(out, drain);
      }
      out += object ? '}' : ']';
      return;
    }
    case JSONType::Deferred: {
      // Gives the writer something to call when the caller passed no drain; it leaves `out`
      // untouched, so the whole text gathers there.
      static const Drain kKeepAll = [](std::string&) {};
      writer_(out, drain ? drain : kKeepAll);
      return;
    }
  }
}

// Takes plain text, not wire text: the backslashes of existing escapes would be escaped a second
// time.
void WriteASCIIString(std::string_view utf8, std::string& out) {
  out += '"';
  AppendEscaped(utf8, out);
  out += '"';
}

}  // namespace korvel
