// The development gateway as a client meets it on its socket: the TLS suite it settles on
// whatever the client prefers, and messages of every size and framing received whole.

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "support/TestGateway.h"

namespace korvel {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using namespace std::chrono_literals;
using test::TestGateway;

// A TLS connection to the gateway that verifies its certificate for localhost.
class TlsClient {
 public:
  explicit TlsClient(ssl::context& tls) : stream_(io_, tls) {}

  // Connects and negotiates; false when the gateway refuses the handshake.
  bool Connect(std::uint16_t port) {
    SSL_set_tlsext_host_name(stream_.native_handle(), "localhost");
    stream_.set_verify_mode(ssl::verify_peer);
    stream_.set_verify_callback(ssl::host_name_verification("localhost"));
    beast::get_lowest_layer(stream_).connect(
        asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    beast::error_code ec;
    stream_.handshake(ssl::stream_base::client, ec);
    return !ec;
  }

  std::string Cipher() { return SSL_get_cipher_name(stream_.native_handle()); }
  beast::ssl_stream<beast::tcp_stream>& Stream() { return stream_; }

 private:
  asio::io_context io_;
  beast::ssl_stream<beast::tcp_stream> stream_;
};

TEST(GatewaySocket, TheGatewayPicksAes128GcmWhateverTheClientsOrderAndOnlyAeadSuites) {
  TestGateway gateway;
  struct Case {
    int version;
    const char* offered;   // in the client's order of preference
    const char* expected;  // nullptr: the handshake fails
  };
  const Case cases[] = {
      {TLS1_3_VERSION, "TLS_CHACHA20_POLY1305_SHA256:TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256",
       "TLS_AES_128_GCM_SHA256"},
      {TLS1_3_VERSION, "TLS_AES_256_GCM_SHA384", "TLS_AES_256_GCM_SHA384"},
      {TLS1_2_VERSION,
       "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-ECDSA-AES256-GCM-SHA384:"
       "ECDHE-ECDSA-AES128-GCM-SHA256",
       "ECDHE-ECDSA-AES128-GCM-SHA256"},
      {TLS1_2_VERSION, "ECDHE-ECDSA-CHACHA20-POLY1305", "ECDHE-ECDSA-CHACHA20-POLY1305"},
      {TLS1_2_VERSION, "ECDHE-ECDSA-AES128-SHA256:ECDHE-ECDSA-AES128-SHA", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered);
    ssl::context tls(ssl::context::tls_client);
    tls.set_default_verify_paths();
    SSL_CTX_set_min_proto_version(tls.native_handle(), c.version);
    SSL_CTX_set_max_proto_version(tls.native_handle(), c.version);
    const int set = c.version == TLS1_3_VERSION
                        ? SSL_CTX_set_ciphersuites(tls.native_handle(), c.offered)
                        : SSL_CTX_set_cipher_list(tls.native_handle(), c.offered);
    ASSERT_EQ(set, 1);
    TlsClient client(tls);
    const bool connected = client.Connect(gateway.Port());
    ASSERT_EQ(connected, c.expected != nullptr);
    if (connected) {
      EXPECT_EQ(client.Cipher(), c.expected);
    }
  }
}

// Bytes that show a shift or a stray byte wherever it is.
std::string Pattern(std::size_t size, char first) {
  std::string text(size, ' ');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(first + i % 23);
  return text;
}

TEST(GatewaySocket, TextsOfEverySizeAndFramingArriveWholeAndBinaryMessagesAreDropped) {
  TestGateway gateway;
  ssl::context tls(ssl::context::tls_client);
  tls.set_default_verify_paths();
  TlsClient client(tls);
  ASSERT_TRUE(client.Connect(gateway.Port()));
  websocket::stream<beast::ssl_stream<beast::tcp_stream>&> ws(client.Stream());
  ws.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
    request.set(beast::http::field::origin, TestGateway::kOrigin);
  }));
  ws.auto_fragment(false);
  ws.handshake("localhost:" + std::to_string(gateway.Port()), "/");
  ws.text(true);
  ws.write(asio::buffer(std::string(R"({"call":"device.login","callId":1,"params":{"login":")") +
                        TestGateway::kLogin + R"(","passwd":")" + TestGateway::kPassword +
                        R"(","config":{"uid":"u","name":"n"}}})"));
  const auto device = gateway->WaitForDevice();
  ASSERT_NE(device, nullptr);

  // Long messages cross the gatherer's first string into its blocks, and several blocks.
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  struct Message {
    bool text;
    std::size_t size;
    std::size_t fragment;  // 0: one frame
  };
  const Message messages[] = {
      {false, 100, 0},
      {true, 100, 0},
      {false, 5 * kMiB, 51200},
      {true, 20 * kMiB, 51200},
      {true, 3, 1},
      {false, 3 * kMiB, 0},
      {true, 3 * kMiB, 0},
      {false, 10, 4},
      {true, 9 * kMiB, 1 * kMiB},
      {true, 0, 0},
  };
  std::vector<std::string> texts;
  for (const Message& m : messages) {
    std::string data = Pattern(m.size, m.text ? 'a' : 'A');
    ws.binary(!m.text);
    if (m.fragment == 0) {
      ws.write(asio::buffer(data));
    } else {
      for (std::size_t off = 0; off < data.size(); off += m.fragment) {
        const std::size_t n = std::min(m.fragment, data.size() - off);
        ws.write_some(off + n == data.size(), asio::buffer(data.data() + off, n));
      }
    }
    if (m.text) texts.push_back(std::move(data));
  }

  ASSERT_TRUE(device->WaitForReceived(texts.size(), 20s));
  ASSERT_EQ(device->ReceivedCount(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string got = device->Received(i);
    EXPECT_EQ(got.size(), texts[i].size()) << "text " << i;
    EXPECT_TRUE(got == texts[i]) << "text " << i;
  }
}

}  // namespace
}  // namespace korvel
