// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// UTF-8, the encoding of every text inside the program.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvel {

// Appends a code point (at most U+10FFFF, not a surrogate) as UTF-8.
void AppendUTF8(char32_t code_point, std::string& out);

// The length of the well-formed UTF-8 sequence at the start of `text`, with its code point in
// `code_point`; 0 when there is none (an empty text, a stray or overlong byte, a surrogate).
std::size_t DecodeUTF8(std::string_view text, char32_t& code_point);

}  // namespace korvel
