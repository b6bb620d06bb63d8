// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Secrets in conf.ini (the account's password, the proxy's): stored as the marker
// kProtectedPasswordMarker followed by the base64 of their protected form (ProtectData). A
// value without the marker is a secret written in the clear by hand, taken as it stands.

#include <string>
#include <string_view>

#include "config/IniFile.h"
#include "platform/DataProtection.h"

namespace korvel {

// Sets a protected secret apart from a plain one in conf.ini.
inline constexpr char kProtectedPasswordMarker[] = "{korvel-aes256gcm}";

// The stored form of `secret`; empty for an empty one. Throws Exception when it cannot be
// protected.
std::string ProtectValue(const std::string& secret);

// The secret stored at `key` of `section`; empty, with the reason in `failure`, when it is
// protected and cannot be unprotected.
std::string UnprotectValue(const IniFile& ini, std::string_view section, std::string_view key,
                           UnprotectFailure& failure);

// Whether `key` of `section` holds a secret written in the clear.
bool IsInClear(const IniFile& ini, std::string_view section, std::string_view key);

}  // namespace korvel
