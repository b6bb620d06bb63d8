// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Why korvel-deviced cannot work with its settings, in words the user can act on.

#include <optional>
#include <string>

#include "config/Settings.h"

namespace korvel {

// Exit status when the settings are missing or unusable or the gateway refused the login
// (EX_CONFIG of sysexits.h): only the user can help, so the systemd unit does not restart the
// agent on it.
inline constexpr int kExitNotConfigured = 78;

// The gateway's answer to a login with a wrong identifier or password.
inline constexpr char kLoginRefused[] = "Identifiants incorrects";

// What keeps the agent from connecting with the settings loaded from `conf_path`, and what to do
// about it; nothing when the settings can be used. `key_path` is the password key file.
std::optional<std::string> UnusableSettings(const SettingsLoad& load, const std::string& conf_path,
                                            const std::string& key_path);

// What to do when the gateway refused the login.
std::string LoginRefusedAdvice();

}  // namespace korvel
