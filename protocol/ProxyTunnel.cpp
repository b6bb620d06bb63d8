// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/ProxyTunnel.h"

#include <openssl/crypto.h>

#include <array>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <memory>
#include <utility>
#include <vector>

#include "base/Base64.h"
#include "protocol/NetworkErrorText.h"

namespace korvel {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;
using Done = std::function<void(const std::string&)>;

// What both kinds of tunnel share: the stream, the proxy's name in texts, and the outcome.
class Exchange {
 protected:
  // Keeps a reference to the stream but builds its own copy of the proxy's name, so the texts
  // don't depend on `proxy` still existing when a handler runs.
  Exchange(beast::tcp_stream& stream, const ProxyServer& proxy, Done done)
      : stream_(stream), proxy_name_(HostAndPort(proxy.host, proxy.port)), done_(std::move(done)) {}

  void Succeed() {
    // The deadline set in Run would otherwise stay on the stream and cut off the TLS and WebSocket
    // operations that follow.
    stream_.expires_never();
    End({});
  }
  // The connection failed during the exchange.
  void FailWith(const error_code& ec) {
    // A plain socket read reports a close as eof. Beast's HTTP read reports end_of_stream when
    // nothing had arrived and partial_message when the header was cut short.
    if (ec == asio::error::eof || ec == http::error::end_of_stream ||
        ec == http::error::partial_message) {
      return End("Le proxy " + proxy_name_ + " a fermé la connexion");
    }
    if (ec == beast::error::timeout)
      return End("Le proxy " + proxy_name_ + " ne répond pas : délai d'attente dépassé");
    End("Échange avec le proxy " + proxy_name_ + " impossible : " + NetworkErrorText(ec));
  }
  void Refused(const std::string& why) {
    End("Le proxy " + proxy_name_ + " a refusé la connexion : " + why);
  }
  void Unexpected(const std::string& what) {
    End("Le proxy " + proxy_name_ + " a répondu de façon inattendue : " + what);
  }
  // A failure found before anything was sent: reported from the executor, as the others are.
  void FailLater(std::string text) {
    // Posting keeps `done` from running inside OpenProxyTunnel. The lambda owns both the callback
    // and the text, because this object may be destroyed before it runs.
    asio::post(stream_.get_executor(),
               [done = std::exchange(done_, nullptr), text = std::move(text)] { done(text); });
  }
  void End(const std::string& text) {
    // `done_` is emptied before the call, so a second outcome finds nothing to call and the
    // callback runs at most once. Whatever it captured is released when this returns.
    if (Done done = std::exchange(done_, nullptr)) done(text);
  }

  beast::tcp_stream& stream_;
  const std::string proxy_name_;

 private:
  Done done_;
};

// A text from the proxy shown to the user: printable ASCII only, and not too long.
std::string Printable(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, 100)) out += c >= 0x20 && c < 0x7F ? c : '?';
  return out;
}

// One request, then one response header. Each pending handler holds a shared_ptr to the object,
// which therefore lives exactly as long as the exchange needs it.
class HttpConnect : public Exchange, public std::enable_shared_from_this<HttpConnect> {
 public:
  // More than any proxy's answer to a CONNECT needs; a longer one is not taken.
  static constexpr std::size_t kHeaderLimit = 16 * 1024;

  HttpConnect(beast::tcp_stream& stream, const ProxyServer& proxy, const std::string& host,
              std::uint16_t port, Done done)
      : Exchange(stream, proxy, std::move(done)) {
    // CONNECT takes host:port as its target instead of a path, and the Host field repeats it, for
    // instance "[::1]:443" for an IPv6 gateway.
    const std::string authority = HostAndPort(host, port);
    request_.method(http::verb::connect);
    request_.target(authority);
    request_.version(11);
    request_.set(http::field::host, authority);
    request_.set(http::field::user_agent, "Korvel Device");
    if (!proxy.user.empty()) {
      std::string credentials = proxy.user + ":" + proxy.password;
      std::string encoded = EncodeBase64(credentials);
      request_.set(http::field::proxy_authorization, "Basic " + encoded);
      // OPENSSL_cleanse is used because the compiler may drop an ordinary memset on strings that
      // are about to be destroyed.
      OPENSSL_cleanse(credentials.data(), credentials.size());
      OPENSSL_cleanse(encoded.data(), encoded.size());
    }
    parser_.header_limit(kHeaderLimit);
  }

  // Needs an object already owned by a shared_ptr, since shared_from_this throws otherwise. The
  // deadline is set once and covers the write and the read together.
  void Run(std::chrono::milliseconds timeout) {
    stream_.expires_after(timeout);
    http::async_write(stream_, request_,
                      [self = shared_from_this()](const error_code& ec, std::size_t) {
                        if (ec) return self->FailWith(ec);
                        // Only the header is read: after a successful CONNECT, the bytes that
                        // follow belong to the tunnel and are not a body.
                        http::async_read_header(
                            self->stream_, self->buffer_, self->parser_,
                            [self](const error_code& e, std::size_t) { self->OnResponse(e); });
                      });
  }

 private:
  void OnResponse(const error_code& ec) {
    // Parser errors are recognised by their category, which end_of_stream and partial_message
    // share although they mean a closed connection. Those two go to FailWith, as do socket errors
    // and the timeout.
    const bool parse_error =
        ec && ec.category() == http::make_error_code(http::error::bad_version).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message;
    if (parse_error) return Unexpected("ce n'est pas une réponse HTTP valide");
    if (ec) return FailWith(ec);
    const auto& response = parser_.get();
    const unsigned status = response.result_int();
    // Any 2xx status opens the tunnel. A 407, for example, is reported as refused, with its number
    // and the proxy's reason.
    if (status < 200 || status > 299)
      return Refused(std::to_string(status) + " " + Printable(response.reason()));
    // Through the tunnel the gateway speaks only after the client's TLS hello: bytes already
    // here come from the proxy, and would corrupt the TLS stream.
    if (buffer_.size() != 0) return Unexpected("des données avant l'ouverture du tunnel");
    Succeed();
  }

  http::request<http::empty_body> request_;
  // May hold bytes received past the end of the header, which is how OnResponse notices data that
  // came too early.
  beast::flat_buffer buffer_{kHeaderLimit};
  http::response_parser<http::empty_body> parser_;
};

// The reply codes of RFC 1928, section 6.
std::string SocksReplyText(unsigned char code) {
  switch (code) {
    case 1:
      return "échec général du serveur SOCKS";
    case 2:
      return "connexion interdite par les règles du proxy";
    case 3:
      return "réseau inaccessible";
    case 4:
      return "hôte inaccessible";
    case 5:
      return "connexion refusée par l'hôte distant";
    case 6:
      return "délai d'attente dépassé";
    case 7:
      return "commande non prise en charge";
    case 8:
      return "type d'adresse non pris en charge";
    default:
      // to_string promotes the unsigned char to int, so code 9 is shown as "9" and not as a
      // control character.
      return "code de réponse SOCKS " + std::to_string(code);
  }
}

// A chain of steps, each started by the completion of the one before: greeting, chosen method,
// credentials if asked for, request, reply. Only one read or write is pending at a time, so all
// steps can share `out_` and `in_`.
class Socks5 : public Exchange, public std::enable_shared_from_this<Socks5> {
 public:
  Socks5(beast::tcp_stream& stream, const ProxyServer& proxy, const std::string& host,
         std::uint16_t port, Done done)
      : Exchange(stream, proxy, std::move(done)),
        user_(proxy.user),
        password_(proxy.password),
        host_(host),
        port_(port) {}

  // Runs once the last handler has let go of the object, including when handlers are destroyed
  // without being called.
  ~Socks5() {
    OPENSSL_cleanse(password_.data(), password_.size());
    Forget();
  }

  void Run(std::chrono::milliseconds timeout) {
    // RFC 1928 and 1929 give each of these one byte of length.
    if (host_.size() > 255) return FailLater("Nom d'hôte trop long pour un proxy SOCKS : " + host_);
    // Checked before anything is sent because the lengths are later cast to one byte: 256 would
    // become 0 and the proxy would misread the rest.
    if (user_.size() > 255 || password_.size() > 255)
      return FailLater("Identifiant ou mot de passe trop long pour un proxy SOCKS");
    stream_.expires_after(timeout);
    // No authentication, and user name and password when there is a user.
    out_ = user_.empty() ? std::vector<unsigned char>{5, 1, 0}
                         : std::vector<unsigned char>{5, 2, 0, 2};
    Send(&Socks5::AfterGreeting);
  }

 private:
  using Step = void (Socks5::*)();

  // `out_` must stay untouched until the write completes. The handler empties it before calling
  // `next`, which may fill it again.
  void Send(Step next) {
    asio::async_write(stream_, asio::buffer(out_),
                      [self = shared_from_this(), next](const error_code& ec, std::size_t) {
                        self->Forget();
                        if (ec) return self->FailWith(ec);
                        (self.get()->*next)();
                      });
  }
  // Completes only when exactly `n` bytes are there, so nothing beyond the reply is taken from the
  // socket. Each read starts again at `in_[0]` and overwrites the previous one; `n` must not
  // exceed the size of `in_`.
  void Receive(std::size_t n, Step next) {
    asio::async_read(stream_, asio::buffer(in_.data(), n),
                     [self = shared_from_this(), next](const error_code& ec, std::size_t) {
                       if (ec) return self->FailWith(ec);
                       (self.get()->*next)();
                     });
  }
  // What was sent may hold the password.
  void Forget() {
    // The bytes are wiped before clear(), which resets the size but leaves the memory as it was.
    if (!out_.empty()) OPENSSL_cleanse(out_.data(), out_.size());
    out_.clear();
  }

  void AfterGreeting() { Receive(2, &Socks5::OnMethod); }

  void OnMethod() {
    if (in_[0] != 5) return Unexpected("ce n'est pas un proxy SOCKS5");
    const unsigned char method = in_[1];
    // The proxy may choose no authentication even when a user is set; the credentials are then
    // never sent.
    if (method == 0) return SendRequest();
    if (method == 2 && !user_.empty()) return SendCredentials();
    // 0xFF means that the proxy accepts none of the methods offered, so the text depends on
    // whether a user was given.
    if (method == 0xFF) {
      return End(user_.empty() ? "Le proxy " + proxy_name_ + " demande une authentification"
                               : "Le proxy " + proxy_name_ +
                                     " n'accepte pas l'authentification par identifiant et "
                                     "mot de passe");
    }
    Unexpected("méthode d'authentification non proposée (" + std::to_string(method) + ")");
  }

  void SendCredentials() {
    // This sub-negotiation has its own version, 1 and not 5. User "bob" with password "pw" gives
    // 1, 3, "bob", 2, "pw"; an empty password is sent as length 0.
    out_.assign({1, static_cast<unsigned char>(user_.size())});
    out_.insert(out_.end(), user_.begin(), user_.end());
    out_.push_back(static_cast<unsigned char>(password_.size()));
    out_.insert(out_.end(), password_.begin(), password_.end());
    Send(&Socks5::AfterCredentials);
  }

  void AfterCredentials() { Receive(2, &Socks5::OnAuthenticated); }

  void OnAuthenticated() {
    if (in_[0] != 1) return Unexpected("réponse d'authentification SOCKS non valide");
    if (in_[1] != 0)
      return End("Le proxy " + proxy_name_ + " a refusé l'identifiant ou le mot de passe");
    SendRequest();
  }

  // CONNECT to the gateway: its address when it is one, else its name, which the proxy
  // resolves (the client may well be unable to).
  void SendRequest() {
    out_ = {5, 1, 0};
    error_code not_ip;
    // The error_code overload doesn't throw: a failure simply means that the host is a name. A
    // bracketed IPv6 address would also be taken for a name.
    const asio::ip::address address = asio::ip::make_address(host_, not_ip);
    if (not_ip) {
      out_.push_back(3);
      out_.push_back(static_cast<unsigned char>(host_.size()));
      out_.insert(out_.end(), host_.begin(), host_.end());
    } else if (address.is_v4()) {
      const auto bytes = address.to_v4().to_bytes();
      out_.push_back(1);
      out_.insert(out_.end(), bytes.begin(), bytes.end());
    } else {
      const auto bytes = address.to_v6().to_bytes();
      out_.push_back(4);
      out_.insert(out_.end(), bytes.begin(), bytes.end());
    }
    // High byte first, as the protocol wants it: port 443 is sent as 1, 187.
    out_.push_back(static_cast<unsigned char>(port_ >> 8));
    out_.push_back(static_cast<unsigned char>(port_ & 0xFF));
    Send(&Socks5::AfterRequest);
  }

  void AfterRequest() { Receive(4, &Socks5::OnReplyHead); }

  // The first four bytes are version, reply code, reserved byte and address type. On a refusal the
  // rest is left unread, since the connection is not used further.
  void OnReplyHead() {
    if (in_[0] != 5 || in_[2] != 0) return Unexpected("réponse SOCKS non valide");
    if (in_[1] != 0) return Refused(SocksReplyText(in_[1]));
    // The address the proxy connected from, which is of no use here, then its port.
    switch (in_[3]) {
      // The address and port must be read to their last byte before Succeed, or what remains would
      // be taken for the start of the TLS stream.
      case 1:
        return Receive(4 + 2, &Socks5::Succeed);
      case 4:
        return Receive(16 + 2, &Socks5::Succeed);
      case 3:
        return Receive(1, &Socks5::OnNameLength);
      default:
        return Unexpected("type d'adresse SOCKS inconnu");
    }
  }

  // The length byte is now at index 0. A name of 9 bytes leaves 11 to read with the port, and the
  // longest, 255, leaves 257, which fits `in_`.
  void OnNameLength() { Receive(std::size_t{in_[0]} + 2, &Socks5::Succeed); }

  std::string user_;
  std::string password_;
  const std::string host_;
  const std::uint16_t port_;
  std::vector<unsigned char> out_;
  std::array<unsigned char, 1 + 255 + 2> in_{};
};

}  // namespace

void OpenProxyTunnel(beast::tcp_stream& stream, const ProxyServer& proxy, const std::string& host,
                     std::uint16_t port, std::chrono::milliseconds timeout,
                     std::function<void(const std::string& error)> done) {
  if (proxy.kind == ProxyServer::Kind::kHttp) {
    // The local shared_ptr ends with this statement; from then on the handlers started by Run keep
    // the object alive.
    std::make_shared<HttpConnect>(stream, proxy, host, port, std::move(done))->Run(timeout);
  } else {
    std::make_shared<Socks5>(stream, proxy, host, port, std::move(done))->Run(timeout);
  }
}

const char* ProxyKindName(ProxyServer::Kind kind) {
  return kind == ProxyServer::Kind::kHttp ? "HTTP" : "SOCKS";
}

std::string HostAndPort(const std::string& host, std::uint16_t port) {
  // A colon can only come from an IPv6 address here, so `host` must be given without brackets or
  // port: "::1" and 443 give "[::1]:443".
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace korvel
