#pragma once
// A transport that keeps every text the client sends, for tests of the envelope.

#include <string>
#include <vector>

#include "device/WebSocketTransport.h"

namespace korvel::test {

class RecordingTransport : public IWebSocketTransport {
 public:
  explicit RecordingTransport(std::vector<std::string>& sent) : sent_(sent) {}
  void SendText(std::shared_ptr<const std::string> text) override { sent_.push_back(*text); }

 private:
  std::vector<std::string>& sent_;
};

}  // namespace korvel::test
