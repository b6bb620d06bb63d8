// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The entries of the recent-actions list: one line "time : name" each, a detail kept with the
// entry but not shown, and an accessory mark at the right end that tells whether there is one.

#include <QListWidget>
#include <QLocale>
#include <QString>
#include <QTime>

namespace korvel::app {

enum class ActionAccessory { kCheckmark, kDetail };

// Item data roles of an entry.
inline constexpr int kActionDetailRole = Qt::UserRole;
inline constexpr int kActionAccessoryRole = Qt::UserRole + 1;

// The locale's long time format without its time zone: hours, minutes and seconds, as in
// 14:05:09 for French.
QString ActionTimeText(const QLocale& locale, const QTime& time);

// Makes `list` draw its entries' accessory marks and keep its insertions cheap however long it
// grows.
void SetUpActionList(QListWidget& list);

// Puts a new entry first in `list`.
void InsertAction(QListWidget& list, const QString& text, const QString& detail);

// The accessory mark and the detail of an entry.
ActionAccessory AccessoryOf(const QListWidgetItem& item);
QString DetailOf(const QListWidgetItem& item);

}  // namespace korvel::app
