// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/BrowserRuntime.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QQuickWindow>
#include <QWebEngineProfile>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/CertificatePin.h"
#include "app/Translations.h"

namespace korvel::app {
namespace {

// Chromium's switches, which Qt WebEngine reads from this variable.
constexpr char kChromiumFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// Where Qt WebEngine looks for its helper program.
bool HelperFound() {
  const QString override_path = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
  if (!override_path.isEmpty()) return QFileInfo(override_path).isExecutable();
  const QString name = QStringLiteral("/QtWebEngineProcess");
  for (const QString& folder : {QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath),
                                QCoreApplication::applicationDirPath()}) {
    if (QFileInfo(folder + name).isExecutable()) return true;
  }
  return false;
}

// Chromium keeps a second zygote, for helpers that run outside its sandbox, resident for the
// life of the process: about 27 MiB while the window sits hidden in the tray. Without it such a
// helper is started directly, a little slower; the browsers here start none in ordinary use.
constexpr std::string_view kNoUnsandboxedZygote = "--no-unsandboxed-zygote";

// Chromium's own way of accepting a certificate by its public-key pin: the certificate is
// trusted when it is checked, so the page loads at the first try and Chromium logs no refused
// handshake before our own check would accept it.
constexpr std::string_view kPinnedKeys = "--ignore-certificate-errors-spki-list";

// Qt WebEngine keeps the pages' accessibility off on Linux unless this variable is set; once
// set, the pages are read out while a screen reader runs, and cost nothing otherwise.
constexpr char kLinuxAccessibility[] = "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY";

// Appends `flag` to `flags` unless `name` is among them already.
void AddFlag(std::string& flags, std::string_view name, std::string_view flag) {
  if (flags.find(name) != std::string::npos) return;
  if (!flags.empty() && flags.back() != ' ') flags += ' ';
  flags.append(flag);
}

}  // namespace

void PrepareBrowserRuntime(const std::string& certificate_pin) {
  // A driver's OpenGL state (llvmpipe: about 15 MiB) stays for the life of the process once
  // pages are composed with it, the window hidden in the tray included. Software composition
  // costs nothing while hidden, and account pages need no GPU. Qt's own variables still choose.
  if (!EnvironmentSet("QT_QUICK_BACKEND") && !EnvironmentSet("QSG_RHI_BACKEND"))
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  const char* flags = std::getenv(kChromiumFlags);
  ::setenv(kChromiumFlags,
           ChromiumFlagsWithOurs(flags != nullptr ? flags : "", certificate_pin).c_str(), 1);
  if (!EnvironmentSet(kLinuxAccessibility)) ::setenv(kLinuxAccessibility, "1", 1);
  // The browsers draw through contexts shared with the application's when OpenGL is chosen.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

std::string ChromiumFlagsWithOurs(std::string flags, const std::string& certificate_pin) {
  AddFlag(flags, kNoUnsandboxedZygote, kNoUnsandboxedZygote);
  // Only a well-formed pin: the flags are split at spaces, and a pin must not add switches.
  if (IsPublicKeyPinText(certificate_pin))
    AddFlag(flags, kPinnedKeys, std::string(kPinnedKeys) + "=" + certificate_pin);
  return flags;
}

BrowserRuntimeFacts CurrentBrowserRuntimeFacts() {
  BrowserRuntimeFacts facts;
  facts.root = ::geteuid() == 0;
  const char* flags = std::getenv(kChromiumFlags);
  facts.sandbox_disabled = EnvironmentSet("QTWEBENGINE_DISABLE_SANDBOX") ||
                           (flags != nullptr && std::strstr(flags, "--no-sandbox") != nullptr);
  facts.has_screen = QGuiApplication::primaryScreen() != nullptr;
  facts.helper_found = HelperFound();
  return facts;
}

std::optional<std::string> BrowserRuntimeProblem(const BrowserRuntimeFacts& facts) {
  const char* sentence = nullptr;
  if (!facts.has_screen)
    sentence = QT_TRANSLATE_NOOP("BrowserRuntime",
                                 "Le navigateur intégré ne peut pas démarrer : aucun écran n'est "
                                 "disponible.");
  else if (!facts.helper_found)
    sentence = QT_TRANSLATE_NOOP("BrowserRuntime",
                                 "Le navigateur intégré ne peut pas démarrer : son programme "
                                 "QtWebEngineProcess est introuvable.");
  else if (facts.root && !facts.sandbox_disabled)
    sentence = QT_TRANSLATE_NOOP("BrowserRuntime",
                                 "Le navigateur intégré ne peut pas démarrer : il refuse de "
                                 "fonctionner sous le compte root.");
  if (sentence == nullptr) return std::nullopt;
  return sentence;
}

QString TranslateBrowserRuntimeProblem(const std::string& message) {
  // A text the catalogue does not hold comes back unchanged.
  return QCoreApplication::translate("BrowserRuntime", message.c_str());
}

QWebEngineProfile& SharedBrowserProfile() {
  // No storage name: an off-the-record profile.
  static QWebEngineProfile* const profile = [] {
    auto* made = new QWebEngineProfile(qApp);
    made->setHttpAcceptLanguage(AcceptLanguage(CurrentLanguage()));
    return made;
  }();
  return *profile;
}

}  // namespace korvel::app
