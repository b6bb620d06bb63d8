// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window as a keyboard user and a small screen meet it: every Tab stop shows the
// focus, the entries of the overflow menu and of the recent actions stay put whatever their
// state, nothing is clipped at 380 × 560, and a disabled switch still says whether it is on.

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <vector>

#include "Contrast.h"
#include "WindowFixture.h"

namespace korvel::test {
namespace {

using FocusAndLayout = WindowTest;

// The widgets that Tab reaches from `first` until it comes back to it, in order.
std::vector<QWidget*> TabStops(QWidget* first) {
  first->setFocus(Qt::TabFocusReason);
  std::vector<QWidget*> stops{first};
  for (int step = 0; step < 100; ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    if (now == first) return stops;
    if (now == nullptr || std::find(stops.begin(), stops.end(), now) != stops.end()) {
      ADD_FAILURE() << "Tab does not come back to where it started";
      return stops;
    }
    stops.push_back(now);
  }
  ADD_FAILURE() << "Tab never comes back to where it started";
  return stops;
}

QString NameOf(const QWidget* widget) {
  return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                        : widget->objectName();
}

TEST_F(FocusAndLayout, EveryTabStopShowsItsFocus) {
  // With a notification service every switch of the configuration tab is a stop.
  FakeNotificationService service;
  ASSERT_TRUE(service.Owned());
  MakeForm(Gateway(RefusedPort()));
  ShowForm();
  auto* tabs = Find<QTabWidget>("TabControl1");

  const struct {
    const char* tab;
    std::vector<const char*> stops;  // besides the tab bar, at least these
  } cases[] = {
      {"tab_status",
       {"OverFlowButton", "SpeedButtonGoConfiguration", "btn_trash", "ListViewAction"}},
      {"tab_config",
       {"OverFlowButton", "edt_login", "edt_password", "BtnShowPasswd", "edt_DeviceName",
        "sw_NotificationOnConnected", "sw_NotificationOnConnectedSound",
        "sw_NotificationOnDisconnected", "sw_NotificationOnDisconnectedSound",
        "sw_NotificationOnSMSSend", "sw_NotificationOnSMSSendSound", "sw_KeepDeletedInTrash",
        "btn_validConf"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tab);
    tabs->setCurrentWidget(Find<QWidget>(c.tab));
    const std::vector<QWidget*> stops = TabStops(tabs->tabBar());
    QStringList names;
    for (QWidget* stop : stops) names << NameOf(stop);
    for (const char* name : c.stops) EXPECT_TRUE(names.contains(name)) << name;

    for (QWidget* stop : stops) {
      EXPECT_EQ(qobject_cast<QScrollArea*>(stop), nullptr) << NameOf(stop).toStdString();
      stop->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(stop->hasFocus()) << NameOf(stop).toStdString();
      const QImage focused = stop->grab().toImage();
      stop->clearFocus();
      const QImage unfocused = stop->grab().toImage();
      EXPECT_TRUE(focused != unfocused) << NameOf(stop).toStdString() << " shows no focus";
    }
  }
}

// The left end of the text drawn in `row` of a picture of the view: the first column with a
// pixel at least half as dark as the text against the row's own background, so that a slanted
// letter's edge (the "A" of "Activité") counts alike on every background.
int TextLeft(const QImage& picture, const QRect& row) {
  const int background = QColor(picture.pixel(row.right() - 2, row.center().y())).lightness();
  int darkest = 255;
  for (int x = row.left(); x <= row.right(); ++x) {
    for (int y = row.top(); y <= row.bottom(); ++y)
      darkest = std::min(darkest, QColor(picture.pixel(x, y)).lightness());
  }
  const int threshold = (background + darkest) / 2;
  for (int x = row.left(); x <= row.right(); ++x) {
    for (int y = row.top(); y <= row.bottom(); ++y) {
      if (QColor(picture.pixel(x, y)).lightness() < threshold) return x;
    }
  }
  return -1;
}

// Moves the X server's pointer to `point` of `widget` and waits until the window knows it. A
// move QTest makes up can be undone by a crossing event the server sends late (a popup that
// closed): the real pointer leaves nothing to undo it.
bool MovePointer(QWidget* widget, QPoint point) {
  QCursor::setPos(widget->mapToGlobal(point));
  return WaitUntil([&] { return widget->underMouse(); }, 5000);
}

// Checks that each entry of `list` keeps its place, and its text its place in it, whether it
// is plain, selected or under the pointer; `away` is a widget outside the list.
void ExpectEntriesStayPut(QListWidget* list, QWidget* away) {
  for (int row = 0; row < list->count(); ++row) {
    SCOPED_TRACE(list->item(row)->text().toStdString());
    const QRect rect = list->visualItemRect(list->item(row));
    ASSERT_TRUE(list->viewport()->rect().contains(rect));
    const int other = (row + 1) % list->count();
    const auto picture = [&] {
      EXPECT_EQ(list->visualItemRect(list->item(row)), rect) << "the entry moved";
      return list->viewport()->grab().toImage();
    };

    list->setCurrentRow(other);
    ASSERT_TRUE(MovePointer(away, away->rect().center()));
    const QImage plain = picture();
    list->setCurrentRow(row);
    const QImage selected = picture();
    list->setCurrentRow(other);
    ASSERT_TRUE(MovePointer(list->viewport(), rect.center()));
    const QImage hovered = picture();

    // Each state has a look of its own.
    const QPoint inside(rect.right() - 30, rect.center().y());
    EXPECT_NE(plain.pixel(inside), selected.pixel(inside));
    EXPECT_NE(plain.pixel(inside), hovered.pixel(inside));
    const int left = TextLeft(plain, rect);
    ASSERT_GT(left, rect.left());
    EXPECT_EQ(TextLeft(selected, rect), left);
    EXPECT_EQ(TextLeft(hovered, rect), left);
  }
}

TEST_F(FocusAndLayout, ListEntriesKeepTheirPlaceInEveryState) {
  MakeForm(Gateway(RefusedPort()));
  ShowForm();
  QWidget* away = Find<QWidget>("LayoutConnStatus");
  {
    SCOPED_TRACE("OverFlowMenu");
    auto* menu = Find<QListWidget>("OverFlowMenu");
    QTest::mouseClick(Find<QToolButton>("OverFlowButton"), Qt::LeftButton);
    ASSERT_TRUE(menu->isVisible());
    ExpectEntriesStayPut(menu, away);
    QTest::keyClick(menu, Qt::Key_Escape);
  }
  {
    SCOPED_TRACE("ListViewAction");
    auto* actions = Find<QListWidget>("ListViewAction");
    actions->clear();
    for (const char* name : {"Connecté", "Déconnecté"})
      form_->ShowAction(form_->Client(), ActionType::RemoteDeletion, name, "");
    ExpectEntriesStayPut(actions, away);
  }
}

// Why the visible `label` does not show its whole text; empty when it does.
std::string Clipped(const QLabel& label) {
  if (label.text().isEmpty()) return {};
  const std::string name =
      label.objectName().toStdString() + " \"" + label.text().toStdString() + "\"";
  if (label.wordWrap()) {
    const QFontMetrics metrics(label.font());
    for (const QString& word : label.text().split(QRegularExpression(QStringLiteral("\\s+")))) {
      if (metrics.horizontalAdvance(word) > label.contentsRect().width())
        return name + ": the word " + word.toStdString() + " is wider than the label";
    }
    if (label.height() < label.heightForWidth(label.width()))
      return name + ": too short for its wrapped lines";
    return {};
  }
  const QSize needed = label.minimumSizeHint();
  if (label.width() < needed.width() || label.height() < needed.height())
    return name + ": " + std::to_string(label.width()) + " × " + std::to_string(label.height()) +
           " for a text of " + std::to_string(needed.width()) + " × " +
           std::to_string(needed.height());
  return {};
}

// The width an edit has for its text: inside its frame, padding and text margins, less the two
// pixels QLineEdit keeps on each side.
int TextRoom(const QLineEdit& edit) {
  QStyleOptionFrame option;
  option.initFrom(&edit);
  option.rect = edit.rect();
  option.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit);
  const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
  return contents.marginsRemoved(edit.textMargins()).width() - 2 * 2;
}

TEST_F(FocusAndLayout, NothingIsClippedAt380By560) {
  MakeForm(Gateway(RefusedPort()));
  ShowForm();
  form_->resize(380, 560);
  ASSERT_TRUE(WaitUntil([&] { return form_->size() == QSize(380, 560); }, 5000))
      << form_->width() << " × " << form_->height();
  auto* tabs = Find<QTabWidget>("TabControl1");

  const auto check_labels = [&] {
    QApplication::processEvents();
    for (QLabel* label : form_->findChildren<QLabel*>()) {
      if (!label->isVisibleTo(form_.get())) continue;
      const std::string clipped = Clipped(*label);
      EXPECT_TRUE(clipped.empty()) << clipped;
    }
  };

  // The status tab, in each of its views with a text of its own.
  GatewayClient& client = form_->Client();
  form_->ShowConnecting(client);
  check_labels();
  form_->ShowError(client, "Connection refused");
  form_->ShowCountdown(client, 5);
  check_labels();

  tabs->setCurrentWidget(Find<QWidget>("tab_config"));
  check_labels();

  // The notification rows scroll with the form, never inside a scroll area of their own.
  auto* notifications = Find<QScrollArea>("ScrollBox2");
  EXPECT_FALSE(notifications->verticalScrollBar()->isVisible());
  EXPECT_FALSE(notifications->horizontalScrollBar()->isVisible());
  EXPECT_GE(notifications->viewport()->height(), notifications->widget()->height());
  EXPECT_GE(notifications->widget()->height(),
            notifications->widget()->heightForWidth(notifications->widget()->width()));
  EXPECT_GE(notifications->widget()->height(), notifications->widget()->minimumSizeHint().height());
  EXPECT_TRUE(Find<QScrollArea>("ScrollBox1")->verticalScrollBar()->isVisible());

  for (const char* name : {"edt_login", "edt_password", "edt_DeviceName"}) {
    auto* edit = Find<QLineEdit>(name);
    const int needed = QFontMetrics(edit->font()).horizontalAdvance(edit->placeholderText());
    EXPECT_LE(needed, TextRoom(*edit)) << name;
  }
}

// The colour of the track of a switch at `x`, halfway down, on a picture of it.
QColor TrackColor(QWidget* button, int x) {
  const QImage picture = button->grab().toImage();
  return QColor(picture.pixel(x, picture.height() / 2));
}

TEST_F(FocusAndLayout, DisabledSwitchesShowOnAndOffApart) {
  // Without a notification service the notification block is disabled.
  MakeForm(Gateway(RefusedPort()));
  ShowForm();
  Find<QTabWidget>("TabControl1")->setCurrentWidget(Find<QWidget>("tab_config"));
  auto* on = Find<QAbstractButton>("sw_NotificationOnConnected");
  auto* off = Find<QAbstractButton>("sw_NotificationOnDisconnected");
  off->setChecked(false);
  ASSERT_FALSE(on->isEnabled());
  ASSERT_FALSE(off->isEnabled());
  ASSERT_TRUE(on->isChecked());

  // The knob covers the track's "on" end or its "off" end: each is seen where the knob is not.
  const QColor on_track = TrackColor(on, 10);
  const QColor off_track = TrackColor(off, on->width() - 10);
  EXPECT_GE(Contrast(on_track, off_track), 1.5)
      << on_track.name().toStdString() << " against " << off_track.name().toStdString();
  EXPECT_GE(on_track.hslSaturation(), 80) << on_track.name().toStdString();
  EXPECT_LE(off_track.hslSaturation(), 40) << off_track.name().toStdString();
  // Disabled, a switch still looks apart from an enabled one.
  auto* enabled_on = Find<QAbstractButton>("sw_KeepDeletedInTrash");
  enabled_on->setChecked(true);
  EXPECT_NE(TrackColor(enabled_on, 10), on_track);
}

}  // namespace
}  // namespace korvel::test
