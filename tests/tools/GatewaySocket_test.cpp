// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The development gateway as a client meets it on its socket: the TLS versions and suites it
// accepts, messages of every size and framing received whole, and answers
// to streamed calls handed over in order as they arrive.

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/JSONValue.h"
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

TEST(GatewaySocket, TheGatewaySpeaksTheLibrarysDefaultSuitesFromTls12Up) {
  TestGateway gateway;
  struct Case {
    int version;
    const char* offered;   // in the client's order of preference
    const char* expected;  // nullptr: the handshake fails
  };
  // The library's defaults: the client's order of preference among the TLS 1.3 suites, and
  // nothing older than TLS 1.2.
  const Case cases[] = {
      {TLS1_3_VERSION, "TLS_CHACHA20_POLY1305_SHA256:TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256",
       "TLS_CHACHA20_POLY1305_SHA256"},
      {TLS1_3_VERSION, "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384", "TLS_AES_128_GCM_SHA256"},
      {TLS1_2_VERSION, "ECDHE-ECDSA-AES128-GCM-SHA256", "ECDHE-ECDSA-AES128-GCM-SHA256"},
      {TLS1_1_VERSION, "ECDHE-ECDSA-AES128-SHA:@SECLEVEL=0", nullptr},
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

// A device's side of the link, written by hand: logged in, it reads the gateway's calls and
// writes whatever answers a test wants, in frames of any size.
class HandDevice {
 public:
  explicit HandDevice(TestGateway& gateway) : tls_(ssl::context::tls_client), client_(tls_) {
    tls_.set_default_verify_paths();
    connected_ = client_.Connect(gateway.Port());
    if (!connected_) return;
    ws_.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
      request.set(beast::http::field::origin, TestGateway::kOrigin);
    }));
    ws_.auto_fragment(false);
    ws_.handshake("localhost:" + std::to_string(gateway.Port()), "/");
    Send(std::string(R"({"call":"device.login","callId":1,"params":{"login":")") +
         TestGateway::kLogin + R"(","passwd":")" + TestGateway::kPassword +
         R"(","config":{"uid":"u","name":"n"}}})");
    ReadText();  // the login's answer
  }

  bool Connected() const { return connected_; }
  std::string ReadText() {
    beast::flat_buffer buffer;
    ws_.read(buffer);
    return beast::buffers_to_string(buffer.data());
  }
  // The number of the next call the gateway sends, as written.
  std::string NextCallId() {
    const std::string call = ReadText();
    const auto parsed = JSONValue::Parse(call);
    const JSONValue* id = parsed && parsed->IsObject() ? parsed->Find("callId") : nullptr;
    return id == nullptr ? std::string() : id->Text();
  }
  // Sends `data` in frames of the given sizes, the last size repeated; `last` false leaves
  // the message unfinished.
  void Send(std::string_view data, std::vector<std::size_t> frames = {0}, bool text = true,
            bool last = true) {
    ws_.binary(!text);
    std::size_t off = 0;
    for (std::size_t i = 0;; ++i) {
      const std::size_t frame = frames[std::min(i, frames.size() - 1)];
      const std::size_t n = frame == 0 ? data.size() - off : std::min(frame, data.size() - off);
      const bool end = off + n == data.size();
      ws_.write_some(end && last, asio::buffer(data.data() + off, n));
      off += n;
      if (end) return;
    }
  }
  void Close() { ws_.close(websocket::close_code::normal); }
  void Cut() { beast::get_lowest_layer(client_.Stream()).socket().close(); }

 private:
  ssl::context tls_;
  TlsClient client_;
  bool connected_ = false;
  websocket::stream<beast::ssl_stream<beast::tcp_stream>&> ws_{client_.Stream()};
};

// Records what a streamed call receives, for a test thread to wait on.
class RecordingSink : public gateway::AnswerSink {
 public:
  void Piece(std::string_view piece) override {
    std::lock_guard lock(mutex_);
    text_.append(piece);
    largest_ = std::max(largest_, piece.size());
    ++pieces_;
  }
  void End(bool complete) override {
    std::lock_guard lock(mutex_);
    ends_.push_back(complete);
    changed_.notify_all();
  }
  // The `complete` of each End so far, after waiting for at least one.
  std::vector<bool> WaitForEnd() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 20s, [this] { return !ends_.empty(); });
    return ends_;
  }
  std::string Text() {
    std::lock_guard lock(mutex_);
    return text_;
  }
  std::size_t Pieces() {
    std::lock_guard lock(mutex_);
    return pieces_;
  }
  std::size_t Largest() {
    std::lock_guard lock(mutex_);
    return largest_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;
  std::size_t pieces_ = 0;
  std::size_t largest_ = 0;
  std::vector<bool> ends_;
};

// A file.read answer of `size` content characters, as the device writes it.
std::string ReadAnswer(const std::string& id, std::size_t size) {
  return R"({"callId":)" + id + R"(,"answer":"filesystem.file.read","results":{"success":true,)" +
         R"("message":"","results":")" + Pattern(size, 'A') + R"("},"success":true})";
}

// Streamed answers come whole and in order through their sinks, the long one in pieces as it
// arrives, whatever its framing (its head cut into frames of a few bytes included) and whether
// other messages come before it or none (the gateway was then already waiting for the next
// message when the call went out), while every other message takes its usual way: binary ones
// dropped, answers to Call to their future, texts answering nothing kept as received.
TEST(GatewaySocket, StreamedAnswersReachTheirSinksWholeAndInOrderBesideOtherMessages) {
  TestGateway gateway;
  HandDevice hand(gateway);
  ASSERT_TRUE(hand.Connected());
  const auto device = gateway->WaitForDevice();
  ASSERT_NE(device, nullptr);

  constexpr std::size_t kMiB = std::size_t{1} << 20;
  struct Case {
    std::size_t size;                 // of the content
    std::vector<std::size_t> frames;  // the last size repeats; 0: the rest in one frame
    bool other_order;                 // the answer's members in another order than the device's
    bool others_first;                // other messages come between the call and its answer
  };
  const Case cases[] = {
      {20 * kMiB, {51200}, false, false},
      {20 * kMiB, {51200}, false, true},
      {3 * kMiB, {1, 2, 3, 5, 8, 51200}, false, true},
      {3 * kMiB, {1, 2, 3, 51200}, false, false},
      {2 * kMiB, {0}, false, false},
      {100, {0}, false, true},
      {100, {4}, false, false},
      {0, {7}, false, true},
      {100, {0}, true, true},
      {100, {0}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, first frame " << c.frames[0]
                                    << (c.other_order ? ", other order" : "")
                                    << (c.others_first ? ", others first" : ""));
    const auto sink = std::make_shared<RecordingSink>();
    device->CallStreamed("filesystem.file.read", R"({"file":"a"})", sink);
    const std::string streamed_id = hand.NextCallId();
    const auto plain = device->Call("sms.send");
    const std::string plain_id = hand.NextCallId();
    const std::size_t received = device->ReceivedCount();

    const auto send_others = [&] {
      hand.Send(Pattern(3 * kMiB, 'B'), {51200}, false);
      hand.Send(R"({"callId":)" + streamed_id + R"(,"call":"not.an.answer"})");
      hand.Send(R"({"callId":)" + plain_id + R"(,"answer":"sms.send"})", {3});
    };
    const std::string answer = c.other_order ? R"({"answer":"filesystem.file.read","callId":)" +
                                                   streamed_id + R"(,"results":{"results":")" +
                                                   Pattern(c.size, 'A') + R"("}})"
                                             : ReadAnswer(streamed_id, c.size);
    if (c.others_first) send_others();
    hand.Send(answer, c.frames);
    if (!c.others_first) send_others();
    hand.Send(R"({"callId":99999,"answer":"nobody.asked"})");

    EXPECT_EQ(sink->WaitForEnd(), std::vector<bool>{true});
    const std::string got = sink->Text();
    EXPECT_EQ(got.size(), answer.size());
    EXPECT_TRUE(got == answer);
    if (answer.size() > kMiB) {
      EXPECT_GT(sink->Pieces(), 1u);
      EXPECT_LT(sink->Largest(), answer.size() / 4);
    }
    ASSERT_EQ(plain.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(plain.get(), R"({"callId":)" + plain_id + R"(,"answer":"sms.send"})");
    ASSERT_TRUE(device->WaitForReceived(received + 2, 20s));
    EXPECT_EQ(device->Received(received),
              R"({"callId":)" + streamed_id + R"(,"call":"not.an.answer"})");
    EXPECT_EQ(device->Received(received + 1), R"({"callId":99999,"answer":"nobody.asked"})");
  }
}

// A link that ends in the middle of a streamed answer ends that answer's sink incomplete, and
// the sinks of the calls still waiting, and of a call made afterwards, the same way.
TEST(GatewaySocket, StreamedAnswersCutShortEndIncomplete) {
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "TCP cut" : "close frame");
    TestGateway gateway;
    HandDevice hand(gateway);
    ASSERT_TRUE(hand.Connected());
    const auto device = gateway->WaitForDevice();
    ASSERT_NE(device, nullptr);
    const auto streaming = std::make_shared<RecordingSink>();
    const auto waiting = std::make_shared<RecordingSink>();
    device->CallStreamed("filesystem.file.read", R"({"file":"a"})", streaming);
    const std::string id = hand.NextCallId();
    device->CallStreamed("filesystem.file.read", R"({"file":"b"})", waiting);
    hand.NextCallId();

    const std::string answer = ReadAnswer(id, 5 << 20);
    const std::string_view sent = std::string_view(answer).substr(0, 2 << 20);
    hand.Send(sent, {51200}, true, false);
    if (cut) {
      hand.Cut();
    } else {
      hand.Close();
    }

    EXPECT_EQ(streaming->WaitForEnd(), std::vector<bool>{false});
    EXPECT_EQ(waiting->WaitForEnd(), std::vector<bool>{false});
    EXPECT_TRUE(answer.starts_with(streaming->Text()));
    EXPECT_LE(streaming->Text().size(), sent.size());
    EXPECT_EQ(waiting->Text(), "");
    ASSERT_TRUE(device->WaitForClosed(20s));
    const auto late = std::make_shared<RecordingSink>();
    device->CallStreamed("filesystem.file.read", "", late);
    EXPECT_EQ(late->WaitForEnd(), std::vector<bool>{false});
  }
}

}  // namespace
}  // namespace korvel
