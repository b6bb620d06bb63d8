// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A tunnel to the gateway through a proxy, over a TCP connection already made to the proxy:
// HTTP CONNECT (with Basic authentication when a user is given) or SOCKS5 (RFC 1928, with user
// name and password authentication, RFC 1929, and the gateway's name resolved by the proxy).
// Once the tunnel is open, the connection's own layers (TLS, WebSocket) run over the same socket:
// nothing here stays on the data path. The proxy's password appears in no text.

#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "protocol/ProxyServer.h"

namespace korvel {

// Asks the proxy at the other end of `stream` for a tunnel to host:port, within `timeout`.
// `done` runs once on the stream's executor: with an empty text when the tunnel is open, else
// with the failure in French, naming the proxy. `stream` must outlive the exchange (`done` may
// keep its owner alive).
void OpenProxyTunnel(boost::beast::tcp_stream& stream, const ProxyServer& proxy,
                     const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout,
                     std::function<void(const std::string& error)> done);

// "HTTP" or "SOCKS", as the failure texts name a proxy's kind.
const char* ProxyKindName(ProxyServer::Kind kind);

// host:port, with an IPv6 address in brackets.
std::string HostAndPort(const std::string& host, std::uint16_t port);

}  // namespace korvel
