#pragma once
// The connection under the device client: one WebSocket text channel to the gateway.

#include <memory>
#include <string>

namespace korvel {

class IWebSocketTransport {
 public:
  virtual ~IWebSocketTransport() = default;
  // Queues one text message; the transport keeps the text alive until it is written.
  virtual void SendText(std::shared_ptr<const std::string> text) = 0;
};

}  // namespace korvel
