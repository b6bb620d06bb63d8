// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's language: Qt's own texts, the program's texts and the embedded browser's pages
// follow the desktop locale, French unless it is English.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "AccountWebFixture.h"
#include "app/ActionList.h"
#include "app/ActivityModel.h"
#include "app/Browser.h"
#include "app/BrowserRuntime.h"
#include "app/StatusView.h"
#include "app/SwitchButton.h"
#include "app/Translations.h"

namespace korvel::test {
namespace {

// Where the browser child writes what it saw.
constexpr char kPageFileVariable[] = "KORVEL_TEST_PAGE_FILE";

// Installs translations for a chosen locale and compares the texts then shown with the French and
// English ones: Qt's own menu from QtTranslations's folder, the status texts, single catalogue
// entries, and the window with its tray. Translators and the default locale belong to the whole
// process, so the fixture puts them back after each test. The browser is checked in child
// processes: one test starts this same program once per LANG, the disabled test in the child
// writes what the browser showed to a file named in an environment variable, and the parent reads
// that file.
QString QtTranslations() {
  return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

// The entries of a line edit's standard context menu, without accelerators and shortcuts.
QStringList ContextMenuTexts() {
  // Made anew at each call, so the menu is built with the translators installed at that moment.
  QLineEdit edit;
  // The caller owns the menu. Declared after the line edit, it is destroyed before it.
  const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList texts;
  for (const QAction* action : menu->actions()) {
    // Reduces a text such as "&Undo\tCtrl+Z" to "Undo": the accelerator mark goes, and so does
    // everything from the tab on.
    if (!action->isSeparator())
      texts << action->text().remove(QLatin1Char('&')).section('\t', 0, 0);
  }
  return texts;
}

// Undoes what InstallTranslations did to the process, so the tests that follow find it as it was.
class Translations : public WindowTest {
 protected:
  // The other tests run without translators and with the environment's locale.
  void TearDown() override {
    // The C locale selects French, the language of the source texts, and a folder without
    // catalogues leaves Qt's texts untranslated.
    app::InstallTranslations(*qApp, QLocale::c(),
                             QString::fromStdString((root_ / "none").string()));
    // Must come after InstallTranslations, which sets the default locale itself.
    QLocale::setDefault(default_locale_);
    WindowTest::TearDown();
  }

  // Copies the default locale when the fixture is constructed, before the test body can change it.
  const QLocale default_locale_;
};

// Whole lists are compared, so the order is that of the menu.
const QStringList kFrenchMenu = {"Annuler", "Rétablir",  "Couper",           "Copier",
                                 "Coller",  "Supprimer", "Tout sélectionner"};
// Also what Qt shows without any catalogue, since its source texts are English;
// MissingFilesLeaveTheFrenchTexts relies on that.
const QStringList kEnglishMenu = {"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"};

TEST_F(Translations, FrenchUnlessTheLocaleIsEnglish) {
  // The C locale and German show that whatever is not English falls back to French, and the two
  // English rows that the territory does not matter. English has a singular for 1, "1 second",
  // where the French text keeps "1 secondes".
  const struct {
    QLocale locale;
    app::Language language;
    QStringList menu;
    const char* not_connected;
    const char* countdown_1;
    const char* countdown_5;
  } cases[] = {
      {QLocale(QLocale::French, QLocale::France), app::Language::French, kFrenchMenu,
       "Non connecté", "Tentative de reconnexion dans 1 secondes...",
       "Tentative de reconnexion dans 5 secondes..."},
      {QLocale::c(), app::Language::French, kFrenchMenu, "Non connecté",
       "Tentative de reconnexion dans 1 secondes...",
       "Tentative de reconnexion dans 5 secondes..."},
      {QLocale(QLocale::German, QLocale::Germany), app::Language::French, kFrenchMenu,
       "Non connecté", "Tentative de reconnexion dans 1 secondes...",
       "Tentative de reconnexion dans 5 secondes..."},
      {QLocale(QLocale::English, QLocale::UnitedStates), app::Language::English, kEnglishMenu,
       "Not connected", "Reconnecting in 1 second...", "Reconnecting in 5 seconds..."},
      {QLocale(QLocale::English, QLocale::UnitedKingdom), app::Language::English, kEnglishMenu,
       "Not connected", "Reconnecting in 1 second...", "Reconnecting in 5 seconds..."},
  };
  // The locales follow one another in one process, so each installation has to replace the one
  // before it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    EXPECT_EQ(app::InstallTranslations(*qApp, c.locale, QtTranslations()), c.language);
    EXPECT_EQ(app::CurrentLanguage(), c.language);
    EXPECT_EQ(ContextMenuTexts(), c.menu);
    EXPECT_EQ(app::StatusViewFor(app::StatusViewState::NotConnected).status_text, c.not_connected);
    EXPECT_EQ(app::CountdownText(1), c.countdown_1);
    EXPECT_EQ(app::CountdownText(5), c.countdown_5);
    // Dates and numbers shown follow the language.
    EXPECT_EQ(QLocale().language(),
              c.language == app::Language::French ? QLocale::French : QLocale::English);
  }
}

// Takes at least one text from each translation context, because a context missing from the
// catalogue would otherwise show up only as stray French in the program.
TEST_F(Translations, EnglishCatalogueTranslatesEveryPart) {
  // An assertion that ends the test: without English, every comparison below would fail for the
  // same reason.
  ASSERT_EQ(app::InstallTranslations(*qApp, QLocale(QLocale::English), QtTranslations()),
            app::Language::English);
  const auto connected = app::StatusViewFor(app::StatusViewState::Connected);
  EXPECT_EQ(connected.status_text, "Connected");
  EXPECT_EQ(connected.connected_infos,
            "You can reach this computer's documents from your Korvel account.");
  EXPECT_EQ(app::DisconnectLine(1006), "Disconnected, code 1006");
  // Only the wording around the message is translated; the message itself passes through as it
  // came.
  EXPECT_EQ(app::ExceptionLine("EInOutError", "Accès refusé"),
            "Fatal error [EInOutError]: Accès refusé");
  // The log keeps the French sentence; the user reads it in English.
  const auto no_screen = app::BrowserRuntimeProblem({false, false, false, true});
  // The problem is worded in French even with English installed; turning it into the user's
  // language is a separate step.
  ASSERT_TRUE(no_screen.has_value());
  EXPECT_EQ(*no_screen,
            "Le navigateur intégré ne peut pas démarrer : aucun écran n'est disponible.");
  EXPECT_EQ(app::TranslateBrowserRuntimeProblem(*no_screen),
            "The built-in browser cannot start: no screen is available.");
  // A text that is not one of the known problems comes back unchanged.
  EXPECT_EQ(app::TranslateBrowserRuntimeProblem("Accès refusé"), "Accès refusé");
  QListWidget list;
  app::InsertAction(list, QStringLiteral("x"), QStringLiteral("détail"));
  EXPECT_EQ(list.item(0)->data(Qt::AccessibleDescriptionRole).toString(), "Details available");
  // Looks entries up by context and source text. translate() returns the source when it finds
  // nothing, so a missing entry fails here by showing its French, and this one would keep the
  // space before the colon.
  EXPECT_EQ(QCoreApplication::translate("korvel::app::MainWindow", "%1 : %2"), "%1: %2");
  EXPECT_EQ(QCoreApplication::translate("korvel::app::TrayIcon", "Korvel Device : %1"),
            "Korvel Device: %1");
  EXPECT_EQ(QCoreApplication::translate("korvel::app::SharingBlock", "Lecture seule"), "Read only");
  EXPECT_EQ(QCoreApplication::translate("korvel::app::SharingPause", "Partage suspendu jusqu'à %1"),
            "Sharing suspended until %1");
  EXPECT_EQ(
      QCoreApplication::translate("main", "Korvel Device fonctionne déjà pour cet utilisateur."),
      "Korvel Device is already running for this user.");
  EXPECT_EQ(app::OperationName("filesystem.file.read"), "File read");
  EXPECT_EQ(QCoreApplication::translate("ActivityExport", "Nouveau chemin"), "New path");
  EXPECT_EQ(QCoreApplication::translate("korvel::app::NetworkBlock", "Aucun proxy"), "No proxy");
}

// The texts of the window and of its notification area, where a text left unmarked or without
// its English would show in French. ("Menu" and "Notifications" are the same words in English.)
TEST_F(Translations, EnglishWindowShowsNoFrenchText) {
  // Has to precede MakeForm, so that the widgets are built with English already in place.
  ASSERT_EQ(app::InstallTranslations(*qApp, QLocale(QLocale::English), QtTranslations()),
            app::Language::English);
  MakeForm(Gateway(RefusedPort()));
  const auto* tabs = Find<QTabWidget>("TabControl1");
  const auto* menu = Find<QListWidget>("OverFlowMenu");
  // These helpers read the widgets of the form made above, so they are of use only after MakeForm.
  const auto label = [this](const char* name) { return Find<QLabel>(name)->text(); };
  const auto switch_name = [this](const char* name) {
    return Find<app::SwitchButton>(name)->accessibleName();
  };
  const auto tray_entry = [this](const char* name) {
    return form_->Tray().Menu().findChild<QAction*>(QString::fromLatin1(name))->text();
  };
  // The French is listed, not the English: the test catches texts left in French but does not
  // judge their translation. Some sentences appear twice because a label and the accessible name
  // of its switch are set apart from each other. The sign-out entry is taken as the last of its
  // menu.
  const struct {
    const char* french;
    QString shown;
  } cases[] = {
      {"Mon compte", tabs->tabText(0)},
      {"Configuration", tabs->tabText(1)},
      {"Activité", tabs->tabText(2)},
      {"Exporter…", Find<QPushButton>("btn_ActivityExport")->text()},
      {"Effacer l'historique", Find<QPushButton>("btn_ActivityClear")->text()},
      {"Se déconnecter", menu->item(menu->count() - 1)->text()},
      {"Non connecté", label("lbl_status")},
      {"Voir la configuration", Find<QPushButton>("SpeedButtonGoConfiguration")->text()},
      {"Dernières actions", label("Label3")},
      {"Informations de connexion", label("Label5")},
      {"Suppressions à distance", label("LabelDeletions")},
      {"Bureau", label("LabelDesktop")},
      {"Partage", label("LabelSharing")},
      {"Tout le disque (lecture seule)", label("LabelShareWholeDisk")},
      {"Images", label("LabelSharePictures")},
      {"Lecture et écriture", Find<QComboBox>("cb_SharePictures")->currentText()},
      {"Suspendre le partage", Find<QPushButton>("btn_pauseSharing")->text()},
      {"Réseau", label("LabelNetwork")},
      {"Proxy du système", Find<QRadioButton>("rb_ProxySystem")->text()},
      {"Garder Korvel Device dans la zone de notification à la fermeture",
       label("LabelKeepInTray")},
      {"Garder Korvel Device dans la zone de notification à la fermeture",
       switch_name("sw_KeepInTray")},
      {"Lancer Korvel Device à l'ouverture de session", label("LabelStartAtLogin")},
      {"Lancer Korvel Device à l'ouverture de session", switch_name("sw_StartAtLogin")},
      {"Notification : Connexion au service", switch_name("sw_NotificationOnConnected")},
      {"Son : Envoi d'un SMS", switch_name("sw_NotificationOnSMSSendSound")},
      {"Ouvrir Korvel Device", tray_entry("TrayOpen")},
      {"Non connecté", tray_entry("TrayState")},
      {"Quitter", tray_entry("TrayQuit")},
      {"Korvel Device : Non connecté", form_->Tray().Icon().toolTip()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.french);
    // An empty text would also differ from the French, so it is ruled out first.
    EXPECT_FALSE(c.shown.isEmpty());
    EXPECT_NE(c.shown, QString::fromUtf8(c.french));
  }
}

TEST_F(Translations, MissingFilesLeaveTheFrenchTexts) {
  // Nothing creates this folder, so no catalogue of Qt can be found in it.
  const QString missing = QString::fromStdString((root_ / "no-such-folder").string());
  // An English catalogue installed before is replaced, not kept.
  app::InstallTranslations(*qApp, QLocale(QLocale::English), QtTranslations());
  // The language is still French: it depends on the locale and not on the files found.
  EXPECT_EQ(app::InstallTranslations(*qApp, QLocale(QLocale::French, QLocale::France), missing),
            app::Language::French);
  // The two sets of texts part here. Qt's are written in English and stay so without a catalogue,
  // while the program's are written in French and need none.
  EXPECT_EQ(ContextMenuTexts(), kEnglishMenu);
  EXPECT_EQ(app::StatusViewFor(app::StatusViewState::NotConnected).status_text, "Non connecté");
  EXPECT_EQ(app::ErrorLine("x"), "Erreur : x");
}

// Chromium takes its language once per process, when it starts: each language runs in a child
// test program of its own, under that language's LANG.
class TranslationsBrowser : public WindowTest {};

// Answers every request with the Accept-Language header it carried, as plain text.
class AcceptLanguageEcho : public QTcpServer {
 public:
  AcceptLanguageEcho() {
    // Without a port given, the system picks a free one; the test reads it from serverPort().
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, [this] {
      // One signal can stand for several waiting connections, so they are taken until none is
      // left.
      while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
          // Data can arrive in pieces; nothing is answered before a full line is there.
          if (!socket->canReadLine()) return;
          QByteArray value;
          while (socket->canReadLine()) {
            const QByteArray line = socket->readLine().trimmed();
            // Header names may come in either case, so the comparison is made in lower case. The
            // prefix has 16 characters, hence mid(16), which cuts from the original line and keeps
            // the case of a value such as "fr-FR,fr".
            if (line.toLower().startsWith("accept-language:")) value = line.mid(16).trimmed();
          }
          socket->write(
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n"
              "Content-Length: " +
              QByteArray::number(value.size()) + "\r\n\r\n" + value);
          // Closes only after the pending answer has been written, as announced by "Connection:
          // close".
          socket->disconnectFromHost();
        });
        // Frees each socket when its connection ends instead of keeping it until the server goes.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
};

// The prefix DISABLED_ keeps this out of ordinary runs; the parent test selects it by name and
// allows disabled tests.
TEST_F(TranslationsBrowser, DISABLED_WritesWhatTheBrowserShows) {
  const char* out = std::getenv(kPageFileVariable);
  if (out == nullptr) GTEST_SKIP() << "run by ErrorPageAndAcceptLanguageFollowTheLocale";
  // Follows the LANG the parent set, and comes before the browser is created because the language
  // can no longer change once Chromium runs.
  app::InstallTranslations(*qApp, QLocale::system(), QtTranslations());
  app::Browser browser;
  browser.resize(800, 600);
  browser.show();
  browser.CreateBrowser();

  browser.LoadURL(QStringLiteral("http://127.0.0.1:%1/").arg(RefusedPort()));
  QString error_page;
  // The text stays empty until a page is there, so the first non-empty text is the browser's own
  // error page for the refused port.
  ASSERT_TRUE(WaitUntil(
      [&] {
        error_page = PageText(browser);
        return !error_page.isEmpty();
      },
      60000));

  // Served by this same thread, so it answers only while the event loop runs during the wait
  // below.
  AcceptLanguageEcho echo;
  browser.LoadURL(QStringLiteral("http://127.0.0.1:%1/").arg(echo.serverPort()));
  QString accept_language;
  // The error page may still be up for a while after LoadURL; only a text that differs from it can
  // be the echoed header.
  ASSERT_TRUE(WaitUntil(
      [&] {
        accept_language = PageText(browser);
        return !accept_language.isEmpty() && accept_language != error_page;
      },
      60000));

  QFile file(QString::fromLocal8Bit(out));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write((accept_language + QLatin1Char('\n') + error_page).toUtf8());
}

TEST(TranslationsBrowserLanguage, ErrorPageAndAcceptLanguageFollowTheLocale) {
  // The child under "C" has to behave like the French one, in the header as well as on the page.
  const struct {
    const char* lang;
    const char* accept_language;
    QString error_title;
  } cases[] = {
      {"fr_FR.UTF-8", "fr-FR,fr", QStringLiteral("Ce site est inaccessible")},
      {"C", "fr-FR,fr", QStringLiteral("Ce site est inaccessible")},
      {"en_US.UTF-8", "en-US,en", QStringLiteral("This site can\u2019t be reached")},
  };
  QTemporaryDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    const QString page_file = dir.filePath(QString::fromLatin1(c.lang));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These three variables take precedence over LANG, so one inherited from the desktop would
    // hide the language under test.
    environment.remove(QStringLiteral("LC_ALL"));
    environment.remove(QStringLiteral("LC_MESSAGES"));
    environment.remove(QStringLiteral("LANGUAGE"));
    environment.insert(QStringLiteral("LANG"), QString::fromLatin1(c.lang));
    environment.insert(QString::fromLatin1(kPageFileVariable), page_file);
    QProcess child;
    child.setProcessEnvironment(environment);
    // Joins standard error to the output, so the failure message below contains both.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this very test program again, limited to the one disabled test.
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=TranslationsBrowser.DISABLED_WritesWhatTheBrowserShows"),
         QStringLiteral("--gtest_also_run_disabled_tests")});
    // Longer than the child's two waits of 60 s together, so a slow page fails in the child, with
    // its own message.
    ASSERT_TRUE(child.waitForFinished(180000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();

    QFile file(page_file);
    // A skipped test also ends with exit code 0, so the file is what proves that the child did its
    // work.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString seen = QString::fromUtf8(file.readAll());
    EXPECT_EQ(seen.section(QLatin1Char('\n'), 0, 0), QString::fromLatin1(c.accept_language));
    EXPECT_TRUE(seen.contains(c.error_title)) << seen.toStdString();
  }
}

}  // namespace
}  // namespace korvel::test
