// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Adding one entry to the recent-actions list when it already holds many: the median and the
// 99th percentile of the time to insert it, to insert it and paint the list again (with the
// window's style), and to insert it and let the event loop lay out the whole list again. Also
// the time to empty the full list.
//   action_history [entries already listed (default 10000)] [samples (default 2001)]
// Without a display it runs on Qt's offscreen platform.

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QScrollBar>
#include <QTime>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/ActionList.h"
#include "app/StyleSheets.h"

namespace {

struct Figures {
  double median_us;
  double p99_us;
};

Figures Summarise(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], samples[samples.size() * 99 / 100]};
}

QString EntryText(int n) {
  return korvel::app::ActionTimeText(QLocale(), QTime::currentTime()) +
         (n % 2 == 0 ? QStringLiteral(" : Périphérique connecté")
                     : QStringLiteral(" : Périphérique déconnecté"));
}

QString EntryDetail(int n) {
  return n % 2 == 0 ? QString() : QStringLiteral("Disconnect Code : 1006");
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  const int listed = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int samples = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2001;

  // The list as the window has it: its size, its style and its set-up.
  QWidget host;
  korvel::app::ApplyStyleSheet(host, "light");
  auto* list = new QListWidget;
  korvel::app::SetUpActionList(*list);
  korvel::app::SetStyleLookup(*list, "listviewstyle");
  auto* layout = new QVBoxLayout(&host);
  layout->setContentsMargins(10, 0, 10, 10);
  layout->addWidget(list);
  host.resize(563, 118);
  host.show();
  for (int n = 0; n < listed; ++n) korvel::app::InsertAction(*list, EntryText(n), EntryDetail(n));
  QApplication::processEvents();

  // The scroll range once every entry is laid out, with one entry more and without it.
  QScrollBar* scroll = list->verticalScrollBar();
  const auto settle = [] {
    for (int turn = 0; turn < 1000; ++turn) QApplication::processEvents();
  };
  const int range = scroll->maximum();
  korvel::app::InsertAction(*list, EntryText(0), EntryDetail(0));
  settle();
  const int range_with_one_more = scroll->maximum();
  delete list->takeItem(list->count() - 1);
  settle();
  const auto laid_out = [&](int expected) {
    while (scroll->maximum() != expected) QApplication::processEvents();
  };

  std::vector<double> insert_us;
  std::vector<double> shown_us;
  std::vector<double> laid_out_us;
  QElapsedTimer clock;
  for (int n = 0; n < samples; ++n) {
    clock.start();
    korvel::app::InsertAction(*list, EntryText(n), EntryDetail(n));
    const qint64 inserted = clock.nsecsElapsed();
    list->repaint();
    QApplication::processEvents();
    const qint64 shown = clock.nsecsElapsed();
    laid_out(range_with_one_more);
    const qint64 all_laid_out = clock.nsecsElapsed();
    insert_us.push_back(inserted / 1e3);
    shown_us.push_back(shown / 1e3);
    laid_out_us.push_back(all_laid_out / 1e3);
    // Back to the same length for the next sample, outside the measure.
    delete list->takeItem(list->count() - 1);
    laid_out(range);
  }
  const Figures insert = Summarise(insert_us);
  const Figures shown = Summarise(shown_us);
  const Figures whole = Summarise(laid_out_us);
  std::printf("entries already listed                %8d\n", listed);
  std::printf("insert one entry               median %8.1f us   p99 %8.1f us\n", insert.median_us,
              insert.p99_us);
  std::printf("insert and paint the list      median %8.1f us   p99 %8.1f us\n", shown.median_us,
              shown.p99_us);
  std::printf("insert until all is laid out   median %8.1f us   p99 %8.1f us\n", whole.median_us,
              whole.p99_us);

  clock.start();
  list->setUpdatesEnabled(false);
  list->clear();
  list->setUpdatesEnabled(true);
  QApplication::processEvents();
  std::printf("empty the list (%d entries)           %8.1f ms\n", listed,
              clock.nsecsElapsed() / 1e6);
  return 0;
}
