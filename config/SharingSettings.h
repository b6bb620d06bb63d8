// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What the user shares, as conf.ini's section "partage" holds it:
//
//   [partage]
//   Documents=ReadWrite        ; and Pictures, Music, Videos, Downloads: ReadWrite, ReadOnly, Off
//   WholeDisk=ReadOnly         ; the library "root": ReadOnly or Off
//   ProtectSecrets=1           ; 1 or 0
//   ProtectedFolders=/a;/b     ; absolute folders, separated by ";"

#include <string>
#include <vector>

namespace korvel {

class IniFile;

enum class ShareMode { kReadWrite, kReadOnly, kOff };

struct SharingSettings {
  ShareMode documents = ShareMode::kReadWrite;
  ShareMode pictures = ShareMode::kReadWrite;  // also "camera"
  ShareMode music = ShareMode::kReadWrite;     // also "alarms" and "ringtones"
  ShareMode videos = ShareMode::kReadWrite;
  ShareMode downloads = ShareMode::kReadWrite;
  // kReadOnly or kOff: the whole disk is never shared for writing.
  ShareMode whole_disk = ShareMode::kReadOnly;
  bool protect_secrets = true;
  // As written, in their order; those that are not absolute do not count (see
  // SharingSettingsProblems).
  std::vector<std::string> protected_folders;

  bool operator==(const SharingSettings&) const = default;
};

// The section's values in `ini`. A value that is not one of its key's words keeps that key's
// default, and `problems` gets a line that names the key.
SharingSettings ReadSharingSettings(const IniFile& ini, std::vector<std::string>& problems);
void WriteSharingSettings(IniFile& ini, const SharingSettings& settings);

// A line for each protected folder that does not count (not an absolute path) or that does not
// exist now (it counts once it does).
std::vector<std::string> ProtectedFolderProblems(const SharingSettings& settings);

// The folders of a ProtectedFolders value: split at ";", blanks around each dropped, empty
// ones left out.
std::vector<std::string> SplitFolderList(const std::string& value);

}  // namespace korvel
