// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/TestGateway.h"

#include <cstdlib>
#include <stdexcept>

#include "gateway/Certificates.h"

namespace korvel::test {
namespace {

// Writes a throw-away certificate authority and three server certificates to a temporary folder,
// once per process and on first use. Each TestGateway serves one of the three pairs, and the
// clients it makes connect to it as "localhost" with the account it registered. ClientEvents hooks
// into a client and turns its callbacks into lines of text that a test can compare.
struct PKIHolder {
  PKIHolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvel-pki-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    TestPKI& p = pki;
    p.dir = pattern;
    const auto write = [&](const gateway::PemPair& pair, const char* name,
                           std::filesystem::path& cert, std::filesystem::path& key) {
      cert = p.dir / (std::string(name) + ".pem");
      key = p.dir / (std::string(name) + ".key");
      gateway::WritePem(cert, pair.certificate, false);
      gateway::WritePem(key, pair.key, true);
    };
    const gateway::PemPair ca = gateway::MakeCertificateAuthority("Korvel Test CA");
    p.ca_file = p.dir / "ca.pem";
    gateway::WritePem(p.ca_file, ca.certificate, false);
    p.ca_key = p.dir / "ca.key";
    gateway::WritePem(p.ca_key, ca.key, true);
    write(gateway::IssueServerCertificate(ca, gateway::DevelopmentHosts()), "server", p.server_cert,
          p.server_key);
    // Signed by the same authority as the server's, but for a name no client here asks for: the
    // chain holds and the host name does not match.
    write(gateway::IssueServerCertificate(ca, {"autre.invalid"}), "other-host", p.other_host_cert,
          p.other_host_key);
    // The reverse case: the names are right, but the issuer is an authority whose certificate is
    // not in ca.pem, so the chain leads to nothing trusted.
    const gateway::PemPair rogue = gateway::MakeCertificateAuthority("Korvel Rogue CA");
    write(gateway::IssueServerCertificate(rogue, {"localhost", "127.0.0.1"}), "untrusted",
          p.untrusted_cert, p.untrusted_key);
    // OpenSSL takes its default trusted certificates from this file, so it must be set before a
    // client loads them. It stays set for the rest of the process.
    setenv("SSL_CERT_FILE", p.ca_file.c_str(), 1);
  }
  ~PKIHolder() {
    std::error_code ignored;
    std::filesystem::remove_all(pki.dir, ignored);
  }
  TestPKI pki;
};

}  // namespace

const TestPKI& TestPKI::Get() {
  // A function-local static: built by the first caller, even with several threads, and destroyed
  // at normal exit, which removes the folder. If the constructor throws, the next call tries
  // again.
  static const PKIHolder holder;
  return holder.pki;
}

TestGateway::TestGateway(Certificate certificate) {
  const TestPKI& pki = TestPKI::Get();
  gateway::DevGateway::Options options;
  switch (certificate) {
    case Certificate::kTrusted:
      options.certificate_file = pki.server_cert;
      options.key_file = pki.server_key;
      break;
    case Certificate::kOtherHost:
      options.certificate_file = pki.other_host_cert;
      options.key_file = pki.other_host_key;
      break;
    case Certificate::kUntrusted:
      options.certificate_file = pki.untrusted_cert;
      options.key_file = pki.untrusted_key;
      break;
  }
  gateway_ = std::make_unique<gateway::DevGateway>(options);
  gateway_->SetAccount(kLogin, kPassword);
}

std::unique_ptr<GatewayClient> TestGateway::MakeClient(IMainThread& main_thread,
                                                       const std::string& origin) const {
  auto client = std::make_unique<GatewayClient>(main_thread, "localhost", Port(), origin);
  UseTestAccount(*client);
  return client;
}

void UseTestAccount(GatewayClient& client) {
  client.SetLogin(TestGateway::kLogin);
  client.SetPassword(TestGateway::kPassword);
  client.SetGUID(TestGateway::kGUID);
}

// The handlers capture this object, so it must outlive every callback of the client. They take the
// place of handlers set before.
ClientEvents::ClientEvents(GatewayClient& client) {
  client.OnBeforeConnect = [this](GatewayClient&) { lines_.push_back("BeforeConnect"); };
  client.OnConnect = [this](GatewayClient&) { lines_.push_back("Connect"); };
  client.OnDisconnect = [this](GatewayClient&, std::int32_t code) {
    lines_.push_back("Disconnect " + std::to_string(code));
  };
  client.OnError = [this](GatewayClient&, const std::string& error) {
    lines_.push_back("Error " + error);
  };
  client.OnException = [this](GatewayClient&, const Exception& e) {
    lines_.push_back(std::string("Exception ") + e.ClassName() + " : " + e.Message());
  };
  client.OnReconnectCountdown = [this](GatewayClient&, std::int32_t seconds) {
    lines_.push_back("Notify " + std::to_string(seconds));
  };
  client.OnAction = [this](GatewayClient&, ActionType type, const std::string& name,
                           const std::string& detail) {
    // Every type other than Connected is written as "Disconnected".
    const char* kind = type == ActionType::Connected ? "Connected" : "Disconnected";
    lines_.push_back(std::string("Action ") + kind + " " + name + " | " + detail);
  };
  client.OnLog = [this](GatewayClient&, const std::string& text) { logs.push_back(text); };
  client.OnMessage = [this](GatewayClient&, const std::string& text) {
    // Keeps the first 4096 bytes at most: a text of 5000 bytes is stored as 4096, so large
    // messages do not pile up in memory.
    received.push_back(text.size() > 4096 ? text.substr(0, 4096) : text);
  };
  client.OnMessageSent = [this](GatewayClient&, const std::string& text) {
    sent.push_back(text.size() > 4096 ? text.substr(0, 4096) : text);
  };
}

std::vector<std::string> ClientEvents::Take() {
  // Hands over the lines and leaves the list empty, so the next call returns only what came since.
  // The logs and the texts received and sent stay.
  return std::exchange(lines_, {});
}

std::size_t ClientEvents::Count(const std::string& prefix) const {
  std::size_t n = 0;
  // rfind from position 0 matches only at the start of a line: with "Connect" and "Disconnect 5"
  // recorded, the prefix "Connect" counts 1.
  for (const std::string& line : lines_) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

}  // namespace korvel::test
