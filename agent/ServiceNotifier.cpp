// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ServiceNotifier.h"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cstdint>

namespace korvel {
namespace {

// Each message leaves through Send as one assignment; status_ keeps the last status line, so a
// repeat is dropped before it is sent.
constexpr std::uint64_t kBarrierTimeoutUs = 5'000'000;

}  // namespace

void ServiceNotifier::Ready() {
  Send("READY=1");
}

void ServiceNotifier::Status(std::string_view text) {
  std::string line(text);
  std::replace(line.begin(), line.end(), '\n', ' ');
  if (line == status_) return;
  status_ = line;
  Send("STATUS=" + line);
}

void ServiceNotifier::Stopping() {
  Send("STOPPING=1");
}

void ServiceNotifier::Failing(std::string_view reason) {
  Status(reason);
  // Even when Status drops a repeated reason, the barrier still waits for the notifications sent
  // earlier.
  sd_notify_barrier(0, kBarrierTimeoutUs);
}

void ServiceNotifier::Send(const std::string& assignments) {
  sd_notify(0, assignments.c_str());
}

}  // namespace korvel
