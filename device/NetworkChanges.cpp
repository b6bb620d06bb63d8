// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The way to the gateway, and what the client does when the network changes under it: a link
// opened on the old network may be dead without a word, and TCP would take a minute to notice;
// a client waiting for its next attempt need not wait once a network is back.

#include "device/GatewayClient.h"
#include "device/ProxyPlanner.h"

namespace korvel {

void GatewayClient::SetNetworkSettings(const NetworkSettings& settings) {
  auto planner = std::make_shared<const ProxyPlanner>(settings, system_proxies_);
  const std::lock_guard lock(way_mutex_);
  planner_ = std::move(planner);
}

ProxyPlan GatewayClient::PlanWayToGateway(const std::string& host, std::uint16_t port) {
  std::shared_ptr<const ProxyPlanner> planner;
  {
    const std::lock_guard lock(way_mutex_);
    planner = planner_;
  }
  ProxyPlan plan = planner->PlanFor(host, port);
  const std::string origin = planner->Origin();
  std::string way =
      plan.error.empty()
          ? "Accès à la passerelle : " + DescribeProxyPlan(plan) + ", selon le " + origin
          : "Accès à la passerelle impossible, selon le " + origin + " : " + plan.error;
  {
    const std::lock_guard lock(way_mutex_);
    if (way == logged_way_) return plan;
    logged_way_ = way;
  }
  main_thread_.Post([this, alive = std::weak_ptr<const bool>(alive_), way = std::move(way)] {
    if (!alive.expired()) DoLog(way);
  });
  return plan;
}

void GatewayClient::FollowNetworkChanges() {
  network_monitor_.reset();
  network_monitor_ = std::make_unique<NetworkMonitor>(
      main_thread_, [this](bool available) { NetworkChanged(available); });
}

void GatewayClient::NetworkChanged(bool available) {
  if (transport_->Active()) {
    // Changes come in bursts (an address, then its routes): the transport keeps the deadline of
    // a check under way, and starts a new one once the last was answered.
    DoLog("Le réseau a changé : vérification de la connexion");
    link_checked_until_ =
        std::chrono::steady_clock::now() + kLinkCheckDeadline + std::chrono::seconds(1);
    transport_->CheckLink(kLinkCheckDeadline);
    return;
  }
  if (state_ == ConnectionState::Connecting) {
    changed_during_attempt_ = true;
    return;
  }
  if (available && reconnect_timer_->Enabled()) {
    DoLog("Le réseau a changé : nouvelle tentative de connexion sans attendre");
    SetActive(true);
  }
}

void GatewayClient::RetryAfterNetworkChange(bool was_connected) {
  const bool checked = was_connected && std::chrono::steady_clock::now() < link_checked_until_;
  const bool changed = !was_connected && changed_during_attempt_;
  link_checked_until_ = {};
  changed_during_attempt_ = false;
  if (!checked && !changed) return;
  // After the failure's events: the countdown it started makes way for an attempt now.
  main_thread_.Post([this, alive = std::weak_ptr<const bool>(alive_)] {
    if (alive.expired() || state_ != ConnectionState::Disconnected || transport_->Active() ||
        !reconnect_timer_->Enabled())
      return;
    DoLog("Le réseau a changé : nouvelle tentative de connexion sans attendre");
    SetActive(true);
  });
}

}  // namespace korvel
