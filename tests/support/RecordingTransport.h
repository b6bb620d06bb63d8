#pragma once
// A transport that keeps every text the client sends, for tests of the envelope. It never
// connects.

#include <string>
#include <vector>

#include "device/WebSocketTransport.h"

namespace korvel::test {

class RecordingTransport : public IWebSocketTransport {
 public:
  explicit RecordingTransport(std::vector<std::string>& sent) : sent_(sent) {}
  void SetEvents(TransportEvents) override {}
  void Connect() override {}
  void Close() override {}
  bool Active() const override { return false; }
  void SendText(std::shared_ptr<const std::string> text) override { sent_.push_back(*text); }

 private:
  std::vector<std::string>& sent_;
};

}  // namespace korvel::test
