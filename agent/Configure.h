// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// `korvel-deviced --configure`: asks for the account, the device name and whether remote
// deletions go to the trash, and saves them.

#include <istream>
#include <ostream>
#include <string>

namespace korvel {

// Asks on `in`/`out` for the identifier, the password (not echoed when `in` is a terminal), the
// device name and whether remote deletions go to the trash (o/n, asked again until answered),
// then saves them in the data directory with a fresh device identifier. The current values but
// the password are shown; an empty answer keeps the current value (the password's too). Input
// that ends before the last answer saves nothing. Returns the process exit code.
int RunConfigure(const std::string& data_dir, std::istream& in, std::ostream& out,
                 std::ostream& err);

}  // namespace korvel
