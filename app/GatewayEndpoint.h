// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Where the desktop program finds the gateway. One place, so that a deployment's own values
// come in here alone.

#include <cstdint>
#include <optional>
#include <string>

namespace korvel::app {

struct GatewayEndpoint {
  std::string host;
  std::int32_t port = 0;
  std::string origin;
  std::int32_t reconnect_delay_ms = 0;
  // Set when the development override chose host and port.
  bool overridden = false;
};

// The environment variable of the development override: HOST:PORT.
inline constexpr char kGatewayOverrideVariable[] = "KORVEL_GATEWAY";

// The built-in gateway, or the one `override_value` names ("HOST:PORT", for tests and local
// runs). Nothing when the override is set but malformed.
std::optional<GatewayEndpoint> ResolveGatewayEndpoint(const char* override_value);

}  // namespace korvel::app
