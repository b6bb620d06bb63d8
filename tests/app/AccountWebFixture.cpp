// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AccountWebFixture.h"

#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "app/AccountWebSettings.h"
#include "gateway/Certificates.h"

namespace korvel::test {

// Runs the window against a development gateway of its own, whose account service the embedded
// browsers reach by domain and trust by public-key pin. SetUp starts the gateway and puts its
// domain and pin into the shared account settings; ConnectWindow then writes the login, makes the
// form and waits for the account page. RunScript turns a page's asynchronous answer into a plain
// return value, and PageText is built on it.
void AccountWebTest::SetUp() {
  WindowTest::SetUp();
  if (!app::DevelopmentTrustBuilt())
    GTEST_SKIP() << "the browsers trust the development service only in builds configured with "
                    "KORVEL_DEVELOPMENT_TRUST";
  gateway_ = std::make_unique<TestGateway>();
  UseAccountService(*gateway_, ServerPin());
}

void AccountWebTest::TearDown() {
  WindowTest::TearDown();
  // After a skipped SetUp gateway_ is still null, and reset() then does nothing.
  gateway_.reset();
  // The settings outlast the fixture, so they are resolved afresh; otherwise a later test would
  // keep this gateway's domain and pin.
  app::SetAccountWebSettings(app::ResolveAccountWebSettings(nullptr, nullptr));
}

std::string AccountWebTest::ServerPin() {
  std::ifstream in(TestPKI::Get().server_cert, std::ios::binary);
  std::stringstream pem;
  pem << in.rdbuf();
  return gateway::PublicKeyPinSha256(pem.str());
}

void AccountWebTest::UseAccountService(TestGateway& gateway, const std::string& pin) {
  app::AccountWebSettings settings;
  settings.service_domain = gateway->ServiceDomain();
  settings.domain_overridden = true;
  settings.certificate_pin = pin;
  app::SetAccountWebSettings(settings);
}

void AccountWebTest::ConnectWindow() {
  WriteSettings(TestGateway::kLogin, TestGateway::kPassword);
  MakeForm(Gateway(gateway_->Port()));
  // The browser control comes with the window, its page with the first connection.
  ASSERT_NE(AccountBrowser(), nullptr);
  EXPECT_EQ(AccountBrowser()->Page(), nullptr);
  ShowForm();
  ASSERT_TRUE(WaitUntil([&] { return Text("lbl_status") == "Connecté"; })) << Text("Lbl_EchecConn");
  ASSERT_NE(AccountBrowser()->Page(), nullptr);
  // WebEngine starts slowly under Xvfb.
  ASSERT_TRUE(
      WaitUntil([&] { return AccountBrowser()->Page()->title() == "Mon compte Korvel"; }, 60000))
      << AccountBrowser()->Page()->title().toStdString();
}

std::string AccountWebTest::Address(const char* host, const char* rest) const {
  // The slash is added here, so `rest` comes without one; nothing is escaped.
  return std::string("https://") + host + "." + (*gateway_)->ServiceDomain() + "/" + rest;
}

QVariant RunScript(app::Browser& browser, const QString& script) {
  // Kept alive by the callback too, which may come after a timed-out wait.
  auto result = std::make_shared<std::optional<QVariant>>();
  browser.Page()->runJavaScript(script, [result](const QVariant& value) { *result = value; });
  WaitUntil([&] { return result->has_value(); });
  // A script that gives no answer in time yields an invalid QVariant, which PageText turns into an
  // empty string.
  return result->value_or(QVariant());
}

QString PageText(app::Browser& browser) {
  return RunScript(browser, QStringLiteral("document.body ? document.body.innerText : ''"))
      .toString();
}

}  // namespace korvel::test
