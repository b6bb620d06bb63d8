// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Where the program keeps its files on this platform.

#include <string>

namespace korvel {

// The folder that holds conf.ini: $XDG_CONFIG_HOME (default ~/.config), then
// "Ostrana/Korvel_Device/". Always ends with '/'. When no configuration folder can be named,
// a lone '/' stands in its place.
std::string DataDirectory();

// The folder of the user's own secrets (the password key): $XDG_DATA_HOME (default
// ~/.local/share), then "Ostrana/Korvel_Device/". Always ends with '/'.
std::string UserSecretsDirectory();

// Creates the directory together with every missing parent. False when it cannot; the caller
// goes on without it.
bool ForceDirectories(const std::string& directory);

}  // namespace korvel
