// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/LogText.h"

#include "base/UTF8.h"

namespace korvel {
namespace {

void AppendEscaped(std::string_view bytes, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    // Where char is signed, a byte such as 0xE9 is negative, and shifting it would index before
    // kHex.
    const auto byte = static_cast<unsigned char>(c);
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
}

}  // namespace

std::string LogText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t code_point = 0;
    std::size_t length = DecodeUTF8(text, code_point);
    const bool control = code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
    // Tested before the control flag, which means nothing when decoding failed. Dropping one byte
    // keeps the loop advancing and retries at the next: E2 41 becomes \xE2 followed by A.
    if (length == 0) {
      length = 1;
      AppendEscaped(text.substr(0, 1), out);
    } else if (control) {
      // A C1 character takes two bytes, both escaped: U+0085 becomes \xC2\x85.
      AppendEscaped(text.substr(0, length), out);
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace korvel
