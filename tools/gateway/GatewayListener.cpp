#include "gateway/GatewayListener.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "gateway/DeviceConnection.h"
#include "gateway/GatewayState.h"

namespace korvel::gateway {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Server's order, AES-128-GCM first: fewer rounds than AES-256 with AES-NI, and both peers
// spend most of a transfer's CPU in the cipher. Only AEAD suites with forward secrecy.
constexpr const char* kTls13Suites =
    "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";
constexpr const char* kTls12Suites =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

void PreferCheapCiphers(SSL_CTX* context) {
  SSL_CTX_set_options(context, SSL_OP_CIPHER_SERVER_PREFERENCE);
  if (SSL_CTX_set_ciphersuites(context, kTls13Suites) != 1 ||
      SSL_CTX_set_cipher_list(context, kTls12Suites) != 1) {
    throw std::runtime_error("the TLS library refuses the gateway's cipher suites");
  }
}

}  // namespace

void Listen(DevGateway::Impl& gw) {
  gw.tls.use_certificate_chain_file(gw.options.certificate_file.string());
  gw.tls.use_private_key_file(gw.options.key_file.string(), asio::ssl::context::pem);
  SSL_CTX_set_min_proto_version(gw.tls.native_handle(), TLS1_2_VERSION);
  PreferCheapCiphers(gw.tls.native_handle());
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
