#include <gtest/gtest.h>

#include "device/UWebSocketOstrana.h"
#include "support/ManualMainThread.h"
#include "support/RecordingTransport.h"

namespace korvel {
TEST(Smoke, UnknownCall) {
  test::ManualMainThread main;
  std::vector<std::string> sent;
  TWebSocketClientOstrana client(main, std::make_unique<test::RecordingTransport>(sent));
  client.WSCMessage(R"({"call":"x.y","callId":7})");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], R"({"callId":7,"answer":"x.y","results":{"success":false,"message":"fonction non support\u00E9e"},"success":true})");
}
}  // namespace korvel
