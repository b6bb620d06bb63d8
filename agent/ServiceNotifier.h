// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What the agent tells systemd when it runs as a Type=notify unit: that it is ready, its state
// in a line that `systemctl --user status` shows, and that it is stopping. Outside systemd
// (no NOTIFY_SOCKET) nothing is sent.

#include <string>
#include <string_view>

namespace korvel {

class ServiceNotifier {
 public:
  // Started and settings loaded.
  void Ready();
  // The line shown as "Status:". Lines of `text` are joined with spaces: a notification
  // takes one line per assignment. The same line twice in a row is sent once.
  void Status(std::string_view text);
  void Stopping();
  // Sends `reason` as the status, then waits (a few seconds at most) until the service manager
  // has read it: a process that ends at once may otherwise be gone before systemd has seen who
  // sent the message, and the message would be dropped.
  void Failing(std::string_view reason);

 private:
  void Send(const std::string& assignments);

  std::string status_;
};

}  // namespace korvel
