// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A D-Bus bus of the test's own: a dbus-daemon with the session configuration, started for the
// test and stopped with it, and a stand-in for logind that announces sleep and resume on it.

#include <sys/types.h>
#include <string>

struct sd_bus;

namespace korvel::test {

class PrivateBus {
 public:
  // Starts the daemon; throws when it cannot.
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& Address() const { return address_; }

  // Sends PrepareForSleep(going_to_sleep) with dbus-send, from a connection that does not own
  // logind's name.
  void SendAsAnyone(bool going_to_sleep) const;

 private:
  void Stop();

  pid_t pid_ = -1;
  std::string address_;
};

// Owns logind's bus name on a bus and sends its signals from there.
class LogindStandIn {
 public:
  explicit LogindStandIn(const PrivateBus& bus);
  ~LogindStandIn();
  LogindStandIn(const LogindStandIn&) = delete;
  LogindStandIn& operator=(const LogindStandIn&) = delete;

  void PrepareForSleep(bool going_to_sleep);

 private:
  sd_bus* bus_ = nullptr;
};

}  // namespace korvel::test
