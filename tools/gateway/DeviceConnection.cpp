// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "gateway/DeviceConnection.h"

#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "gateway/DeviceSession.h"
#include "gateway/FrameGate.h"
#include "gateway/GatewayState.h"
#include "protocol/SocketBatching.h"

namespace korvel::gateway {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// The stream of a DeviceSession: TLS over the accepted socket, HTTP requests, then the
// WebSocket that carries the session, with frames of the gateway's own beside it (FrameGate).
class DeviceConnection final : public DeviceSession {
 public:
  DeviceConnection(DevGateway::Impl& gateway, tcp::socket socket)
      : DeviceSession(gateway), ws_(std::move(socket), gateway.tls) {}

  // Starts a chain in which each completion handler starts the next step: TLS handshake, request,
  // then the account service or the WebSocket session. The handlers hold Self(), so the object
  // lives while an operation is pending; that needs a shared_ptr to own it before Run is called.
  void Run() {
    // One deadline covers the TLS handshake and the first request together, as ReadRequest sets
    // none of its own; Upgrade or ServeHttp replaces it.
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(30));
    TlsStream().async_handshake(ssl::stream_base::server,
                                [self = Self()](const beast::error_code& ec) {
                                  if (ec) return self->Finish("TLS: " + ec.message());
                                  self->ReadRequest();
                                });
  }

  // The sending methods post to the gateway's io context, so the queue and its flags are touched
  // by handlers there and need no lock. The text moves into the handler, and the caller does not
  // wait for the write.
  void SendText(std::string text) override {
    asio::post(gw_.io, [self = Self(), text = std::move(text)]() mutable {
      self->Queue(std::move(text), Kind::kText);
    });
  }

  void SendBinary(std::string data) override {
    asio::post(gw_.io, [self = Self(), data = std::move(data)]() mutable {
      self->Queue(std::move(data), Kind::kBinary);
    });
  }

  void SendRawBytes(std::string bytes) override {
    asio::post(gw_.io, [self = Self(), bytes = std::move(bytes)]() mutable {
      self->Queue(std::move(bytes), Kind::kRaw);
    });
  }

  void Close(std::uint16_t code) override {
    asio::post(gw_.io, [self = Self(), code] {
      // The first Close wins: a later one changes neither the code nor the state.
      if (self->ended_ || self->closing_) return;
      self->closing_ = true;
      self->close_code_ = static_cast<websocket::close_code>(code);
      if (!self->writing_) self->CloseNow();
    });
  }

  void Drop() override {
    asio::post(gw_.io, [self = Self()] {
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
      beast::get_lowest_layer(self->ws_).socket().close(ignored);
      self->Finish("dropped");
    });
  }

 private:
  std::shared_ptr<DeviceConnection> Self() {
    return std::static_pointer_cast<DeviceConnection>(shared_from_this());
  }
  // TLS straight over Asio's stream, its records sent in batches (SocketBatching.h), as the
  // client's are: one system call per record would cost the gateway more than its encryption.
  using Tls = ssl::stream<SocketBatching<beast::tcp_stream>>;

  FrameGate<Tls>& Gate() { return ws_.next_layer(); }
  Tls& TlsStream() { return Gate().next_layer(); }

  void ReadRequest() {
    http::async_read(TlsStream(), http_buffer_, request_,
                     [self = Self()](const beast::error_code& ec, std::size_t) {
                       if (ec) return self->Finish("HTTP: " + ec.message());
                       self->Upgrade();
                     });
  }

  void Upgrade() {
    bool refuse = false;
    {
      std::lock_guard lock(gw_.mutex);
      refuse = gw_.refuse_handshake;
    }
    // A plain request is one for the account service; handshakes are refused as they were.
    if (!websocket::is_upgrade(request_)) return ServeHttp();
    // The match is exact; a request without Origin reads as an empty one and is refused unless the
    // option is empty too.
    if (refuse || request_[http::field::origin] != gw_.options.origin) {
      gw_.Log("handshake refused (Origin \"" + std::string(request_[http::field::origin]) + "\")");
      // async_write only refers to the message, so the handler captures the shared_ptr to keep it
      // alive until the write ends.
      auto response = std::make_shared<http::response<http::string_body>>(http::status::forbidden,
                                                                          request_.version());
      response->set(http::field::server, "korvel-gateway");
      response->set(http::field::content_type, "text/plain");
      response->body() = "Forbidden\n";
      response->keep_alive(false);
      response->prepare_payload();
      http::async_write(TlsStream(), *response,
                        [self = Self(), response](const beast::error_code&, std::size_t) {
                          self->TlsStream().async_shutdown(
                              [self](const beast::error_code&) { self->Finish("refused"); });
                        });
      return;
    }
    // The WebSocket stream keeps its own timeouts. Left in force, the 30 seconds set on the TCP
    // layer would cut the session.
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = std::chrono::seconds(30);
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws_.set_option(timeouts);
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
      response.set(http::field::server, "korvel-gateway");
    }));
    // Zero lifts Beast's limit, 16 MiB by default, which answers carrying a file can exceed.
    ws_.read_message_max(0);
    // With fragments on, Beast cuts a message at the size of its write buffer: with 1000, a text
    // of 2500 bytes goes out as frames of 1000, 1000 and 500.
    ws_.auto_fragment(gw_.options.fragment_size > 0);
    if (gw_.options.fragment_size > 0) ws_.write_buffer_bytes(gw_.options.fragment_size);
    ws_.async_accept(request_, [self = Self()](const beast::error_code& ec) {
      if (ec) return self->Finish("WebSocket: " + ec.message());
      self->Opened();
      self->Read();
    });
  }

  // Hands the request to the account service and writes its response when it comes; a kept
  // connection then reads the next request, which may also be a WebSocket handshake.
  void ServeHttp() {
    beast::get_lowest_layer(ws_).expires_never();
    const WebRequest web{std::string(request_.method_string()),
                         std::string(request_[http::field::host]), std::string(request_.target()),
                         std::string(request_[http::field::cookie])};
    const bool keep_alive = request_.keep_alive();
    const unsigned version = request_.version();
    gw_.service->Handle(web, [self = Self(), keep_alive, version](WebResponse web_response) {
      auto response = std::make_shared<http::response<http::string_body>>(
          static_cast<http::status>(web_response.status), version);
      response->set(http::field::server, "korvel-gateway");
      // insert keeps repeated names, such as several Set-Cookie fields, where set would leave only
      // the last.
      for (const auto& [name, value] : web_response.headers) response->insert(name, value);
      response->body() = std::move(web_response.body);
      response->keep_alive(keep_alive);
      response->prepare_payload();
      self->WriteHttp(std::move(response));
    });
  }

  void WriteHttp(std::shared_ptr<http::response<http::string_body>> response) {
    // A minute, and a second more for every MiB of a download.
    beast::get_lowest_layer(ws_).expires_after(
        std::chrono::seconds(60 + static_cast<long>(response->body().size() >> 20)));
    http::async_write(TlsStream(), *response,
                      [self = Self(), response](const beast::error_code& ec, std::size_t) {
                        if (ec) return self->Finish("HTTP: " + ec.message());
                        if (!response->keep_alive()) {
                          return self->TlsStream().async_shutdown(
                              [self](const beast::error_code&) { self->Finish("served"); });
                        }
                        // Beast wants an empty message to read into. http_buffer_ is kept, as it
                        // may already hold the start of the next request.
                        self->request_ = {};
                        beast::get_lowest_layer(self->ws_).expires_after(std::chrono::seconds(30));
                        self->ReadRequest();
                      });
  }

  // Reads a piece at a time, so that a paused gateway stops reading even inside a message.
  void Read() {
    // While paused, no read is pending, so pings and close frames wait too; the flag is looked at
    // again every 10 ms.
    if (gw_.reading_paused) {
      pause_.expires_after(std::chrono::milliseconds(10));
      pause_.async_wait([self = Self()](const beast::error_code&) { self->Read(); });
      return;
    }
    const std::optional<asio::mutable_buffer> window =
        ReadWindow(ws_.read_size_hint(IncomingMessage::kFirstRead));
    // Without a window the loop ends here: nothing else starts another read.
    if (!window) return;
    ws_.async_read_some(*window, [self = Self()](const beast::error_code& ec, std::size_t n) {
      self->OnRead(ec, n);
    });
  }

  void OnRead(const beast::error_code& ec, std::size_t n) {
    if (ec) {
      return EndReading(ec == websocket::error::closed
                            ? "closed by the device, code " + std::to_string(ws_.reason().code)
                            : ec.message());
    }
    if (Sort(n, ws_.is_message_done(), ws_.got_binary())) Read();
  }

  void Queue(std::string data, Kind kind) override {
    if (ended_ || closing_) return;
    // The entry at the front may be in the middle of its write. Adding to the back of a deque
    // leaves references to it valid, so its buffer does not move.
    out_.push_back({std::move(data), kind, nullptr});
    if (!writing_) WriteNext();
  }

  void QueueFrames(std::shared_ptr<FileCallFrames> frames) override {
    if (ended_ || closing_) return;
    out_.push_back({{}, Kind::kText, std::move(frames)});
    if (!writing_) WriteNext();
  }

  // Starts the write of the front entry; the queue must not be empty and no other write may be
  // running, since Beast allows one at a time. The entry stays at the front, owning its bytes,
  // until Written removes it.
  void WriteNext() {
    writing_ = true;
    const auto written = [self = Self()](const beast::error_code& ec, std::size_t) {
      self->Written(ec);
    };
    const Outgoing& next = out_.front();
    // Frames made by the gateway pass beside Beast, so the gate must be taken first; each ending
    // in WriteFrames gives it back with EndOwnFrame.
    if (next.frames) return Gate().BeginOwnFrame([self = Self()] { self->WriteFrames(); });
    if (next.kind == Kind::kRaw) {
      asio::async_write(TlsStream(), asio::buffer(next.data), written);
      return;
    }
    ws_.text(next.kind == Kind::kText);
    ws_.async_write(asio::buffer(next.data), written);
  }

  // Writes the frames at the front of the queue, a piece at a time as they are made.
  void WriteFrames() {
    std::string_view piece;
    try {
      // The next piece is asked for only once this one is written, so the view need not outlast
      // that; an empty piece marks the end.
      piece = out_.front().frames->Next();
    } catch (const std::exception& e) {
      // Part of the frame is out: the link cannot carry anything more.
      Gate().EndOwnFrame();
      return Finish(std::string("write: ") + e.what());
    }
    if (piece.empty()) {
      Gate().EndOwnFrame();
      return Written({});
    }
    Gate().WriteOwn(asio::buffer(piece.data(), piece.size()),
                    [self = Self()](const beast::error_code& ec, std::size_t) {
                      if (!ec) return self->WriteFrames();
                      self->Gate().EndOwnFrame();
                      self->Written(ec);
                    });
  }

  // Two texts queued and then Close: the first call here starts the second text, the second call
  // finds the queue empty and closes.
  void Written(const beast::error_code& ec) {
    writing_ = false;
    out_.pop_front();
    if (ec) return Finish("write: " + ec.message());
    if (!out_.empty()) return WriteNext();
    if (closing_) CloseNow();
  }

  void CloseNow() {
    // Beast sends the close frame and waits for the device's, within the handshake timeout set in
    // Upgrade. Whatever comes of it, the link is finished.
    ws_.async_close(close_code_, [self = Self()](const beast::error_code&) {
      self->Finish("closed by the gateway");
    });
  }

  void CloseSocket() override {
    beast::error_code ignored;
    // Closing cancels the operations still pending on the socket; their handlers then run with an
    // error and let go of the object.
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

  struct Outgoing {
    std::string data;
    Kind kind;
    std::shared_ptr<FileCallFrames> frames;  // made as they go out, in place of `data`
  };

  websocket::stream<FrameGate<Tls>> ws_;
  beast::flat_buffer http_buffer_;
  http::request<http::string_body> request_;
  asio::steady_timer pause_{gw_.io};
  std::deque<Outgoing> out_;
  bool writing_ = false;
  bool closing_ = false;
  websocket::close_code close_code_ = websocket::close_code::normal;
};

}  // namespace

// Returns at once. The handler of the first operation holds the connection after this pointer is
// gone.
void ServeConnection(DevGateway::Impl& gw, tcp::socket socket) {
  std::make_shared<DeviceConnection>(gw, std::move(socket))->Run();
}

}  // namespace korvel::gateway
