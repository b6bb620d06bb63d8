// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The way to the gateway for one connection attempt: straight to it, or through an HTTP
// (CONNECT) or SOCKS5 proxy.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

struct ProxyServer {
  enum class Kind { kHttp, kSocks5 };
  Kind kind = Kind::kHttp;
  std::string host;
  std::uint16_t port = 0;
  // Empty: no authentication. The password never appears in a log or an error text.
  std::string user;
  std::string password;

  bool operator==(const ProxyServer&) const = default;
};

// The ways to try, in order, for one attempt; an empty entry goes straight to the gateway.
// `error` set: the proxy setting cannot be used (an address that cannot be parsed, an unknown
// scheme, a port out of range), the attempt fails with that text and nothing is connected.
struct ProxyPlan {
  std::vector<std::optional<ProxyServer>> routes;
  std::string error;
};

// A proxy read from an address, or why it cannot be used. Neither a server nor an error: no
// proxy ("direct://").
struct ProxyChoice {
  std::optional<ProxyServer> server;
  std::string error;
};

// Reads a proxy address as the environment, the desktop and GIO write it:
// scheme://[user[:password]@]host[:port], with an IPv6 host in brackets and the user and
// password percent-decoded; an address without a scheme is an HTTP proxy, as curl takes it.
// Schemes: http (port 80 when none is given, the default of its URLs), and socks5, socks5h and
// socks (port 1080, the SOCKS port), all three with the gateway's name resolved by the proxy.
// Anything else (https, socks4...) is refused. The error texts are French and never hold the
// password.
ProxyChoice ParseProxyUrl(std::string_view url);

// A proxy from separate settings; `host` may be an IPv6 address with or without brackets.
ProxyChoice CheckedProxy(ProxyServer::Kind kind, std::string_view host, std::int32_t port,
                         std::string user, std::string password);

// The ways that the addresses name, in order; unusable ones are left out. When none is usable,
// `error` says why the first was not.
ProxyPlan PlanFromProxyUrls(const std::vector<std::string>& urls);

// "HTTP 127.0.0.1:8888", "SOCKS5 [::1]:1080": the proxy as logs and error texts name it,
// without its user or password.
std::string ProxyName(const ProxyServer& proxy);

// `url` with whatever may hold a user or password (up to the last '@') hidden, for an error
// text about an address that cannot be read.
std::string RedactedProxyUrl(std::string_view url);

// The way of a plan as the log says it: "direct", "proxy HTTP 127.0.0.1:8888, puis direct",
// or the plan's error.
std::string DescribeProxyPlan(const ProxyPlan& plan);

}  // namespace korvel
