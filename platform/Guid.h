// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Globally unique identifiers made by the platform.

#include <string>

namespace korvel {

// A new random GUID (version 4) in its 38-character text form, upper-case:
// "{XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX}". Throws Exception when the system's random source
// fails.
std::string NewGUIDText();

}  // namespace korvel
