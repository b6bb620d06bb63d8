// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Byte-level work on JSON strings, kept apart so the hot loops stay small and vectorised.

#include <string>
#include <string_view>

namespace korvel {

// The first byte in [p, end) that ends a run of plain string content: a double quote, a
// backslash or a control character; `end` when there is none.
const char* FindStringStop(const char* p, const char* end);

// Appends UTF-8 text in the wire's ASCII form, without the surrounding quotes. A byte that is
// not part of valid UTF-8 is written as \uFFFD.
void AppendEscaped(std::string_view utf8, std::string& out);

// An upper bound of the length AppendEscaped gives the text, exact for ASCII; AppendEscaped
// itself needs 16 bytes of room beyond it.
std::size_t EscapedSizeBound(std::string_view utf8);

}  // namespace korvel
