// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Why a stored password cannot be decrypted, in words the user can act on.

#include <string>

#include "platform/DataProtection.h"

namespace korvel {

// The reason and what to do, for a password that loaded empty with `failure` (not kNone);
// `key_path` is the key file, `save_again` how the user saves the password again, after
// "Enregistrez à nouveau le mot de passe" ("avec korvel-deviced --configure").
std::string PasswordProblem(UnprotectFailure failure, const std::string& key_path,
                            const std::string& save_again);

}  // namespace korvel
