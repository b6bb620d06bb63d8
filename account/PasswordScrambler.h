// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The scrambler of the automatic sign-in: a XOR with a running 16-bit key that advances from
// each ciphered byte, written as upper-case hexadecimal so that it travels in a URL query. The
// account web service holds the matching decoder and the same three constants.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::account {

// Turns a UTF-8 text into the bytes the scrambler works on.
using TextEncoder = std::vector<std::uint8_t> (*)(std::string_view text);

// With the deployment's start key, multiplier and addend, and Windows-1252.
std::string CryptString(std::string_view text);
// With Windows-1252.
std::string CryptString(std::string_view text, std::uint32_t start_key, std::uint32_t multiplier,
                        std::uint32_t addend);
std::string CryptString(std::string_view text, TextEncoder encoding, std::uint32_t start_key,
                        std::uint32_t multiplier, std::uint32_t addend);

std::vector<std::uint8_t> StringToBytes(std::string_view text, TextEncoder encoding);

// Ciphers `bytes` in place and returns them as hexadecimal text.
std::string CryptBytes(std::vector<std::uint8_t>& bytes, std::uint32_t start_key,
                       std::uint32_t multiplier, std::uint32_t addend);

}  // namespace korvel::account
