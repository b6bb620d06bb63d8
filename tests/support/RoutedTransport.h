// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A transport that hands another one the way to the gateway for each attempt (OnProxyLookup),
// whatever events its owner sets: a device client through a proxy chosen by the test.

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "protocol/WebSocketTransport.h"

namespace korvel::test {

class RoutedTransport : public IWebSocketTransport {
 public:
  using Lookup = std::function<ProxyPlan(const std::string& host, std::uint16_t port)>;

  RoutedTransport(std::unique_ptr<IWebSocketTransport> inner, Lookup lookup)
      : inner_(std::move(inner)), lookup_(std::move(lookup)) {}

  void SetEvents(TransportEvents events) override {
    events.OnProxyLookup = lookup_;
    inner_->SetEvents(std::move(events));
  }
  void Connect() override { inner_->Connect(); }
  void Close() override { inner_->Close(); }
  bool Active() const override { return inner_->Active(); }
  void SendText(std::shared_ptr<const std::string> text) override {
    inner_->SendText(std::move(text));
  }
  void SendStream(std::shared_ptr<StreamedText> text) override {
    inner_->SendStream(std::move(text));
  }
  void CheckLink(std::chrono::milliseconds deadline) override { inner_->CheckLink(deadline); }

 private:
  std::unique_ptr<IWebSocketTransport> inner_;
  Lookup lookup_;
};

}  // namespace korvel::test
