// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// User-scoped protection of small secrets such as the stored password: AES-256-GCM under a
// random 32-byte key. The key lives in the session's Secret Service (the user's keyring) where
// there is one, else in a file that only its user may read (mode 0600) in
// UserSecretsDirectory(). The key is made on first protection; a key file from before is moved
// into the keyring then. A key file with another mode, owner, size or kind is refused and never
// used, nor replaced.

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

// The full path of the key file, used where the session has no Secret Service.
std::string DataProtectionKeyPath();

// The protected form of `plain`: 12-byte nonce, ciphertext, 16-byte tag. Throws Exception when
// the key cannot be made or read, or is refused, and when there is no key file while the
// keyring, which may hold the key, does not answer.
std::string ProtectData(std::string_view plain);

// Why protected data could not be had back.
enum class UnprotectFailure {
  kNone,
  kKeyMissing,          // there is no key file, and no keyring holds the key
  kKeyUnreadable,       // the key file cannot be opened or read
  kKeySymbolicLink,     // the key file is refused: a symbolic link
  kKeyNotRegularFile,   // the key file is refused: not a regular file
  kKeyForeignOwner,     // the key file is refused: it belongs to another user
  kKeyWrongMode,        // the key file is refused: its mode is not 0600
  kKeyWrongSize,        // the key file is refused: it does not hold exactly one key
  kKeyringLocked,       // the key is in the keyring, which is locked
  kKeyringNoAnswer,     // the keyring did not answer in time; it may hold the key
  kKeyringUnavailable,  // no key file fits, and the session's keyring, which may, is out of reach
  kWrongKeyOrDamaged,   // the data was protected under another key, or is damaged
};

// The plain bytes back; nothing when they cannot be had, with the reason in `failure`.
std::optional<std::string> UnprotectData(std::string_view protected_data,
                                         UnprotectFailure& failure);
// The same, when the reason does not matter.
std::optional<std::string> UnprotectData(std::string_view protected_data);

}  // namespace korvel
