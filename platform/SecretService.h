// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The key of the stored password in the user's Secret Service (org.freedesktop.secrets on the
// session bus: GNOME Keyring, KWallet...), through libsecret. Every exchange runs on a main
// context of its own and is bounded in time, and none asks the user anything: a locked keyring
// is not unlocked, and a service that is not running is not started.

#include <span>

namespace korvel::secret_service {

// How far the Secret Service could be reached.
enum class Reach {
  kAnswered,     // it answered: the key is there or not
  kNoBus,        // there is no session bus
  kUnavailable,  // nothing owns the service's name, the keyring is locked, or it failed
  kNoAnswer,     // it did not answer in time: it may hold the key
};

struct Lookup {
  Reach reach = Reach::kNoBus;
  bool found = false;   // the key was read into the caller's buffer
  bool locked = false;  // the key is there, in a locked keyring (found stays false)
};

// Reads the key into `key`; only a secret of exactly key.size() bytes is taken.
Lookup LookUpKey(std::span<unsigned char> key);

// Stores `key` in the default keyring, in place of the one there. kAnswered once it is stored;
// kUnavailable also when there is no default keyring or it is locked.
Reach StoreKey(std::span<const unsigned char> key);

// Whether this build reaches the Secret Service at all (a build without libsecret does not).
bool Supported();

}  // namespace korvel::secret_service
