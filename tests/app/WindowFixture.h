// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A main window in the test's own home, and quick access to its controls by object name.

#include <QWidget>
#include <memory>
#include <string>

#include "AppEnvironment.h"
#include "app/GatewayEndpoint.h"
#include "app/MainWindow.h"

namespace korvel::test {

class WindowTest : public AppTest {
 protected:
  void TearDown() override;

  // The endpoint of a gateway on this machine at `port`, with the program's Origin and delay.
  static app::GatewayEndpoint Gateway(std::uint16_t port);
  // A port on which every connection is refused while the test runs.
  std::uint16_t RefusedPort();

  // Makes the window (not shown yet) over the conf.ini of this test's home.
  app::MainWindow& MakeForm(const app::GatewayEndpoint& gateway);
  void ShowForm();

  template <typename Widget>
  Widget* Find(const char* name) const {
    auto* widget = form_->findChild<Widget*>(QString::fromLatin1(name));
    if (widget == nullptr) ADD_FAILURE() << "no control named " << name;
    return widget;
  }
  std::string Text(const char* label_name) const;
  // The colour of lbl_status, as ARGB.
  unsigned StatusColor() const;
  // Whether the control shows on screen (it and all its parents visible).
  bool Shown(const char* name) const;

  // Writes conf.ini as the program's own save does.
  void WriteSettings(const std::string& login, const std::string& password);
  std::string ConfIni() const;

  std::unique_ptr<app::MainWindow> form_;

 private:
  int refused_socket_ = -1;
  std::uint16_t refused_port_ = 0;
};

}  // namespace korvel::test
