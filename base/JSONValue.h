// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The JSON document model of the wire: objects keep their members in insertion order and keep
// duplicates (lookup takes the first), numbers keep the text they were written with, and a
// parsed document does not copy its strings: it points into the received text, escapes
// included, and decodes them only when asked. That keeps parsing a multi-hundred-megabyte
// message close to free in memory and leaves the received text intact for error answers.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

enum class JSONType : std::uint8_t { Null, False, True, Number, String, Array, Object, Deferred };

// A text held either by the value itself (plain UTF-8) or as a view into a parsed message (in
// its escaped wire form, between the quotes).
class JSONText {
 public:
  JSONText() = default;
  static JSONText Owned(std::string text);
  static JSONText View(std::string_view wire, bool escaped);

  // The text as stored: plain, or in wire form when Escaped().
  std::string_view Stored() const { return external_ ? std::string_view(external_, size_) : own_; }
  bool Escaped() const { return escaped_; }
  // The plain UTF-8 text, escapes decoded.
  std::string Decoded() const;
  bool Equals(std::string_view plain) const;

 private:
  std::string own_;
  const char* external_ = nullptr;
  std::size_t size_ = 0;
  bool escaped_ = false;
};

struct JSONMember;

class JSONValue {
 public:
  // Offered the text written so far at convenient points of a long value; may take it and
  // send it on, leaving `out` empty. Lets a long text go out while it is written.
  using Drain = std::function<void(std::string& out)>;
  // Appends the value's own JSON text to the output, offering it to `drain` between pieces;
  // used for payloads too large to hold twice.
  using Writer = std::function<void(std::string& out, const Drain& drain)>;

  JSONValue();  // null
  ~JSONValue();
  JSONValue(const JSONValue&);
  JSONValue(JSONValue&&) noexcept;
  JSONValue& operator=(const JSONValue&);
  JSONValue& operator=(JSONValue&&) noexcept;
  static JSONValue Null() { return JSONValue(); }
  static JSONValue Bool(bool value);
  static JSONValue Number(std::int64_t value);
  static JSONValue String(std::string text);
  static JSONValue Object();
  static JSONValue Array();
  static JSONValue Deferred(Writer writer);
  // A deferred value long enough to be sent while it is written; `summary` stands for it where
  // the whole text is not wanted (its Text()).
  static JSONValue Streamed(Writer writer, std::string summary);
  // Parses exactly one JSON value (whitespace around it allowed). The result points into
  // `text`, which must outlive it. Nothing when the text is not valid JSON or nests deeper
  // than kMaxDepth.
  static std::optional<JSONValue> Parse(std::string_view text);
  static constexpr int kMaxDepth = 512;

  JSONType Type() const { return type_; }
  bool IsObject() const { return type_ == JSONType::Object; }
  bool IsArray() const { return type_ == JSONType::Array; }
  bool IsString() const { return type_ == JSONType::String; }
  bool IsNumber() const { return type_ == JSONType::Number; }
  bool IsBool() const { return type_ == JSONType::True || type_ == JSONType::False; }
  bool IsNull() const { return type_ == JSONType::Null; }
  bool IsStreamed() const { return type_ == JSONType::Deferred && streamed_; }

  // The text value: a string's characters, a number's text, "true", "false", "null", a
  // streamed value's summary, and the empty text for an object or an array.
  std::string Text() const;
  // A string's or a number's text as stored (escaped wire form for a parsed string).
  const JSONText& RawText() const { return text_; }

  // Objects: members in insertion order; Find gives the first of that name, or nullptr.
  const JSONValue* Find(std::string_view name) const;
  JSONValue* Find(std::string_view name);
  // Appends a member; a member with an empty name is left out.
  JSONValue& AddPair(std::string name, JSONValue value);
  JSONValue& AddPair(std::string name, std::string text);
  // Arrays: appends an element.
  JSONValue& Push(JSONValue value);

  // Members of an object or elements of an array; an element's name is empty.
  std::size_t Count() const;
  const std::vector<JSONMember>& Children() const { return children_; }

  // The compact pure-ASCII text form of the value, appended to `out`; deferred values offer
  // what is written to `drain` as they go.
  void WriteASCII(std::string& out, const Drain& drain = {}) const;

 private:
  friend class JSONParser;

  JSONType type_ = JSONType::Null;
  bool streamed_ = false;
  JSONText text_;
  std::vector<JSONMember> children_;
  Writer writer_;
};

struct JSONMember {
  JSONText name;
  JSONValue value;
};

inline std::size_t JSONValue::Count() const {
  return children_.size();
}

// Appends a JSON string literal (quotes included) in the wire's ASCII form: \b \t \n \f \r,
// \" \/ \\, every other control or non-ASCII UTF-16 code unit as \uXXXX in upper case.
void WriteASCIIString(std::string_view utf8, std::string& out);

// Calls `sink` with the plain text of a string in wire form, in pieces, without building it
// whole: runs without escapes come straight from the wire text.
void ForEachDecodedPiece(std::string_view wire, const std::function<void(std::string_view)>& sink);

}  // namespace korvel
