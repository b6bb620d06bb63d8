// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The device client against the development gateway on loopback, over real TLS. Countdowns run
// on the fake clock of ManualMainThread; everything else waits for real events.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "base/JsonAccess.h"
#include "support/Loopback.h"
#include "support/ManualMainThread.h"
#include "support/TestGateway.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;
using test::ClientEvents;
using test::ManualMainThread;
using test::TestGateway;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;
using CS = ConnectionState;

// Expected twice after an orderly close by the gateway: as the reason inside the Disconnected
// action and as the text of the Exception line.
const std::string kClosedInOrder = "La connexion s'est fermée proprement.";

// Gives the text as a JSON string literal with its quotes, so an expected message can hold names
// read from the machine that runs the tests.
std::string Json(const std::string& text) {
  std::string out;
  WriteASCIIString(text, out);
  return out;
}

// A gateway, a client of it with automatic reconnection after 5000 ms, and its events.
struct Rig {
  // The device reconnects on a fake clock, so the 5000 ms delay costs no real time: a test spends
  // it with Tick, as five steps of 1000 ms.
  explicit Rig(TestGateway::Certificate certificate = TestGateway::Certificate::kTrusted,
               const std::string& origin = TestGateway::kOrigin)
      : gateway(certificate), client(gateway.MakeClient(main, origin)), events(*client) {
    client->SetReconnectDelay(5000);
    client->SetAutoReconnect(true);
  }

  // The timeout is real time, unlike the countdown. Client events reach the test while this runs
  // the main thread, so a test that sleeps instead would see none of the queued ones.
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
    return main.RunUntil(done, timeout);
  }
  bool WaitState(CS state) {
    return WaitFor([&] { return client->CurrentConnectionState() == state; });
  }
  // Lines recorded since the last Take count, including those already there. A test that waits for
  // a second "Error" or "Exception" must therefore take the first one beforehand, or the wait ends
  // at once.
  bool WaitLines(const std::string& prefix, std::size_t count = 1) {
    return WaitFor([&] { return events.Count(prefix) >= count; });
  }
  // Returns the gateway's end of the link, or null when the client is not connected in time. Take
  // discards the lines of the connection but leaves events.sent and events.received alone, so the
  // login exchange still counts in tests that look at their sizes.
  std::shared_ptr<gateway::DeviceLink> Connect() {
    client->SetActive(true);
    if (!WaitState(CS::Connected)) return nullptr;
    events.Take();
    return gateway->WaitForDevice();
  }
  // Calls the device and waits for its answer, running the client until it has sent one.
  std::string Call(gateway::DeviceLink& device, const std::string& name, const std::string& params,
                   std::chrono::milliseconds timeout = 20s) {
    // Answers already sent are skipped: a test may call the same name several times, and an older
    // answer with the same tag would end the wait too early.
    const std::size_t before = events.sent.size();
    auto answer = device.Call(name, params);
    const std::string tag = "\"answer\":" + Json(name);
    // The client answers from the main thread, which is this one. Blocking on the future first
    // would keep the client from ever running, so the main thread runs until the answer has left,
    // and the future is waited for afterwards.
    const bool sent = WaitFor(
        [&] {
          for (std::size_t i = before; i < events.sent.size(); ++i) {
            if (events.sent[i].find(tag) != std::string::npos) return true;
          }
          return false;
        },
        timeout);
    // The timeout applies to both waits, so a call can take up to twice that long. The placeholder
    // text makes the caller's matcher fail instead of leaving the test blocked.
    if (!sent || answer.wait_for(timeout) != std::future_status::ready) return "(no answer)";
    return answer.get();
  }
  // Moves the fake clock by whole seconds, one at a time, which is the pace at which the countdown
  // notifies.
  void Tick(int seconds = 1) {
    for (int i = 0; i < seconds; ++i) main.Advance(1000ms);
  }

  // Declaration order matters: the client is built from main and gateway, and events from the
  // client. Destruction runs in reverse, so the main thread and the gateway are still there while
  // the client goes away.
  ManualMainThread main;
  TestGateway gateway;
  std::unique_ptr<GatewayClient> client;
  ClientEvents events;
};

TEST(Connection, AcceptedLoginConnectsWithEventsInOrder) {
  Rig r;
  r.client->SetActive(true);
  // SetActive returns before the connection exists; the rest of the attempt arrives through the
  // main thread, which has not run yet.
  EXPECT_EQ(r.client->CurrentConnectionState(), CS::Connecting);
  ASSERT_TRUE(r.WaitState(CS::Connected));

  EXPECT_THAT(r.events.Lines(),
              ElementsAre("BeforeConnect", "Action Connected Périphérique connecté | ", "Connect"));
  EXPECT_TRUE(r.client->Active());
  // Each certificate of the chain is logged, on the main thread, before the connection.
  EXPECT_THAT(
      r.events.logs,
      testing::IsSupersetOf({"Connexion sécurisée TLS: /O=Korvel Development/CN=Korvel Test CA",
                             "Connexion sécurisée TLS: /O=Korvel Development/CN=localhost"}));

  // The expected login is built from the same system information the client reads, so the test
  // holds on whatever machine runs it. The comparison is on the whole text: key order and key
  // spelling count, not just the values.
  DeviceInfo info;
  info.ReadFromSystem();
  const std::string login =
      R"({"call":"device.login","callId":1,"params":{"login":"ann@example.com",)"
      R"("passwd":"mot de passe","config":{"type":"phone",)"
      R"("uid":"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}","name":)" +
      Json(info.Name()) + R"(,"osname":)" + Json(info.OSName()) + R"(,"osverison":)" +
      Json(info.OSVersion()) +
      R"(,"devicetype":"","brand":"","manufacturer":"","product":"","model":"",)"
      R"("capabilities":["file"]}}})";
  EXPECT_THAT(r.gateway->LoginTexts(), ElementsAre(login));
  // What the client reports as sent is the same single text that the gateway says it received.
  EXPECT_THAT(r.events.sent, ElementsAre(login));
  EXPECT_THAT(
      r.events.received,
      ElementsAre(
          R"({"answer":"device.login","callId":1,"results":{"success":true,"message":""}})"));

  const auto device = r.gateway->WaitForDevice();
  ASSERT_TRUE(device);
  EXPECT_EQ(device->Login(), TestGateway::kLogin);
}

TEST(Connection, AnAddressIsCheckedAgainstTheCertificateAddresses) {
  TestGateway trusted;
  TestGateway other_host(TestGateway::Certificate::kOtherHost);
  for (TestGateway* gateway : {&trusted, &other_host}) {
    ManualMainThread main;
    // The client connects to the numeric address instead of "localhost", so the certificate has to
    // match an address and not a host name.
    GatewayClient client(main, "127.0.0.1", gateway->Port(), TestGateway::kOrigin);
    ClientEvents events(client);
    test::UseTestAccount(client);
    client.SetActive(true);
    // The sum is nonzero as soon as the attempt ends either way, so an unexpected outcome fails on
    // the checks below instead of running into the timeout.
    ASSERT_TRUE(main.RunUntil([&] { return events.Count("Connect") + events.Count("Exception"); }));
    if (gateway == &trusted) {
      EXPECT_EQ(client.CurrentConnectionState(), CS::Connected);
    } else {
      EXPECT_THAT(events.Lines().back(), HasSubstr("IP address mismatch"));
    }
  }
}

TEST(Connection, WrongCredentialsCloseTheConnectionAndStopRetrying) {
  Rig r;
  r.client->SetPassword("faux");
  r.client->SetActive(true);
  ASSERT_TRUE(r.WaitLines("Error"));
  // Runs what is still queued behind the error, so that an extra line would show up in the exact
  // list below.
  r.main.RunPending();

  EXPECT_THAT(r.events.Take(), ElementsAre("BeforeConnect", "Error Identifiants incorrects"));
  EXPECT_EQ(r.client->CurrentConnectionState(), CS::Disconnected);
  EXPECT_FALSE(r.client->Active());
  // Automatic reconnection is on with a 5000 ms delay, yet a minute brings neither a notification
  // nor a second connection. Rejected credentials are final, unlike the refusals in LoginRefusal,
  // which are retried.
  r.Tick(60);
  EXPECT_THAT(r.events.Lines(), IsEmpty());
  EXPECT_EQ(r.gateway->Connections(), 1u);
}

struct RefusalCase {
  const char* results;  // the `results` text of the first login answer; "" for none
  const char* error;
};

class LoginRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(LoginRefusal, CountsDownThenRetriesWithTheNextCallNumber) {
  // Declared before the rig so that it outlives the gateway whose responder uses it. It is atomic
  // because the responder may run on another thread than the test.
  std::atomic<int> logins = 0;
  Rig r;
  r.gateway->SetLoginResponder([&](const gateway::LoginRequest&) -> std::optional<std::string> {
    // The first login gets the refusal under test and later ones succeed, so the retry ends in a
    // connection.
    return ++logins == 1 ? GetParam().results : R"({"success":true})";
  });
  r.client->SetActive(true);
  ASSERT_TRUE(r.WaitLines("Error"));
  r.main.RunPending();
  EXPECT_THAT(r.events.Take(),
              ElementsAre("BeforeConnect", std::string("Error ") + GetParam().error));
  EXPECT_EQ(r.client->CurrentConnectionState(), CS::Disconnected);
  EXPECT_FALSE(r.client->Active());

  // With 5000 ms, four seconds notify 4, 3, 2, 1; the fifth reaches zero and starts the attempt in
  // place of a "Notify 0".
  r.Tick(4);
  EXPECT_THAT(r.events.Take(), ElementsAre("Notify 4", "Notify 3", "Notify 2", "Notify 1"));
  r.Tick();
  EXPECT_THAT(r.events.Lines(), ElementsAre("BeforeConnect"));
  ASSERT_TRUE(r.WaitState(CS::Connected));

  // The call number goes on across connections: the retry logs in on a new connection but with
  // callId 2.
  const auto texts = r.gateway->LoginTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_THAT(texts[0], StartsWith(R"({"call":"device.login","callId":1,)"));
  EXPECT_THAT(texts[1], StartsWith(R"({"call":"device.login","callId":2,)"));
}

// Three ways to fail: a refusal with its own message, an answer without results, and a "success"
// that is the string "true" and not a boolean. The last counts as a failure and, having no
// message, gives the unknown error text.
INSTANTIATE_TEST_SUITE_P(
    Answers, LoginRefusal,
    testing::Values(RefusalCase{R"({"success":false,"message":"Compte suspendu"})",
                                "Compte suspendu"},
                    RefusalCase{"", "Erreur JSON : \"params\" non transmis"},
                    RefusalCase{R"({"success":"true"})", "ERREUR : <erreur inconnue>"}));

struct CertificateCase {
  TestGateway::Certificate certificate;
  // A part of the verification error expected in the Exception line, not the whole line.
  const char* verdict;
};

class BadCertificate : public testing::TestWithParam<CertificateCase> {};

TEST_P(BadCertificate, FailsTheAttemptAndIsRetried) {
  Rig r(GetParam().certificate);
  r.client->SetActive(true);
  ASSERT_TRUE(r.WaitLines("Exception"));
  const auto lines = r.events.Take();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "BeforeConnect");
  EXPECT_THAT(lines[1],
              StartsWith("Exception Exception : Négociation TLS avec localhost impossible"));
  EXPECT_THAT(lines[1], HasSubstr(GetParam().verdict));
  EXPECT_EQ(r.client->CurrentConnectionState(), CS::Disconnected);
  EXPECT_FALSE(r.client->Active());
  // The attempt ends in the TLS negotiation, before a WebSocket handshake, though the gateway does
  // count the TCP connection. Hence zero handshakes here and two connections after the retry.
  EXPECT_EQ(r.gateway->Handshakes(), 0u);

  r.Tick(5);
  ASSERT_TRUE(r.WaitLines("Exception"));
  EXPECT_EQ(r.gateway->Connections(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Certificates, BadCertificate,
                         testing::Values(CertificateCase{TestGateway::Certificate::kUntrusted,
                                                         "unable to get local issuer"},
                                         CertificateCase{TestGateway::Certificate::kOtherHost,
                                                         "hostname mismatch"}));

TEST(Connection, RefusedHandshakeIsAnErrorWithoutDisconnection) {
  for (const bool wrong_origin : {false, true}) {
    SCOPED_TRACE(wrong_origin ? "wrong Origin" : "refusing gateway");
    Rig r(TestGateway::Certificate::kTrusted, wrong_origin ? "autre_origine" : "korvel_device");
    // The gateway refuses on request in one round; in the other it is left willing, and the wrong
    // Origin alone must bring the same 403.
    r.gateway->SetRefuseHandshake(!wrong_origin);
    r.client->SetActive(true);
    ASSERT_TRUE(r.WaitLines("Error"));
    r.main.RunPending();
    EXPECT_THAT(
        r.events.Take(),
        ElementsAre("BeforeConnect",
                    "Error Connexion WebSocket refusée par le serveur : HTTP 403 Forbidden"));
    EXPECT_EQ(r.client->CurrentConnectionState(), CS::Disconnected);
    EXPECT_FALSE(r.client->Active());
    // The login goes out after the WebSocket handshake, so a refused one must not have carried the
    // credentials. For the same reason there is no Disconnected action: the client was never
    // connected.
    EXPECT_THAT(r.gateway->LoginTexts(), IsEmpty());
  }
}

TEST(Connection, NothingListeningFailsTheAttempt) {
  // A bound socket that does not listen keeps the port reserved and refuses connections.
  const test::LoopbackSocket reserved = test::BindLoopback();
  ASSERT_GE(reserved.fd, 0);
  const int port = reserved.port;

  ManualMainThread main;
  GatewayClient client(main, "127.0.0.1", port, TestGateway::kOrigin);
  ClientEvents events(client);
  // The values are arbitrary but must not be empty, otherwise the client reports invalid
  // information and never tries to connect.
  client.SetLogin("a");
  client.SetPassword("b");
  client.SetGUID("c");
  client.SetReconnectDelay(1000);
  client.SetAutoReconnect(true);
  client.SetActive(true);
  ASSERT_TRUE(main.RunUntil([&] { return events.Count("Exception") == 1; }));
  EXPECT_THAT(events.Lines(),
              ElementsAre("BeforeConnect",
                          "Exception Exception : Connexion à 127.0.0.1:" + std::to_string(port) +
                              " impossible : connexion refusée par l'hôte distant"));
  EXPECT_EQ(client.CurrentConnectionState(), CS::Disconnected);
  // A delay of 1000 ms is used up by the first second, so the second attempt starts without a
  // notification.
  main.Advance(1000ms);
  ASSERT_TRUE(main.RunUntil([&] { return events.Count("Exception") == 2; }));
  EXPECT_EQ(events.Count("BeforeConnect"), 2u);
  // Kept open until both attempts have failed; releasing the port earlier would let another
  // program listen on it.
  close(reserved.fd);
}

TEST(Connection, ServerClosingInOrderGivesOneDisconnectedAction) {
  Rig r;
  const auto device = r.Connect();
  ASSERT_TRUE(device);
  device->Close();
  ASSERT_TRUE(r.WaitLines("Exception"));
  ASSERT_TRUE(device->WaitForClosed(5s));
  r.main.RunPending();
  // The reason is reported twice, first inside the Disconnected action and then as an Exception
  // line. A dropped connection gives an Error line instead.
  EXPECT_THAT(r.events.Take(),
              ElementsAre("Action Disconnected Périphérique déconnecté | Exception (Exception) : " +
                              kClosedInOrder,
                          "Exception Exception : " + kClosedInOrder));
  EXPECT_EQ(r.client->CurrentConnectionState(), CS::Disconnected);
  EXPECT_FALSE(r.client->Active());

  r.Tick(5);
  ASSERT_TRUE(r.WaitState(CS::Connected));
  EXPECT_EQ(r.gateway->AcceptedLogins(), 2u);
}

TEST(Connection, DroppedTcpConnectionGivesOneDisconnectedAction) {
  Rig r;
  const auto device = r.Connect();
  ASSERT_TRUE(device);
  device->Drop();
  ASSERT_TRUE(r.WaitLines("Error"));
  r.main.RunPending();
  const auto lines = r.events.Take();
  ASSERT_EQ(lines.size(), 2u);
  // Just the beginning is compared, since the rest of the text describes how the connection broke.
  EXPECT_THAT(lines[0], StartsWith("Action Disconnected Périphérique déconnecté | Error : "
                                   "Connexion interrompue : "));
  EXPECT_THAT(lines[1], StartsWith("Error Connexion interrompue : "));
  EXPECT_EQ(r.client->CurrentConnectionState(), CS::Disconnected);

  r.Tick(4);
  EXPECT_EQ(r.events.Count("Notify"), 4u);
  r.Tick();
  ASSERT_TRUE(r.WaitState(CS::Connected));
}

TEST(Connection, ClosingByTheOwnerReportsTheDisconnection) {
  Rig r;
  const auto device = r.Connect();
  ASSERT_TRUE(device);
  r.client->SetAutoReconnect(false);
  r.client->SetActive(false);
  // Taken without running the main thread: closing by the owner reports the disconnection from
  // within SetActive(false). The closing handshake ends later, and the checks below make sure that
  // it adds no second report.
  EXPECT_THAT(r.events.Take(),
              ElementsAre("Action Disconnected Périphérique déconnecté | Disconnect Code : 1000",
                          "Disconnect 1000"));
  EXPECT_EQ(r.client->CurrentConnectionState(), CS::Disconnected);
  EXPECT_FALSE(r.client->Active());
  EXPECT_TRUE(device->WaitForClosed(5s));
  r.main.RunPending();
  r.Tick(30);
  EXPECT_THAT(r.events.Lines(), IsEmpty());
}

TEST(Connection, SettingActiveToItsCurrentValueDoesNothing) {
  Rig r;
  r.client->SetActive(false);
  EXPECT_THAT(r.events.Lines(), IsEmpty());
  // A client that has never tried to connect is Undefined, not Disconnected, and setting it
  // inactive leaves it so.
  EXPECT_EQ(r.client->CurrentConnectionState(), CS::Undefined);

  r.client->SetActive(true);
  r.client->SetActive(false);  // the attempt has not connected yet: inactive already
  r.client->SetActive(true);   // still one attempt at a time
  ASSERT_TRUE(r.WaitState(CS::Connected));
  // Both calls to SetActive(true) raise BeforeConnect, but the second joins the attempt under way:
  // the gateway sees one connection and the client connects once.
  EXPECT_THAT(r.events.Take(), ElementsAre("BeforeConnect", "BeforeConnect",
                                           "Action Connected Périphérique connecté | ", "Connect"));
  EXPECT_EQ(r.gateway->Connections(), 1u);

  r.client->SetActive(true);
  r.main.RunPending();
  EXPECT_THAT(r.events.Lines(), IsEmpty());
}

TEST(Connection, MissingCredentialsMakeNoAttempt) {
  for (const char* missing : {"login", "password", "guid"}) {
    SCOPED_TRACE(missing);
    Rig r;
    // The rig starts with a complete account; one value is blanked per round, so each is shown to
    // be required by itself.
    if (std::string(missing) == "login") r.client->SetLogin("");
    if (std::string(missing) == "password") r.client->SetPassword("");
    if (std::string(missing) == "guid") r.client->SetGUID("");
    r.client->SetActive(true);
    EXPECT_THAT(r.events.Take(),
                ElementsAre("BeforeConnect", "Error Informations de connexion invalide"));
    // The state stays at Connecting although nothing is under way, and no countdown starts: half a
    // minute later there is still no line and no connection.
    EXPECT_EQ(r.client->CurrentConnectionState(), CS::Connecting);
    r.Tick(30);
    EXPECT_THAT(r.events.Lines(), IsEmpty());
    EXPECT_EQ(r.gateway->Connections(), 0u);
  }
}

struct CountdownCase {
  // In milliseconds.
  std::int32_t interval;
  std::vector<std::string> notifications;
};

class Countdown : public testing::TestWithParam<CountdownCase> {};

TEST_P(Countdown, NotifiesTheSecondsLeftThenAttempts) {
  Rig r;
  r.gateway->SetLoginResponder([](const gateway::LoginRequest&) -> std::optional<std::string> {
    // The retry is refused as well, so the test can end by waiting for a second Error.
    return R"({"success":false,"message":"Refus"})";
  });
  r.client->SetReconnectDelay(GetParam().interval);
  r.client->SetActive(true);
  ASSERT_TRUE(r.WaitLines("Error"));
  r.main.RunPending();
  r.events.Take();

  std::vector<std::string> expected = GetParam().notifications;
  // One second for each expected notification. With an empty list the clock does not move here,
  // and the next Tick must start the attempt directly.
  r.Tick(static_cast<int>(expected.size()));
  EXPECT_EQ(r.events.Take(), expected);
  r.Tick();
  EXPECT_THAT(r.events.Lines(), ElementsAre("BeforeConnect"));
  ASSERT_TRUE(r.WaitLines("Error"));
}

// Each second takes 1000 ms off, and the notification gives the whole seconds left, rounded down.
// From 4500 the rest is 3500, 2500, 1500, 500, hence 3, 2, 1, 0, and the fifth second attempts.
// From 2001 it is 1001 then 1, hence 1, 0. From 5000 the rest reaches exactly zero at the fifth
// second, which attempts without notifying; 1000 and 0 do so at the first.
INSTANTIATE_TEST_SUITE_P(
    Intervals, Countdown,
    testing::Values(CountdownCase{5000, {"Notify 4", "Notify 3", "Notify 2", "Notify 1"}},
                    CountdownCase{4500, {"Notify 3", "Notify 2", "Notify 1", "Notify 0"}},
                    CountdownCase{2001, {"Notify 1", "Notify 0"}}, CountdownCase{1000, {}},
                    CountdownCase{0, {}}));

// A gateway that refuses every login, and a first attempt that has failed: its events are taken.
void StartRefused(Rig& r) {
  r.gateway->SetLoginResponder([](const gateway::LoginRequest&) -> std::optional<std::string> {
    return R"({"success":false,"message":"Refus"})";
  });
  r.client->SetActive(true);
  // A fatal assertion leaves just this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // stop as well.
  ASSERT_TRUE(r.WaitLines("Error"));
  r.main.RunPending();
  r.events.Take();
}

TEST(Connection, CountdownPausesWithoutAutoReconnect) {
  Rig r;
  ASSERT_NO_FATAL_FAILURE(StartRefused(r));

  r.Tick(2);
  EXPECT_THAT(r.events.Take(), ElementsAre("Notify 4", "Notify 3"));
  // The countdown is suspended, not cancelled: 3000 ms are left, twenty seconds pass without using
  // them, and once reconnection is back on three more seconds give 2, 1 and the attempt.
  r.client->SetAutoReconnect(false);
  EXPECT_FALSE(r.client->AutoReconnect());
  r.Tick(20);
  EXPECT_THAT(r.events.Lines(), IsEmpty());
  r.client->SetAutoReconnect(true);
  r.Tick(3);
  EXPECT_THAT(r.events.Take(), ElementsAre("Notify 2", "Notify 1", "BeforeConnect"));

  // Without automatic reconnection a failure enables nothing: switching it back on later
  // finds no countdown to resume.
  r.client->SetAutoReconnect(false);
  ASSERT_TRUE(r.WaitLines("Error"));
  r.main.RunPending();
  r.events.Take();
  r.client->SetAutoReconnect(true);
  r.Tick(60);
  EXPECT_THAT(r.events.Lines(), IsEmpty());
  EXPECT_EQ(r.gateway->LoginTexts().size(), 2u);
}

// A new attempt started by hand during a countdown (a saved configuration) that fails too gets a
// countdown of its own, from the full delay.
TEST(Connection, AnAttemptStartedDuringACountdownCountsFromTheFullDelay) {
  Rig r;
  ASSERT_NO_FATAL_FAILURE(StartRefused(r));
  r.Tick(2);
  EXPECT_THAT(r.events.Take(), ElementsAre("Notify 4", "Notify 3"));

  // The old countdown had 3000 ms left. Had it survived this attempt, the two seconds below would
  // notify 2 and 1 instead of 4 and 3.
  r.client->SetActive(true);
  ASSERT_TRUE(r.WaitLines("Error"));
  r.main.RunPending();
  r.events.Take();
  r.Tick(2);
  EXPECT_THAT(r.events.Take(), ElementsAre("Notify 4", "Notify 3"));
}

TEST(Connection, SmsSendIsAnsweredAsNotImplemented) {
  Rig r;
  const auto device = r.Connect();
  ASSERT_TRUE(device);
  const std::string not_implemented =
      R"("answer":"sms.send","results":{"success":false,"message":"Fonction non impl\u00E9ment\u00E9e\r\nsur cette plateforme"},"success":true})";
  const std::string missing =
      R"("answer":"sms.send","results":{"success":false,"message":"Exception [Exception] : \"tos\" et \"message\" doivent \u00EAtre renseign\u00E9s"},"success":true})";
  // The parameters need to be present, not meaningful: empty strings pass and "tos" may be a
  // string or an array. A missing key, an array in place of the object, or no parameters at all
  // gives the other message.
  const struct {
    const char* params;
    const std::string& answer;
  } cases[] = {
      {R"({"tos":"","message":""})", not_implemented},
      {R"({"tos":["+33600000000"],"message":"Bonjour"})", not_implemented},
      {R"({"tos":"+33600000000"})", missing},
      {R"({"message":"Bonjour"})", missing},
      {R"([1,2])", missing},
      {"", missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    // Compares the end of the answer, as the call number in front of it changes from one call to
    // the next.
    EXPECT_THAT(r.Call(*device, "sms.send", c.params), testing::EndsWith(c.answer));
  }
  EXPECT_THAT(r.events.Lines(), IsEmpty());
}

TEST(Connection, GarbageBinaryAndHugeMessagesDoNotStopLaterCalls) {
  Rig r;
  const auto device = r.Connect();
  ASSERT_TRUE(device);
  device->SendText("hello");
  device->SendBinary(std::string(200000, '\x01'));
  // 300 MiB, far above the 64 MiB bound the client states in its answer.
  device->SendText(R"({"call":"test.huge","callId":77,"params":{"data":")" +
                   std::string(std::size_t{300} << 20, 'a') + R"("}})");
  // The answer can come only after the huge message has been received and dropped, hence the long
  // timeout. Getting it shows that the link survived what came before.
  EXPECT_THAT(r.Call(*device, "sms.send", R"({"tos":"1","message":"x"})", 300s),
              HasSubstr("Fonction non impl"));

  ASSERT_TRUE(device->WaitForReceived(2, 5s));
  // Text that is not JSON has neither number nor name to repeat, so the answer carries callId 0
  // and an empty name. The binary message gets no answer: the next text received is already that
  // of the huge call.
  EXPECT_EQ(
      device->Received(0),
      R"({"callId":0,"answer":"","results":{"success":false,"message":"Exception [Exception] : Message JSON non valide: hello"},"success":true})");
  // Even the refused message is answered under its own number and name. The raw string needs a
  // delimiter because the text contains a parenthesis followed by a quote, which would end a plain
  // one.
  EXPECT_EQ(
      device->Received(1),
      R"json({"callId":77,"answer":"test.huge","results":{"success":false,"message":"Exception [EWSCException] : Message trop volumineux : la limite est de 64 Mio (67108864 octets)"},"success":true})json");
  EXPECT_EQ(r.events.received.size(), 4u);  // the login answer, then the three
  EXPECT_EQ(r.client->CurrentConnectionState(), CS::Connected);
}

TEST(Connection, ProtocolGarbageEndsTheConnectionNotTheClient) {
  // A frame announcing 2^63 - 1 bytes, with some of them, then the connection cut: what
  // arrives of it is dropped as it comes, past the bound on messages, and only the cut ends the
  // connection. A text frame that is not UTF-8; a frame with a reserved opcode.
  std::string huge_frame = "\x81\x7F\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF";
  huge_frame.append(10000, 'a');
  const struct {
    const char* what;
    std::string raw;
    bool then_cut;
    const char* error;
  } cases[] = {
      {"huge frame", huge_frame, true, "Error Connexion interrompue : "},
      {"not UTF-8", std::string("\x81\x02\xC3\x28", 4), false, "Error Connexion interrompue : "},
      {"reserved opcode", std::string("\x83\x01x", 3), false, "Error Connexion interrompue : "},
  };
  Rig r;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto device = r.Connect();
    ASSERT_TRUE(device);
    device->SendRawBytes(c.raw);
    // The client goes on waiting for the rest of the huge frame, so the gateway must cut the link;
    // the two other frames make the client end it.
    if (c.then_cut) device->Drop();
    ASSERT_TRUE(r.WaitLines("Error"));
    r.main.RunPending();
    const auto lines = r.events.Take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], StartsWith("Action Disconnected Périphérique déconnecté | Error : "));
    EXPECT_THAT(lines[1], StartsWith(c.error));
    EXPECT_EQ(r.client->CurrentConnectionState(), CS::Disconnected);
    // Uses up the delay so that a new attempt starts. The next Connect may call SetActive(true)
    // during that attempt, which does not open a second one.
    r.Tick(5);
  }
  ASSERT_TRUE(r.WaitState(CS::Connected));
  // One login for each of the three cases, and the last reconnection.
  EXPECT_EQ(r.gateway->AcceptedLogins(), 4u);
}

TEST(Connection, LongTextsTravelWholeBothWays) {
  Rig r;
  const auto device = r.Connect();
  ASSERT_TRUE(device);
  // Longer than a fragment, and not a multiple of it; non-ASCII bytes across fragment edges.
  std::string payload;
  while (payload.size() < 3 * 51200 + 17) payload += "données é ";
  const std::string text = R"({"note":")" + payload + R"("})";
  r.client->WriteData(text);
  ASSERT_TRUE(device->WaitForReceived(1, 20s));
  EXPECT_EQ(device->Received(0), text);

  device->SendText(text);
  // The login answer is the first message, so the second is this text.
  ASSERT_TRUE(r.WaitFor([&] { return r.events.received.size() == 2; }));
}

TEST(Connection, FragmentedMessagesArriveWhole) {
  // Small frames make a long message go through every stage of the reassembly.
  const test::TestPKI& pki = test::TestPKI::Get();
  gateway::DevGateway::Options options;
  options.certificate_file = pki.server_cert;
  options.key_file = pki.server_key;
  options.fragment_size = 4096;
  gateway::DevGateway gateway(options);
  gateway.SetAccount(TestGateway::kLogin, TestGateway::kPassword);
  ManualMainThread main;
  GatewayClient client(main, "localhost", gateway.Port(), TestGateway::kOrigin);
  test::UseTestAccount(client);
  std::vector<std::string> received;
  client.OnMessage = [&](GatewayClient&, const std::string& text) { received.push_back(text); };
  client.SetActive(true);
  ASSERT_TRUE(
      main.RunUntil([&] { return client.CurrentConnectionState() == ConnectionState::Connected; }));
  const auto device = gateway.WaitForDevice();
  ASSERT_TRUE(device);
  // Needed because the loop takes a non-empty list to mean that its own message has arrived.
  received.clear();  // the login answer

  // With fragments of 4096 bytes, 100 bytes fit in one, 5000 need two and 30 MiB more than 7680,
  // while staying under the 64 MiB bound on messages.
  for (const std::size_t size : {std::size_t{100}, std::size_t{5000}, std::size_t{30} << 20}) {
    std::string text = R"({"call":"test.long","callId":3,"params":{"data":")";
    // Running numbers instead of a repeated letter, so that a lost, doubled or misplaced fragment
    // changes the text.
    for (std::size_t i = 0; text.size() < size; ++i) text += std::to_string(i) + ",";
    text += R"("}})";
    device->SendText(text);
    ASSERT_TRUE(main.RunUntil([&] { return !received.empty(); }, 60s));
    // Not EXPECT_EQ, which would print both texts, up to 30 MiB each, on failure.
    EXPECT_TRUE(received.back() == text) << "size " << size;
    received.clear();
  }
}

TEST(Connection, DestroyingTheClientDropsQueuedEventsAndClosesInOrder) {
  // The log outlives the gateway, whose thread may still log while it is being stopped.
  std::vector<std::string> gateway_log;
  std::mutex log_mutex;
  TestGateway gateway;
  gateway->SetLog([&](const std::string& line) {
    std::lock_guard lock(log_mutex);
    gateway_log.push_back(line);
  });
  {
    // Destroyed mid-handshake, with the certificate logs and the connection still queued.
    ManualMainThread main;
    auto client = gateway.MakeClient(main);
    ClientEvents events(*client);
    client->SetActive(true);
    // Waits on the gateway without running the client's main thread, so that what the client posts
    // piles up in the queue.
    ASSERT_TRUE(gateway->WaitForHandshakes(1));
    client.reset();
    // The queued tasks do run after the client is gone, so they must not touch it. BeforeConnect
    // is the one line recorded because it was raised inside SetActive.
    EXPECT_GT(main.RunPending(), 0);
    EXPECT_THAT(events.Lines(), ElementsAre("BeforeConnect"));
    EXPECT_THAT(events.logs, IsEmpty());
  }
  {
    ManualMainThread main;
    auto client = gateway.MakeClient(main);
    client->SetActive(true);
    ASSERT_TRUE(main.RunUntil([&] { return client->CurrentConnectionState() == CS::Connected; }));
    const auto device = gateway->WaitForDevice();
    ASSERT_TRUE(device);
    // Destroying a connected client must still perform the closing handshake, which the gateway
    // confirms with code 1000 in its log.
    client.reset();
    EXPECT_TRUE(device->WaitForClosed(5s));
  }
  // The gateway is still running and may log at the same time as this reads.
  std::lock_guard lock(log_mutex);
  EXPECT_THAT(gateway_log, testing::Contains("connection ended: closed by the device, code 1000"));
}

}  // namespace
}  // namespace korvel
