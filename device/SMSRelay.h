#pragma once
// `sms.send`: this platform sends no SMS; the call is checked and answered as not implemented.

#include "protocol/Router.h"

namespace korvel {

void RegisterSMSRelay(Router& router);

}  // namespace korvel
