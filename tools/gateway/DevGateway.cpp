// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "gateway/DevGateway.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "base/JSONValue.h"
#include "gateway/AccountService.h"
#include "gateway/Certificates.h"
#include "gateway/DeviceSession.h"
#include "gateway/GatewayListener.h"
#include "gateway/GatewayState.h"

namespace korvel::gateway {

DevGateway::DevGateway(Options options) : impl_(std::make_shared<Impl>(std::move(options))) {
  Impl& gw = *impl_;
  Listen(gw);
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
      auto shown = static_cast<DeviceSession*>(device.get())->DeviceOfLocked(login);
      if (shown) found.push_back(std::move(*shown));
    }
    return found;
  };
  directory.log = [&gw](const std::string& line) { gw.Log(line); };
  gw.service = std::make_unique<AccountService>(gw.service_domain, std::move(directory));
  AcceptConnections(gw);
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
    return device && static_cast<DeviceSession*>(device.get())->OpenLocked();
  });
  return device && static_cast<DeviceSession*>(device.get())->OpenLocked() ? device : nullptr;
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
