// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "device/ProxyPlanner.h"

namespace korvel {

using Proxy = NetworkSettings::Proxy;

ProxyPlanner::ProxyPlanner(NetworkSettings settings, std::shared_ptr<const ProxyResolver> system)
    : settings_(std::move(settings)), system_(std::move(system)) {}

ProxyPlan ProxyPlanner::PlanFor(const std::string& host, std::uint16_t port) const {
  ProxyPlan plan;
  switch (settings_.proxy) {
    case Proxy::kNone:
      plan.routes.emplace_back();
      return plan;
    case Proxy::kManual: {
      ProxyChoice choice = CheckedProxy(settings_.proxy_type == NetworkSettings::ProxyType::kHttp
                                            ? ProxyServer::Kind::kHttp
                                            : ProxyServer::Kind::kSocks5,
                                        settings_.proxy_host, settings_.proxy_port,
                                        settings_.proxy_user, settings_.proxy_password);
      if (!choice.error.empty()) {
        // The reasons begin with an ASCII capital ("Adresse...", "Port...").
        choice.error.front() = static_cast<char>(choice.error.front() - 'A' + 'a');
        plan.error = "Proxy manuel inutilisable : " + choice.error;
      } else
        plan.routes.emplace_back(std::move(choice.server));
      return plan;
    }
    case Proxy::kSystem:
      break;
  }
  const ProxyResolver::Answer answer = system_->Lookup(host, port, kLookupTimeout);
  if (!answer.error.empty()) {
    plan.error = answer.error;
    return plan;
  }
  return PlanFromProxyUrls(answer.uris);
}

std::string ProxyPlanner::Origin() const {
  switch (settings_.proxy) {
    case Proxy::kNone:
      return "réglage Aucun proxy";
    case Proxy::kManual:
      return "réglage Proxy manuel";
    case Proxy::kSystem:
      break;
  }
  return "proxy du système (" + system_->Source() + ")";
}

}  // namespace korvel
