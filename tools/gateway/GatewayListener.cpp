// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "gateway/GatewayListener.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "gateway/DeviceConnection.h"
#include "gateway/GatewayState.h"

namespace korvel::gateway {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Hands a client that asked for the certificate's status the response of the options.
int Staple(SSL* ssl, void* arg) {
  const auto& response = *static_cast<const std::string*>(arg);
  // OpenSSL takes ownership of the buffer it is given and frees it with the connection, so each
  // handshake needs its own copy from OpenSSL's allocator.
  void* copy = OPENSSL_memdup(response.data(), response.size());
  if (copy == nullptr) return SSL_TLSEXT_ERR_ALERT_FATAL;
  SSL_set_tlsext_status_ocsp_resp(ssl, static_cast<unsigned char*>(copy),
                                  static_cast<long>(response.size()));
  return SSL_TLSEXT_ERR_OK;
}

}  // namespace

void Listen(DevGateway::Impl& gw) {
  gw.tls.use_certificate_chain_file(gw.options.certificate_file.string());
  gw.tls.use_private_key_file(gw.options.key_file.string(), asio::ssl::context::pem);
  if (!gw.options.ocsp_response_file.empty()) {
    std::ifstream in(gw.options.ocsp_response_file, std::ios::binary);
    // A file that cannot be opened reads as no characters, so the check below catches both that
    // and an empty file.
    gw.ocsp_response.assign(std::istreambuf_iterator<char>(in), {});
    if (gw.ocsp_response.empty())
      throw std::runtime_error("cannot read " + gw.options.ocsp_response_file.string());
    SSL_CTX_set_tlsext_status_cb(gw.tls.native_handle(), Staple);
    // The context keeps this pointer, not a copy: the string has to stay in place as long as
    // handshakes can run.
    SSL_CTX_set_tlsext_status_arg(gw.tls.native_handle(), &gw.ocsp_response);
  }
  const tcp::endpoint endpoint(asio::ip::make_address(gw.options.address), gw.options.port);
  gw.acceptor.open(endpoint.protocol());
  // Takes effect only if set before bind.
  gw.acceptor.set_option(tcp::acceptor::reuse_address(true));
  gw.acceptor.bind(endpoint);
  gw.acceptor.listen();
  // Read back from the socket because option port 0 lets the system choose a free one.
  gw.port = gw.acceptor.local_endpoint().port();
}

void AcceptConnections(DevGateway::Impl& gw) {
  gw.acceptor.async_accept([&gw](const boost::system::error_code& ec, tcp::socket socket) {
    // Closing the acceptor ends the loop here; after another error the connection is neither
    // counted nor served, but accepting goes on.
    if (ec == asio::error::operation_aborted) return;
    if (!ec) {
      {
        // The lock ends before ServeConnection runs, since Log takes the same non-recursive mutex.
        std::lock_guard lock(gw.mutex);
        ++gw.connections;
      }
      boost::system::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      ServeConnection(gw, std::move(socket));
    }
    // Starts the next accept and returns at once, so the chain of handlers does not deepen the
    // stack.
    AcceptConnections(gw);
  });
}

}  // namespace korvel::gateway
