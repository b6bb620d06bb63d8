// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Reconnection after the system resumes from sleep: a link that was up before the sleep has
// often died without a close, and TCP would take a while to notice.

#include "device/GatewayClient.h"

namespace korvel {

void GatewayClient::ReconnectAfterSleep(const std::string& bus_address) {
  sleep_monitor_.reset();
  sleep_monitor_ = std::make_unique<SleepMonitor>(
      main_thread_, [this] { ResumedFromSleep(); }, bus_address);
}

void GatewayClient::ResumedFromSleep() {
  if (state_ != ConnectionState::Connected) return;
  // The close is reported as any close by the owner (Disconnected, OnDisconnect); the new
  // attempt then stops the countdown that the close may have started.
  SetActive(false);
  SetActive(true);
}

}  // namespace korvel
