// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The user's trash, the one desktops and their file managers share, through GIO: the home
// trash in $XDG_DATA_HOME/Trash, or, for an entry on another file system, that volume's
// "$topdir/.Trash/$uid" (a sticky folder, no link) or "$topdir/.Trash-$uid". GIO reserves the
// entry's ".trashinfo" under a name of its own, moves the entry whole by one rename, then fills
// the info in (original path, deletion date); an entry whose info stays empty is put back.

#include <string>
#include <string_view>
#include <system_error>

#include "platform/BeneathPath.h"

namespace korvel::fs {

enum class TrashResult {
  kMoved,    // in the trash, gone from its place
  kNoTrash,  // no trash can take it (none on its volume and none can be made, a read-only
             // file system): still in place
  kFailed,   // still in place; `error` says why
};

// Moves the entry at an absolute native path to the trash; a link is moved as the link.
TrashResult MoveToTrash(const std::string& path, std::error_code& error);

// The same for the entry that `relative` names beneath `root`, the folder itself when it
// names nothing else; links on the way stay inside the folder, or EACCES is thrown. A file
// that its owner may not write fails with EACCES, as deleting it does; a directory gets back
// the owner's rights that moving it needs.
TrashResult MoveToTrash(const Beneath& root, std::string_view relative, std::error_code& error);

}  // namespace korvel::fs
