// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The options korvel-device answers on its own, before any window or display is needed.

#include <optional>
#include <ostream>

namespace korvel::app {

// Answers --help (-h) and --version (-v) on `out` and gives the exit status; nothing for any
// other command line, which is the toolkit's (-platform, -style...).
std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::ostream& out);

// Whether --hidden asks to start in the notification area rather than with the window shown.
bool HiddenRequested(int argc, const char* const* argv);

}  // namespace korvel::app
