// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/GatewayEndpoint.h"

#include "config/GatewaySetting.h"
#include "deployment/Deployment.h"

namespace korvel::app {

// Starts from the deployment's values and lets an override replace host and port alone, so the
// origin and reconnect delay stay built in; a null or empty override counts as none.
std::optional<GatewayEndpoint> ResolveGatewayEndpoint(const char* override_value) {
  GatewayEndpoint endpoint{deployment::kGatewayHost, deployment::kGatewayPort, deployment::kOrigin,
                           deployment::kReconnectDelayMs, false};
  if (override_value == nullptr || override_value[0] == '\0') return endpoint;
  try {
    const GatewayAddress address = ParseGatewayAddress(override_value);
    endpoint.host = address.host;
    endpoint.port = address.port;
    endpoint.overridden = true;
    return endpoint;
  } catch (const InvalidGatewayAddress&) {
    // Falling back to the built-in gateway here would hide the mistake.
    return std::nullopt;
  }
}

}  // namespace korvel::app
