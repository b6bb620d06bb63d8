// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WindowFixture.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QLabel>
#include <QTest>
#include <fstream>
#include <sstream>

#include "config/Settings.h"
#include "platform/DataDirectory.h"
#include "support/Loopback.h"

namespace korvel::test {

void WindowTest::TearDown() {
  form_.reset();
  if (refused_socket_ >= 0) ::close(refused_socket_);
  AppTest::TearDown();
}

app::GatewayEndpoint WindowTest::Gateway(std::uint16_t port) {
  auto endpoint = app::ResolveGatewayEndpoint(nullptr);
  endpoint->host = "localhost";
  endpoint->port = port;
  return *endpoint;
}

std::uint16_t WindowTest::RefusedPort() {
  if (refused_port_ != 0) return refused_port_;
  // Bound but not listening: the port stays ours and every connection to it is refused.
  const test::LoopbackSocket bound = test::BindLoopback();
  if (bound.fd < 0) ADD_FAILURE() << "cannot hold a port";
  refused_socket_ = bound.fd;
  refused_port_ = bound.port;
  return refused_port_;
}

app::MainWindow& WindowTest::MakeForm(const app::GatewayEndpoint& gateway) {
  form_ = std::make_unique<app::MainWindow>(gateway);
  return *form_;
}

void WindowTest::ShowForm() {
  form_->show();
  // Without a window manager an activation asked for while the X server is busy (a loaded
  // machine, the browser runtime starting) can be lost: ask again until it takes.
  bool active = false;
  for (int attempt = 0; attempt < 20 && !active; ++attempt) {
    form_->activateWindow();
    active = QTest::qWaitForWindowActive(form_.get(), 1000);
  }
  EXPECT_TRUE(active);
}

std::string WindowTest::Text(const char* label_name) const {
  QLabel* label = Find<QLabel>(label_name);
  return label ? label->text().toStdString() : std::string();
}

unsigned WindowTest::StatusColor() const {
  return Find<QLabel>("lbl_status")->palette().color(QPalette::WindowText).rgba();
}

bool WindowTest::Shown(const char* name) const {
  QWidget* widget = Find<QWidget>(name);
  return widget != nullptr && widget->isVisibleTo(form_.get());
}

void WindowTest::WriteSettings(const std::string& login, const std::string& password) {
  const std::string dir = DataDirectory();
  ASSERT_TRUE(ForceDirectories(dir));
  Settings options;
  options.login = login;
  options.password = password;
  options.device_name = "Poste de test";
  SaveSettings(dir, options);
}

std::string WindowTest::ConfIni() const {
  std::ifstream in(SettingsFilePath(DataDirectory()), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace korvel::test
