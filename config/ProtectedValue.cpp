// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "config/ProtectedValue.h"

#include <optional>

#include "base/Base64.h"

namespace korvel {

std::string ProtectValue(const std::string& secret) {
  if (secret.empty()) return {};
  return kProtectedPasswordMarker + EncodeBase64(ProtectData(secret));
}

std::string UnprotectValue(const IniFile& ini, std::string_view section, std::string_view key,
                           UnprotectFailure& failure) {
  // A protected value is read whole: cut to the length of a text value it could not be
  // unprotected. The secret it holds is cut like any text value.
  failure = UnprotectFailure::kNone;
  std::string value = ini.ReadValue(section, key).value_or("");
  std::string_view marker = kProtectedPasswordMarker;
  if (value.compare(0, marker.size(), marker) != 0) return ini.ReadString(section, key, "");
  std::optional<std::string> bytes = DecodeBase64(std::string_view(value).substr(marker.size()));
  if (!bytes) {
    failure = UnprotectFailure::kWrongKeyOrDamaged;
    return {};
  }
  std::optional<std::string> secret = UnprotectData(*bytes, failure);
  return secret ? IniFile::CutValue(std::move(*secret)) : std::string();
}

bool IsInClear(const IniFile& ini, std::string_view section, std::string_view key) {
  const std::string value = ini.ReadValue(section, key).value_or("");
  return !value.empty() && !value.starts_with(kProtectedPasswordMarker);
}

}  // namespace korvel
