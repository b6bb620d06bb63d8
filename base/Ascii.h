// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// ASCII helpers for the protocol's and the settings file's names: case folding that leaves
// every other byte alone (names are compared as the wire and the INI rules say, without the
// locale), and hexadecimal digits.

#include <string>
#include <string_view>

namespace korvel {

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

constexpr bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (AsciiLower(c) >= 'a' && AsciiLower(c) <= 'f');
}

// The value of a hexadecimal digit already known to be one (either case).
constexpr int HexDigitValue(char c) {
  return c <= '9' ? c - '0' : AsciiLower(c) - 'a' + 10;
}

}  // namespace korvel
