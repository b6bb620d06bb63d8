// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "account/Windows1252.h"

#include <algorithm>
#include <array>

#include "base/UTF8.h"

namespace korvel::account {
namespace {

// Code points of the bytes 0x80 to 0x9F; the rest of the code page is Latin-1. The undefined
// bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to the C1 control of the same value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::uint8_t ByteOf(char32_t code_point) {
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) {
    return static_cast<std::uint8_t>(code_point);
  }
  const auto* found = std::find(kHighControls.begin(), kHighControls.end(), code_point);
  if (found == kHighControls.end()) return '?';
  return static_cast<std::uint8_t>(0x80 + (found - kHighControls.begin()));
}

}  // namespace

std::vector<std::uint8_t> EncodeWindows1252(std::string_view utf8) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(utf8.size());
  while (!utf8.empty()) {
    char32_t code_point = 0;
    const std::size_t length = DecodeUTF8(utf8, code_point);
    if (length == 0) {
      bytes.push_back('?');
      utf8.remove_prefix(1);
      continue;
    }
    bytes.push_back(ByteOf(code_point));
    utf8.remove_prefix(length);
  }
  return bytes;
}

std::string DecodeWindows1252(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const std::uint8_t byte : bytes) {
    const char32_t code_point =
        byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char32_t{byte};
    AppendUTF8(code_point, text);
  }
  return text;
}

}  // namespace korvel::account
