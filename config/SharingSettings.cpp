// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "config/SharingSettings.h"

#include <sys/stat.h>

#include <optional>
#include <string_view>

#include "base/Ascii.h"
#include "config/IniFile.h"

namespace korvel {
namespace {

// Section and key names, and their words (kept verbatim: users write them by hand).
constexpr char kSection[] = "partage";
// Takes the same words as the libraries except ReadWrite, which ReadMode refuses and
// WriteSharingSettings does not write.
constexpr char kWholeDisk[] = "WholeDisk";
constexpr char kProtectSecrets[] = "ProtectSecrets";
constexpr char kProtectedFolders[] = "ProtectedFolders";

struct Word {
  const char* text;
  ShareMode mode;
};
// Used both to read and to write the modes. The first entry is also what WordOf falls back on.
constexpr Word kWords[] = {{"ReadWrite", ShareMode::kReadWrite},
                           {"ReadOnly", ShareMode::kReadOnly},
                           {"Off", ShareMode::kOff}};

// Ties a key to the SharingSettings field it fills, through a pointer to member, so one loop can
// read all the libraries and another write them.
struct Library {
  const char* key;
  ShareMode SharingSettings::*mode;
};
// A library added here is both read and written without further code; the order is that of the
// keys when saved.
constexpr Library kLibraries[] = {{"Documents", &SharingSettings::documents},
                                  {"Pictures", &SharingSettings::pictures},
                                  {"Music", &SharingSettings::music},
                                  {"Videos", &SharingSettings::videos},
                                  {"Downloads", &SharingSettings::downloads}};

// Promises that the default was kept, so callers must leave the setting untouched when they report
// with it.
std::string BadValue(const char* key, const std::string& value) {
  return "Valeur non reconnue pour " + std::string(key) + " dans la section [" + kSection +
         "] : \"" + value + "\" (valeur par défaut gardée)";
}

// The mode a key's value names (the words compared without regard to case); nothing for any
// other value.
std::optional<ShareMode> ModeNamed(std::string_view value) {
  for (const Word& word : kWords) {
    if (EqualIgnoringAsciiCase(value, word.text)) return word.mode;
  }
  return std::nullopt;
}

// Inverse of ModeNamed, giving the spelling of the table: "readonly" typed by hand is saved as
// "ReadOnly".
const char* WordOf(ShareMode mode) {
  for (const Word& word : kWords) {
    if (word.mode == mode) return word.text;
  }
  return kWords[0].text;
}

// Changes `mode` only for an accepted word, so the default that the caller put there survives
// otherwise. An absent key is silent, but a key with an empty value names no mode and is reported.
void ReadMode(const IniFile& ini, const char* key, ShareMode& mode, bool whole_disk,
              std::vector<std::string>& problems) {
  const std::optional<std::string> value = ini.ReadValue(kSection, key);
  if (!value) return;
  const std::optional<ShareMode> named = ModeNamed(*value);
  // The whole disk is only ever read: ReadWrite is not one of its words.
  if (!named || (whole_disk && *named == ShareMode::kReadWrite)) {
    problems.push_back(BadValue(key, *value));
    return;
  }
  mode = *named;
}

}  // namespace

std::vector<std::string> SplitFolderList(const std::string& value) {
  std::vector<std::string> folders;
  std::size_t start = 0;
  // Runs once more when `start` equals the size, which handles an empty value or a final ';' as an
  // empty piece. For " /a ;;/b" (8 characters) the pieces are 0-4, 5-5 and 6-8, giving "/a" and
  // "/b"; `start` then becomes 9 and the loop ends.
  while (start <= value.size()) {
    std::size_t end = value.find(';', start);
    if (end == std::string::npos) end = value.size();
    // A view into `value`, trimmed without copying; the text is copied when it is added to
    // `folders`.
    std::string_view folder(value.data() + start, end - start);
    while (!folder.empty() && (folder.front() == ' ' || folder.front() == '\t'))
      folder.remove_prefix(1);
    while (!folder.empty() && (folder.back() == ' ' || folder.back() == '\t'))
      folder.remove_suffix(1);
    // Drops empty pieces, so no folder in the list is empty. ProtectedFolderProblems relies on
    // this when it looks at the first character.
    if (!folder.empty()) folders.emplace_back(folder);
    start = end + 1;
  }
  return folders;
}

SharingSettings ReadSharingSettings(const IniFile& ini, std::vector<std::string>& problems) {
  SharingSettings settings;
  for (const Library& library : kLibraries)
    ReadMode(ini, library.key, settings.*library.mode, false, problems);
  ReadMode(ini, kWholeDisk, settings.whole_disk, true, problems);
  if (const std::optional<std::string> value = ini.ReadValue(kSection, kProtectSecrets)) {
    // Only the exact texts "1" and "0" count. "true" or an empty value is reported and the default
    // stays.
    if (*value == "1" || *value == "0") {
      settings.protect_secrets = *value == "1";
    } else {
      problems.push_back(BadValue(kProtectSecrets, *value));
    }
  }
  // An absent key and an empty one both give an empty list, without a problem. The paths
  // themselves are checked by ProtectedFolderProblems, not here.
  settings.protected_folders =
      SplitFolderList(ini.ReadValue(kSection, kProtectedFolders).value_or(""));
  return settings;
}

void WriteSharingSettings(IniFile& ini, const SharingSettings& settings) {
  for (const Library& library : kLibraries)
    ini.WriteString(kSection, library.key, WordOf(settings.*library.mode));
  // Any mode other than kOff is saved as "ReadOnly": a kReadWrite written as such would be refused
  // at the next load.
  ini.WriteString(
      kSection, kWholeDisk,
      WordOf(settings.whole_disk == ShareMode::kOff ? ShareMode::kOff : ShareMode::kReadOnly));
  ini.WriteBool(kSection, kProtectSecrets, settings.protect_secrets);
  // Joins with ';' between the folders and none at the end: "/a" and "/b" become "/a;/b", which
  // SplitFolderList takes apart again.
  std::string folders;
  for (const std::string& folder : settings.protected_folders) {
    if (!folders.empty()) folders += ';';
    folders += folder;
  }
  ini.WriteString(kSection, kProtectedFolders, folders);
}

// Only reports: the list in `settings` stays as it is, with one line at most for each folder.
std::vector<std::string> ProtectedFolderProblems(const SharingSettings& settings) {
  std::vector<std::string> problems;
  for (const std::string& folder : settings.protected_folders) {
    struct stat st {};
    // Tested before stat, which would resolve a relative path against the current directory of the
    // process. front() needs a non-empty folder, as SplitFolderList provides.
    if (folder.front() != '/') {
      problems.push_back(std::string(kProtectedFolders) + " : \"" + folder +
                         "\" n'est pas un chemin absolu : ignoré");
    } else if (::stat(folder.c_str(), &st) != 0) {
      problems.push_back(std::string(kProtectedFolders) + " : \"" + folder +
                         "\" n'existe pas : ignoré tant qu'il n'existe pas");
    }
  }
  return problems;
}

}  // namespace korvel
