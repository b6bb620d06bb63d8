// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What the window tests run in: a private X server (Xvfb) and a private D-Bus session bus,
// both started by the test program and stopped at its end, a QApplication on that display, and
// a fresh home per test so that conf.ini, the key file and the agent lock are the test's own.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <string>

namespace korvel::test {

// The private display and bus of this test program.
struct AppDisplay {
  std::string display;      // e.g. ":12"
  std::string bus_address;  // DBUS_SESSION_BUS_ADDRESS
};
const AppDisplay& CurrentAppDisplay();

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path root_;
};

// A stand-in notification service: a second connection to the test's bus that owns the
// notification service's name while it lives.
class FakeNotificationService {
 public:
  FakeNotificationService();
  ~FakeNotificationService();
  bool Owned() const { return owned_; }

 private:
  QDBusConnection bus_;
  bool owned_ = false;
};

// Runs the event loop until `done` holds or `timeout_ms` passed.
bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 20000);

// Presses `keys` (xdotool's names: "Return", "KP_Enter", "ctrl+w"...) as a user does: the X
// server sends them to the window that has the input focus. Returns once they have come.
void PressKeys(const QStringList& keys);

// Closes the next modal message box as soon as it shows, keeping its text in `text`.
void DismissNextMessageBox(QString* text);

}  // namespace korvel::test
