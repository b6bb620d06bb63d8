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

}  // namespace

void PrepareBrowserRuntime() {
  // A driver's OpenGL state (llvmpipe: about 15 MiB) stays for the life of the process once
  // pages are composed with it, the window hidden in the tray included. Software composition
  // costs nothing while hidden, and account pages need no GPU. Qt's own variables still choose.
  if (!EnvironmentSet("QT_QUICK_BACKEND") && !EnvironmentSet("QSG_RHI_BACKEND"))
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  const char* flags = std::getenv(kChromiumFlags);
  ::setenv(kChromiumFlags, ChromiumFlagsWithOurs(flags != nullptr ? flags : "").c_str(), 1);
  // The browsers draw through contexts shared with the application's when OpenGL is chosen.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

std::string ChromiumFlagsWithOurs(std::string flags) {
  if (flags.find(kNoUnsandboxedZygote) != std::string::npos) return flags;
  if (!flags.empty() && flags.back() != ' ') flags += ' ';
  return flags.append(kNoUnsandboxedZygote);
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
