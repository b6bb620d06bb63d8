// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// korvel-device as a screen reader meets it: the program against the development gateway and
// its account service, on the test's accessibility bus, walked through AT-SPI by
// tests/app/atspi_walk.py as Orca reads it. The account page is read, no control lacks a name,
// no hidden tab is reachable, the overflow menu is a menu, a lost connection is read out once;
// without an accessibility bus nothing changes and nothing is said about it.

#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <memory>

#include "AccessibilityBus.h"
#include "AppEnvironment.h"
#include "DeviceProcess.h"
#include "app/AccountWebSettings.h"
#include "support/TestGateway.h"

namespace korvel::test {
namespace {

const QString kWalker = QStringLiteral(QT_TESTCASE_SOURCEDIR "/app/atspi_walk.py");

class ScreenReader : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    if (!app::DevelopmentTrustBuilt())
      GTEST_SKIP() << "the account page loads only in builds configured with "
                      "KORVEL_DEVELOPMENT_TRUST";
    gateway_ = std::make_unique<TestGateway>();
    WriteGatewayAccountSettings();
    device_ = std::make_unique<DeviceProcess>(*gateway_, root_ / "device.err");
  }

  void TearDown() override {
    device_.reset();
    gateway_.reset();
    AppTest::TearDown();
  }

  void StartDevice() { ASSERT_TRUE(device_->Start()); }
  std::string DeviceErrors() const { return device_->Errors(); }

  std::unique_ptr<TestGateway> gateway_;
  std::unique_ptr<DeviceProcess> device_;
};

// Runs the walker with `arguments` until it ends; `on_line` sees each line it prints.
QStringList Walk(const QStringList& arguments, const std::function<void(const QString&)>& on_line,
                 int* exit_code) {
  QProcess walker;
  QStringList lines;
  QObject::connect(&walker, &QProcess::readyReadStandardOutput, [&] {
    while (walker.canReadLine()) {
      const QString line = QString::fromUtf8(walker.readLine()).trimmed();
      lines << line;
      if (on_line) on_line(line);
    }
  });
  walker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  walker.start(QStringLiteral("/usr/bin/python3"), QStringList{kWalker} + arguments);
  EXPECT_TRUE(WaitUntil([&] { return walker.state() == QProcess::NotRunning; }, 180000));
  *exit_code = walker.exitStatus() == QProcess::NormalExit ? walker.exitCode() : -1;
  return lines;
}

TEST_F(ScreenReader, AWalkReadsThePagesAndMeetsNoHiddenTabNorUnnamedControl) {
  AccessibilityBus accessibility;
  ASSERT_TRUE(accessibility.Running());
  StartDevice();
  int exit_code = -1;
  const QStringList lines =
      Walk({QStringLiteral("check"), QString::fromLatin1(TestGateway::kLogin)}, {}, &exit_code);
  EXPECT_EQ(exit_code, 0) << lines.join('\n').toStdString() << "\n" << DeviceErrors();
  EXPECT_TRUE(lines.contains(QStringLiteral("DONE")));
}

TEST_F(ScreenReader, ALostConnectionIsReadOutOnce) {
  AccessibilityBus accessibility;
  ASSERT_TRUE(accessibility.Running());
  StartDevice();
  ASSERT_TRUE((*gateway_)->WaitForLogins(1, std::chrono::seconds(30))) << DeviceErrors();
  const auto link = (*gateway_)->WaitForDevice();
  ASSERT_NE(link, nullptr);
  // The gateway ends the connection and refuses the next ones: two reconnection attempts fit in
  // the time the walker listens, and are not read out.
  int exit_code = -1;
  const QStringList lines = Walk(
      {QStringLiteral("listen"), QStringLiteral("13")},
      [&](const QString& line) {
        if (line != QLatin1String("LISTENING")) return;
        (*gateway_)->SetRefuseHandshake(true);
        link->Close(1001);
      },
      &exit_code);
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^NOTICE"))),
            QStringList{QStringLiteral("NOTICE Non connecté")})
      << lines.join('\n').toStdString() << "\n"
      << DeviceErrors();
}

TEST_F(ScreenReader, WithoutAnAccessibilityBusNothingIsSaidAboutIt) {
  StartDevice();
  ASSERT_TRUE((*gateway_)->WaitForLogins(1, std::chrono::seconds(30))) << DeviceErrors();
  // The account page and its browser started, then a while idle.
  QTest::qWait(5000);
  device_->Stop();
  const QString errors = QString::fromStdString(DeviceErrors());
  for (const char* word : {"ccessib", "AT-SPI", "atspi", "a11y"})
    EXPECT_FALSE(errors.contains(QLatin1String(word), Qt::CaseInsensitive)) << word << "\n"
                                                                            << errors.toStdString();
}

}  // namespace
}  // namespace korvel::test
