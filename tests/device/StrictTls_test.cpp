// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The TLS rules of the connection against crafted servers: certificates made by the test with
// the openssl program and the test authority, served by the development gateway, by
// `openssl s_server`, or by a server of the test's own on the TLS library. The name is checked
// against subjectAltName only; TLS 1.2 takes ECDHE with AEAD suites only; renegotiation is
// refused; a stapled OCSP response is asked for and checked, and a must-staple certificate
// needs a valid one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/ChildProcess.h"
#include "support/Loopback.h"
#include "support/ManualMainThread.h"
#include "support/TestGateway.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;
using test::ClientEvents;
using test::ManualMainThread;
using test::TestGateway;
using testing::HasSubstr;
using testing::StartsWith;
using CS = ConnectionState;
namespace fs = std::filesystem;

// Certificates and OCSP responses made with the openssl program in a folder of the test's own,
// issued by the test authority the process trusts.
class Crafted {
 public:
  Crafted() {
    std::string pattern = (fs::temp_directory_path() / "korvel-crafted-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    const test::TestPKI& pki = test::TestPKI::Get();
    ca_ = pki.ca_file;
    ca_key_ = pki.ca_key;
  }
  ~Crafted() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  struct Pair {
    fs::path certificate, key;
  };
  // A server certificate for `name`: with `san` listing it as a DNS name or not at all (the
  // common name only), an RSA or EC key, and the must-staple feature when asked.
  Pair Issue(const std::string& label, const std::string& name, bool san, bool rsa = false,
             bool must_staple = false) {
    Pair pair{dir_ / (label + ".pem"), dir_ / (label + ".key")};
    const fs::path extensions = dir_ / (label + ".ext");
    std::ofstream(extensions) << "basicConstraints=critical,CA:FALSE\n"
                              << "keyUsage=critical,digitalSignature,keyEncipherment\n"
                              << "extendedKeyUsage=serverAuth\n"
                              << (san ? "subjectAltName=DNS:" + name + "\n" : "")
                              << (must_staple ? "tlsfeature=status_request\n" : "");
    Run("openssl genpkey -algorithm " +
        std::string(rsa ? "RSA -pkeyopt rsa_keygen_bits:2048"
                        : "EC -pkeyopt ec_paramgen_curve:P-256") +
        " -out " + pair.key.string());
    Run("openssl req -new -key " + pair.key.string() + " -subj /CN=" + name + " -out " +
        (dir_ / (label + ".csr")).string());
    Run("openssl x509 -req -in " + (dir_ / (label + ".csr")).string() + " -CA " + ca_.string() +
        " -CAkey " + ca_key_.string() + " -set_serial " + std::to_string(++serial_ + 1000) +
        " -days 30 -sha256 -extfile " + extensions.string() + " -out " + pair.certificate.string());
    return pair;
  }

  // A self-signed authority nobody trusts, to sign what should not be believed.
  Pair Rogue() {
    Pair pair{dir_ / "rogue.pem", dir_ / "rogue.key"};
    Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30 "
        "-subj /CN=Rogue -keyout " +
        pair.key.string() + " -out " + pair.certificate.string());
    return pair;
  }

  enum class Status { kGood, kRevoked };
  // A DER OCSP response for `certificate`, signed by `signer` (the test authority unless
  // given).
  fs::path Staple(const Pair& certificate, Status status, const Pair* signer = nullptr) {
    const std::string label = certificate.certificate.stem().string() +
                              (status == Status::kGood ? "-good" : "-revoked") +
                              (signer != nullptr ? "-rogue" : "");
    const fs::path request = dir_ / (label + ".req");
    const fs::path index = dir_ / (label + ".index");
    const fs::path response = dir_ / (label + ".der");
    Run("openssl ocsp -issuer " + ca_.string() + " -cert " + certificate.certificate.string() +
        " -no_nonce -reqout " + request.string());
    // One line of the authority's index: status, expiry, revocation time, serial, file, name.
    std::ofstream(index) << (status == Status::kGood ? "V" : "R") << "\t301231235959Z\t"
                         << (status == Status::kGood ? "" : "240101000000Z") << "\t"
                         << Serial(certificate.certificate) << "\tunknown\t/CN=localhost\n";
    const fs::path rsigner = signer != nullptr ? signer->certificate : ca_;
    const fs::path rkey = signer != nullptr ? signer->key : ca_key_;
    Run("openssl ocsp -index " + index.string() + " -CA " + ca_.string() + " -rsigner " +
        rsigner.string() + " -rkey " + rkey.string() + " -reqin " + request.string() +
        " -respout " + response.string() + " -ndays 1");
    return response;
  }

 private:
  void Run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
      throw std::runtime_error("failed: " + command);
  }
  // The certificate's serial number in hexadecimal, as the authority's index holds it.
  std::string Serial(const fs::path& certificate) {
    FILE* out = popen(("openssl x509 -noout -serial -in " + certificate.string()).c_str(), "r");
    if (out == nullptr) throw std::runtime_error("openssl x509 cannot be run");
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, out) != nullptr;
    pclose(out);
    const std::string text = read ? line : "";
    if (text.rfind("serial=", 0) != 0) throw std::runtime_error("no serial number");
    return text.substr(7, text.find_first_of("\r\n") - 7);
  }

  fs::path dir_;
  fs::path ca_;
  fs::path ca_key_;
  int serial_ = 0;
};

// The outcome of one attempt of a device client of localhost:`port`: "Connect", or the line of
// the failure.
std::string Attempt(std::uint16_t port) {
  ManualMainThread main;
  GatewayClient client(main, "localhost", port, TestGateway::kOrigin);
  ClientEvents events(client);
  test::UseTestAccount(client);
  client.SetActive(true);
  main.RunUntil([&] {
    return client.CurrentConnectionState() == CS::Connected ||
           events.Count("Exception") + events.Count("Error") > 0;
  });
  main.RunPending();
  if (client.CurrentConnectionState() == CS::Connected) return "Connect";
  return events.Lines().empty() ? "(nothing)" : events.Lines().back();
}

std::unique_ptr<gateway::DevGateway> GatewayWith(const Crafted::Pair& pair,
                                                 const fs::path& staple = {}) {
  gateway::DevGateway::Options options;
  options.certificate_file = pair.certificate;
  options.key_file = pair.key;
  options.ocsp_response_file = staple;
  auto gateway = std::make_unique<gateway::DevGateway>(options);
  gateway->SetAccount(TestGateway::kLogin, TestGateway::kPassword);
  return gateway;
}

TEST(StrictTls, TheNameIsCheckedAgainstSubjectAltNameOnly) {
  Crafted crafted;
  const auto with_san = crafted.Issue("with-san", "localhost", true);
  const auto common_name_only = crafted.Issue("cn-only", "localhost", false);
  EXPECT_EQ(Attempt(GatewayWith(with_san)->Port()), "Connect");
  const std::string refused = Attempt(GatewayWith(common_name_only)->Port());
  EXPECT_THAT(refused, StartsWith("Exception Exception : Négociation TLS avec localhost "
                                  "impossible : certificate verify failed"));
  EXPECT_THAT(refused, HasSubstr("(hostname mismatch)"));
}

// TLS 1.2 servers that pick one suite: only ECDHE with authenticated encryption is taken.
TEST(StrictTls, Tls12TakesEcdheWithAeadSuitesOnly) {
  Crafted crafted;
  const auto rsa = crafted.Issue("rsa", "localhost", true, true);
  const struct {
    const char* suite;
    bool taken;
  } cases[] = {
      {"ECDHE-RSA-AES128-GCM-SHA256", true},
      {"ECDHE-RSA-CHACHA20-POLY1305", true},
      {"AES128-GCM-SHA256", false},        // static RSA key exchange
      {"AES256-SHA256", false},            // static RSA, CBC
      {"ECDHE-RSA-AES128-SHA256", false},  // CBC
      {"ECDHE-RSA-AES256-SHA", false},     // CBC, SHA-1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suite);
    const std::uint16_t port = test::FreeLoopbackPort();
    test::ChildProcess server({"openssl", "s_server", "-accept", std::to_string(port), "-cert",
                               rsa.certificate.string(), "-key", rsa.key.string(), "-tls1_2",
                               "-cipher", c.suite, "-www"});
    ASSERT_TRUE(server.WaitListening(port)) << server.Output();
    const std::string outcome = Attempt(port);
    if (c.taken) {
      // TLS went through; s_server is no WebSocket server.
      EXPECT_THAT(outcome, StartsWith("Error Connexion WebSocket refusée par le serveur"));
    } else {
      EXPECT_THAT(outcome, StartsWith("Exception Exception : Négociation TLS avec localhost "
                                      "impossible : "));
    }
  }
}

// A TLS 1.2 server of the test's own that asks for a renegotiation once the client has spoken,
// and counts the client's hellos.
class RenegotiatingServer {
 public:
  RenegotiatingServer() {
    const test::TestPKI& pki = test::TestPKI::Get();
    context_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_max_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_use_certificate_chain_file(context_, pki.server_cert.c_str());
    SSL_CTX_use_PrivateKey_file(context_, pki.server_key.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_set_msg_callback(context_, [](int write_p, int, int content_type, const void* buf,
                                          std::size_t len, SSL* ssl, void*) {
      if (write_p == 0 && content_type == SSL3_RT_HANDSHAKE && len > 0 &&
          *static_cast<const unsigned char*>(buf) == SSL3_MT_CLIENT_HELLO) {
        ++static_cast<RenegotiatingServer*>(SSL_get_app_data(ssl))->hellos_;
      }
    });
    const test::LoopbackSocket bound = test::BindLoopback();
    listener_ = bound.fd;
    port_ = bound.port;
    listen(listener_, 1);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RenegotiatingServer() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
    SSL_CTX_free(context_);
  }
  std::uint16_t Port() const { return port_; }
  int Hellos() const { return hellos_; }
  bool Asked() const { return asked_; }

 private:
  void Serve() {
    const int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    SSL* ssl = SSL_new(context_);
    SSL_set_app_data(ssl, this);
    SSL_set_fd(ssl, fd);
    char request[4096];
    if (SSL_accept(ssl) == 1 && SSL_read(ssl, request, sizeof request) > 0) {
      asked_ = SSL_renegotiate(ssl) == 1 && SSL_do_handshake(ssl) == 1;
      // Reads on: a client that takes the request renegotiates here.
      while (SSL_read(ssl, request, sizeof request) > 0) {
      }
    }
    ERR_clear_error();
    SSL_free(ssl);
    close(fd);
  }

  SSL_CTX* context_ = nullptr;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<int> hellos_{0};
  std::atomic<bool> asked_{false};
  std::thread thread_;
};

TEST(StrictTls, ServerInitiatedRenegotiationIsRefused) {
  RenegotiatingServer server;
  const std::string outcome = Attempt(server.Port());
  EXPECT_THAT(outcome, StartsWith("Error Connexion WebSocket refusée par le serveur"));
  EXPECT_TRUE(server.Asked());
  EXPECT_EQ(server.Hellos(), 1);
}

TEST(StrictTls, AStapledResponseIsCheckedAndMustStapleNeedsAValidOne) {
  Crafted crafted;
  const auto plain = crafted.Issue("plain", "localhost", true);
  const auto must_staple = crafted.Issue("must-staple", "localhost", true, false, true);
  const auto rogue = crafted.Rogue();
  const std::string revoked =
      "Exception Exception : Négociation TLS avec localhost impossible : certificat du serveur "
      "révoqué d'après sa réponse OCSP agrafée";
  const std::string missing =
      "Exception Exception : Négociation TLS avec localhost impossible : le certificat du serveur "
      "exige une réponse OCSP agrafée (must-staple) et le serveur n'en a fourni aucune de "
      "valide";
  const struct {
    const char* label;
    const Crafted::Pair& pair;
    fs::path staple;
    std::string outcome;
  } cases[] = {
      {"no staple", plain, {}, "Connect"},
      {"good staple", plain, crafted.Staple(plain, Crafted::Status::kGood), "Connect"},
      {"revoked staple", plain, crafted.Staple(plain, Crafted::Status::kRevoked), revoked},
      // Signed by nobody the client trusts: it says nothing.
      {"revoked staple from a stranger", plain,
       crafted.Staple(plain, Crafted::Status::kRevoked, &rogue), "Connect"},
      // About another certificate: it says nothing of this one.
      {"staple of another certificate", plain,
       crafted.Staple(must_staple, Crafted::Status::kRevoked), "Connect"},
      {"must-staple without staple", must_staple, {}, missing},
      {"must-staple with a stranger's staple", must_staple,
       crafted.Staple(must_staple, Crafted::Status::kGood, &rogue), missing},
      {"must-staple with a good staple", must_staple,
       crafted.Staple(must_staple, Crafted::Status::kGood), "Connect"},
      {"must-staple, revoked", must_staple, crafted.Staple(must_staple, Crafted::Status::kRevoked),
       revoked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Attempt(GatewayWith(c.pair, c.staple)->Port()), c.outcome);
  }
}

}  // namespace
}  // namespace korvel
