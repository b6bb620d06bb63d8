// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// korvel-device as a native Wayland client, under weston's headless backend started by the
// test with a runtime folder and a display of its own: it connects to the development gateway
// and signs the account page in, its icon goes to the notification area through
// StatusNotifierItem as on X11, and a second start, which weston lets bring no window forward
// (it offers no xdg-activation), shows a notice instead.

#include <QProcess>
#include <QTest>
#include <filesystem>
#include <memory>
#include <mutex>

#include "AppEnvironment.h"
#include "DeviceProcess.h"
#include "NotificationServer.h"
#include "TrayHost.h"
#include "app/AccountWebSettings.h"
#include "support/TestGateway.h"

namespace korvel::test {
namespace {
namespace fs = std::filesystem;

constexpr char kSocket[] = "wayland-korvel";

class Wayland : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    if (!app::DevelopmentTrustBuilt())
      GTEST_SKIP() << "the account page loads only in builds configured with "
                      "KORVEL_DEVELOPMENT_TRUST";
    runtime_ = root_ / "wayland";
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime_));
    weston_.setProcessEnvironment(environment);
    weston_.setStandardOutputFile(QProcess::nullDevice());
    weston_.setStandardErrorFile(QString::fromStdString((root_ / "weston.log").string()));
    weston_.start(QStringLiteral("weston"),
                  {QStringLiteral("--backend=headless-backend.so"),
                   QStringLiteral("--socket=%1").arg(QLatin1String(kSocket)),
                   QStringLiteral("--idle-time=0"), QStringLiteral("--no-config")});
    ASSERT_TRUE(weston_.waitForStarted(10000));
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(runtime_ / kSocket); }, 20000));

    gateway_ = std::make_unique<TestGateway>();
    (*gateway_)->SetLog([this](const std::string& line) {
      std::lock_guard lock(mutex_);
      log_.push_back(line);
    });
    WriteGatewayAccountSettings();
  }

  void TearDown() override {
    devices_.clear();
    gateway_.reset();
    if (weston_.state() != QProcess::NotRunning) {
      weston_.terminate();
      if (!weston_.waitForFinished(10000)) weston_.kill();
      weston_.waitForFinished(5000);
    }
    AppTest::TearDown();
  }

  // Starts korvel-device on the compositor alone: no X display to fall back on.
  DeviceProcess& StartDevice(const std::string& name, const QString& activation_token = QString()) {
    QProcessEnvironment changes;
    changes.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    changes.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(kSocket));
    changes.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime_));
    changes.insert(QStringLiteral("DISPLAY"), QString());
    changes.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), activation_token);
    devices_.push_back(
        std::make_unique<DeviceProcess>(*gateway_, root_ / (name + ".err"), changes));
    EXPECT_TRUE(devices_.back()->Start());
    return *devices_.back();
  }

  bool Logged(const std::string& text, int timeout_ms) {
    return WaitUntil(
        [&] {
          std::lock_guard lock(mutex_);
          for (const std::string& line : log_)
            if (line.find(text) != std::string::npos) return true;
          return false;
        },
        timeout_ms);
  }

  // The globals the compositor offers, as weston-info lists them.
  std::string Globals() {
    QProcess info;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime_));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(kSocket));
    info.setProcessEnvironment(environment);
    info.start(QStringLiteral("weston-info"), {});
    WaitUntil([&] { return info.state() == QProcess::NotRunning; }, 10000);
    return info.readAllStandardOutput().toStdString();
  }

  fs::path runtime_;
  QProcess weston_;
  std::unique_ptr<TestGateway> gateway_;
  std::vector<std::unique_ptr<DeviceProcess>> devices_;
  std::mutex mutex_;
  std::vector<std::string> log_;
};

TEST_F(Wayland, TheWindowRunsNativelyAndSignsTheAccountPageIn) {
  TrayHost tray;
  ASSERT_TRUE(tray.Running());
  DeviceProcess& device = StartDevice("device");
  ASSERT_TRUE((*gateway_)->WaitForLogins(1, std::chrono::seconds(30))) << device.Errors();
  EXPECT_TRUE(Logged(std::string("account page for ") + TestGateway::kLogin + ": signed in", 90000))
      << device.Errors();
  EXPECT_TRUE(device.Running()) << device.Errors();
  // Its icon in the notification area, through the session bus as under X11.
  EXPECT_TRUE(WaitUntil([&] { return !tray.Items().isEmpty(); }, 10000));
  // Natively: no word of a missing plugin nor of an X server.
  const std::string errors = device.Errors();
  for (const char* word : {"Could not find the Qt platform plugin", "xcb", "XWayland"})
    EXPECT_EQ(errors.find(word), std::string::npos) << word << "\n" << errors;
}

TEST_F(Wayland, ASecondStartShowsANoticeWhereNoWindowMayComeForward) {
  // weston offers no xdg-activation: no program brings its window forward there.
  const std::string globals = Globals();
  ASSERT_NE(globals.find("xdg_wm_base"), std::string::npos) << globals;
  ASSERT_EQ(globals.find("xdg_activation_v1"), std::string::npos) << globals;
  NotificationServer notices;
  DeviceProcess& first = StartDevice("first");
  ASSERT_TRUE((*gateway_)->WaitForLogins(1, std::chrono::seconds(30))) << first.Errors();
  // A launcher's token comes along, and weston has no use for it.
  DeviceProcess& second = StartDevice("second", QStringLiteral("launcher-token-1"));
  EXPECT_EQ(second.WaitForExit(20000), 0) << second.Errors();
  const auto said = [&] {
    for (const ReceivedNotice& notice : notices.Notices())
      if (notice.body == QStringLiteral("Korvel Device est déjà ouvert.")) return true;
    return false;
  };
  EXPECT_TRUE(WaitUntil(said, 10000)) << first.Errors();
  EXPECT_TRUE(first.Running());
}

}  // namespace
}  // namespace korvel::test
