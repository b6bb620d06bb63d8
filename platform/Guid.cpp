// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Guid.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <array>

#include "base/Ascii.h"
#include "base/Errors.h"

namespace korvel {

// Fills sixteen bytes from OpenSSL's random generator, overwrites six bits with the version and
// variant, and spells the bytes in order as hex digits.
std::string NewGUIDText() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    char reason[256];
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    throw Exception(std::string("Impossible de créer un GUID : ") + reason);
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4: random
  // Keeps the low six bits, so 0xF3 becomes 0xB3 and the fourth group starts with 8, 9, A or B.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant

  std::string text = "{";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Two digits per byte make groups of 8-4-4-4-12.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kUpperHexDigits[bytes[i] >> 4];
    text += kUpperHexDigits[bytes[i] & 0x0F];
  }
  text += '}';
  return text;
}

}  // namespace korvel
