// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The user's base folders: the home folder and the XDG configuration and data folders. Read
// anew on every call, so that a changed environment is seen at once.

#include <string>

namespace korvel {

// The home folder: $HOME when it is an absolute path, else the user's entry in the password
// database; without trailing separators; empty when unknown.
std::string HomeFolder();

// $XDG_CONFIG_HOME, or ~/.config; $XDG_DATA_HOME, or ~/.local/share. An XDG variable counts
// only when it holds an absolute path, as the XDG rules say. Empty when neither is known.
std::string XdgConfigHome();
std::string XdgDataHome();

}  // namespace korvel
