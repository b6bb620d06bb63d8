// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// How long the activity journal keeps its entries: section "activite" of conf.ini, keys
// KeepDays and MaxEntries; 0 keeps them without that limit.

#include <cstdint>

namespace korvel {

class IniFile;

struct ActivitySettings {
  std::int32_t keep_days = 90;
  std::int32_t max_entries = 100000;

  bool operator==(const ActivitySettings&) const = default;
};

// The values in `ini`; a value absent, not a number or below 0 gives its default.
ActivitySettings ReadActivitySettings(const IniFile& ini);
void WriteActivitySettings(IniFile& ini, const ActivitySettings& settings);

}  // namespace korvel
