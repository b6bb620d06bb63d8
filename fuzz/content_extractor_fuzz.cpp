// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The content extractor against parsing the whole message. A message fed in pieces the fuzzer
// chooses comes back either whole, byte for byte, or with the content taken out; then
// - the whole text parses as a call (a top object with a string `call` and no `answer`) whose
//   `params` is an object with `content` a string in the strict form: base64 letters, every
//   "/" escaped, "=" completion only at its end;
// - the message given back is the text with exactly that string's characters removed;
// - the content holds what that string decodes to.
// A message in that form, with its head and tail within the extractor's limits and the call's
// name and plain (unescaped) `params` and `content` keys before the content, is taken out
// whenever the opener gives it a place.

#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "Pieces.h"
#include "base/Base64.h"
#include "protocol/ContentExtractor.h"

namespace korvel {
namespace {

using fuzz::Check;

std::string scratch_folder;
int scratch = -1;

void RemoveScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch_folder, ignored);
}

// The form the extractor takes: base64 letters (an escaped slash for "/"), then a run of "="
// that fits, with the letters short of a whole group as they are written, the 64 bytes it
// keeps for the end.
bool IsStrictContent(std::string_view wire) {
  const std::size_t completion = std::min(wire.find('='), wire.size());
  if (wire.find_first_not_of('=', completion) != std::string_view::npos) return false;
  std::vector<std::size_t> widths;  // of each letter as written: 2 for an escaped slash
  for (std::size_t i = 0; i < completion; ++i) {
    const char c = wire[i];
    const bool letter =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+';
    if (letter) {
      widths.push_back(1);
      continue;
    }
    if (c != '\\' || i + 1 == completion || wire[i + 1] != '/') return false;
    widths.push_back(2);
    ++i;
  }
  std::size_t kept = wire.size() - completion;
  for (std::size_t n = 0; n < widths.size() % 4; ++n) kept += widths[widths.size() - 1 - n];
  return kept <= 64;
}

// The member of `object` the extractor looks for: the first of that name, written plainly.
const JSONValue* PlainMember(const JSONValue& object, std::string_view name) {
  for (const JSONMember& member : object.Children())
    if (member.name.Equals(name)) return member.name.Escaped() ? nullptr : &member.value;
  return nullptr;
}

std::string Decoded(std::string_view text) {
  Base64Decoder decoder;
  std::string bytes(Base64Decoder::Room(text.size()), '\0');
  std::size_t n = decoder.Decode(text, bytes.data());
  n += decoder.Finish(bytes.data() + n);
  bytes.resize(n);
  return bytes;
}

std::string ContentOf(ReceivedContent& content) {
  Check(!content.Failure());
  std::string bytes(content.Size(), '\0');
  Check(content.ReadAt(0, bytes.data(), bytes.size()) == bytes.size());
  return bytes;
}

// The content string of a call in the strict form, or null.
const JSONValue* StrictContent(const std::optional<JSONValue>& message) {
  if (!message || !message->IsObject() || message->Find("answer") != nullptr) return nullptr;
  const JSONValue* call = message->Find("call");
  const JSONValue* params = message->Find("params");
  if (call == nullptr || !call->IsString() || params == nullptr || !params->IsObject())
    return nullptr;
  const JSONValue* content = params->Find("content");
  if (content == nullptr || !content->IsString() || !IsStrictContent(content->RawText().Stored()))
    return nullptr;
  return content;
}

}  // namespace
}  // namespace korvel

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  korvel::scratch_folder =
      (std::filesystem::temp_directory_path() / "korvel-extract-XXXXXX").string();
  if (::mkdtemp(korvel::scratch_folder.data()) == nullptr) std::abort();
  std::atexit(korvel::RemoveScratch);
  korvel::scratch = ::open(korvel::scratch_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (korvel::scratch < 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvel;
  FuzzedDataProvider in(data, size);
  const bool take = in.ConsumeBool();
  const std::vector<std::size_t> sizes = fuzz::TakePieceSizes(in, 3, 300);
  const std::string text = in.ConsumeRemainingBytesAsString();

  bool opened = false;
  ContentExtractor extractor([&](const JSONValue&) -> std::unique_ptr<FileBeside> {
    opened = true;
    return take ? std::make_unique<FileBeside>(scratch, "content", 0600) : nullptr;
  });
  for (const std::string_view piece : fuzz::Pieces(text, sizes)) extractor.Feed(piece);
  ContentExtractor::Message message = extractor.Finish();

  const std::optional<JSONValue> whole = JSONValue::Parse(text);
  const JSONValue* content = StrictContent(whole);
  if (!message.content) {
    Check(message.text == text);
    // Taken whenever the form allows and the opener gives a place.
    if (content == nullptr || !take) return 0;
    const std::size_t at =
        static_cast<std::size_t>(content->RawText().Stored().data() - text.data());
    const std::size_t tail = text.size() - at - content->RawText().Stored().size();
    const JSONValue* call = whole->Find("call");
    const JSONValue* params = PlainMember(*whole, "params");
    const bool in_form = call->RawText().Stored().data() < text.data() + at && params != nullptr &&
                         PlainMember(*params, "content") == content &&
                         at <= ContentExtractor::kMaxHead && tail <= ContentExtractor::kMaxTail;
    Check(!in_form);
    return 0;
  }

  Check(take && opened && content != nullptr);
  const std::string_view wire = content->RawText().Stored();
  const std::size_t at = static_cast<std::size_t>(wire.data() - text.data());
  Check(message.text == text.substr(0, at) + text.substr(at + wire.size()));
  Check(ContentOf(*message.content) == Decoded(content->Text()));
  return 0;
}
