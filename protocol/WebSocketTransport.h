// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The connection under the device client: one WebSocket text channel to the gateway.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/Errors.h"
#include "protocol/ContentExtractor.h"
#include "protocol/ProxyServer.h"
#include "protocol/ReceivedContent.h"
#include "protocol/StreamedText.h"

struct ssl_ctx_st;

namespace korvel {

// What the connection reports to its owner. Every event but OnConfigureTls runs on the main
// thread, in the order things happened on the connection.
struct TransportEvents {
  // The WebSocket connection is established.
  std::function<void()> OnConnect;
  // The connection is gone, with the WebSocket close code.
  std::function<void(std::int32_t code)> OnDisconnect;
  // One whole text message; `content` is set when the message's long content was taken out of
  // it while it arrived (OnOpenContent).
  std::function<void(std::string text, std::shared_ptr<ReceivedContent> content)> OnMessage;
  // One text message longer than the connection keeps (MessageReader::kMaxText), dropped as it
  // arrived: `outline` is what its answer needs (OversizedMessage::Outline).
  std::function<void(std::string outline)> OnOversizedMessage;
  // A failure reported as a text: a refused WebSocket handshake, a broken link.
  std::function<void(const std::string& error)> OnError;
  // A failure reported as an error object: a failed attempt before the WebSocket exists, an
  // orderly close by the server.
  std::function<void(const Exception& e)> OnException;
  // Runs on the connecting thread once per attempt, before the TLS handshake: sets up the
  // TLS layer of the attempt. Must not touch the owner's state.
  std::function<void(ssl_ctx_st* context)> OnConfigureTls;
  // Runs on the connecting thread at the start of each attempt: the way to the gateway at
  // host:port. Unset, the attempt goes straight to it. Must not touch the owner's state.
  std::function<ProxyPlan(const std::string& host, std::uint16_t port)> OnProxyLookup;
  // Runs on the connecting thread when a long text message reaches the content of a call
  // (ContentExtractor): where that content goes while it arrives, or null to keep it in the
  // message. Must not touch the owner's state.
  ContentExtractor::Opener OnOpenContent;
};

class IWebSocketTransport {
 public:
  virtual ~IWebSocketTransport() = default;
  // Given once, before the first Connect.
  virtual void SetEvents(TransportEvents events) = 0;
  // Starts a connection attempt in the background and returns at once; does nothing while an
  // attempt is still running. The outcome comes as OnConnect, or as OnError/OnException.
  virtual void Connect() = 0;
  // Closes the established connection; OnDisconnect runs before this returns, and nothing of
  // that connection is reported afterwards.
  virtual void Close() = 0;
  // Whether the connection is established (from OnConnect until it ends).
  virtual bool Active() const = 0;
  // Queues one text message; the transport keeps the text alive until it is written.
  virtual void SendText(std::shared_ptr<const std::string> text) = 0;
  // Queues one text message that is still being written: its pieces go out in the same
  // fragments as a whole text's would, as they come. A text that fails midway ends the
  // connection (a message cut short must never look whole). The transport cancels the text
  // when it cannot send it.
  virtual void SendStream(std::shared_ptr<StreamedText> text) = 0;
  // Checks the established connection now (the network changed under it): a ping that must be
  // answered within `deadline`, else the link is reported broken as any broken link is
  // (OnError, then OnDisconnect with 1006). Does nothing without a connection, nor while a
  // check is waiting for its answer.
  virtual void CheckLink(std::chrono::milliseconds deadline) = 0;
};

}  // namespace korvel
