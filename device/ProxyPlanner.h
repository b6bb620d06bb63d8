// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The way to the gateway for each connection attempt, from the network settings: None goes
// direct, Manual through the proxy of the settings, System through the proxies that the
// system names (ProxyResolver). A setting that cannot be used gives a plan with an error, and
// the attempt connects nothing.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "config/NetworkSettings.h"
#include "platform/ProxyResolver.h"
#include "protocol/ProxyServer.h"

namespace korvel {

class ProxyPlanner {
 public:
  // The longest a lookup of the system's proxies may take (a PAC script).
  static constexpr std::chrono::seconds kLookupTimeout{5};

  // `system` answers for System; it is shared by the planners of one client, since it reads
  // the environment once.
  ProxyPlanner(NetworkSettings settings, std::shared_ptr<const ProxyResolver> system);

  // The ways to the gateway at host:port, in order. Any thread; blocks at most kLookupTimeout.
  ProxyPlan PlanFor(const std::string& host, std::uint16_t port) const;

  // Where the plan comes from, for the log: "réglage Aucun proxy", "réglage Proxy manuel",
  // "proxy du système (<source>)".
  std::string Origin() const;

 private:
  const NetworkSettings settings_;
  const std::shared_ptr<const ProxyResolver> system_;
};

}  // namespace korvel
