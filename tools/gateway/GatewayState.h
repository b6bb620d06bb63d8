// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The development gateway's state, shared by its listener, its connections and its public
// methods. Internal to the gateway: no Beast here, so that only DeviceConnection.cpp pays for
// compiling the WebSocket stream.

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gateway/AccountService.h"
#include "gateway/DevGateway.h"
#include "protocol/TlsContext.h"

namespace korvel::gateway {

struct DevGateway::Impl {
  explicit Impl(Options o) : options(std::move(o)) {}

  void Log(const std::string& line) {
    std::function<void(const std::string&)> sink;
    {
      std::lock_guard lock(mutex);
      sink = log;
    }
    if (sink) sink(line);
  }

  const Options options;
  boost::asio::ssl::context tls{NewTlsContext(TLS_server_method())};

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::map<std::string, std::string> accounts;
  bool refuse_handshake = false;
  std::atomic<bool> reading_paused{false};
  LoginResponder responder;
  std::function<void(const std::string&)> log;
  std::weak_ptr<DeviceLink> last_device;
  // Every device whose login was accepted, while it lives; the latest last.
  std::vector<std::weak_ptr<DeviceLink>> devices;
  std::size_t accepted_logins = 0;
  std::size_t connections = 0;
  std::size_t handshakes = 0;
  std::vector<std::string> login_texts;
  std::atomic<std::int32_t> last_call_id{0};
  std::uint16_t port = 0;
  std::string service_domain;
  std::string ocsp_response;  // stapled when not empty
  // Used on the gateway's thread only.
  std::unique_ptr<AccountService> service;

  std::thread thread;
  // Last, so that connections still held by pending work go before everything they use.
  boost::asio::io_context io{1};
  boost::asio::ip::tcp::acceptor acceptor{io};
};

}  // namespace korvel::gateway
