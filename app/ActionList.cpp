// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/ActionList.h"

#include <QCoreApplication>
#include <QIcon>
#include <QStyledItemDelegate>

namespace korvel::app {
namespace {

constexpr int kAccessorySide = 20;
constexpr int kRowHeight = 36;
constexpr int kLayoutBatch = 200;

const QIcon& AccessoryIcon(ActionAccessory accessory) {
  static const QIcon detail(QStringLiteral(":/icons/detail.svg"));
  static const QIcon checkmark(QStringLiteral(":/icons/checkmark.svg"));
  return accessory == ActionAccessory::kDetail ? detail : checkmark;
}

// Shows the entry's accessory mark as its icon, at the right end of the line.
class ActionDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(qMax(size.height(), kRowHeight));
    return size;
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->icon =
        AccessoryIcon(static_cast<ActionAccessory>(index.data(kActionAccessoryRole).toInt()));
    option->decorationSize = QSize(kAccessorySide, kAccessorySide);
    option->decorationPosition = QStyleOptionViewItem::Right;
  }
};

// Whether the format character at `at` of `format` is inside a quoted literal.
bool Quoted(const QString& format, qsizetype at) {
  return format.left(at).count(QLatin1Char('\'')) % 2 == 1;
}

}  // namespace

QString ActionTimeText(const QLocale& locale, const QTime& time) {
  // The long format of most locales ends with the time zone ("HH:mm:ss t"), which the list
  // does not show; the short format would drop the seconds.
  QString format = locale.timeFormat(QLocale::LongFormat);
  for (qsizetype at = format.size() - 1; at >= 0; --at) {
    if (format[at] == QLatin1Char('t') && !Quoted(format, at)) format.remove(at, 1);
  }
  return locale.toString(time, format.simplified());
}

void SetUpActionList(QListWidget& list) {
  // Every entry is one line of the same height: the view then lays out a long list without
  // measuring each entry.
  list.setUniformItemSizes(true);
  // A new first entry makes the view lay out every entry again: in batches, the visible ones
  // first, so that a long list never holds the event loop for long.
  list.setLayoutMode(QListView::Batched);
  list.setBatchSize(kLayoutBatch);
  list.setItemDelegate(new ActionDelegate(&list));
  list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list.setTextElideMode(Qt::ElideRight);
}

void InsertAction(QListWidget& list, const QString& text, const QString& detail) {
  auto* item = new QListWidgetItem(text);
  const ActionAccessory accessory =
      detail.isEmpty() ? ActionAccessory::kCheckmark : ActionAccessory::kDetail;
  item->setData(kActionDetailRole, detail);
  item->setData(kActionAccessoryRole, static_cast<int>(accessory));
  item->setData(Qt::AccessibleDescriptionRole,
                accessory == ActionAccessory::kDetail
                    ? QCoreApplication::translate("ActionList", "Détails disponibles")
                    : QCoreApplication::translate("ActionList", "Terminé"));
  list.insertItem(0, item);
}

ActionAccessory AccessoryOf(const QListWidgetItem& item) {
  return static_cast<ActionAccessory>(item.data(kActionAccessoryRole).toInt());
}

QString DetailOf(const QListWidgetItem& item) {
  return item.data(kActionDetailRole).toString();
}

}  // namespace korvel::app
