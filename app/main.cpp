// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// korvel-device: the desktop program. One per user: a second start shows the running window,
// and the headless agent korvel-deviced may not run beside it.

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "app/AccountWebSettings.h"
#include "app/ApplicationId.h"
#include "app/BrowserRuntime.h"
#include "app/ColorScheme.h"
#include "app/CommandLine.h"
#include "app/GatewayEndpoint.h"
#include "app/MainWindow.h"
#include "app/SchemeStyle.h"
#include "app/SingleInstance.h"
#include "app/TextViewerWindow.h"
#include "app/Translations.h"
#include "app/WorkspaceWindow.h"
#include "deployment/Deployment.h"
#include "platform/AgentLock.h"

namespace {

constexpr char kApplicationTitle[] = "Korvel Device";
// A program that is still starting may take a moment before it answers.
constexpr int kRaiseTimeoutMs = 3000;

// The log line keeps the French text; the box shows it in the program's language.
void Refuse(const char* message) {
  std::fprintf(stderr, "korvel-device : %s\n", message);
  QMessageBox::critical(nullptr, QString::fromLatin1(kApplicationTitle),
                        QCoreApplication::translate("main", message));
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = korvel::app::AnswerCommandLine(argc, argv, std::cout)) return *status;
  const char* pin = std::getenv(korvel::app::kDevCertPinVariable);
  auto account_web = korvel::app::ResolveAccountWebSettings(
      std::getenv(korvel::app::kServiceDomainOverrideVariable), pin);
  // Chromium reads its switches once, when the first browser starts.
  korvel::app::PrepareBrowserRuntime(account_web.certificate_pin);
  QApplication application(argc, argv);
  korvel::app::InstallTranslations(application, QLocale::system(),
                                   QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(korvel::app::kApplicationId));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/logo.svg")));

  if (korvel::deployment::kDevelopmentBuild)
    std::fprintf(stderr, "korvel-device %s (version de développement), passerelle %s:%d\n",
                 korvel::deployment::kVersion, korvel::deployment::kGatewayHost,
                 korvel::deployment::kGatewayPort);
  const char* override_value = std::getenv(korvel::app::kGatewayOverrideVariable);
  const auto gateway = korvel::app::ResolveGatewayEndpoint(override_value);
  if (!gateway) {
    std::fprintf(stderr, "korvel-device : %s=%s invalide, attendu HOTE:PORT\n",
                 korvel::app::kGatewayOverrideVariable, override_value);
    return 2;
  }
  if (gateway->overridden)
    std::fprintf(stderr, "korvel-device : passerelle de développement %s:%d (%s)\n",
                 gateway->host.c_str(), gateway->port, korvel::app::kGatewayOverrideVariable);

  if (account_web.domain_overridden)
    std::fprintf(stderr, "korvel-device : domaine de service de développement %s (%s)\n",
                 account_web.service_domain.c_str(), korvel::app::kServiceDomainOverrideVariable);
  if (!account_web.certificate_pin.empty())
    std::fprintf(stderr,
                 "korvel-device : certificat de développement accepté par son empreinte (%s)\n",
                 korvel::app::kDevCertPinVariable);
  else if (pin != nullptr && pin[0] != '\0' && !korvel::app::DevelopmentTrustBuilt())
    std::fprintf(
        stderr,
        "korvel-device : %s ignoré, cette version n'accepte aucun certificat de développement\n",
        korvel::app::kDevCertPinVariable);
  else if (pin != nullptr && pin[0] != '\0')
    std::fprintf(stderr,
                 "korvel-device : %s ignoré, ce n'est pas une empreinte de clé publique (SHA-256 "
                 "en base64)\n",
                 korvel::app::kDevCertPinVariable);
  korvel::app::SetAccountWebSettings(std::move(account_web));

  korvel::AgentLock lock("korvel-device");
  const QString socket_path = korvel::app::SingleInstanceSocketPath();
  if (lock.HeldByAnother()) {
    if (lock.Holder() != "korvel-deviced" &&
        korvel::app::RaiseRunningInstance(socket_path, kRaiseTimeoutMs,
                                          qEnvironmentVariable("XDG_ACTIVATION_TOKEN")))
      return 0;
    if (lock.Holder() == "korvel-deviced")
      Refuse(QT_TRANSLATE_NOOP("main",
                               "L'agent korvel-deviced fonctionne déjà pour cet utilisateur. "
                               "Arrêtez-le (systemctl --user stop korvel-deviced) avant de "
                               "lancer Korvel Device."));
    else
      Refuse(QT_TRANSLATE_NOOP("main", "Korvel Device fonctionne déjà pour cet utilisateur."));
    return 1;
  }

  // Listening first: a start that comes while the window is being made is served once the
  // event loop runs.
  korvel::app::SingleInstanceServer server(socket_path);
  // Asked before the window is made, so that the desktop's answer is usually in when it shows;
  // the platform theme's palette stands for a desktop that does not answer.
  korvel::app::DesktopColorScheme scheme(korvel::app::SchemeFromPalette(QApplication::palette()));
  korvel::app::PrepareColorScheme(scheme.Current());
  korvel::app::MainWindow main_window(*gateway);
  korvel::app::FollowColorScheme(scheme, main_window);
  QObject::connect(&server, &korvel::app::SingleInstanceServer::RaiseRequested, &main_window,
                   &korvel::app::MainWindow::ShowForAnotherStart);
  korvel::app::TextViewerWindow viewer;
  korvel::app::WorkspaceWindow workspace;
  main_window.SetTextViewer(&viewer);
  main_window.SetWorkspaceWindow(&workspace);
  if (korvel::app::HiddenRequested(argc, argv))
    main_window.StartHidden();
  else
    main_window.show();
  return application.exec();
}
