// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The window against the development gateway and its account service (HTTPS on the gateway's
// port, hosts under "korvel.localhost:<port>"), with the embedded browsers trusting the
// gateway's certificate through its public-key pin.

#include <QString>
#include <memory>
#include <string>

#include "WindowFixture.h"
#include "app/Browser.h"
#include "support/TestGateway.h"

namespace korvel::test {

class AccountWebTest : public WindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The pin of the test gateway's certificate.
  static std::string ServerPin();
  // Points the browsers at `gateway`'s account service, trusting the certificate `pin` names.
  static void UseAccountService(TestGateway& gateway, const std::string& pin);

  // The main window connected to the gateway, with the account page loaded and signed in.
  void ConnectWindow();

  // "https://<host>.<domain>/" + rest.
  std::string Address(const char* host, const char* rest = "") const;

  app::Browser* AccountBrowser() const { return Find<app::Browser>("ChromiumAccount"); }

  std::unique_ptr<TestGateway> gateway_;
};

// The page's title, address and text (document.body.innerText), read through the page.
QString PageText(app::Browser& browser);
// Runs `script` in the page and waits for its result.
QVariant RunScript(app::Browser& browser, const QString& script);

}  // namespace korvel::test
