// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "config/ActivitySettings.h"

#include <string>

#include "config/IniFile.h"

namespace korvel {
namespace {

// Maps two integers of one INI section to the settings struct and back, working on an IniFile in
// memory that the caller loads and saves. Reading replaces a negative number with its default,
// while writing stores the numbers as they are.
constexpr char kSection[] = "activite";
constexpr char kKeepDays[] = "KeepDays";
constexpr char kMaxEntries[] = "MaxEntries";

// ReadInteger already covers an absent or malformed value; the test here adds negatives, so -5
// gives `fallback` while 0 passes.
std::int32_t NotNegative(const IniFile& ini, const char* key, std::int32_t fallback) {
  const std::int32_t value = ini.ReadInteger(kSection, key, fallback);
  return value < 0 ? fallback : value;
}

}  // namespace

ActivitySettings ReadActivitySettings(const IniFile& ini) {
  const ActivitySettings defaults;
  return {NotNegative(ini, kKeepDays, defaults.keep_days),
          NotNegative(ini, kMaxEntries, defaults.max_entries)};
}

void WriteActivitySettings(IniFile& ini, const ActivitySettings& settings) {
  ini.WriteString(kSection, kKeepDays, std::to_string(settings.keep_days));
  ini.WriteString(kSection, kMaxEntries, std::to_string(settings.max_entries));
}

}  // namespace korvel
