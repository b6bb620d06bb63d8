// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The account service's reading of an auto-login value: the scrambler run backwards with the
// deployment's constants, the bytes read as Windows-1252, and the text split into identifier,
// password and date.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::gateway {

struct AutoLogin {
  std::string login;
  std::string password;
  std::string date;  // as written in the text, checked by the caller
};

// The plain bytes of a scrambled value: hexadecimal digits of either case, two per byte; the key
// advances from each ciphered byte as the scrambler advanced it. Nothing when the length is odd
// or a character is not a hexadecimal digit.
std::optional<std::vector<std::uint8_t>> Unscramble(std::string_view hex, std::uint32_t start_key,
                                                    std::uint32_t multiplier, std::uint32_t addend);

// Splits "login=<id>&passwd=<pw>&date=<date>". Nothing is escaped in that text, so an
// identifier or a password holding "&passwd=" or "&date=" makes it ambiguous; the rule applied
// here: the date follows the LAST "&date=", the password the FIRST "&passwd=" after "login=".
// A password may therefore hold anything, an identifier anything but "&passwd=". Nothing when
// the text does not have that form.
std::optional<AutoLogin> SplitAutoLoginText(std::string_view text);

// Unscramble with the deployment's constants, Windows-1252 to UTF-8, then split.
std::optional<AutoLogin> DecodeAutoLogin(std::string_view hex);

}  // namespace korvel::gateway
