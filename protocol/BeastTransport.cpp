// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/BeastTransport.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/container/small_vector.hpp>
#include <deque>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "protocol/AddressRace.h"
#include "protocol/IncomingMessage.h"
#include "protocol/MessageReader.h"
#include "protocol/NetworkErrorText.h"
#include "protocol/ProxyTunnel.h"
#include "protocol/SocketBatching.h"
#include "protocol/TlsContext.h"

namespace korvel {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// The owner's side of the connection, touched on the main thread only.
struct MainSide {
  TransportEvents events;
  bool active = false;
  bool attempting = false;
  std::uint64_t generation = 0;      // of the latest attempt
  std::uint64_t first_reported = 1;  // events of older attempts (closed here) are dropped
};

std::string TlsErrorText(const beast::error_code& ec, SSL* ssl) {
  // The library only says the status was refused; the reason is ours.
  if (const char* refusal = StapleRefusal(ssl)) return refusal;
  std::string text = NetworkErrorText(ec);
  const long verdict = SSL_get_verify_result(ssl);
  if (verdict != X509_V_OK)
    text += std::string(" (") + X509_verify_cert_error_string(verdict) + ")";
  return text;
}

}  // namespace

class Session;

struct BeastTransport::Impl {
  Impl(IMainThread& main, std::string host_, std::uint16_t port_, std::string origin_,
       DeadLinkTimings dead_link_)
      : main_thread(main),
        host(std::move(host_)),
        port(port_),
        origin(std::move(origin_)),
        dead_link(dead_link_),
        side(std::make_shared<MainSide>()),
        weak_side(side) {}

  // Queues `deliver` to the main thread for the attempt `generation`; it runs unless the
  // transport is gone or that connection was closed by its owner meanwhile.
  template <class F>
  void ToMain(std::uint64_t generation, F deliver) {
    main_thread.Post([weak = weak_side, generation, deliver = std::move(deliver)]() mutable {
      const auto s = weak.lock();
      if (!s || generation < s->first_reported) return;
      deliver(*s);
    });
  }

  IMainThread& main_thread;
  const std::string host;
  const std::uint16_t port;
  const std::string origin;
  const DeadLinkTimings dead_link;
  std::shared_ptr<MainSide> side;
  const std::weak_ptr<MainSide> weak_side;
  // Copied from the events before the first attempt; called on the I/O thread.
  std::function<void(ssl_ctx_st*)> configure_tls;
  std::function<ProxyPlan(const std::string&, std::uint16_t)> proxy_lookup;
  ContentExtractor::Opener open_content;

  asio::io_context io{1};
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::shared_ptr<Session> session;  // I/O thread only
  std::thread thread;
};

// One connection attempt and, when it succeeds, the connection. Lives on the I/O thread.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(BeastTransport::Impl& impl, std::uint64_t generation)
      : impl_(impl),
        generation_(generation),
        tls_(MakeTlsContext(impl)),
        ws_(impl.io, tls_),
        reader_(impl.open_content),
        link_check_(impl.io) {}

  // A text still being written is given up with the session, whatever way it ends.
  ~Session() { DropStreams(); }

  std::uint64_t Generation() const { return generation_; }

  // Asks the way to the gateway, then takes each route in turn until one reaches it.
  void Start() {
    ProxyPlan plan;
    if (impl_.proxy_lookup) {
      try {
        plan = impl_.proxy_lookup(impl_.host, impl_.port);
      } catch (const std::exception& e) {
        return FailAttempt(std::string("Recherche du proxy impossible : ") + e.what());
      }
    }
    if (!plan.error.empty()) return FailAttempt(plan.error);
    routes_ = std::move(plan.routes);
    if (routes_.empty()) routes_.emplace_back();
    TryRoute();
  }

  void Send(std::shared_ptr<const std::string> text) {
    if (!established_ || ended_) return;
    out_.push_back({std::move(text), nullptr});
    if (!writing_ && !waiting_) WriteNext();
  }

  void Send(std::shared_ptr<StreamedText> stream) {
    if (!established_ || ended_) return stream->Cancel();
    out_.push_back({nullptr, std::move(stream)});
    if (!writing_ && !waiting_) WriteNext();
  }

  // Checks the link now (the network changed under it): a ping, whose pong must come within
  // `deadline` unless the peer's TCP is heard from meanwhile. A pong can rightly be late: it
  // waits behind a long frame the peer is sending, or behind what the peer has not read yet;
  // data or acknowledgements from the peer then show the way to it still works. A peer heard
  // from in no way is gone: the link is reported broken.
  void CheckLink(std::chrono::milliseconds deadline) {
    // A check under way keeps its deadline: checks asked for again and again (a burst of
    // network changes) must not put the verdict off.
    if (!established_ || ended_ || close_requested_ || awaiting_pong_) return;
    awaiting_pong_ = true;
    link_check_start_ = std::chrono::steady_clock::now();
    link_check_.expires_after(deadline);
    link_check_.async_wait([self = shared_from_this()](const beast::error_code& ec) {
      if (!ec) self->OnLinkCheckDue();
    });
    // One ping at a time (Beast's rule): the pong of one still being written answers this
    // check as well, since it comes after it.
    if (pinging_) return;
    pinging_ = true;
    ws_.async_ping({}, [self = shared_from_this()](const beast::error_code&) {
      // A failed ping fails the read as well, which reports the broken link.
      self->pinging_ = false;
      if (self->close_deferred_ && !self->closed_) self->CloseNow();
    });
  }

  // Ends the session, with the closing handshake when the connection is up; `on_closed` runs
  // once it is over. A handshake already under way is left to finish, not cut short.
  void Close(std::function<void()> on_closed = {}) {
    if (closed_) {
      if (on_closed) on_closed();
      return;
    }
    on_closed_ = std::move(on_closed);
    if (close_requested_) return;
    close_requested_ = true;
    if (!established_ || ended_) {
      Abort();
      return;
    }
    ended_ = true;
    closing_ = true;
    // A text still being written cannot be finished any more, nor can what follows it.
    DropStreams();
    if (!writing_) CloseNow();
  }

  // Stops an attempt or a connection at once.
  void Abort() {
    ended_ = true;
    awaiting_pong_ = false;
    link_check_.cancel();
    DropStreams();
    if (race_) race_->Cancel();
    beast::get_lowest_layer(ws_).close();
    Closed();
  }

 private:
  static ssl::context MakeTlsContext(BeastTransport::Impl& impl) {
    // Verification stays on whatever the owner's hook adds (TlsContext.h).
    ssl::context context(NewClientTlsContext());
    if (impl.configure_tls) impl.configure_tls(context.native_handle());
    return context;
  }

  // Connects to the gateway, or to the proxy of the current route, by the first of its
  // addresses that answers (AddressRace.h).
  void TryRoute() {
    const std::optional<ProxyServer>& proxy = routes_[route_];
    race_ = AddressRace::Start(
        impl_.io.get_executor(), proxy ? proxy->host : impl_.host, proxy ? proxy->port : impl_.port,
        BeastTransport::kConnectTimeout,
        [self = shared_from_this()](tcp::socket socket, const std::string& error) {
          self->OnReached(std::move(socket), error);
        });
  }

  void OnReached(tcp::socket socket, const std::string& error) {
    if (ended_) return;
    const std::optional<ProxyServer>& proxy = routes_[route_];
    if (!error.empty()) {
      return RouteFailed(proxy ? std::string("Proxy ") + ProxyKindName(proxy->kind) +
                                     " injoignable : " + error
                               : error);
    }
    beast::get_lowest_layer(ws_).socket() = std::move(socket);
    if (!proxy) return OnConnected();
    // The tunnel's exchange happens on the socket itself; TLS then runs over the same socket.
    OpenProxyTunnel(beast::get_lowest_layer(ws_), *proxy, impl_.host, impl_.port,
                    BeastTransport::kConnectTimeout,
                    [self = shared_from_this()](const std::string& failure) {
                      if (self->ended_) return;
                      if (!failure.empty()) return self->RouteFailed(failure);
                      self->OnConnected();
                    });
  }

  // The attempt fails with the last route's reason once every route has failed.
  void RouteFailed(const std::string& text) {
    if (++route_ == routes_.size()) return FailAttempt(text);
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    TryRoute();
  }

  void OnConnected() {
    auto& socket = beast::get_lowest_layer(ws_).socket();
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    // Without a close, a peer that went away is only noticed by TCP itself: the next read or
    // write then fails and the link is reported broken. A system that refuses the settings
    // still gets a working link, noticed later.
    DetectDeadLink(socket.native_handle(), impl_.dead_link);

    // The certificate must name the gateway host, through a tunnel as well as directly; a host
    // name also goes out as SNI.
    if (!SetTlsPeerName(ws_.next_layer().native_handle(), impl_.host))
      return FailAttempt("Nom d'hôte " + impl_.host + " non valide pour TLS");

    beast::get_lowest_layer(ws_).expires_after(BeastTransport::kConnectTimeout);
    ws_.next_layer().async_handshake(
        ssl::stream_base::client,
        [self = shared_from_this()](const beast::error_code& e) { self->OnTlsHandshake(e); });
  }

  void OnTlsHandshake(const beast::error_code& ec) {
    if (ended_) return;
    if (ec) {
      return FailAttempt("Négociation TLS avec " + impl_.host +
                         " impossible : " + TlsErrorText(ec, ws_.next_layer().native_handle()));
    }
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = BeastTransport::kConnectTimeout;
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws_.set_option(timeouts);
    ws_.set_option(websocket::stream_base::decorator(
        [origin = impl_.origin](websocket::request_type& request) {
          request.set(http::field::origin, origin);
          request.set(http::field::user_agent, "Korvel Device");
        }));
    ws_.read_message_max(0);  // whole files travel in one message
    ws_.auto_fragment(false);
    // Masking goes through this buffer: a whole fragment at once, not 4 KB pieces.
    ws_.write_buffer_bytes(BeastTransport::kFragmentSize);
    ws_.text(true);
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
      if (kind != websocket::frame_type::pong) return;
      awaiting_pong_ = false;
      link_check_.cancel();
    });
    const std::string host_header = impl_.host + ":" + std::to_string(impl_.port);
    ws_.async_handshake(
        response_, host_header, "/",
        [self = shared_from_this()](const beast::error_code& e) { self->OnWsHandshake(e); });
  }

  void OnWsHandshake(const beast::error_code& ec) {
    if (ended_) return;
    if (ec) {
      std::string text = "Connexion WebSocket refusée par le serveur";
      if (response_.result_int() != 0 && response_.result() != http::status::switching_protocols) {
        text += " : HTTP " + std::to_string(response_.result_int()) + " " +
                std::string(response_.reason());
      } else {
        text += " : " + NetworkErrorText(ec);
      }
      Abort();
      impl_.ToMain(generation_, [text](MainSide& s) {
        s.attempting = false;
        if (s.events.OnError) s.events.OnError(text);
      });
      return;
    }
    established_ = true;
    impl_.ToMain(generation_, [](MainSide& s) {
      s.attempting = false;
      s.active = true;
      if (s.events.OnConnect) s.events.OnConnect();
    });
    Read();
  }

  void FailAttempt(const std::string& text) {
    Abort();
    impl_.ToMain(generation_, [text](MainSide& s) {
      s.attempting = false;
      if (s.events.OnException) s.events.OnException(Exception(text));
    });
  }

  void Read() {
    asio::mutable_buffer window;
    try {
      window = reader_.Window(ws_.read_size_hint(IncomingMessage::kFirstRead));
    } catch (const std::exception&) {
      // No room for what the frame header announces.
      return EndWithError("Mémoire insuffisante pour recevoir un message");
    }
    ws_.async_read_some(window,
                        [self = shared_from_this()](const beast::error_code& ec, std::size_t n) {
                          self->OnRead(ec, n);
                        });
  }

  void OnRead(const beast::error_code& ec, std::size_t n) {
    if (ended_) return ReleaseBuffers();
    if (ec == websocket::error::closed) {
      ended_ = true;
      const std::int32_t code = ws_.reason().code;
      impl_.ToMain(generation_, [](MainSide& s) {
        s.active = false;
        if (s.events.OnException)
          s.events.OnException(Exception("La connexion s'est fermée proprement."));
      });
      ReportDisconnect(code);
      Closed();
      return ReleaseBuffers();
    }
    if (ec) {
      EndWithError("Connexion interrompue : " + NetworkErrorText(ec));
      return ReleaseBuffers();
    }
    std::optional<ContentExtractor::Message> message;
    try {
      message = reader_.Commit(n, ws_.got_binary(), ws_.is_message_done());
    } catch (const std::bad_alloc&) {
      return EndWithError("Mémoire insuffisante pour recevoir un message");
    } catch (const std::exception& e) {
      return EndWithError(std::string("Réception interrompue : ") + e.what());
    }
    if (message && message->outline) {
      impl_.ToMain(generation_, [outline = std::move(*message->outline)](MainSide& s) mutable {
        if (s.events.OnOversizedMessage) s.events.OnOversizedMessage(std::move(outline));
      });
    } else if (message) {
      impl_.ToMain(generation_, [message = std::move(*message)](MainSide& s) mutable {
        if (s.events.OnMessage) s.events.OnMessage(std::move(message.text), message.content);
      });
    }
    Read();
  }

  void WriteNext() {
    if (out_.front().stream) return WriteStreamed();
    const auto& text = *out_.front().text;
    const std::size_t n = std::min(BeastTransport::kFragmentSize, text.size() - out_offset_);
    const bool last = out_offset_ + n == text.size();
    writing_ = true;
    ws_.async_write_some(last, asio::buffer(text.data() + out_offset_, n),
                         [self = shared_from_this()](const beast::error_code& ec, std::size_t w) {
                           self->OnWritten(ec, w);
                         });
  }

  // Sends the next fragment of the text being written at the front of the queue: a whole
  // fragment once more than a fragment is there (so it is known not to be the last), the rest
  // once the text is complete. Fragments come out exactly as a whole text's would.
  void WriteStreamed() {
    StreamedText& stream = *out_.front().stream;
    auto next = StreamedText::Next::kPiece;
    while (next == StreamedText::Next::kPiece && piece_bytes_ <= BeastTransport::kFragmentSize) {
      std::string piece;
      next = stream.Take(piece, [weak = weak_from_this(), io = impl_.io.get_executor()] {
        asio::post(io, [weak] {
          if (const auto self = weak.lock()) self->OnStreamReady();
        });
      });
      if (next != StreamedText::Next::kPiece) break;
      piece_bytes_ += piece.size();
      pieces_.push_back(std::move(piece));
    }
    if (next == StreamedText::Next::kFailed)
      return EndWithError("Envoi interrompu : le message n'a pas pu être produit en entier");
    if (next == StreamedText::Next::kWaiting) {
      waiting_ = true;
      return;
    }
    const std::size_t n = std::min(BeastTransport::kFragmentSize, piece_bytes_);
    fragment_.clear();
    std::size_t offset = piece_offset_;
    for (std::size_t i = 0, left = n; left > 0; ++i, offset = 0) {
      const std::size_t k = std::min(left, pieces_[i].size() - offset);
      fragment_.emplace_back(pieces_[i].data() + offset, k);
      left -= k;
    }
    fragment_last_ = next == StreamedText::Next::kFinished && piece_bytes_ <= n;
    writing_ = true;
    ws_.async_write_some(fragment_last_, fragment_,
                         [self = shared_from_this()](const beast::error_code& ec, std::size_t w) {
                           self->OnWritten(ec, w);
                         });
  }

  void OnStreamReady() {
    if (!waiting_) return;
    waiting_ = false;
    WriteNext();
  }

  // Forgets the `n` bytes of the front text just written; true when it is all written.
  bool Advance(std::size_t n) {
    Outgoing& front = out_.front();
    if (!front.stream) {
      out_offset_ += n;
      if (out_offset_ < front.text->size()) return false;
      out_offset_ = 0;
      return true;
    }
    piece_bytes_ -= n;
    for (n += piece_offset_; !pieces_.empty() && n >= pieces_.front().size();) {
      n -= pieces_.front().size();
      front.stream->Recycle(std::move(pieces_.front()));
      pieces_.pop_front();
    }
    piece_offset_ = n;
    return fragment_last_;
  }

  void OnWritten(const beast::error_code& ec, std::size_t n) {
    writing_ = false;
    if (ec) {
      if (closing_) return CloseNow();
      EndWithError("Envoi impossible : " + NetworkErrorText(ec));
      return ReleaseBuffers();
    }
    // Empty when a close dropped the text being written.
    if (!out_.empty() && Advance(n)) out_.pop_front();
    if (!out_.empty()) return WriteNext();
    if (closing_) CloseNow();
  }

  // Cancels the texts still being written, and drops them with whatever was queued after the
  // first of them: those can no longer follow in order.
  void DropStreams() {
    const auto first =
        std::find_if(out_.begin(), out_.end(), [](const Outgoing& o) { return o.stream; });
    for (auto it = first; it != out_.end(); ++it) {
      if (it->stream) it->stream->Cancel();
    }
    out_.erase(first, out_.end());
    waiting_ = false;
  }

  void CloseNow() {
    // Beast takes no close while a ping is being written: it follows the ping.
    close_deferred_ = pinging_;
    if (pinging_) return;
    closing_ = false;
    ws_.async_close(websocket::close_code::normal,
                    [self = shared_from_this()](const beast::error_code&) { self->Closed(); });
  }

  void Closed() {
    closed_ = true;
    if (auto on_closed = std::move(on_closed_)) on_closed();
  }

  // A dead connection's buffers go at once, not with the next attempt: they may hold a whole
  // message of hundreds of megabytes. Called where no read is pending; a text still being
  // written goes when its write ends.
  void ReleaseBuffers() {
    reader_.Release();
    if (!writing_) {
      out_.clear();
      out_offset_ = 0;
    }
  }

  // The link broke: one error, then the disconnection.
  void EndWithError(const std::string& text) {
    if (ended_) return;
    Abort();
    impl_.ToMain(generation_, [text](MainSide& s) {
      s.active = false;
      if (s.events.OnError) s.events.OnError(text);
    });
    ReportDisconnect(BeastTransport::kAbnormalClosure);
  }

  void OnLinkCheckDue() {
    if (!awaiting_pong_ || ended_) return;
    awaiting_pong_ = false;
    const auto checking = std::chrono::steady_clock::now() - link_check_start_;
    const auto heard = SincePeerHeard(beast::get_lowest_layer(ws_).socket().native_handle());
    if (heard && *heard < checking) return;
    EndWithError("Connexion interrompue : le serveur ne répond plus");
  }

  void ReportDisconnect(std::int32_t code) {
    impl_.ToMain(generation_, [code](MainSide& s) {
      s.active = false;
      if (s.events.OnDisconnect) s.events.OnDisconnect(code);
    });
  }

  BeastTransport::Impl& impl_;
  const std::uint64_t generation_;
  ssl::context tls_;
  // The ways to the gateway for this attempt (empty entry: straight to it), the one being
  // tried, and its connection race.
  std::vector<std::optional<ProxyServer>> routes_;
  std::size_t route_ = 0;
  std::shared_ptr<AddressRace> race_;
  // Straight over Asio's TLS stream: Beast's ssl_stream would copy every frame once more to
  // gather its header and payload; here the header goes as a record of its own, sent with the
  // payload's records in one system call by the layer beneath.
  websocket::stream<ssl::stream<SocketBatching<beast::tcp_stream>>> ws_;
  websocket::response_type response_;
  bool established_ = false;
  bool ended_ = false;
  bool writing_ = false;
  bool closing_ = false;
  bool close_requested_ = false;
  bool closed_ = false;
  std::function<void()> on_closed_;
  // One message queued for writing: a whole text, or a text still being written.
  struct Outgoing {
    std::shared_ptr<const std::string> text;
    std::shared_ptr<StreamedText> stream;
  };
  std::deque<Outgoing> out_;
  std::size_t out_offset_ = 0;  // written of the front text
  // Pieces of the front stream taken and not all written; the first from piece_offset_ on.
  std::deque<std::string> pieces_;
  std::size_t piece_offset_ = 0;
  std::size_t piece_bytes_ = 0;  // not written yet, over all pieces_
  // Being written; a fragment spans a few pieces at most, and Beast copies this sequence into
  // each of its operations, so it holds them without memory of its own.
  boost::container::small_vector<asio::const_buffer, 4> fragment_;
  bool fragment_last_ = false;
  bool waiting_ = false;  // for the front stream to give more
  MessageReader reader_;
  // A check of the link (CheckLink): its deadline and start, and its ping while it is being
  // written.
  asio::steady_timer link_check_;
  std::chrono::steady_clock::time_point link_check_start_;
  bool pinging_ = false;
  bool awaiting_pong_ = false;
  bool close_deferred_ = false;
};

BeastTransport::BeastTransport(IMainThread& main_thread, std::string host, std::uint16_t port,
                               std::string origin, DeadLinkTimings dead_link)
    : impl_(std::make_shared<Impl>(main_thread, std::move(host), port, std::move(origin),
                                   dead_link)) {
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

BeastTransport::~BeastTransport() {
  auto closed = std::make_shared<std::promise<void>>();
  asio::post(impl_->io, [impl = impl_.get(), closed] {
    if (!impl->session) return closed->set_value();
    impl->session->Close([closed] { closed->set_value(); });
    impl->session.reset();
  });
  closed->get_future().wait_for(std::chrono::seconds(1));
  impl_->io.stop();
  impl_->thread.join();
}

void BeastTransport::SetEvents(TransportEvents events) {
  impl_->configure_tls = events.OnConfigureTls;
  impl_->proxy_lookup = events.OnProxyLookup;
  impl_->open_content = events.OnOpenContent;
  impl_->side->events = std::move(events);
}

void BeastTransport::Connect() {
  MainSide& s = *impl_->side;
  if (s.attempting || s.active) return;
  s.attempting = true;
  const std::uint64_t generation = ++s.generation;
  asio::post(impl_->io, [impl = impl_.get(), generation] {
    // A previous session has ended; it may still finish its closing handshake on its own.
    try {
      impl->session = std::make_shared<Session>(*impl, generation);
    } catch (const std::exception& e) {
      const std::string text = std::string("Préparation de la connexion impossible : ") + e.what();
      impl->ToMain(generation, [text](MainSide& side) {
        side.attempting = false;
        if (side.events.OnException) side.events.OnException(Exception(text));
      });
      return;
    }
    impl->session->Start();
  });
}

void BeastTransport::Close() {
  MainSide& s = *impl_->side;
  if (!s.active) return;
  s.active = false;
  s.first_reported = s.generation + 1;
  asio::post(impl_->io, [impl = impl_.get(), generation = s.generation] {
    if (impl->session && impl->session->Generation() == generation) impl->session->Close();
  });
  if (s.events.OnDisconnect) s.events.OnDisconnect(kNormalClosure);
}

void BeastTransport::CheckLink(std::chrono::milliseconds deadline) {
  const MainSide& s = *impl_->side;
  if (!s.active) return;
  asio::post(impl_->io, [impl = impl_.get(), generation = s.generation, deadline] {
    if (impl->session && impl->session->Generation() == generation)
      impl->session->CheckLink(deadline);
  });
}

bool BeastTransport::Active() const {
  return impl_->side->active;
}

void BeastTransport::SendStream(std::shared_ptr<StreamedText> text) {
  const MainSide& s = *impl_->side;
  if (!s.active) {
    text->Cancel();
    throw EWSCException("La connexion au serveur n'est pas établie.");
  }
  asio::post(impl_->io, [impl = impl_.get(), generation = s.generation, text = std::move(text)] {
    if (impl->session && impl->session->Generation() == generation) {
      impl->session->Send(text);
    } else {
      text->Cancel();
    }
  });
}

void BeastTransport::SendText(std::shared_ptr<const std::string> text) {
  const MainSide& s = *impl_->side;
  if (!s.active) throw EWSCException("La connexion au serveur n'est pas établie.");
  asio::post(impl_->io, [impl = impl_.get(), generation = s.generation, text = std::move(text)] {
    if (impl->session && impl->session->Generation() == generation) impl->session->Send(text);
  });
}

}  // namespace korvel
