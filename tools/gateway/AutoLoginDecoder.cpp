// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "gateway/AutoLoginDecoder.h"

#include "account/Windows1252.h"
#include "base/Ascii.h"
#include "deployment/Deployment.h"
#include "gateway/WebText.h"

namespace korvel::gateway {

std::optional<std::vector<std::uint8_t>> Unscramble(std::string_view hex, std::uint32_t start_key,
                                                    std::uint32_t multiplier,
                                                    std::uint32_t addend) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> plain;
  plain.reserve(hex.size() / 2);
  // Unsigned arithmetic wraps as the scrambler's does; only the low 16 bits of the key matter.
  std::uint32_t key = start_key;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    if (!IsHexDigit(hex[i]) || !IsHexDigit(hex[i + 1])) return std::nullopt;
    const auto ciphered =
        static_cast<std::uint8_t>(HexDigitValue(hex[i]) * 16 + HexDigitValue(hex[i + 1]));
    plain.push_back(static_cast<std::uint8_t>(ciphered ^ static_cast<std::uint8_t>(key >> 8)));
    key = (ciphered + key) * multiplier + addend;
  }
  return plain;
}

std::optional<AutoLogin> SplitAutoLoginText(std::string_view text) {
  constexpr std::string_view kLogin = "login=";
  constexpr std::string_view kPassword = "&passwd=";
  constexpr std::string_view kDate = "&date=";
  if (text.substr(0, kLogin.size()) != kLogin) return std::nullopt;
  const std::size_t date_at = text.rfind(kDate);
  const std::size_t password_at = text.find(kPassword, kLogin.size());
  if (date_at == std::string_view::npos || password_at == std::string_view::npos ||
      password_at + kPassword.size() > date_at) {
    return std::nullopt;
  }
  const std::size_t password_from = password_at + kPassword.size();
  return AutoLogin{std::string(text.substr(kLogin.size(), password_at - kLogin.size())),
                   std::string(text.substr(password_from, date_at - password_from)),
                   std::string(text.substr(date_at + kDate.size()))};
}

std::optional<AutoLogin> DecodeAutoLogin(std::string_view hex) {
  const auto bytes = Unscramble(hex, deployment::kScramblerStartKey,
                                deployment::kScramblerMultiplier, deployment::kScramblerAddend);
  if (!bytes) return std::nullopt;
  return SplitAutoLoginText(account::DecodeWindows1252(*bytes));
}

}  // namespace korvel::gateway
