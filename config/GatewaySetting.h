// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The gateway a program connects to: the one the deployment fixes, unless a developer points
// the program at another one (a local development gateway, a test's gateway on a free port).

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvel {

// The environment variable that overrides the gateway for programs without a command line.
inline constexpr char kGatewayEnvironmentVariable[] = "KORVEL_GATEWAY";

struct GatewayAddress {
  std::string host;  // a name or an address; an IPv6 address without its brackets
  std::int32_t port = 0;

  bool operator==(const GatewayAddress&) const = default;
};

// A gateway address that cannot be used; what() says why, in French.
class InvalidGatewayAddress : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Reads "HOST:PORT": HOST a name or an IPv4 address, or an IPv6 address in brackets
// ("[::1]:22020"); PORT a decimal number from 1 to 65535. Throws InvalidGatewayAddress.
GatewayAddress ParseGatewayAddress(std::string_view text);

// "HOST:PORT", an IPv6 address in brackets.
std::string FormatGatewayAddress(const GatewayAddress& address);

struct GatewaySetting {
  GatewayAddress address;
  // Where an override came from ("--gateway", "KORVEL_GATEWAY"); empty for the deployment's.
  std::string overridden_by;
};

// The gateway to use: `command_line` (the value of --gateway) when given, else the environment
// variable when set and not empty, else the deployment's. Throws InvalidGatewayAddress, naming
// the source, when the override is not a valid address.
GatewaySetting ResolveGateway(const std::optional<std::string>& command_line);

// Which gateway a program uses, and whether it is an override, for its first log line:
// "passerelle HOST:PORT" or "passerelle de développement HOST:PORT (SOURCE, au lieu de ...)".
std::string DescribeGateway(const GatewaySetting& setting);

}  // namespace korvel
