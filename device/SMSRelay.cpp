// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "device/SMSRelay.h"

#include "base/Errors.h"

namespace korvel {
namespace {

CallResult HandleSMSSend(const CallRequest& request) {
  const JSONValue* params = request.params;
  const bool complete = params != nullptr && params->IsObject() && params->Find("tos") != nullptr &&
                        params->Find("message") != nullptr;
  if (!complete) throw Exception("\"tos\" et \"message\" doivent être renseignés");
  return CallResult::Failure("Fonction non implémentée\r\nsur cette plateforme");
}

}  // namespace

void RegisterSMSRelay(Router& router) {
  router.Register("sms.send", Route{HandleSMSSend, CallThread::Main, false, nullptr});
}

}  // namespace korvel
