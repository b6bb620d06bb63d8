// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The gateway connection: a WebSocket client over TLS (Boost.Beast over OpenSSL) that runs on
// an I/O thread of its own and hands every event to the main thread, in order.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/MainThread.h"
#include "platform/SocketOptions.h"
#include "protocol/WebSocketTransport.h"

namespace korvel {

class BeastTransport : public IWebSocketTransport {
 public:
  // Outgoing text messages longer than this go out as fragments of this size.
  static constexpr std::size_t kFragmentSize = 51200;
  // Bounds the TCP connection, then each of the TLS and WebSocket handshakes.
  static constexpr std::chrono::milliseconds kConnectTimeout{10000};
  // The close code reported when the link breaks without a close handshake.
  static constexpr std::int32_t kAbnormalClosure = 1006;
  // The close code of a connection closed by this side.
  static constexpr std::int32_t kNormalClosure = 1000;

  // Connects to wss://host:port/ with the given Origin header. A link that stops answering is
  // reported as broken after `dead_link` (TCP keepalive and user timeout; nothing changes on
  // the wire).
  BeastTransport(IMainThread& main_thread, std::string host, std::uint16_t port, std::string origin,
                 DeadLinkTimings dead_link = {});
  // Closes an open connection in order (waiting a moment for the server's reply) and stops the
  // I/O thread; events still queued for the main thread are dropped.
  ~BeastTransport() override;

  void SetEvents(TransportEvents events) override;
  void Connect() override;
  void Close() override;
  bool Active() const override;
  void SendText(std::shared_ptr<const std::string> text) override;
  void SendStream(std::shared_ptr<StreamedText> text) override;
  void CheckLink(std::chrono::milliseconds deadline) override;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace korvel
