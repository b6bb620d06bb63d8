// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The running agent's connection state as the user reads it: in the unit's status line
// (`systemctl --user status korvel-deviced`) and through `korvel-deviced --status`.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "device/GatewayClient.h"

namespace korvel {

inline constexpr char kStateConnected[] = "Connecté";
inline constexpr char kStateConnecting[] = "Connexion en cours...";
inline constexpr char kStateNotConnected[] = "Non connecté";

struct AgentStatus {
  std::string state = kStateNotConnected;  // one of the kState texts
  std::time_t since = 0;                   // when the state began
  std::string gateway;                     // "HOST:PORT"
  std::string last_error;                  // empty until the first one
};

// The status line: the state, and while not connected the last error and the seconds before
// the next attempt (when `retry_in_s` > 0).
std::string StatusLine(const AgentStatus& status, std::int32_t retry_in_s = 0);

// Follows the client's events into `status`, after the handlers already bound. `on_change`
// runs after each change of state or of the last error; `on_countdown` each second of a wait
// before the next attempt, with the seconds left.
void FollowClientState(GatewayClient& client, AgentStatus& status, std::function<void()> on_change,
                       std::function<void(std::int32_t)> on_countdown);

}  // namespace korvel
