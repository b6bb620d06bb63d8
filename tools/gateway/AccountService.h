// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The development account service: the account page and the workspace that the product opens
// signed in by an auto-login value, with a browser of the device's libraries. It stands in for
// the service's account web application in tests and in the demo; the development gateway
// serves it over HTTPS on its own port, by the Host of each request.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvel::gateway {

class DeviceLink;
struct RequestTarget;

struct WebRequest {
  std::string method;
  std::string host;    // the Host header
  std::string target;  // "/path?query"
  std::string cookie;  // the Cookie header
};

struct WebResponse {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// A device logged in under an account, as its `device.login` named it.
struct ConnectedDevice {
  std::string name;
  std::string uid;
  std::shared_ptr<DeviceLink> link;
};

// What the service asks of the gateway that serves it.
struct AccountDirectory {
  // The password of an account; nothing for an unknown login.
  std::function<std::optional<std::string>(const std::string& login)> password_of;
  // The devices connected under a login, the latest last.
  std::function<std::vector<ConnectedDevice>(const std::string& login)> devices_of;
  std::function<void(const std::string&)> log;
};

class AccountService {
 public:
  // `domain`: the service domain, port included when it is not 443 ("korvel.localhost:8443").
  AccountService(std::string domain, AccountDirectory directory);

  // Answers `request` through `respond`, at once or once the device has answered what the
  // page needs. Runs on the gateway's thread, where the device's answers arrive too.
  void Handle(const WebRequest& request, std::function<void(WebResponse)> respond);

  static constexpr const char* kSessionCookie = "korvel_session";

 private:
  using Respond = std::function<void(WebResponse)>;
  struct SignIn;

  SignIn SignInFrom(const RequestTarget& target, const char* page) const;
  void ServeAccountPage(const RequestTarget& target, const Respond& respond) const;
  void ServeWorkspace(const RequestTarget& target, const WebRequest& request, Respond respond);
  void ServeLibraries(const std::string& login,
                      std::vector<std::pair<std::string, std::string>> headers,
                      Respond respond) const;
  void ServeBrowse(const RequestTarget& target, const std::string& login, Respond respond) const;
  void ServeDownload(const RequestTarget& target, const std::string& login, Respond respond) const;
  WebResponse Logout(const WebRequest& request);

  // The login of the request's session, if it has one.
  std::optional<std::string> SessionLogin(const WebRequest& request) const;
  std::string OpenSession(const std::string& login);
  void CloseSession(const WebRequest& request);

  const std::string account_host_;
  const std::string workspace_host_;
  const AccountDirectory directory_;
  std::map<std::string, std::string> sessions_;  // token: login
  std::deque<std::string> session_order_;        // oldest first
};

}  // namespace korvel::gateway
