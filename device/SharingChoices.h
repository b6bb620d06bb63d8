// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The user's sharing settings (config/SharingSettings.h) as the file service's rules take
// them (files/SharingRules.h).

#include "config/SharingSettings.h"
#include "files/SharingRules.h"

namespace korvel {

// Protected folders that are not absolute paths are left out.
files::SharingChoices SharingChoicesOf(const SharingSettings& settings);

}  // namespace korvel
