// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The window's "Activité" tab on a large journal: the time from opening it to its first rows
// painted, the memory that costs, then scrolling to the end of the list (every page read), and a
// search in the whole journal. The journal is made first, in a temporary folder.
//   activity_tab [entries (default 100000)]
// Without a display it runs on Qt's offscreen platform.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "BenchSupport.h"
#include "app/ActivityModel.h"
#include "app/ActivityTab.h"
#include "app/StyleSheets.h"
#include "journal/ActivityDatabase.h"
#include "journal/ActivityWriter.h"

namespace {

// Notes when the widget it watches is first painted.
class FirstPaint : public QObject {
 public:
  bool painted = false;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  const int entries = argc > 1 ? std::atoi(argv[1]) : 100000;

  char pattern[] = "/tmp/korvel-bench-tab-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string path = korvel::journal::JournalPath(dir + "/");
  {
    korvel::journal::ActivityWriter::Options options;
    options.capacity = static_cast<std::size_t>(entries) + 1;
    options.retention = {0, 0};
    korvel::journal::ActivityWriter writer(path, options, {});
    const std::int64_t now = korvel::journal::NowMs();
    for (int n = 0; n < entries; ++n) {
      korvel::journal::ActivityEntry e;
      e.time_ms = now - (entries - n) * 1000LL;
      e.call = n % 4 == 0 ? "filesystem.dir.read" : "filesystem.file.read";
      e.library = "documents";
      e.path = "/home/utilisateur/Documents/Projets/2026/rapport-" + std::to_string(n) + ".pdf";
      e.bytes = n;
      e.success = n % 50 != 0;
      if (!e.success) e.message = "Exception [EWSCFileSystemException] : Le fichier n'existe pas";
      e.duration_us = 300;
      writer.Record(std::move(e));
    }
  }

  QWidget host;
  korvel::app::ApplyStyleSheet(host, "light");
  host.resize(563, 760);
  const long rss_before = korvel::bench::StatusKiB("VmRSS");
  QElapsedTimer timer;
  timer.start();
  auto* tab = new korvel::app::ActivityTab(&host);
  tab->resize(host.size());
  FirstPaint first_paint;
  auto* list = tab->findChild<QTreeView*>(QStringLiteral("lst_Activity"));
  list->viewport()->installEventFilter(&first_paint);
  tab->SetJournal(path);
  host.show();
  while (!first_paint.painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
  const double first_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  const long rss_shown = korvel::bench::StatusKiB("VmRSS");
  std::printf(
      "%d entries: first rows painted %.1f ms after opening the tab, %d rows read, "
      "%.1f MB more resident\n",
      entries, first_ms, tab->Model().rowCount(),
      static_cast<double>(rss_shown - rss_before) / 1024);

  timer.restart();
  while (tab->Model().canFetchMore({})) {
    list->scrollToBottom();
    QApplication::processEvents();
  }
  list->scrollToBottom();
  QApplication::processEvents();
  const double scroll_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  std::printf(
      "scrolled to the end: %d rows in %.0f ms, %.1f MB more resident than before "
      "opening\n",
      tab->Model().rowCount(), scroll_ms,
      static_cast<double>(korvel::bench::StatusKiB("VmRSS") - rss_before) / 1024);

  auto* search = tab->findChild<QLineEdit*>(QStringLiteral("edt_ActivitySearch"));
  timer.restart();
  search->setText(QStringLiteral("rapport-99999"));
  emit search->returnPressed();
  QApplication::processEvents();
  std::printf("a search through the whole journal: %.1f ms (%d rows)\n",
              static_cast<double>(timer.nsecsElapsed()) / 1e6, tab->Model().rowCount());
  std::filesystem::remove_all(dir);
  return 0;
}
