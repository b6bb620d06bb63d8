// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Texts on their way to a log, a terminal or the journal, where a raw control character could
// move the cursor, rewrite a line or end a record.

#include <string>
#include <string_view>

namespace korvel {

// The text with every byte that is a control character (C0, DEL, and the C1 characters U+0080
// to U+009F, which some terminals obey) or not part of well-formed UTF-8 written as \xNN, in
// upper-case hexadecimal; everything else unchanged.
std::string LogText(std::string_view text);

}  // namespace korvel
