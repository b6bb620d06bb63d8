// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/Translations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace korvel::app {
namespace {

Language g_language = Language::French;
// The translators of the last call, owned by the application.
QPointer<QTranslator> g_program_translator;
QPointer<QTranslator> g_qt_translator;

QTranslator* Load(QCoreApplication& application, const QLocale& locale, const QString& name,
                  const QString& folder) {
  auto* translator = new QTranslator(&application);
  if (translator->load(locale, name, QStringLiteral("_"), folder) &&
      application.installTranslator(translator))
    return translator;
  delete translator;
  return nullptr;
}

}  // namespace

Language InstallTranslations(QCoreApplication& application, const QLocale& locale,
                             const QString& qt_translations_dir) {
  // Deleting a translator takes it out of the application.
  delete g_program_translator;
  delete g_qt_translator;

  if (locale.language() == QLocale::English) {
    // Qt's own texts are written in English already.
    g_program_translator =
        Load(application, QLocale(QLocale::English), QStringLiteral("korvel-device"),
             QString::fromLatin1(kTranslationsResourceFolder));
    if (g_program_translator != nullptr) {
      QLocale::setDefault(locale);
      g_language = Language::English;
      return g_language;
    }
  }
  const QLocale french(QLocale::French, QLocale::France);
  g_qt_translator = Load(application, french, QStringLiteral("qtbase"), qt_translations_dir);
  QLocale::setDefault(french);
  g_language = Language::French;
  return g_language;
}

Language CurrentLanguage() {
  return g_language;
}

QString AcceptLanguage(Language language) {
  return language == Language::English ? QStringLiteral("en-US,en") : QStringLiteral("fr-FR,fr");
}

}  // namespace korvel::app
