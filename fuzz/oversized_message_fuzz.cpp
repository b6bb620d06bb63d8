// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What is kept of a message dropped for its size, against a parse of the whole message: for a
// JSON object, the outline holds exactly its first top members call, callId and answer (keys
// written without escapes), with their values as written, whatever pieces the text came in.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "Pieces.h"
#include "base/JSONValue.h"
#include "protocol/OversizedMessage.h"

namespace korvel {
namespace {

using fuzz::Check;

// The value of a member as the outline writes it: its text as written, when that can be
// told from the parse (strings, numbers, literals); nothing for arrays and objects.
std::optional<std::string> WrittenValue(const JSONValue& value) {
  switch (value.Type()) {
    case JSONType::String:
      return "\"" + std::string(value.RawText().Stored()) + "\"";
    case JSONType::Number:
      return std::string(value.RawText().Stored());
    case JSONType::Null:
    case JSONType::True:
    case JSONType::False:
      return value.Text();
    default:
      return std::nullopt;
  }
}

}  // namespace
}  // namespace korvel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvel;
  FuzzedDataProvider in(data, size);
  const std::vector<std::size_t> sizes = fuzz::TakePieceSizes(in, 3, 300);
  const std::string text = in.ConsumeRemainingBytesAsString();

  OversizedMessage message;
  for (const std::string_view piece : fuzz::Pieces(text, sizes)) message.Feed(piece);
  const std::string outline = message.Outline();

  const std::optional<JSONValue> whole = JSONValue::Parse(text);
  if (!whole) return 0;
  if (!whole->IsObject()) {
    Check(outline == "{}");
    return 0;
  }
  const std::optional<JSONValue> kept = JSONValue::Parse(outline);
  Check(kept.has_value() && kept->IsObject());
  for (const char* key : {"call", "callId", "answer"}) {
    const JSONValue* first = nullptr;
    for (const JSONMember& m : whole->Children()) {
      if (!m.name.Escaped() && m.name.Stored() == key) {
        first = &m.value;
        break;
      }
    }
    const JSONValue* found = kept->Find(key);
    Check((first == nullptr) == (found == nullptr));
    if (first == nullptr) continue;
    const std::optional<std::string> written = WrittenValue(*first);
    if (!written) continue;
    const std::string expected = written->size() > OversizedMessage::kMaxValue ? "\"\"" : *written;
    Check(WrittenValue(*found) == expected);
  }
  return 0;
}
