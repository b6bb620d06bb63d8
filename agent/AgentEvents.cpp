#include "AgentEvents.h"

#include "base/LogText.h"

namespace korvel {

void ReportClientEvents(TWebSocketClientOstrana& client, std::ostream& out) {
  // Each line is flushed at once: the agent runs under a service manager that reads it live.
  auto line = [&out](const std::string& text) { out << LogText(text) << std::endl; };
  client.OnBeforeConnect = [line](TWebSocketClientOstrana&) { line("Connexion en cours..."); };
  client.OnConnect = [line](TWebSocketClientOstrana&) { line("Connecté"); };
  client.OnDisconnect = [line](TWebSocketClientOstrana&, std::int32_t code) {
    line("Déconnecté, code " + std::to_string(code));
  };
  client.OnError = [line](TWebSocketClientOstrana&, const std::string& error) {
    line("Erreur : " + error);
  };
  client.OnException = [line](TWebSocketClientOstrana&, const Exception& e) {
    line(std::string("Exception (") + e.ClassName() + ") : " + e.Message());
  };
  client.OnTimerReconnectNotify = [line](TWebSocketClientOstrana&, std::int32_t seconds) {
    line("Tentative de reconnexion dans " + std::to_string(seconds) + " secondes...");
  };
  client.OnAction = [line](TWebSocketClientOstrana&, TActionType, const std::string& name,
                           const std::string& detail) {
    line(detail.empty() ? name : name + " : " + detail);
  };
  client.OnLog = [line](TWebSocketClientOstrana&, const std::string& log) { line(log); };
}

}  // namespace korvel
