// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The headless agent's report: every event of the device client as one log line.

#include <functional>

#include "AgentLog.h"
#include "device/GatewayClient.h"

namespace korvel {

// Binds the client's events so that each writes one line to `log`, at its priority. The
// reconnection countdown is written once per wait, at its first notification. Texts that could
// carry the password are never written: the client's messages (the login call among them) are
// not shown. `on_login_refused` runs after the gateway has refused the login.
void ReportClientEvents(GatewayClient& client, AgentLog& log,
                        std::function<void()> on_login_refused);

}  // namespace korvel
