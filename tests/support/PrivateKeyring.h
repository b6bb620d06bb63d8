// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Secret Services of the test's own on a private bus: gnome-keyring-daemon with only its secrets
// component and a login keyring made, unlocked, from a throw-away password; and a stand-in that
// takes the service's name and never answers.

#include <sys/types.h>

#include <string>
#include <vector>

struct sd_bus;

namespace korvel::test {

class PrivateBus;

class PrivateKeyring {
 public:
  // Starts the daemon on `bus`; its keyrings go where XDG_DATA_HOME says, its control socket
  // under `runtime_dir`. Throws when it cannot be started or does not come up.
  PrivateKeyring(const PrivateBus& bus, const std::string& runtime_dir);
  ~PrivateKeyring();
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  // Ends the daemon at once, as a crash would.
  void Kill();
  // Locks the login keyring, as a screen lock or a timeout does.
  void LockLogin();
  // The labels of the items of the schema `schema`, unlocked and locked.
  std::vector<std::string> Labels(const std::string& schema);

 private:
  sd_bus* bus_ = nullptr;
  pid_t pid_ = -1;
};

// Owns org.freedesktop.secrets on a bus and reads nothing: every call to it waits forever.
class SilentSecretService {
 public:
  explicit SilentSecretService(const PrivateBus& bus);
  ~SilentSecretService();
  SilentSecretService(const SilentSecretService&) = delete;
  SilentSecretService& operator=(const SilentSecretService&) = delete;

 private:
  sd_bus* bus_ = nullptr;
};

// Whether `name` has an owner on `bus`.
bool NameHasOwner(const PrivateBus& bus, const std::string& name);

}  // namespace korvel::test
