// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include "device/GatewayClient.h"
#include "protocol/Dispatcher.h"
#include "support/ManualMainThread.h"
#include "support/RecordingTransport.h"

namespace korvel {
namespace {

// The answer the dispatcher sends when it cannot handle a message.
std::string DispatchFailure(const std::string& wire_message) {
  // The message is inserted as it stands, so callers pass it already escaped for JSON. The zero
  // number and empty name show that the failure is tied to no call. The outer success stays true
  // even though the one in the results is false.
  return R"({"callId":0,"answer":"","results":{"success":false,"message":")" + wire_message +
         R"("},"success":true})";
}

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() : client_(main_, test::RecordingTransport(sent_)) {
    // The three handlers write to one list with a prefix each, so a test can check the order of
    // events as well as their texts.
    client_.OnMessage = [this](GatewayClient&, const std::string& t) {
      events_.push_back("message:" + t);
    };
    client_.OnMessageBeforeSent = [this](GatewayClient&, const std::string& t) {
      events_.push_back("before:" + t);
    };
    client_.OnMessageSent = [this](GatewayClient&, const std::string& t) {
      events_.push_back("sent:" + t);
    };
  }

  // Hands one received text to the client and runs the main thread until it is dealt with.
  void Receive(std::string text) {
    // Handling may still be in progress when HandleMessage returns, hence the wait. A failed
    // ASSERT leaves only this helper, not the calling test, which goes on to its own checks.
    client_.HandleMessage(std::move(text));
    ASSERT_TRUE(main_.RunUntil([this] { return !client_.HasCallsInProgress(); }));
  }

  // Registers a pending call whose answers are recorded as "flag|message".
  std::int32_t Pending(const std::string& name) {
    // The client chooses the number and hands it to the builder, which must write it into the text
    // for an answer to match. The builder captures name by reference, so it has to run before
    // SendCall returns. The answer callback may run later and therefore captures only the fixture.
    return client_.SendCall(
        name, [this](bool ok, const std::string& m) { answers_.push_back((ok ? "1|" : "0|") + m); },
        [&](std::int32_t id) {
          return R"({"call":")" + name + R"(","callId":)" + std::to_string(id) + "}";
        });
  }

  // Declaration order matters: client_ is last because its constructor uses main_ and sent_. It is
  // also destroyed first, while the vectors its callbacks write to still exist.
  test::ManualMainThread main_;
  std::vector<std::string> sent_;
  std::vector<std::string> events_;
  std::vector<std::string> answers_;
  GatewayClient client_;
};

TEST_F(DispatcherTest, AnswersWhatItCannotHandle) {
  struct Case {
    std::string received;
    std::string answer;  // empty: nothing is sent
  };
  const std::string not_int = "Exception [EConvertError] : ";
  // A callId is accepted as a number or a string, but its whole text must be a 32-bit integer:
  // "+12" and "-2147483648" pass, while 1.5, 1e2, 2147483648 and "7 " fail. A missing number or an
  // object is quoted as empty text, and null as 'null'. Once call and number are readable, the
  // reply carries both, even if params is not an object, and a call given as 7 is named "7". A
  // message without a call, or an answer to an unknown number, gets no reply, even when its
  // results are malformed.
  const Case cases[] = {
      {"hello", DispatchFailure("Exception [Exception] : Message JSON non valide: hello")},
      {"", DispatchFailure("Exception [Exception] : Message JSON non valide: ")},
      {"{\"call\":\"x\",",
       DispatchFailure(R"(Exception [Exception] : Message JSON non valide: {\"call\":\"x\",)")},
      {"[1,2]", DispatchFailure("Exception [EInvalidCast] : Transtypage de classe incorrect")},
      {"\"call\"", DispatchFailure("Exception [EInvalidCast] : Transtypage de classe incorrect")},
      {R"({"call":"x"})",
       DispatchFailure(not_int + "'' n'est pas une valeur enti\\u00E8re correcte")},
      {R"({"call":"x","callId":1.5})",
       DispatchFailure(not_int + "'1.5' n'est pas une valeur enti\\u00E8re correcte")},
      {R"({"call":"x","callId":1e2})",
       DispatchFailure(not_int + "'1e2' n'est pas une valeur enti\\u00E8re correcte")},
      {R"({"call":"x","callId":2147483648})",
       DispatchFailure(not_int + "'2147483648' n'est pas une valeur enti\\u00E8re correcte")},
      {R"({"call":"x","callId":"abc"})",
       DispatchFailure(not_int + "'abc' n'est pas une valeur enti\\u00E8re correcte")},
      {R"({"call":"x","callId":"7 "})",
       DispatchFailure(not_int + "'7 ' n'est pas une valeur enti\\u00E8re correcte")},
      {R"({"call":"x","callId":null})",
       DispatchFailure(not_int + "'null' n'est pas une valeur enti\\u00E8re correcte")},
      {R"({"call":"x","callId":{}})",
       DispatchFailure(not_int + "'' n'est pas une valeur enti\\u00E8re correcte")},
      {R"({"call":"x.y","callId":7})",
       R"({"callId":7,"answer":"x.y","results":{"success":false,"message":"fonction non support\u00E9e"},"success":true})"},
      {R"({"callId":"-2147483648","call":"a/\u00e9","params":5})",
       R"({"callId":-2147483648,"answer":"a\/\u00E9","results":{"success":false,"message":"fonction non support\u00E9e"},"success":true})"},
      {R"({"call":7,"callId":"+12"})",
       R"({"callId":12,"answer":"7","results":{"success":false,"message":"fonction non support\u00E9e"},"success":true})"},
      {R"({"call":"Sms.Send","callId":1})",
       R"({"callId":1,"answer":"Sms.Send","results":{"success":false,"message":"fonction non support\u00E9e"},"success":true})"},
      {R"({"callId":1,"params":{}})", ""},
      {"{}", ""},
      {R"({"answer":"device.login","callId":99,"results":5})", ""},
  };
  for (const Case& c : cases) {
    // One client serves all the rows, so earlier replies must go before the count below can apply
    // to this row alone.
    sent_.clear();
    Receive(c.received);
    if (c.answer.empty()) {
      EXPECT_TRUE(sent_.empty()) << c.received;
    } else {
      // This check has to be fatal, because the next line reads the first element.
      ASSERT_EQ(sent_.size(), 1u) << c.received;
      EXPECT_EQ(sent_[0], c.answer) << c.received;
    }
  }
}

TEST_F(DispatcherTest, CompletesPendingCalls) {
  struct Case {
    std::string results;  // the "results" member, or empty for none
    std::string expected;
  };
  // Only the boolean true counts as success: the string "true" and a missing flag are both
  // failures. When success appears twice, the first one wins. A message replaces the default text
  // in either outcome, and the number 12 is passed on as "12". Missing results still complete the
  // call, as a failure.
  const Case cases[] = {
      {R"(,"results":{"success":true})", "1|OK"},
      {R"(,"results":{"success":false})", "0|ERREUR : <erreur inconnue>"},
      {R"(,"results":{"message":"Identifiants incorrects"})", "0|Identifiants incorrects"},
      {R"(,"results":{"success":true,"message":"bienvenue"})", "1|bienvenue"},
      {R"(,"results":{"success":"true"})", "0|ERREUR : <erreur inconnue>"},
      {R"(,"results":{"success":true,"message":12})", "1|12"},
      {R"(,"results":{"success":false,"success":true})", "0|ERREUR : <erreur inconnue>"},
      {"", "0|Erreur JSON : \"params\" non transmis"},
  };
  for (const Case& c : cases) {
    answers_.clear();
    // Each row needs a call of its own, since an answer uses up the one it matches.
    const std::int32_t id = Pending("device.login");
    Receive(R"({"answer":"device.login","callId":)" + std::to_string(id) + c.results + "}");
    EXPECT_EQ(answers_, std::vector<std::string>{c.expected}) << c.results;
  }
}

TEST_F(DispatcherTest, NumbersCallsAndRegistersThemBeforeSending) {
  // An answer arriving while the call is being written must find its entry.
  client_.OnMessageSent = [this](GatewayClient& c, const std::string&) {
    // This handler runs inside SendCall, after the text has been recorded, so the size of sent_
    // equals the number just used: 1 for the first call, 2 for the second. An entry registered
    // only after sending would not be found here, and answers_ would stay empty.
    c.HandleMessage(R"({"answer":"device.login","callId":)" + std::to_string(sent_.size()) +
                    R"(,"results":{"success":true}})");
  };
  EXPECT_EQ(Pending("device.login"), 1);
  EXPECT_EQ(Pending("device.login"), 2);
  EXPECT_EQ(sent_[1], R"({"call":"device.login","callId":2})");
  EXPECT_EQ(answers_, (std::vector<std::string>{"1|OK", "1|OK"}));
}

TEST_F(DispatcherTest, IgnoresAnswersThatMatchNoPendingCall) {
  const std::int32_t id = Pending("device.login");
  const std::string number = std::to_string(id);
  // Removes the text of the call itself, so that sent_ stays empty unless a reply is sent.
  sent_.clear();
  // Name and number must both match: this answer has the right number with another name, and the
  // next has the right name with a number one too high.
  Receive(R"({"answer":"device.logout","callId":)" + number + R"(,"results":{}})");
  Receive(R"({"answer":"device.login","callId":)" + std::to_string(id + 1) + R"(,"results":{}})");
  EXPECT_TRUE(answers_.empty());
  EXPECT_TRUE(sent_.empty());
  // The number may come as a string with leading zeros; an answer with both members is an answer.
  Receive(R"({"call":"x","answer":"device.login","callId":"000)" + number +
          R"(","results":{"success":true}})");
  EXPECT_EQ(answers_, std::vector<std::string>{"1|OK"});
  // An answered call leaves the table: the same answer again does nothing.
  Receive(R"({"answer":"device.login","callId":)" + number + R"(,"results":{"success":true}})");
  // answers_ has not been cleared since the match, so a size of 1 means the repeat added nothing.
  EXPECT_EQ(answers_.size(), 1u);
  EXPECT_TRUE(sent_.empty());
}

TEST_F(DispatcherTest, AnswerWithResultsNotAnObjectIsADispatchFailure) {
  const std::int32_t id = Pending("device.login");
  sent_.clear();
  // Missing results reach the callback as a failure, but results of the wrong type do not reach it
  // at all: the failure goes back over the transport instead.
  Receive(R"({"answer":"device.login","callId":)" + std::to_string(id) + R"(,"results":[true]})");
  EXPECT_TRUE(answers_.empty());
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0],
            DispatchFailure("Exception [EInvalidCast] : Transtypage de classe incorrect"));
}

TEST_F(DispatcherTest, ACallbackThatFailsIsADispatchFailure) {
  // The text sent is only "{}", yet the answer still finds the call, because matching uses the
  // name and number registered by SendCall and not the text that was written.
  const std::int32_t id = client_.SendCall(
      "device.login", [](bool, const std::string&) { throw EWSCException("boum"); },
      [](std::int32_t) { return std::string("{}"); });
  sent_.clear();
  Receive(R"({"answer":"device.login","callId":)" + std::to_string(id) +
          R"(,"results":{"success":true}})");
  ASSERT_EQ(sent_.size(), 1u);
  // The exception does not escape from HandleMessage. Its class name and message become the
  // failure text, with callId 0 although the number of the call was known.
  EXPECT_EQ(sent_[0], DispatchFailure("Exception [EWSCException] : boum"));
}

// A message dropped as it arrived for its size is answered from what was kept of it.
TEST_F(DispatcherTest, AnswersAMessagePastTheBoundFromItsOutline) {
  // The two figures are the same limit: 64 * 1024 * 1024 = 67108864.
  const std::string failure =
      "Exception [EWSCException] : Message trop volumineux : la limite est de 64 Mio "
      "(67108864 octets)";
  EXPECT_EQ(OversizedFailure(), failure);
  struct Case {
    std::string outline;
    std::string answer;
  };
  // Faults in the outline do not replace the size failure. A callId of "x" or the invalid tru
  // would give a conversion or parse error in an ordinary message, but here the reply still says
  // that the message was too large.
  const Case cases[] = {
      {R"({"call":"filesystem.file.write","callId":7})",
       R"({"callId":7,"answer":"filesystem.file.write","results":{"success":false,"message":")" +
           failure + R"("},"success":true})"},
      // A call whose failures carry an empty listing still does.
      {R"({"callId":"8","call":"filesystem.dir.read"})",
       R"({"callId":8,"answer":"filesystem.dir.read","results":{"success":false,"message":")" +
           failure + R"(","results":{}},"success":true})"},
      // A name nobody answers is answered all the same: the call is what was too long.
      {R"({"call":"nothing.here","callId":9})",
       R"({"callId":9,"answer":"nothing.here","results":{"success":false,"message":")" + failure +
           R"("},"success":true})"},
      // Without a number or a call to answer: as a message whose call cannot be read.
      {R"({"call":"filesystem.file.write"})", DispatchFailure(failure)},
      {R"({"call":"filesystem.file.write","callId":"x"})", DispatchFailure(failure)},
      {R"({"callId":5})", DispatchFailure(failure)},
      {"{}", DispatchFailure(failure)},
      {R"({"call":"x","callId":tru})", DispatchFailure(failure)},
  };
  for (const Case& c : cases) {
    sent_.clear();
    events_.clear();
    client_.HandleOversizedMessage(c.outline);
    ASSERT_TRUE(main_.RunUntil([this] { return !client_.HasCallsInProgress(); }));
    ASSERT_EQ(sent_.size(), 1u) << c.outline;
    EXPECT_EQ(sent_[0], c.answer) << c.outline;
    EXPECT_EQ(events_.front(),
              "message:(message trop volumineux, non conserv\xC3\xA9) " + c.outline);
  }

  // An answer to a call of the device's own reaches its callback as that failure.
  const std::int32_t id = Pending("device.login");
  // Drops both the reply to the last row and the text of the new call, so the final check sees
  // only what the oversized answer causes, which must be nothing.
  sent_.clear();
  client_.HandleOversizedMessage(R"({"answer":"device.login","callId":)" + std::to_string(id) +
                                 "}");
  EXPECT_EQ(answers_, std::vector<std::string>{"0|" + failure});
  EXPECT_TRUE(sent_.empty());
}

TEST_F(DispatcherTest, RaisesMessageEventsForEveryText) {
  Receive("{}");
  Receive("not json");
  const std::string failure =
      DispatchFailure("Exception [Exception] : Message JSON non valide: not json");
  // "{}" gets no reply and so raises only the message event. The invalid text also raises the
  // before and sent events, both with the same reply text.
  EXPECT_EQ(events_, (std::vector<std::string>{"message:{}", "message:not json",
                                               "before:" + failure, "sent:" + failure}));
}

TEST_F(DispatcherTest, ToleratesHugeAndDeeplyNestedTexts) {
  // The brackets balance, yet nesting this deep is reported as invalid JSON, unlike the shallow
  // [1,2], which gives the cast failure. The reply repeats all 200000 characters without
  // shortening them.
  const std::string nested = std::string(100000, '[') + std::string(100000, ']');
  Receive(nested);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0],
            DispatchFailure("Exception [Exception] : Message JSON non valide: " + nested));

  // At 50 MiB the content stays under the 64 MiB limit, so the message takes the ordinary path and
  // gets the usual reply for an unsupported call.
  std::string big = R"({"call":"x","callId":3,"params":{"content":")" +
                    std::string(50 * 1024 * 1024, 'A') + "\"}}";
  sent_.clear();
  // Moving the text into the by-value parameter avoids a second copy of 50 MiB.
  Receive(std::move(big));
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(
      sent_[0],
      R"({"callId":3,"answer":"x","results":{"success":false,"message":"fonction non support\u00E9e"},"success":true})");
}

}  // namespace
}  // namespace korvel
