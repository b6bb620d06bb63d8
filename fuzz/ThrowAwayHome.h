// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A home of its own for a target that reaches the user's folders, so that a run never touches
// the real ones.

#include <string>

namespace korvel::fuzz {

// Makes a fresh home in the temporary folder with the libraries' folders (Documents, Pictures,
// Music, Videos, Downloads), points HOME, XDG_CONFIG_HOME and XDG_DATA_HOME (the trash) at it
// and removes it at exit.
// Returns its path. Call it once, from LLVMFuzzerInitialize, before anything reads HOME.
std::string MakeThrowAwayHome();

}  // namespace korvel::fuzz
