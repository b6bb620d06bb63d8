// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A real proxy on the loopback for tests: tinyproxy (HTTP CONNECT, Basic authentication) or
// microsocks (SOCKS5, user name and password), with a configuration of the test's own, on a
// free port, stopped with the object. It starts in the calling thread's namespaces, so it
// resolves names as that thread does (PrivateNames) and lives in its network (PrivateNetwork).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "protocol/ProxyServer.h"
#include "support/ChildProcess.h"

namespace korvel::test {

class LocalProxy {
 public:
  // With a user, the proxy accepts only that user and password. It listens on the loopback,
  // or on every IPv4 address with `everywhere`.
  explicit LocalProxy(ProxyServer::Kind kind, const std::string& user = {},
                      const std::string& password = {}, bool everywhere = false);
  ~LocalProxy();
  LocalProxy(const LocalProxy&) = delete;
  LocalProxy& operator=(const LocalProxy&) = delete;

  // False when the proxy could not be started (not installed...); Why() says why.
  bool Ready() const { return why_.empty(); }
  const std::string& Why() const { return why_; }
  std::uint16_t Port() const { return server_.port; }
  // The proxy as a route, with the user and password it accepts.
  const ProxyServer& Server() const { return server_; }
  // What the proxy wrote to its log so far.
  std::string Log() const;

 private:
  ProxyServer server_;
  std::filesystem::path dir_;
  std::unique_ptr<ChildProcess> process_;
  std::string why_;
};

}  // namespace korvel::test
