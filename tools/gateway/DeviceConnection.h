// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Serving one accepted connection. Its implementation is the gateway's only user of Beast's
// streams, whose templates are slow to compile: everything else stays out of it.

#include <boost/asio/ip/tcp.hpp>

#include "gateway/DevGateway.h"

namespace korvel::gateway {

// Serves `socket` on the gateway's thread until either side ends it: the TLS handshake, then
// HTTPS requests for the account service, or a WebSocket handshake and a device's session
// (DeviceSession.h).
void ServeConnection(DevGateway::Impl& gw, boost::asio::ip::tcp::socket socket);

}  // namespace korvel::gateway
