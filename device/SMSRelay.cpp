// `sms.send`: this platform sends no SMS; the call is checked and answered as not implemented.

#include "device/UWebSocketOstrana.h"

namespace korvel {

void TWebSocketClientOstrana::HandleSMSSend(std::int32_t call_id, const std::string& call_name,
                                            const JSONValue* params) {
  std::string message;
  try {
    const bool complete = params != nullptr && params->IsObject() &&
                          params->Find("tos") != nullptr && params->Find("message") != nullptr;
    if (!complete) throw Exception("\"tos\" et \"message\" doivent être renseignés");
    message = "Fonction non implémentée\r\nsur cette plateforme";
  } catch (const std::exception& e) {
    message = BracketedErrorText(e);
  }
  SendAnswer(call_id, call_name, false, message);
}

}  // namespace korvel
