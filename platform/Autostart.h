// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Starting a program with the user's session: an XDG autostart entry, a desktop entry in
// $XDG_CONFIG_HOME/autostart named after the application id, which every freedesktop session
// starts at login.

#include <string>
#include <system_error>
#include <vector>

namespace korvel {

struct AutostartEntry {
  std::string application_id;  // the entry's file name, without ".desktop"
  std::string name;
  std::string comment;
  std::string icon;
  std::string program;  // an absolute path
  std::vector<std::string> arguments;
};

// Where the entry of `application_id` lives; empty when no configuration folder is known.
std::string AutostartEntryPath(const std::string& application_id);

// The entry's text: a desktop entry whose Exec line quotes and escapes the program and its
// arguments as the desktop entry rules ask.
std::string AutostartEntryText(const AutostartEntry& entry);

// Writes the entry (the autostart folder is made, for the user alone, when missing) or removes
// it; removing an entry that is not there succeeds. The error says why it could not be done.
std::error_code WriteAutostartEntry(const AutostartEntry& entry);
std::error_code RemoveAutostartEntry(const std::string& application_id);

}  // namespace korvel
