// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "account/PasswordScrambler.h"

#include "account/Windows1252.h"
#include "base/Ascii.h"
#include "deployment/Deployment.h"

namespace korvel::account {

// Scrambles a text into upper-case hexadecimal digits. The short overloads fill in the
// deployment's constants and the Windows-1252 encoder, then pass on to the longest one, which
// encodes the text and hands the bytes to CryptBytes. No state is kept here between calls.
std::string CryptString(std::string_view text) {
  return CryptString(text, deployment::kScramblerStartKey, deployment::kScramblerMultiplier,
                     deployment::kScramblerAddend);
}

std::string CryptString(std::string_view text, std::uint32_t start_key, std::uint32_t multiplier,
                        std::uint32_t addend) {
  return CryptString(text, EncodeWindows1252, start_key, multiplier, addend);
}

std::string CryptString(std::string_view text, TextEncoder encoding, std::uint32_t start_key,
                        std::uint32_t multiplier, std::uint32_t addend) {
  std::vector<std::uint8_t> bytes = StringToBytes(text, encoding);
  return CryptBytes(bytes, start_key, multiplier, addend);
}

std::vector<std::uint8_t> StringToBytes(std::string_view text, TextEncoder encoding) {
  return encoding(text);
}

std::string CryptBytes(std::vector<std::uint8_t>& bytes, std::uint32_t start_key,
                       std::uint32_t multiplier, std::uint32_t addend) {
  // Unsigned arithmetic wraps; only the low 16 bits of the key ever reach the output.
  std::uint32_t key = start_key;
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (std::uint8_t& byte : bytes) {
    // With key 0x1234 and byte 0x41, 0x41 ^ 0x12 gives 0x53, written "53"; the next key is then
    // (0x53 + 0x1234) * multiplier + addend. The ciphered byte feeds the key, so a decoder can
    // follow the same keys from what it receives.
    const auto ciphered = static_cast<std::uint8_t>(byte ^ static_cast<std::uint8_t>(key >> 8));
    byte = ciphered;
    key = (ciphered + key) * multiplier + addend;
  }
  for (const std::uint8_t byte : bytes) {
    hex.push_back(kUpperHexDigits[byte >> 4]);
    hex.push_back(kUpperHexDigits[byte & 0x0F]);
  }
  return hex;
}

}  // namespace korvel::account
