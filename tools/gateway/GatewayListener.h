// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Where devices connect: the gateway's TLS context and listening socket, and the loop that
// accepts each connection and hands it to ServeConnection (DeviceConnection.h).

#include "gateway/DevGateway.h"

namespace korvel::gateway {

// Loads the options' certificate and key into the gateway's TLS context (NewTlsContext: the
// versions and suites it accepts, no renegotiation), with the OCSP response it staples, and
// listens at the options' address and port, setting `gw.port`.
// Throws when it cannot.
void Listen(DevGateway::Impl& gw);

// Accepts connections on the gateway's thread, once it runs, until the acceptor closes.
void AcceptConnections(DevGateway::Impl& gw);

}  // namespace korvel::gateway
