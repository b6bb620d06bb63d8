// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The "Activité" tab on a private X server, over a real journal file in the test's home: the
// list loaded a page at a time, its filters, an entry's details, the export, clearing with
// confirmation, and new entries followed while the tab is shown.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "WindowFixture.h"
#include "app/ActivityModel.h"
#include "app/ActivityTab.h"
#include "journal/ActivityDatabase.h"
#include "journal/ActivityWriter.h"
#include "platform/DataDirectory.h"

namespace korvel::test {
namespace {

using journal::ActivityEntry;

// Tests the tab through its widgets, found by name, and through its model. Each test starts with
// Open, which writes numbered entries to the journal, then makes the window and selects the tab.
// An entry's number sets its kind, path and byte count, so a test can work out which entry belongs
// in which row. Later changes come from the filters, the buttons or a second writer on the same
// file.
constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;

class ActivityTabTest : public WindowTest {
 protected:
  // `count` entries of every kind, the oldest 40 days ago, then the window on the Activité tab.
  void Open(int count) {
    ForceDirectories(DataDirectory());
    {
      // The block ends the writer's life before the window is made, so the tab starts from a
      // finished journal.
      journal::ActivityWriter writer(JournalFile(), {}, {});
      const std::int64_t now = journal::NowMs();
      // Entries from 10 on share one timestamp, so their order in the list can't come from the
      // time alone. With a count of 10 or less, every entry is 40 days old.
      for (int n = 0; n < count; ++n) writer.Record(Entry(n, n < 10 ? now - 40 * kDayMs : now));
    }
    MakeForm(Gateway(RefusedPort()));
    ShowForm();
    Find<QTabWidget>("TabControl1")->setCurrentWidget(Find<QWidget>("tab_activity"));
    tab_ = Find<app::ActivityTab>("tab_activity");
    list_ = Find<QTreeView>("lst_Activity");
  }

  static std::string JournalFile() { return journal::JournalPath(DataDirectory()); }

  // Entry n: a read, a write, a rename, a deletion or a refused write, in turn.
  static ActivityEntry Entry(int n, std::int64_t time_ms) {
    ActivityEntry e;
    e.time_ms = time_ms;
    e.library = "documents";
    e.path = "/home/ann/Documents/fichier-" + std::to_string(n) + ".txt";
    // The byte count doubles as the entry's number, which lets a test identify a row without
    // parsing its path.
    e.bytes = n;
    e.duration_us = 1500;
    // The remainder picks the kind: 2997 % 5 is 2, a rename, and 2999 % 5 is 4, a refused write.
    // Cases other than 4 leave `success` at its default.
    switch (n % 5) {
      case 0:
        e.call = "filesystem.file.read";
        break;
      case 1:
        e.call = "filesystem.file.write";
        break;
      case 2:
        e.call = "filesystem.file.rename";
        e.target = "/home/ann/Documents/renommé-" + std::to_string(n) + ".txt";
        break;
      case 3:
        e.call = "filesystem.file.delete";
        break;
      case 4:
        e.call = "filesystem.file.write";
        e.success = false;
        e.message = "Exception [EWSCFileSystemException] : Accès refusé";
        break;
    }
    return e;
  }

  app::ActivityModel& Model() { return tab_->Model(); }
  QString Cell(int row, int column) {
    return Model().data(Model().index(row, column), Qt::DisplayRole).toString();
  }
  // The rows once the filters' pending search has run.
  int RowsAfterFilter() {
    // A fixed wait, since a new filter may leave the row count as it was and so give no change to
    // wait for.
    QTest::qWait(400);
    return Model().rowCount();
  }

  app::ActivityTab* tab_ = nullptr;
  QTreeView* list_ = nullptr;
};

// Presses the button of the next message box whose text is `button`, keeping the box's text.
void AnswerNextMessageBox(const QString& button, QString* text) {
  // Call this before the click that opens the box: the click does not return until the box is
  // answered, so the timer has to fire from the box's own event loop. `text` must live until then.
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, button, text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // No box is open yet; the timer tries again 20 ms later.
    if (box == nullptr) return;
    *text = box->text();
    for (QAbstractButton* b : box->buttons()) {
      if (b->text() == button) b->click();
    }
    // Ends the polling after one box. The deletion is deferred because this code runs inside the
    // timer's own signal.
    poll->deleteLater();
  });
  poll->start(20);
}

TEST_F(ActivityTabTest, ALargeJournalOpensAPageAtATimeNewestFirst) {
  Open(3000);
  // The view asks for a second page at most to fill itself.
  EXPECT_LE(Model().rowCount(), 2 * app::ActivityModel::kPageSize);
  // Row r holds entry 2999 - r: row 0 is a refused write, row 2 the rename 2997 and row 4 the read
  // 2995.
  EXPECT_EQ(Cell(0, app::ActivityModel::kPath), "/home/ann/Documents/fichier-2999.txt");
  EXPECT_EQ(Cell(0, app::ActivityModel::kOperation), "Écriture d'un fichier");
  EXPECT_EQ(Cell(0, app::ActivityModel::kOutcome),
            "Exception [EWSCFileSystemException] : Accès refusé");
  EXPECT_EQ(Cell(2, app::ActivityModel::kPath),
            "/home/ann/Documents/fichier-2997.txt → /home/ann/Documents/renommé-2997.txt");
  EXPECT_EQ(Cell(4, app::ActivityModel::kOutcome), "Réussi");

  // Scrolling to the end loads the pages after, in order.
  for (int turn = 0; turn < 100 && Model().canFetchMore({}); ++turn) {
    list_->scrollToBottom();
    // Lets the event loop run between scrolls; the limit of 100 turns keeps the loop finite if
    // pages stop coming.
    QTest::qWait(10);
  }
  ASSERT_EQ(Model().rowCount(), 3000);
  // The assertion stops at the first misplaced row instead of reporting thousands.
  for (int row = 0; row < 3000; ++row) ASSERT_EQ(Model().Entry(row)->bytes, 2999 - row) << row;
}

TEST_F(ActivityTabTest, FiltersShowWhatTheyName) {
  Open(100);
  auto* search = Find<QLineEdit>("edt_ActivitySearch");
  auto* kind = Find<QComboBox>("cmb_ActivityKind");
  auto* period = Find<QComboBox>("cmb_ActivityPeriod");
  EXPECT_EQ(RowsAfterFilter(), 100);

  QTest::keyClicks(search, "fichier-4");
  ASSERT_EQ(RowsAfterFilter(), 11);  // 4 and 40 to 49
  search->clear();

  // A hundred entries give 20 for each remainder. Writes count remainders 1 and 4, hence 40, and
  // no entry is a connection, hence 0.
  const struct {
    const char* kind;
    int rows;
  } kinds[] = {// Refused writes are writes too.
               {"Lectures", 20},  {"Écritures", 40}, {"Renommages", 20},     {"Suppressions", 20},
               {"Connexions", 0}, {"Refus", 20},     {"Tous les types", 100}};
  // Refused writes are writes too.
  for (const auto& k : kinds) {
    kind->setCurrentIndex(kind->findText(QString::fromUtf8(k.kind)));
    EXPECT_EQ(RowsAfterFilter(), k.rows) << k.kind;
  }
  // This filter stays on for the periods below. Of the 20 refused writes, 4 and 9 are among the
  // ten old entries, so the shorter periods show 18.
  kind->setCurrentIndex(kind->findText("Refus"));
  for (int row = 0; row < Model().rowCount(); ++row) EXPECT_FALSE(Model().Entry(row)->success);

  // The ten oldest are 40 days old.
  const std::pair<const char*, int> periods[] = {
      {"Aujourd'hui", 18}, {"7 jours", 18}, {"30 jours", 18}, {"Tout", 20}};
  for (const auto& [name, rows] : periods) {
    period->setCurrentIndex(period->findText(QString::fromUtf8(name)));
    EXPECT_EQ(RowsAfterFilter(), rows) << name;
  }
}

TEST_F(ActivityTabTest, AnEntryShowsItsDetails) {
  Open(10);
  auto* detail = Find<QPlainTextEdit>("txt_ActivityDetail");
  EXPECT_TRUE(detail->toPlainText().isEmpty());
  // The rename: newest first, entry 7 is row 2.
  list_->setCurrentIndex(Model().index(2, 0));
  const QString text = detail->toPlainText();
  EXPECT_TRUE(text.contains("Opération : Renommage d'un fichier (filesystem.file.rename)"))
      << text.toStdString();
  EXPECT_TRUE(text.contains("Bibliothèque : documents"));
  EXPECT_TRUE(text.contains("Chemin : /home/ann/Documents/fichier-7.txt"));
  EXPECT_TRUE(text.contains("Nouveau chemin : /home/ann/Documents/renommé-7.txt"));
  EXPECT_TRUE(text.contains("Résultat : réussi"));
  EXPECT_TRUE(text.contains("Durée : "));
  // Row 0 is entry 9, and 9 % 5 is 4: a refused write, whose message is shown.
  list_->setCurrentIndex(Model().index(0, 0));
  EXPECT_TRUE(detail->toPlainText().contains(
      "Message : Exception [EWSCFileSystemException] : Accès refusé"));
}

TEST_F(ActivityTabTest, ExportWritesWhatTheFiltersShowAsCsv) {
  Open(50);
  Find<QComboBox>("cmb_ActivityKind")
      ->setCurrentIndex(Find<QComboBox>("cmb_ActivityKind")->findText("Renommages"));
  // Called only for its wait: the export must not start before the filter has been applied.
  RowsAfterFilter();
  const QString file = QString::fromStdString((root_ / "export.csv").string());
  // Stands in for the file dialog, which would otherwise wait for a user.
  tab_->choose_export_file = [file] { return file; };
  QTest::mouseClick(Find<QPushButton>("btn_ActivityExport"), Qt::LeftButton);
  QFile csv(file);
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(csv.readAll()).split("\r\n", Qt::SkipEmptyParts);
  // The header and the ten renames among 50 entries; the empty piece after the last line break is
  // skipped.
  ASSERT_EQ(lines.size(), 11);
  EXPECT_EQ(lines[0],
            "Date (heure locale),Date (UTC),Opération,Appel,Type,Bibliothèque,Chemin,"
            "Nouveau chemin,Octets,Résultat,Message,Durée (ms)");
  // Entry 47 is the newest rename. The match starts after the two date columns, which vary from
  // run to run. The message is empty, and 1500 µs reads as 1.500 ms.
  EXPECT_TRUE(
      lines[1].contains(",Renommage d'un fichier,filesystem.file.rename,renommages,"
                        "documents,/home/ann/Documents/fichier-47.txt,"
                        "/home/ann/Documents/renommé-47.txt,47,réussi,,1.500"))
      << lines[1].toStdString();
  EXPECT_TRUE(Find<QLabel>("lbl_ActivityStatus")->text().contains("10"));
}

TEST_F(ActivityTabTest, ClearingAsksFirst) {
  Open(30);
  QString asked;
  // Set up before the click, which blocks while the box is open.
  AnswerNextMessageBox("Annuler", &asked);
  QTest::mouseClick(Find<QPushButton>("btn_ActivityClear"), Qt::LeftButton);
  EXPECT_TRUE(asked.contains("Effacer tout l'historique")) << asked.toStdString();
  EXPECT_EQ(Model().rowCount(), 30);

  AnswerNextMessageBox("Effacer", &asked);
  QTest::mouseClick(Find<QPushButton>("btn_ActivityClear"), Qt::LeftButton);
  // The list is not empty afterwards: the clearing is itself recorded as an entry.
  ASSERT_EQ(Model().rowCount(), 1);
  EXPECT_EQ(Cell(0, app::ActivityModel::kOutcome), "Historique effacé");
}

TEST_F(ActivityTabTest, NewEntriesComeOnTopWhileTheTabIsShown) {
  Open(5);
  ASSERT_EQ(Model().rowCount(), 5);
  {
    // A second writer adds to the file while the window has it in use, so only the tab's own
    // following can bring the row in.
    journal::ActivityWriter writer(JournalFile(), {}, {});
    writer.Record(Entry(500, journal::NowMs()));
  }
  ASSERT_TRUE(WaitUntil([&] { return Model().rowCount() == 6; }, 5000));
  EXPECT_EQ(Cell(0, app::ActivityModel::kPath), "/home/ann/Documents/fichier-500.txt");

  // Hidden, the tab does not read; shown again, it catches up.
  Find<QTabWidget>("TabControl1")->setCurrentWidget(Find<QWidget>("tab_status"));
  {
    journal::ActivityWriter writer(JournalFile(), {}, {});
    writer.Record(Entry(501, journal::NowMs()));
  }
  // Two follow intervals, long enough for a tab that was still reading to have picked up the
  // entry.
  QTest::qWait(app::ActivityTab::kFollowIntervalMs * 2);
  EXPECT_EQ(Model().rowCount(), 6);
  Find<QTabWidget>("TabControl1")->setCurrentWidget(Find<QWidget>("tab_activity"));
  // Checked without waiting: showing the tab reads the journal at once, not at the next interval.
  EXPECT_EQ(Model().rowCount(), 7);
}

TEST_F(ActivityTabTest, EveryControlHasAnAccessibleName) {
  Open(1);
  for (QWidget* widget : tab_->findChildren<QWidget*>()) {
    // Only widgets that can take the focus and are not hidden within the tab need a name.
    if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(tab_)) continue;
    if (widget->parentWidget() != nullptr &&
        qobject_cast<QAbstractScrollArea*>(widget->parentWidget()))
      continue;  // a view's own viewport
    EXPECT_FALSE(widget->accessibleName().isEmpty())
        << widget->metaObject()->className() << " " << widget->objectName().toStdString();
  }
}

}  // namespace
}  // namespace korvel::test
