// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Windows-1252, the single-byte code page that the account web service expects the sign-in text
// in.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::account {

// The bytes of a UTF-8 text in Windows-1252: one per character; a character the code page cannot
// hold, and each byte of a malformed UTF-8 sequence, becomes '?'.
std::vector<std::uint8_t> EncodeWindows1252(std::string_view utf8);

// The UTF-8 text of Windows-1252 bytes; the five bytes the code page leaves undefined keep their
// C1 control code points, as the system's own conversion does.
std::string DecodeWindows1252(const std::vector<std::uint8_t>& bytes);

}  // namespace korvel::account
