// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AgentEvents.h"

#include <memory>

#include "StartupCheck.h"

namespace korvel {

// Turns a device client's callbacks into log lines by assigning a lambda to its event slots. The
// assignments replace handlers bound earlier, so further ones must be chained on afterwards, as
// FollowClientState does. The lambdas hold the log by reference, so it must outlive them.
void ReportClientEvents(GatewayClient& client, AgentLog& log,
                        std::function<void()> on_login_refused) {
  // Whether the current wait's countdown has been written; every attempt starts a new wait.
  auto countdown_written = std::make_shared<bool>(false);
  // The flag is held through a shared pointer because this handler and the countdown handler both
  // use it after this function has returned.
  client.OnBeforeConnect = [&log, countdown_written](GatewayClient&) {
    *countdown_written = false;
    log.Info("Connexion en cours...");
  };
  client.OnConnect = [&log](GatewayClient&) { log.Info("Connecté"); };
  client.OnDisconnect = [&log](GatewayClient&, std::int32_t code) {
    log.Warning("Déconnecté, code " + std::to_string(code));
  };
  client.OnError = [&log, on_login_refused = std::move(on_login_refused)](
                       GatewayClient&, const std::string& error) {
    log.Error("Erreur : " + error);
    // The refusal is recognised by its exact error text, and the callback, which may be empty,
    // runs once the line is logged.
    if (error == kLoginRefused && on_login_refused) on_login_refused();
  };
  client.OnException = [&log](GatewayClient&, const Exception& e) {
    log.Error(std::string("Exception (") + e.ClassName() + ") : " + e.Message());
  };
  client.OnReconnectCountdown = [&log, countdown_written](GatewayClient&, std::int32_t seconds) {
    // For notifications of 10, 9 and 8 seconds, only the 10 is logged.
    if (*countdown_written) return;
    *countdown_written = true;
    log.Info("Tentative de reconnexion dans " + std::to_string(seconds) + " secondes...");
  };
  client.OnAction = [&log](GatewayClient&, ActionType type, const std::string& name,
                           const std::string& detail) {
    log.Write(type == ActionType::Disconnected ? LogPriority::kWarning : LogPriority::kInfo,
              detail.empty() ? name : name + " : " + detail);
  };
  client.OnLog = [&log](GatewayClient&, const std::string& text) { log.Debug(text); };
  client.OnJournalNotice = [&log](GatewayClient&, const std::string& text) { log.Warning(text); };
}

}  // namespace korvel
