// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The development gateway as tests use it: certificates made at test time, a gateway on a free
// loopback port with one account, device clients pointed at it, and a record of their events.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "device/GatewayClient.h"
#include "gateway/DevGateway.h"

namespace korvel::test {

// Certificates made once per test program in a temporary folder, removed at exit. The first
// Get() points SSL_CERT_FILE at the test authority, so that the process trusts it as it trusts
// the system's roots.
struct TestPKI {
  std::filesystem::path dir;
  std::filesystem::path ca_file;  // the trusted test authority
  std::filesystem::path ca_key;   // its key, for certificates a test crafts
  // For localhost, 127.0.0.1 and the account service's hosts (DevelopmentHosts), issued by the
  // test authority.
  std::filesystem::path server_cert, server_key;
  // For another host name, issued by the test authority.
  std::filesystem::path other_host_cert, other_host_key;
  // For localhost, issued by an authority nobody trusts.
  std::filesystem::path untrusted_cert, untrusted_key;

  static const TestPKI& Get();
};

class TestGateway {
 public:
  enum class Certificate { kTrusted, kOtherHost, kUntrusted };
  static constexpr const char* kLogin = "ann@example.com";
  static constexpr const char* kPassword = "mot de passe";
  static constexpr const char* kGUID = "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}";
  static constexpr const char* kOrigin = "korvel_device";

  explicit TestGateway(Certificate certificate = Certificate::kTrusted);

  gateway::DevGateway& operator*() { return *gateway_; }
  gateway::DevGateway* operator->() { return gateway_.get(); }
  std::uint16_t Port() const { return gateway_->Port(); }

  // A client of this gateway at "localhost", with the account's credentials and the GUID set.
  std::unique_ptr<GatewayClient> MakeClient(IMainThread& main_thread,
                                            const std::string& origin = kOrigin) const;

 private:
  std::unique_ptr<gateway::DevGateway> gateway_;
};

// Gives `client` the test account's login, password and GUID, as TestGateway accepts them.
void UseTestAccount(GatewayClient& client);

// The events of a client, one line each, in the order raised:
//   "BeforeConnect", "Connect", "Disconnect <code>", "Error <text>",
//   "Exception <kind> : <message>", "Notify <seconds>",
//   "Action <Connected|Disconnected> <name> | <detail>".
// OnLog texts and messages are kept apart.
class ClientEvents {
 public:
  explicit ClientEvents(GatewayClient& client);

  // The lines so far; Take() also forgets them.
  const std::vector<std::string>& Lines() const { return lines_; }
  std::vector<std::string> Take();
  // How many lines begin with `prefix`.
  std::size_t Count(const std::string& prefix) const;

  std::vector<std::string> logs;
  std::vector<std::string> received;  // OnMessage
  std::vector<std::string> sent;      // OnMessageSent

 private:
  std::vector<std::string> lines_;
};

}  // namespace korvel::test
