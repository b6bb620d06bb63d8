// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A transport that never connects and hands every text the client sends to a function: the
// dispatcher and the file service driven without a network (tests, benchmarks, fuzzing).

#include <functional>
#include <utility>

#include "protocol/WebSocketTransport.h"

namespace korvel {

class TextSinkTransport : public IWebSocketTransport {
 public:
  using Sink = std::function<void(std::shared_ptr<const std::string> text)>;
  explicit TextSinkTransport(Sink sink) : sink_(std::move(sink)) {}

  void SetEvents(TransportEvents) override {}
  void Connect() override {}
  void Close() override {}
  bool Active() const override { return false; }
  void CheckLink(std::chrono::milliseconds) override {}
  void SendText(std::shared_ptr<const std::string> text) override { sink_(std::move(text)); }
  // Never connected, like SendText it takes the text anyway: whole, once it is written.
  void SendStream(std::shared_ptr<StreamedText> text) override {
    if (auto whole = text->WaitForWhole())
      sink_(std::make_shared<const std::string>(std::move(*whole)));
  }

 private:
  Sink sink_;
};

}  // namespace korvel
