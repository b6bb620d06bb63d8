// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "gateway/WebText.h"

#include "base/Ascii.h"

namespace korvel::gateway {
namespace {

constexpr bool IsUnreserved(char c) {
  // Written as explicit ranges, so the locale has no say and bytes above 0x7F, such as those of
  // UTF-8 letters, fail the test and get encoded.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the "&" of a reference just written is not escaped again: "<&"
  // becomes "&lt;&amp;".
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string PercentEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (IsUnreserved(c)) {
      out += c;
    } else {
      // Where char is signed, a byte such as 0xE9 is negative and would index before the digits;
      // as unsigned it gives 14 and 9, hence "%E9".
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kUpperHexDigits[byte >> 4];
      out += kUpperHexDigits[byte & 0x0F];
    }
  }
  return out;
}

std::string PercentDecode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Both digits must lie inside the text, so a trailing "%4" is copied as it stands. "%41" gives
    // 4 * 16 + 1 = 65, "A". Decoded output is not scanned again: "%2541" becomes "%41".
    if (c == '%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2])) {
      out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> RequestTarget::Value(std::string_view name) const {
  // A name present without a value yields an empty string, while an absent name yields nullopt.
  for (const auto& [key, value] : query) {
    if (key == name) return value;
  }
  return std::nullopt;
}

RequestTarget ParseTarget(std::string_view target) {
  target = target.substr(0, target.find('#'));
  RequestTarget parsed;
  const std::size_t question = target.find('?');
  // Splitting comes before decoding, so an encoded "%3F" stays part of the path instead of
  // starting a query. A "+" in the path stays a plus.
  parsed.path = PercentDecode(target.substr(0, question), false);
  if (question == std::string_view::npos) return parsed;
  // Set even for "/path?", whose query list stays empty.
  parsed.has_query = true;
  std::string_view rest = target.substr(question + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    // Skips the gaps in "a=1&&b=2".
    if (pair.empty()) continue;
    // Only the first "=" separates: "a=b=c" gives the name "a" and the value "b=c".
    const std::size_t equals = pair.find('=');
    parsed.query.emplace_back(PercentDecode(pair.substr(0, equals), true),
                              equals == std::string_view::npos
                                  ? std::string()
                                  : PercentDecode(pair.substr(equals + 1), true));
  }
  return parsed;
}

}  // namespace korvel::gateway
