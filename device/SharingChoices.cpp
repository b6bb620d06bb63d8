// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "device/SharingChoices.h"

namespace korvel {
namespace {

files::Access AccessOf(ShareMode mode) {
  switch (mode) {
    case ShareMode::kReadWrite:
      return files::Access::kReadWrite;
    case ShareMode::kReadOnly:
      return files::Access::kReadOnly;
    case ShareMode::kOff:
      break;
  }
  return files::Access::kOff;
}

}  // namespace

files::SharingChoices SharingChoicesOf(const SharingSettings& settings) {
  files::SharingChoices choices;
  choices.documents = AccessOf(settings.documents);
  choices.pictures = AccessOf(settings.pictures);
  choices.music = AccessOf(settings.music);
  choices.videos = AccessOf(settings.videos);
  choices.downloads = AccessOf(settings.downloads);
  choices.whole_disk =
      settings.whole_disk == ShareMode::kOff ? files::Access::kOff : files::Access::kReadOnly;
  choices.protect_secrets = settings.protect_secrets;
  for (const std::string& folder : settings.protected_folders) {
    if (!folder.empty() && folder.front() == '/') choices.protected_folders.push_back(folder);
  }
  return choices;
}

}  // namespace korvel
