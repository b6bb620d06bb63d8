// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// `korvel-deviced --activity`: the activity journal as text, or as JSON lines, from the same
// file that the running agent writes.

#include <optional>
#include <ostream>
#include <string>

namespace korvel {

struct ActivityOptions {
  std::optional<std::string> since;  // DATE: "AAAA-MM-JJ", with " HH:MM[:SS]" or "THH:MM[:SS]"
  std::optional<std::string> until;
  std::optional<std::string> kind;  // lectures, écritures, renommages, suppressions, connexions,
                                    // refus, journal
  bool json = false;
};

// Writes the entries that the options keep, oldest first, to `out`; returns 0. A date or kind
// that cannot be taken is said on `err` with status 2; a journal that cannot be read, with 1.
int RunActivity(const std::string& data_dir, const ActivityOptions& options, std::ostream& out,
                std::ostream& err);

}  // namespace korvel
