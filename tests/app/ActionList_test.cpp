// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The entries of the recent-actions list: the time of day in the locale's long form without
// its zone, and the accessory mark that tells whether an entry has details.

#include <QListWidget>
#include <QLocale>
#include <QTime>

#include "AppEnvironment.h"
#include "app/ActionList.h"

namespace korvel::test {
namespace {

using app::ActionAccessory;

// Calls the list's functions directly on tables of cases, with no window or gateway. The first
// test formats fixed times under explicit locales, so the machine's own locale has no part in the
// result. The second prepares a bare QListWidget, inserts entries in order and reads text, detail
// and mark back from its items.
TEST(ActionTimeText, HoursMinutesAndSecondsInTheLocalesFormWithoutZone) {
  const struct {
    QLocale locale;
    QTime time;
    const char* expected;
  } cases[] = {
      {QLocale(QLocale::French, QLocale::France), QTime(14, 5, 9), "14:05:09"},
      {QLocale(QLocale::French, QLocale::France), QTime(9, 3, 7), "09:03:07"},
      {QLocale(QLocale::French, QLocale::Canada), QTime(14, 5, 9), "14 h 05 min 09 s"},
      {QLocale(QLocale::German, QLocale::Germany), QTime(14, 5, 9), "14:05:09"},
      {QLocale(QLocale::English, QLocale::UnitedStates), QTime(14, 5, 9), "2:05:09 PM"},
      {QLocale::c(), QTime(14, 5, 9), "14:05:09"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::ActionTimeText(c.locale, c.time).toStdString(), c.expected)
        << c.locale.name().toStdString() << " "
        << c.locale.timeFormat(QLocale::LongFormat).toStdString();
  }
}

TEST(ActionList, NewEntriesComeFirstWithTheirDetailAndMark) {
  QListWidget list;
  app::SetUpActionList(list);
  const struct {
    const char* text;
    const char* detail;
    ActionAccessory accessory;
  } entries[] = {
      {"10:00:00 : Périphérique connecté", "", ActionAccessory::kCheckmark},
      {"10:00:01 : Périphérique déconnecté", "Disconnect Code : 1006", ActionAccessory::kDetail},
      {"10:00:02 : Périphérique déconnecté", "Error : une\r\ndeux", ActionAccessory::kDetail},
      {"10:00:03 : Autre", " ", ActionAccessory::kDetail},
  };
  // The accessory is not passed in: it follows from the detail. An empty detail gives the
  // checkmark, while a single space already counts as a detail.
  for (const auto& e : entries)
    app::InsertAction(list, QString::fromUtf8(e.text), QString::fromUtf8(e.detail));
  // Fatal on a mismatch, because item(row) is null for a missing row and is dereferenced below.
  ASSERT_EQ(list.count(), 4);
  for (int row = 0; row < 4; ++row) {
    // Row 0 holds the last insertion, entries[3], and row 3 the first, entries[0].
    const auto& e = entries[3 - row];
    const QListWidgetItem& item = *list.item(row);
    EXPECT_EQ(item.text(), QString::fromUtf8(e.text));
    EXPECT_EQ(app::DetailOf(item), QString::fromUtf8(e.detail));
    EXPECT_EQ(app::AccessoryOf(item), e.accessory) << e.text;
  }
}

}  // namespace
}  // namespace korvel::test
