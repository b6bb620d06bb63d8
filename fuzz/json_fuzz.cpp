// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The JSON parser against RapidJSON on the same bytes: both accept the same texts, and where
// both do, they read the same tree (types, strings and object keys in order as decoded bytes,
// numbers as written).
//
// RapidJSON runs strict RFC 8259 (no comments, trailing commas, NaN or Infinity) without
// checking UTF-8, as our parser takes any bytes of 0x20 and above inside strings. Where the two
// differ on purpose, the comparison stands aside:
// - our parser refuses nesting deeper than JSONValue::kMaxDepth;
// - it keeps numbers as text, however large, where RapidJSON refuses those beyond a double;
// - it reads an escaped lone surrogate as U+FFFD, where RapidJSON refuses a lone high one and
//   writes a lone low one as it is.
// RapidJSON stops at the end of its root value; the rest must be whitespace, which this target
// checks itself since RapidJSON would take a NUL byte for the end of the text.

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "base/JSONValue.h"

namespace korvel {
namespace {

using fuzz::Check;

// One step of a walk through a JSON tree; `text` is empty when a step carries none.
struct Event {
  char kind;  // n t f # " { : } [ ]
  std::string text;
  bool comparable = true;  // false for texts read differently on purpose

  bool operator==(const Event& other) const {
    return kind == other.kind && (!comparable || !other.comparable || text == other.text);
  }
};

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether a string's wire form holds a \u escape of a surrogate outside a high-low pair.
bool HasLoneSurrogate(std::string_view wire) {
  auto unit_at = [&](std::size_t i) -> long {
    if (i + 6 > wire.size() || wire[i] != '\\' || wire[i + 1] != 'u') return -1;
    for (std::size_t k = 2; k < 6; ++k)
      if (!IsHex(wire[i + k])) return -1;
    return std::stol(std::string(wire.substr(i + 2, 4)), nullptr, 16);
  };
  for (std::size_t i = 0; i < wire.size(); ++i) {
    if (wire[i] != '\\') continue;
    const long unit = unit_at(i);
    if (unit < 0) {
      ++i;  // a two-character escape
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const long low = unit_at(i + 6);
      if (low < 0xDC00 || low > 0xDFFF) return true;
      i += 6;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return true;
    }
    i += 5;
  }
  return false;
}

Event TextEvent(char kind, const JSONText& text) {
  return {kind, text.Decoded(), !text.Escaped() || !HasLoneSurrogate(text.Stored())};
}

void Walk(const JSONValue& value, std::vector<Event>& events) {
  switch (value.Type()) {
    case JSONType::Null:
      events.push_back({'n', ""});
      return;
    case JSONType::True:
      events.push_back({'t', ""});
      return;
    case JSONType::False:
      events.push_back({'f', ""});
      return;
    case JSONType::Number:
      events.push_back({'#', std::string(value.RawText().Stored())});
      return;
    case JSONType::String:
      events.push_back(TextEvent('"', value.RawText()));
      return;
    case JSONType::Object:
    case JSONType::Array: {
      const bool object = value.IsObject();
      events.push_back({object ? '{' : '[', ""});
      for (const JSONMember& member : value.Children()) {
        if (object) events.push_back(TextEvent(':', member.name));
        Walk(member.value, events);
      }
      events.push_back({object ? '}' : ']', std::to_string(value.Count())});
      return;
    }
    case JSONType::Deferred:
      Check(false);  // never parsed
  }
}

struct Recorder : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Recorder> {
  std::vector<Event> events;
  int depth = 0;
  int max_depth = 0;

  bool Add(char kind, std::string text = std::string()) {
    events.push_back({kind, std::move(text)});
    return true;
  }
  bool Open(char kind) {
    max_depth = std::max(max_depth, ++depth);
    return Add(kind);
  }
  bool Close(char kind, rapidjson::SizeType count) {
    --depth;
    return Add(kind, std::to_string(count));
  }

  bool Null() { return Add('n'); }
  bool Bool(bool b) { return Add(b ? 't' : 'f'); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) { return Add('#', std::string(s, n)); }
  bool String(const char* s, rapidjson::SizeType n, bool) { return Add('"', std::string(s, n)); }
  bool Key(const char* s, rapidjson::SizeType n, bool) { return Add(':', std::string(s, n)); }
  bool StartObject() { return Open('{'); }
  bool EndObject(rapidjson::SizeType count) { return Close('}', count); }
  bool StartArray() { return Open('['); }
  bool EndArray(rapidjson::SizeType count) { return Close(']', count); }
};

// RapidJSON's strict defaults, numbers handed over as written, no recursion however deep the
// nesting, and a stop after the root value.
constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag |
                            rapidjson::kParseNumbersAsStringsFlag;

}  // namespace
}  // namespace korvel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvel;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // A plain memory stream: an encoded one would skip a byte-order mark, which JSON does not have.
  rapidjson::MemoryStream stream(text.data(), text.size());
  Recorder recorder;
  const rapidjson::ParseResult result = rapidjson::Reader().Parse<kFlags>(stream, recorder);
  if (result.Code() == rapidjson::kParseErrorNumberTooBig ||
      result.Code() == rapidjson::kParseErrorStringUnicodeSurrogateInvalid)
    return 0;
  bool valid = !result.IsError();
  if (valid) {
    std::size_t end = stream.Tell();
    while (end < size && std::string_view(" \t\n\r").find(text[end]) != std::string_view::npos)
      ++end;
    valid = end == size;
  }

  const std::optional<JSONValue> parsed = JSONValue::Parse(text);
  if (valid && recorder.max_depth > JSONValue::kMaxDepth) {
    Check(!parsed);
    return 0;
  }
  Check(parsed.has_value() == valid);
  if (!parsed) return 0;
  std::vector<Event> events;
  Walk(*parsed, events);
  Check(events == recorder.events);
  return 0;
}
