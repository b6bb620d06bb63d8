// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The user's well-known folders, from the XDG user directories: `user-dirs.dirs` in
// $XDG_CONFIG_HOME (default ~/.config), each folder falling back to its standard place in the
// home folder. Read anew on every call, so a folder the user moves is seen at once.

#include <optional>
#include <string>

namespace korvel {

enum class UserFolder { Documents, Pictures, Music, Videos, Downloads };

// The folder's absolute native path without a trailing separator; empty when the home folder
// is unknown or when the folder is set to the home folder itself (a folder turned off).
std::string UserFolderPath(UserFolder folder);

// The folder as `user-dirs.dirs` sets it, in the same form; nothing when the file sets no
// valid value for it.
std::optional<std::string> ConfiguredUserFolderPath(UserFolder folder);

}  // namespace korvel
