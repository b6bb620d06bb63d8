// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "gateway/GatewayListener.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <mutex>
#include <utility>

#include "gateway/DeviceConnection.h"
#include "gateway/GatewayState.h"

namespace korvel::gateway {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

void Listen(DevGateway::Impl& gw) {
  gw.tls.use_certificate_chain_file(gw.options.certificate_file.string());
  gw.tls.use_private_key_file(gw.options.key_file.string(), asio::ssl::context::pem);
  const tcp::endpoint endpoint(asio::ip::make_address(gw.options.address), gw.options.port);
  gw.acceptor.open(endpoint.protocol());
  gw.acceptor.set_option(tcp::acceptor::reuse_address(true));
  gw.acceptor.bind(endpoint);
  gw.acceptor.listen();
  gw.port = gw.acceptor.local_endpoint().port();
}

void AcceptConnections(DevGateway::Impl& gw) {
  gw.acceptor.async_accept([&gw](const boost::system::error_code& ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    if (!ec) {
      {
        std::lock_guard lock(gw.mutex);
        ++gw.connections;
      }
      boost::system::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      ServeConnection(gw, std::move(socket));
    }
    AcceptConnections(gw);
  });
}

}  // namespace korvel::gateway
