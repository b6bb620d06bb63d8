// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The way to the gateway for one connection attempt: straight to it, or through an HTTP
// (CONNECT) or SOCKS5 proxy.

#include <cstdint>
#include <optional>
#include <string>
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

}  // namespace korvel
