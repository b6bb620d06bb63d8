#include "gateway/DevGateway.h"

#include <array>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "base/JSONValue.h"
#include "base/UJSONHelper.h"
#include "gateway/AccountService.h"
#include "gateway/Certificates.h"
#include "protocol/IncomingMessage.h"
#include "protocol/TlsContext.h"

namespace korvel::gateway {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

std::string DeviceLink::CallAndWait(const std::string& name, const std::string& params_json,
                                    std::chrono::milliseconds timeout) {
  std::shared_future<std::string> answer = Call(name, params_json);
  if (answer.wait_for(timeout) != std::future_status::ready)
    throw std::runtime_error("no answer to " + name);
  return answer.get();
}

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
  ssl::context tls{NewTlsContext(TLS_server_method())};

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
  // Used on the gateway's thread only.
  std::unique_ptr<AccountService> service;

  std::thread thread;
  // Last, so that connections still held by pending work go before everything they use.
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
};

namespace {

using Impl = DevGateway::Impl;

// How an answer the device writes begins, up to its call number, and what follows that.
constexpr std::string_view kAnswerHead = R"({"callId":)";
constexpr std::string_view kAnswerName = R"(,"answer":)";
// The room each read of a streamed answer reuses.
constexpr std::size_t kPieceRoom = std::size_t{256} << 10;

std::string RawCallId(const JSONValue& message) {
  const JSONValue* id = message.Find("callId");
  return id == nullptr ? "0" : ToASCIIJSON(*id);
}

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

bool ResultsSucceed(const std::string& results) {
  const auto parsed = JSONValue::Parse(results);
  if (!parsed || !parsed->IsObject()) return false;
  const JSONValue* success = parsed->Find("success");
  return success != nullptr && success->Type() == JSONType::True;
}

class Link : public DeviceLink, public std::enable_shared_from_this<Link> {
 public:
  Link(Impl& gateway, tcp::socket socket) : gw_(gateway), ws_(std::move(socket), gateway.tls) {}

  void Run() {
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(30));
    ws_.next_layer().async_handshake(ssl::stream_base::server,
                                     [self = shared_from_this()](const beast::error_code& ec) {
                                       if (ec) return self->Finish("TLS: " + ec.message());
                                       self->ReadRequest();
                                     });
  }

  std::shared_future<std::string> Call(const std::string& name,
                                       const std::string& params_json) override {
    auto answer = std::make_shared<std::promise<std::string>>();
    std::shared_future<std::string> future = answer->get_future().share();
    CallThen(name, params_json, [answer](std::optional<std::string> text) {
      if (text) {
        answer->set_value(std::move(*text));
      } else {
        answer->set_exception(std::make_exception_ptr(std::runtime_error("device disconnected")));
      }
    });
    return future;
  }

  void CallThen(const std::string& name, const std::string& params_json,
                std::function<void(std::optional<std::string>)> on_answer) override {
    SendCall(name, params_json,
             [on_answer = std::move(on_answer)](Link& self, const std::string& id) mutable {
               if (self.ended_) return on_answer(std::nullopt);
               self.pending_[id] = std::move(on_answer);
             });
  }

  void CallStreamed(const std::string& name, const std::string& params_json,
                    std::shared_ptr<AnswerSink> sink) override {
    SendCall(name, params_json, [sink = std::move(sink)](Link& self, const std::string& id) {
      if (self.ended_) return sink->End(false);
      self.streamed_[id] = sink;
    });
  }

  void SendText(std::string text) override {
    asio::post(gw_.io, [self = shared_from_this(), text = std::move(text)]() mutable {
      self->Queue(std::move(text), Kind::kText);
    });
  }

  void SendBinary(std::string data) override {
    asio::post(gw_.io, [self = shared_from_this(), data = std::move(data)]() mutable {
      self->Queue(std::move(data), Kind::kBinary);
    });
  }

  void SendRawBytes(std::string bytes) override {
    asio::post(gw_.io, [self = shared_from_this(), bytes = std::move(bytes)]() mutable {
      self->Queue(std::move(bytes), Kind::kRaw);
    });
  }

  void Close(std::uint16_t code) override {
    asio::post(gw_.io, [self = shared_from_this(), code] {
      if (self->ended_ || self->closing_) return;
      self->closing_ = true;
      self->close_code_ = static_cast<websocket::close_code>(code);
      if (!self->writing_) self->CloseNow();
    });
  }

  void Drop() override {
    asio::post(gw_.io, [self = shared_from_this()] {
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
      beast::get_lowest_layer(self->ws_).socket().close(ignored);
      self->Finish("dropped");
    });
  }

  bool Connected() const override {
    std::lock_guard lock(gw_.mutex);
    return open_;
  }
  // Connected(), for a caller that holds the gateway's mutex.
  bool OpenLocked() const { return open_; }
  std::string Login() const override {
    std::lock_guard lock(gw_.mutex);
    return login_;
  }
  // The device as the account service shows it, for a caller that holds the gateway's mutex:
  // nothing unless it is open and logged in under `login`.
  std::optional<ConnectedDevice> DeviceOfLocked(const std::string& login) {
    if (!open_ || login_ != login) return std::nullopt;
    return ConnectedDevice{name_, uid_, shared_from_this()};
  }
  std::size_t ReceivedCount() const override {
    std::lock_guard lock(gw_.mutex);
    return received_.size();
  }
  std::string Received(std::size_t index) const override {
    std::lock_guard lock(gw_.mutex);
    return index < received_.size() ? received_[index] : std::string();
  }
  bool WaitForReceived(std::size_t count, std::chrono::milliseconds timeout) const override {
    std::unique_lock lock(gw_.mutex);
    return gw_.changed.wait_for(lock, timeout, [&] { return received_.size() >= count; });
  }
  bool WaitForClosed(std::chrono::milliseconds timeout) const override {
    std::unique_lock lock(gw_.mutex);
    return gw_.changed.wait_for(lock, timeout, [&] { return finished_; });
  }

 private:
  void ReadRequest() {
    http::async_read(ws_.next_layer(), http_buffer_, request_,
                     [self = shared_from_this()](const beast::error_code& ec, std::size_t) {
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
    if (refuse || request_[http::field::origin] != gw_.options.origin) {
      gw_.Log("handshake refused (Origin \"" + std::string(request_[http::field::origin]) + "\")");
      auto response = std::make_shared<http::response<http::string_body>>(http::status::forbidden,
                                                                          request_.version());
      response->set(http::field::server, "korvel-gateway");
      response->set(http::field::content_type, "text/plain");
      response->body() = "Forbidden\n";
      response->keep_alive(false);
      response->prepare_payload();
      http::async_write(
          ws_.next_layer(), *response,
          [self = shared_from_this(), response](const beast::error_code&, std::size_t) {
            self->ws_.next_layer().async_shutdown(
                [self](const beast::error_code&) { self->Finish("refused"); });
          });
      return;
    }
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = std::chrono::seconds(30);
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws_.set_option(timeouts);
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
      response.set(http::field::server, "korvel-gateway");
    }));
    ws_.read_message_max(0);
    ws_.auto_fragment(gw_.options.fragment_size > 0);
    if (gw_.options.fragment_size > 0) ws_.write_buffer_bytes(gw_.options.fragment_size);
    ws_.async_accept(request_, [self = shared_from_this()](const beast::error_code& ec) {
      if (ec) return self->Finish("WebSocket: " + ec.message());
      {
        std::lock_guard lock(self->gw_.mutex);
        self->open_ = true;
        ++self->gw_.handshakes;
      }
      self->gw_.changed.notify_all();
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
    gw_.service->Handle(web,
                        [self = shared_from_this(), keep_alive, version](WebResponse web_response) {
                          auto response = std::make_shared<http::response<http::string_body>>(
                              static_cast<http::status>(web_response.status), version);
                          response->set(http::field::server, "korvel-gateway");
                          for (const auto& [name, value] : web_response.headers)
                            response->insert(name, value);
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
    http::async_write(
        ws_.next_layer(), *response,
        [self = shared_from_this(), response](const beast::error_code& ec, std::size_t) {
          if (ec) return self->Finish("HTTP: " + ec.message());
          if (!response->keep_alive()) {
            return self->ws_.next_layer().async_shutdown(
                [self](const beast::error_code&) { self->Finish("served"); });
          }
          self->request_ = {};
          beast::get_lowest_layer(self->ws_).expires_after(std::chrono::seconds(30));
          self->ReadRequest();
        });
  }

  // Numbers the call and sends it from the gateway's thread, once `expect` has set where its
  // answer goes (given the link and the call's number as the answer will carry it).
  template <typename Expect>
  void SendCall(const std::string& name, const std::string& params_json, Expect expect) {
    const std::int32_t id = ++gw_.last_call_id;
    std::string text;
    // One copy of the params, which can hold a whole file.
    text.reserve(params_json.size() + name.size() + 64);
    text += "{\"call\":";
    WriteASCIIString(name, text);
    text += ",\"callId\":";
    text += std::to_string(id);
    if (!params_json.empty()) {
      text += ",\"params\":";
      text += params_json;
    }
    text += "}";
    auto send = [self = shared_from_this(), id, expect = std::move(expect),
                 text = std::move(text)]() mutable {
      expect(*self, std::to_string(id));
      self->Queue(std::move(text), Kind::kText);
    };
    // Called from an answer callback, the call goes out at once.
    if (gw_.io.get_executor().running_in_this_thread()) {
      send();
    } else {
      asio::post(gw_.io, std::move(send));
    }
  }

  // Reads a piece at a time, so that a paused gateway stops reading even inside a message.
  void Read() {
    if (gw_.reading_paused) {
      pause_.expires_after(std::chrono::milliseconds(10));
      pause_.async_wait([self = shared_from_this()](const beast::error_code&) { self->Read(); });
      return;
    }
    // While a streamed call waits, each message is looked at from its first bytes.
    if (at_message_start_ && !streaming_ && !streamed_.empty()) heading_ = true;
    asio::mutable_buffer window;
    if (streaming_) {
      window = asio::buffer(piece_);
    } else if (heading_) {
      window = asio::buffer(head_.data() + head_used_, head_.size() - head_used_);
    } else {
      try {
        window = in_.Window(ws_.read_size_hint(IncomingMessage::kFirstRead));
      } catch (const std::exception&) {
        return EndReading("no memory for what the frame announces");
      }
    }
    ws_.async_read_some(window,
                        [self = shared_from_this()](const beast::error_code& ec, std::size_t n) {
                          self->OnRead(ec, n);
                        });
  }

  void OnRead(const beast::error_code& ec, std::size_t n) {
    if (ec) {
      return EndReading(ec == websocket::error::closed
                            ? "closed by the device, code " + std::to_string(ws_.reason().code)
                            : ec.message());
    }
    const bool done = ws_.is_message_done();
    if (streaming_) {
      if (n > 0) streaming_->Piece(std::string_view(piece_.data(), n));
      if (done) std::exchange(streaming_, nullptr)->End(true);
    } else if (heading_) {
      head_used_ += n;
      // Binary messages are read and dropped.
      if (ws_.got_binary()) {
        head_used_ = 0;
        heading_ = !done;
      } else if (!OnHead(std::string_view(head_.data(), head_used_), done)) {
        return;
      }
    } else if (at_message_start_ && !streamed_.empty() && ws_.got_text()) {
      // A streamed call went out while this read waited: the message's first bytes, read into
      // the gatherer, are looked at all the same.
      in_.Commit(n);
      std::string first;
      try {
        first = in_.Take();
      } catch (const std::exception&) {
        return EndReading("no memory for a message");
      }
      if (!OnHead(first, done)) return;
    } else {
      in_.Commit(n);
      if (ws_.got_binary()) in_.Discard();
      if (done && ws_.got_text() && !HandleGathered()) return;
    }
    at_message_start_ = done;
    Read();
  }

  // Hands the message gathered to Handle; false when reading has ended.
  bool HandleGathered() {
    std::string text;
    try {
      text = in_.Take();
    } catch (const std::exception&) {
      EndReading("no memory to join a message");
      return false;
    }
    Handle(std::move(text));
    return true;
  }

  // The first bytes of a text, read while a streamed call waits: the message goes to that
  // call's sink when it answers it, else to the gatherer as any other; with too few bytes to
  // tell, they wait in `head_` for more. False when reading has ended.
  bool OnHead(std::string_view head, bool done) {
    std::string id;
    const HeadKind kind = ReadHead(head, done || head.size() >= head_.size(), id);
    if (kind == HeadKind::kMore) {
      std::memmove(head_.data(), head.data(), head.size());
      head_used_ = head.size();
      heading_ = true;
      return true;
    }
    heading_ = false;
    head_used_ = 0;
    const auto waiting = kind == HeadKind::kAnswer ? streamed_.find(id) : streamed_.end();
    if (waiting != streamed_.end()) {
      std::shared_ptr<AnswerSink> sink = std::move(waiting->second);
      streamed_.erase(waiting);
      if (!head.empty()) sink->Piece(head);
      if (done) {
        sink->End(true);
      } else {
        if (piece_.empty()) piece_.resize(kPieceRoom);
        streaming_ = std::move(sink);
      }
      return true;
    }
    try {
      in_.Append(head);
    } catch (const std::exception&) {
      EndReading("no memory for a message");
      return false;
    }
    return !done || HandleGathered();
  }

  enum class HeadKind { kMore, kOther, kAnswer };

  // Reads the call number of an answer from its first bytes, as the device writes it:
  // {"callId":N,"answer":... kMore when the bytes so far cannot tell and more may come.
  static HeadKind ReadHead(std::string_view head, bool whole, std::string& id) {
    const auto starts = [&head](std::size_t at, std::string_view expected) {
      const std::size_t n = std::min(head.size() - at, expected.size());
      return head.compare(at, n, expected.substr(0, n)) == 0;
    };
    if (!starts(0, kAnswerHead)) return HeadKind::kOther;
    const std::size_t comma =
        head.size() > kAnswerHead.size() ? head.find(',', kAnswerHead.size()) : head.npos;
    if (comma != head.npos) {
      if (!starts(comma, kAnswerName)) return HeadKind::kOther;
      if (head.size() - comma >= kAnswerName.size()) {
        id = head.substr(kAnswerHead.size(), comma - kAnswerHead.size());
        return HeadKind::kAnswer;
      }
    }
    return whole ? HeadKind::kOther : HeadKind::kMore;
  }

  // Ends the link where no read is pending. A message cut short may hold hundreds of megabytes:
  // it goes at once, not with the link, which its driver may hold long after.
  void EndReading(const std::string& why) {
    in_ = IncomingMessage();
    Finish(why);
  }

  // A long answer of the device (a file's content) starts with its call number, as the device
  // writes it: it is matched from that, without parsing the content.
  bool HandleLongAnswer(std::string& text) {
    if (text.size() < (std::size_t{1} << 20)) return false;
    std::string id;
    return ReadHead(text, true, id) == HeadKind::kAnswer && Deliver(id, text);
  }

  // Hands an answer to what its call waits with; false when no call waits for it.
  bool Deliver(const std::string& id, std::string& text) {
    if (const auto waiting = pending_.find(id); waiting != pending_.end()) {
      auto on_answer = std::move(waiting->second);
      pending_.erase(waiting);
      on_answer(std::move(text));
      return true;
    }
    if (const auto waiting = streamed_.find(id); waiting != streamed_.end()) {
      const std::shared_ptr<AnswerSink> sink = std::move(waiting->second);
      streamed_.erase(waiting);
      sink->Piece(text);
      sink->End(true);
      return true;
    }
    return false;
  }

  void Handle(std::string text) {
    if (HandleLongAnswer(text)) return;
    const auto message = JSONValue::Parse(text);
    if (message && message->IsObject()) {
      const JSONValue* answer = message->Find("answer");
      const JSONValue* call = message->Find("call");
      if (answer == nullptr && call != nullptr && call->Text() == "device.login") {
        return HandleLogin(*message, text);
      }
      const JSONValue* id = answer != nullptr ? message->Find("callId") : nullptr;
      if (id != nullptr && Deliver(id->Text(), text)) return;
    }
    {
      std::lock_guard lock(gw_.mutex);
      received_.push_back(std::move(text));
    }
    gw_.changed.notify_all();
  }

  void HandleLogin(const JSONValue& message, const std::string& text) {
    const JSONValue* params = message.Find("params");
    const JSONValue* config = params != nullptr ? params->Find("config") : nullptr;
    LoginRequest request{
        GetValueStr(params, "login", "", false), GetValueStr(params, "passwd", "", false),
        GetValueStr(config, "uid", "", false), GetValueStr(config, "name", "", false), text};
    LoginResponder responder;
    std::optional<std::string> results;
    {
      std::lock_guard lock(gw_.mutex);
      gw_.login_texts.push_back(text);
      responder = gw_.responder;
      if (!responder) {
        const auto account = gw_.accounts.find(request.login);
        results = account != gw_.accounts.end() && account->second == request.password
                      ? R"({"success":true,"message":""})"
                      : R"({"success":false,"message":"Identifiants incorrects"})";
      }
    }
    if (responder) results = responder(request);
    if (!results) {
      gw_.Log("device.login from " + request.login + ": left unanswered");
      return;
    }
    const bool accepted = !results->empty() && ResultsSucceed(*results);
    std::string reply = R"({"answer":"device.login","callId":)" + RawCallId(message);
    if (!results->empty()) reply += ",\"results\":" + *results;
    reply += "}";
    if (accepted) {
      {
        std::lock_guard lock(gw_.mutex);
        login_ = request.login;
        name_ = request.name;
        uid_ = request.uid;
        ++gw_.accepted_logins;
        gw_.last_device = shared_from_this();
        std::erase_if(gw_.devices, [this](const std::weak_ptr<DeviceLink>& d) {
          return d.expired() || d.lock().get() == this;
        });
        gw_.devices.push_back(shared_from_this());
      }
      gw_.changed.notify_all();
    }
    gw_.Log("device.login from " + request.login + " (" + request.name +
            "): " + (accepted ? "accepted" : "refused"));
    Queue(std::move(reply), Kind::kText);
  }

  enum class Kind { kText, kBinary, kRaw };

  void Queue(std::string data, Kind kind) {
    if (ended_ || closing_) return;
    out_.push_back({std::move(data), kind});
    if (!writing_) WriteNext();
  }

  void WriteNext() {
    writing_ = true;
    const auto written = [self = shared_from_this()](const beast::error_code& ec, std::size_t) {
      self->writing_ = false;
      self->out_.pop_front();
      if (ec) return self->Finish("write: " + ec.message());
      if (!self->out_.empty()) return self->WriteNext();
      if (self->closing_) self->CloseNow();
    };
    const Outgoing& next = out_.front();
    if (next.kind == Kind::kRaw) {
      asio::async_write(ws_.next_layer(), asio::buffer(next.data), written);
      return;
    }
    ws_.text(next.kind == Kind::kText);
    ws_.async_write(asio::buffer(next.data), written);
  }

  void CloseNow() {
    ws_.async_close(close_code_, [self = shared_from_this()](const beast::error_code&) {
      self->Finish("closed by the gateway");
    });
  }

  void Finish(const std::string& why) {
    if (ended_) return;
    ended_ = true;
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& [id, on_answer] : pending) on_answer(std::nullopt);
    auto streamed = std::move(streamed_);
    streamed_.clear();
    if (streaming_) std::exchange(streaming_, nullptr)->End(false);
    for (auto& [id, sink] : streamed) sink->End(false);
    bool was_open = false;
    {
      std::lock_guard lock(gw_.mutex);
      was_open = open_;
      open_ = false;
      finished_ = true;
    }
    gw_.changed.notify_all();
    if (was_open) gw_.Log("connection ended: " + why);
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

  struct Outgoing {
    std::string data;
    Kind kind;
  };

  Impl& gw_;
  websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws_;
  beast::flat_buffer http_buffer_;
  http::request<http::string_body> request_;
  IncomingMessage in_;
  asio::steady_timer pause_{gw_.io};
  std::deque<Outgoing> out_;
  bool writing_ = false;
  bool closing_ = false;
  bool ended_ = false;
  websocket::close_code close_code_ = websocket::close_code::normal;
  std::map<std::string, std::function<void(std::optional<std::string>)>> pending_;
  // Streamed calls waiting for their answer, and the one whose answer is coming in.
  std::map<std::string, std::shared_ptr<AnswerSink>> streamed_;
  std::shared_ptr<AnswerSink> streaming_;
  bool at_message_start_ = true;
  // The first bytes of a message while `heading_`, and the room each streamed read reuses.
  bool heading_ = false;
  std::array<char, IncomingMessage::kFirstRead> head_{};
  std::size_t head_used_ = 0;
  std::string piece_;
  // Under the gateway's mutex:
  bool open_ = false;
  bool finished_ = false;
  std::string login_;
  std::string name_;
  std::string uid_;
  std::vector<std::string> received_;
};

void Accept(Impl& gw) {
  gw.acceptor.async_accept([&gw](const beast::error_code& ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    if (!ec) {
      {
        std::lock_guard lock(gw.mutex);
        ++gw.connections;
      }
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      std::make_shared<Link>(gw, std::move(socket))->Run();
    }
    Accept(gw);
  });
}

}  // namespace

DevGateway::DevGateway(Options options) : impl_(std::make_shared<Impl>(std::move(options))) {
  Impl& gw = *impl_;
  gw.tls.use_certificate_chain_file(gw.options.certificate_file.string());
  gw.tls.use_private_key_file(gw.options.key_file.string(), ssl::context::pem);
  SSL_CTX_set_min_proto_version(gw.tls.native_handle(), TLS1_2_VERSION);
  PreferCheapCiphers(gw.tls.native_handle());
  const tcp::endpoint endpoint(asio::ip::make_address(gw.options.address), gw.options.port);
  gw.acceptor.open(endpoint.protocol());
  gw.acceptor.set_option(tcp::acceptor::reuse_address(true));
  gw.acceptor.bind(endpoint);
  gw.acceptor.listen();
  gw.port = gw.acceptor.local_endpoint().port();
  gw.service_domain = gw.options.service_domain.empty()
                          ? std::string(kDevelopmentDomain) + ":" + std::to_string(gw.port)
                          : gw.options.service_domain;
  AccountDirectory directory;
  directory.password_of = [&gw](const std::string& login) -> std::optional<std::string> {
    std::lock_guard lock(gw.mutex);
    const auto account = gw.accounts.find(login);
    if (account == gw.accounts.end()) return std::nullopt;
    return account->second;
  };
  directory.devices_of = [&gw](const std::string& login) {
    std::vector<ConnectedDevice> found;
    std::lock_guard lock(gw.mutex);
    for (const std::weak_ptr<DeviceLink>& weak : gw.devices) {
      const std::shared_ptr<DeviceLink> device = weak.lock();
      if (!device) continue;
      auto shown = static_cast<Link*>(device.get())->DeviceOfLocked(login);
      if (shown) found.push_back(std::move(*shown));
    }
    return found;
  };
  directory.log = [&gw](const std::string& line) { gw.Log(line); };
  gw.service = std::make_unique<AccountService>(gw.service_domain, std::move(directory));
  Accept(gw);
  gw.thread = std::thread([&gw] { gw.io.run(); });
}

DevGateway::~DevGateway() {
  impl_->io.stop();
  impl_->thread.join();
}

std::uint16_t DevGateway::Port() const {
  return impl_->port;
}

std::string DevGateway::ServiceDomain() const {
  return impl_->service_domain;
}

void DevGateway::SetAccount(const std::string& login, const std::string& password) {
  std::lock_guard lock(impl_->mutex);
  impl_->accounts[login] = password;
}

void DevGateway::LoadAccounts(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  const std::string content = text.str();
  const auto accounts = JSONValue::Parse(content);
  if (!accounts || !accounts->IsObject())
    throw std::runtime_error(file.string() + ": expected a JSON object of login: password");
  std::lock_guard lock(impl_->mutex);
  for (const JSONMember& member : accounts->Children()) {
    impl_->accounts[member.name.Decoded()] = member.value.Text();
  }
}

void DevGateway::SetRefuseHandshake(bool refuse) {
  std::lock_guard lock(impl_->mutex);
  impl_->refuse_handshake = refuse;
}

void DevGateway::SetReadingPaused(bool paused) {
  impl_->reading_paused = paused;
}

void DevGateway::SetLoginResponder(LoginResponder responder) {
  std::lock_guard lock(impl_->mutex);
  impl_->responder = std::move(responder);
}

void DevGateway::SetLog(std::function<void(const std::string&)> log) {
  std::lock_guard lock(impl_->mutex);
  impl_->log = std::move(log);
}

std::shared_ptr<DeviceLink> DevGateway::WaitForDevice(std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mutex);
  std::shared_ptr<DeviceLink> device;
  impl_->changed.wait_for(lock, timeout, [&] {
    device = impl_->last_device.lock();
    return device && static_cast<Link*>(device.get())->OpenLocked();
  });
  return device && static_cast<Link*>(device.get())->OpenLocked() ? device : nullptr;
}

bool DevGateway::WaitForLogins(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->accepted_logins >= count; });
}

std::size_t DevGateway::AcceptedLogins() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accepted_logins;
}

std::vector<std::string> DevGateway::LoginTexts() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->login_texts;
}

std::size_t DevGateway::Connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections;
}

bool DevGateway::WaitForHandshakes(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->handshakes >= count; });
}

std::size_t DevGateway::Handshakes() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->handshakes;
}

}  // namespace korvel::gateway
