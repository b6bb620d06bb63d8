// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The window against the development gateway (real TLS on loopback): connecting, a refused
// login, the gateway down, and a save while connected.

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <chrono>
#include <vector>

#include "WindowFixture.h"
#include "config/Settings.h"
#include "platform/DataDirectory.h"
#include "support/TestGateway.h"

namespace korvel::test {
namespace {
using namespace std::chrono_literals;

using WindowConnection = WindowTest;

// One gateway serves the whole cycle here: the first login, a connection closed by the gateway,
// the countdown and the second login. The settings are written before the form is made, so that
// its first attempt already has an account to log in with.
TEST_F(WindowConnection, ShowsConnectedOnceTheGatewayAcceptsTheLogin) {
  TestGateway gateway;
  WriteSettings(TestGateway::kLogin, TestGateway::kPassword);
  MakeForm(Gateway(gateway.Port()));
  ShowForm();
  ASSERT_TRUE(WaitUntil([&] { return Text("lbl_status") == "Connecté"; })) << Text("Lbl_EchecConn");
  EXPECT_EQ(StatusColor(), 0xFF87CEEBu);
  for (const char* shown : {"LayoutGoKorvel", "LayoutConnectedInfos", "LayoutAccount"})
    EXPECT_TRUE(Shown(shown)) << shown;
  for (const char* hidden : {"LayoutConnecting", "LayoutGoConfiguration"})
    EXPECT_FALSE(Shown(hidden)) << hidden;
  auto device = gateway->WaitForDevice();
  // The pointer is used on the next line, so a missing device has to end the test here.
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->Login(), TestGateway::kLogin);
  EXPECT_EQ(gateway->LoginTexts().size(), 1u);
  // The identifier is read back from the settings on disk, which ties what the gateway received to
  // what was saved.
  const std::string guid = LoadSettings(DataDirectory()).device_guid;
  EXPECT_NE(gateway->LoginTexts()[0].find(guid), std::string::npos);

  // The gateway ends the connection: the window shows it and counts down to a new attempt.
  device->Close(4000);
  ASSERT_TRUE(WaitUntil([&] { return Text("lbl_status") == "Non connecté"; }));
  EXPECT_TRUE(Shown("LayoutGoConfiguration"));
  EXPECT_FALSE(Shown("LayoutGoKorvel"));
  // Each countdown text is replaced by the next, so this one has to be caught by polling while it
  // is shown.
  EXPECT_TRUE(WaitUntil([&] {
    return Text("Lbl_TimerReconnectNotify") == "Tentative de reconnexion dans 4 secondes...";
  }));
  // The count covers the gateway's whole life: one login from the start of the test plus the
  // reconnection makes 2.
  EXPECT_TRUE(WaitUntil([&] { return gateway->AcceptedLogins() == 2; }));
  EXPECT_TRUE(WaitUntil([&] { return Text("lbl_status") == "Connecté"; }));
  EXPECT_EQ(Text("Lbl_TimerReconnectNotify"), "");
}

TEST_F(WindowConnection, RefusedLoginShowsTheGatewaysTextWithoutCountdown) {
  TestGateway gateway;
  WriteSettings(TestGateway::kLogin, "pas le bon");
  MakeForm(Gateway(gateway.Port()));
  ShowForm();
  ASSERT_TRUE(WaitUntil([&] { return Text("lbl_status") == "Non connecté"; }));
  EXPECT_EQ(Text("Lbl_EchecConn"), "Erreur : Identifiants incorrects");
  // The absence of a countdown can't be waited for, so the test gives it 1.5 seconds to appear.
  // qWait keeps the event loop running, whereas a plain sleep would hold back the very timers that
  // could show it.
  QTest::qWait(1500);
  EXPECT_EQ(Text("Lbl_TimerReconnectNotify"), "");
  EXPECT_EQ(Text("lbl_status"), "Non connecté");
}

TEST_F(WindowConnection, GatewayDownCountsDownAndTriesAgain) {
  WriteSettings(TestGateway::kLogin, TestGateway::kPassword);
  MakeForm(Gateway(RefusedPort()));
  ShowForm();
  ASSERT_TRUE(WaitUntil([&] { return Text("lbl_status") == "Non connecté"; }));
  const std::string first_error = Text("Lbl_EchecConn");
  // With a start position of 0, rfind can match only at the beginning, so this checks the prefix
  // and leaves the rest of the message free.
  EXPECT_EQ(first_error.rfind("Erreur fatale [Exception] : ", 0), 0u) << first_error;
  EXPECT_TRUE(Shown("SpeedButtonGoConfiguration"));

  // 4, 3, 2, 1, then the next attempt, which empties the texts before failing again.
  std::vector<std::string> countdown;
  bool connecting_again = false;
  // Each poll adds the text only if it differs from the last one kept: polls that read 4, 4, 3
  // leave two entries. The wait ends at the fourth text or at the new attempt, whichever is seen
  // first, since a brief "Connexion en cours..." can fall between two polls.
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::string text = Text("Lbl_TimerReconnectNotify");
        if (!text.empty() && (countdown.empty() || countdown.back() != text))
          countdown.push_back(text);
        if (Text("lbl_status") == "Connexion en cours...") connecting_again = true;
        return connecting_again || countdown.size() == 4;
      },
      15000));
  // The wait can also end through connecting_again with nothing recorded, and front() on an empty
  // vector is undefined.
  ASSERT_FALSE(countdown.empty());
  EXPECT_EQ(countdown.front(), "Tentative de reconnexion dans 4 secondes...");
  // The emptied countdown marks the new attempt. Waiting for the status alone could succeed at
  // once on the "Non connecté" left by the first failure.
  EXPECT_TRUE(WaitUntil([&] { return Text("Lbl_TimerReconnectNotify").empty(); }, 10000));
  EXPECT_TRUE(WaitUntil([&] { return Text("lbl_status") == "Non connecté"; }, 10000));
  // One line per failed attempt: the earlier one was emptied with the new attempt.
  EXPECT_EQ(Text("Lbl_EchecConn").find("\r\n"), std::string::npos);
}

TEST_F(WindowConnection, SaveWhileConnectedReconnectsWithTheNewIdentifier) {
  TestGateway gateway;
  WriteSettings(TestGateway::kLogin, TestGateway::kPassword);
  MakeForm(Gateway(gateway.Port()));
  ShowForm();
  ASSERT_TRUE(WaitUntil([&] { return Text("lbl_status") == "Connecté"; })) << Text("Lbl_EchecConn");
  const std::string old_guid = form_->CurrentSettings().device_guid;

  // The countdown must never show between the disconnection and the new attempt.
  bool countdown_seen = false;
  // Declared after countdown_seen, the timer is destroyed before it, so its lambda never writes to
  // a variable that is gone. It samples the label every 5 ms whenever events are processed.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!Text("Lbl_TimerReconnectNotify").empty()) countdown_seen = true;
  });
  watch.start(5);
  Find<QTabWidget>("TabControl1")->setCurrentIndex(1);
  QTest::mouseClick(Find<QPushButton>("btn_validConf"), Qt::LeftButton);
  // No wait comes before this check: the window must be back on the status tab by the time the
  // click returns.
  EXPECT_EQ(Find<QTabWidget>("TabControl1")->currentWidget()->objectName(), "tab_status");
  // The login count comes first because the label may still say "Connecté" from the old
  // connection, which would satisfy the next wait too early.
  ASSERT_TRUE(WaitUntil([&] { return gateway->AcceptedLogins() == 2; }));
  ASSERT_TRUE(WaitUntil([&] { return Text("lbl_status") == "Connecté"; }));
  EXPECT_FALSE(countdown_seen);
  const std::string new_guid = form_->CurrentSettings().device_guid;
  EXPECT_NE(new_guid, old_guid);
  // Index 1 is the second login; index 0 belongs to the connection made before the save.
  EXPECT_NE(gateway->LoginTexts()[1].find(new_guid), std::string::npos);
}

}  // namespace
}  // namespace korvel::test
