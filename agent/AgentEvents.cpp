#include "AgentEvents.h"

#include <memory>

#include "StartupCheck.h"

namespace korvel {

void ReportClientEvents(TWebSocketClientOstrana& client, AgentLog& log,
                        std::function<void()> onLoginRefused) {
  // Whether the current wait's countdown has been written; every attempt starts a new wait.
  auto countdownWritten = std::make_shared<bool>(false);
  client.OnBeforeConnect = [&log, countdownWritten](TWebSocketClientOstrana&) {
    *countdownWritten = false;
    log.Info("Connexion en cours...");
  };
  client.OnConnect = [&log](TWebSocketClientOstrana&) { log.Info("Connecté"); };
  client.OnDisconnect = [&log](TWebSocketClientOstrana&, std::int32_t code) {
    log.Warning("Déconnecté, code " + std::to_string(code));
  };
  client.OnError = [&log, onLoginRefused = std::move(onLoginRefused)](TWebSocketClientOstrana&,
                                                                      const std::string& error) {
    log.Error("Erreur : " + error);
    if (error == kLoginRefused && onLoginRefused) onLoginRefused();
  };
  client.OnException = [&log](TWebSocketClientOstrana&, const Exception& e) {
    log.Error(std::string("Exception (") + e.ClassName() + ") : " + e.Message());
  };
  client.OnTimerReconnectNotify = [&log, countdownWritten](TWebSocketClientOstrana&,
                                                           std::int32_t seconds) {
    if (*countdownWritten) return;
    *countdownWritten = true;
    log.Info("Tentative de reconnexion dans " + std::to_string(seconds) + " secondes...");
  };
  client.OnAction = [&log](TWebSocketClientOstrana&, TActionType type, const std::string& name,
                           const std::string& detail) {
    log.Write(type == TActionType::atDisconnected ? LogPriority::kWarning : LogPriority::kInfo,
              detail.empty() ? name : name + " : " + detail);
  };
  client.OnLog = [&log](TWebSocketClientOstrana&, const std::string& text) { log.Debug(text); };
}

}  // namespace korvel
