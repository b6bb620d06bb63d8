// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/BrowserRuntime.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QWebEngineProfile>
#include <cstdlib>
#include <cstring>

#include "app/Translations.h"

namespace korvel::app {
namespace {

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

}  // namespace

BrowserRuntimeFacts CurrentBrowserRuntimeFacts() {
  BrowserRuntimeFacts facts;
  facts.root = ::geteuid() == 0;
  const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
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
