// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// `sms.send`: this platform sends no SMS; the call is checked and answered as not implemented.

#include "protocol/Router.h"

namespace korvel {

void RegisterSMSRelay(Router& router);

}  // namespace korvel
