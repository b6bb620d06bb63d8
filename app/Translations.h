// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The program's language. Its texts are written in French; it ships one translation, English,
// which an English desktop locale chooses. Any other locale keeps the French texts and has Qt's
// own texts (context menus, standard buttons) and the embedded browser's pages in French too.

#include <QString>

class QCoreApplication;
class QLocale;

namespace korvel::app {

enum class Language { French, English };

// Where the program's compiled translations are, in its resources.
inline constexpr char kTranslationsResourceFolder[] = ":/i18n";

// Installs the translators of the language that `locale` chooses into `application`, replacing
// those of an earlier call, and makes that language's locale the default one, which the
// embedded browser's runtime takes for its own pages when it starts. Qt's own French texts are
// read from qtbase_fr.qm in `qt_translations_dir`; a translation that cannot be loaded leaves
// the French texts. Returns the language the program's texts are now in.
Language InstallTranslations(QCoreApplication& application, const QLocale& locale,
                             const QString& qt_translations_dir);

// The language of the last InstallTranslations, French before any.
Language CurrentLanguage();

// The Accept-Language header that the embedded browsers send for `language`.
QString AcceptLanguage(Language language);

}  // namespace korvel::app
