// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Host names of the test's own: the calling thread enters a mount namespace of its own in which
// /etc/hosts holds the given lines and /etc/nsswitch.conf looks names up in that file alone, so
// that a name resolves to the addresses the test chose and no query leaves for a DNS server.
// Threads the calling thread starts afterwards (a transport's, its resolver's) see the same
// files; processes it starts too. Leaving gives the thread its namespace back.

#include <filesystem>
#include <string>

namespace korvel::test {

class PrivateNames {
 public:
  // `hosts`: the lines of the hosts file ("fd77::1 gw.korvel.localhost\n..."). When the system
  // refuses, Ready() is false and Why() says why.
  explicit PrivateNames(const std::string& hosts);
  // Threads started meanwhile must have ended, else the thread stays in a namespace where the
  // system's files are back in place.
  ~PrivateNames();
  PrivateNames(const PrivateNames&) = delete;
  PrivateNames& operator=(const PrivateNames&) = delete;

  bool Ready() const { return entered_ && why_.empty(); }
  const std::string& Why() const { return why_; }

 private:
  int original_ = -1;
  bool entered_ = false;
  std::filesystem::path dir_;
  std::string why_;
};

}  // namespace korvel::test
