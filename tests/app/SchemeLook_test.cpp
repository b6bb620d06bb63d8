// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The window in its light and dark schemes, measured on pictures of it: every text reads at
// 4.5:1 or more against what is behind it, the 35-point status line at 3:1 or more in its
// colours of the status view, and a change of scheme while the menu or a dialog is open
// restyles all of it, with no surface of the other scheme left.
//
// How a text is measured: the widget that draws it is grabbed as the screen shows it; in the
// part where its text lies, the colour that covers most pixels is the background, and the
// pixel that differs most from it (by WCAG 2 relative luminance) is the text at the core of its
// strokes. The ratio of the two is the text's contrast.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <map>

#include "AppearancePortal.h"
#include "Contrast.h"
#include "WindowFixture.h"
#include "app/ColorScheme.h"
#include "app/SchemeStyle.h"
#include "app/TextViewerWindow.h"

namespace korvel::test {
namespace {

using app::ColorScheme;

// The colour that covers most of `area` of `picture`.
QColor Background(const QImage& picture, const QRect& area) {
  std::map<QRgb, int> counts;
  const QRect inside = area & picture.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      ++counts[picture.pixel(x, y) | 0xFF000000];
  if (counts.empty()) return {};
  return QColor(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                  return a.second < b.second;
                })->first);
}

// Whether some of `widget` shows now: visible, and not scrolled out of its scroll area.
bool Shown(const QWidget& widget) {
  return widget.isVisible() && !widget.visibleRegion().isEmpty();
}

// The part of `area` of `widget` that shows now (what its scroll area lets through), in the
// coordinates of its window.
QRect ShownArea(const QWidget& widget, QRect area) {
  area &= widget.visibleRegion().boundingRect();
  area.moveTopLeft(widget.mapTo(widget.window(), area.topLeft()));
  return area;
}

struct Measure {
  QColor background;
  QColor text;
  double ratio = 0;
};

// The text of `area` of `widget` (the whole widget when empty) as the screen shows it: from a
// picture of its window, with whatever is behind it.
Measure MeasureText(QWidget& widget, QRect area = {}) {
  QWidget& window = *widget.window();
  const QImage picture = window.grab().toImage();
  if (area.isEmpty()) area = widget.rect();
  area = ShownArea(widget, area);
  Measure m;
  m.background = Background(picture, area);
  const QRect inside = area & picture.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QColor pixel(picture.pixel(x, y));
      const double ratio = Contrast(pixel, m.background);
      if (ratio > m.ratio) {
        m.ratio = ratio;
        m.text = pixel;
      }
    }
  return m;
}

std::string Describe(const QString& what, const Measure& m) {
  return what.toStdString() + ": " + m.text.name().toStdString() + " on " +
         m.background.name().toStdString() + " = " + std::to_string(m.ratio);
}

// Checks every text that `root` shows now: labels, edits (their text or prompt), tabs, list
// entries, push buttons with a text of their own.
void ExpectTextsRead(QWidget& root, const QString& where) {
  SCOPED_TRACE(where.toStdString());
  QApplication::processEvents();
  for (QLabel* label : root.findChildren<QLabel*>()) {
    if (!Shown(*label) || label->text().isEmpty() || !label->pixmap().isNull()) continue;
    const bool status_line = label->objectName() == QLatin1String("lbl_status");
    const Measure m = MeasureText(*label, label->contentsRect());
    EXPECT_GE(m.ratio, status_line ? 3.0 : 4.5)
        << Describe(label->objectName() + " " + label->text(), m);
  }
  for (QLineEdit* edit : root.findChildren<QLineEdit*>()) {
    if (!Shown(*edit)) continue;
    // The text, then the prompt of the empty field.
    const QString text = edit->text();
    for (const QString& shown : {QStringLiteral("abcdefgh"), QString()}) {
      edit->setText(shown);
      QRect area = edit->rect().adjusted(4, 4, -4, -4);
      area.setWidth(std::min(area.width(), 120));
      const Measure m = MeasureText(*edit, area);
      EXPECT_GE(m.ratio, 4.5) << Describe(edit->objectName() + (shown.isEmpty() ? " prompt" : ""),
                                          m);
    }
    edit->setText(text);
  }
  for (QTabBar* bar : root.findChildren<QTabBar*>()) {
    if (!Shown(*bar)) continue;
    for (int i = 0; i < bar->count(); ++i) {
      // The text, right of the icon.
      const QRect tab = bar->tabRect(i);
      const QRect text(tab.left() + 18 + 24 + 4, tab.top() + 4, tab.width() - 2 * 18 - 24 - 4,
                       tab.height() - 8);
      const Measure m = MeasureText(*bar, text);
      EXPECT_GE(m.ratio, 4.5) << Describe(bar->tabText(i), m);
    }
  }
  for (QListWidget* list : root.findChildren<QListWidget*>()) {
    if (!Shown(*list)) continue;
    for (int row = 0; row < list->count(); ++row) {
      QRect entry = list->visualItemRect(list->item(row));
      // The text, left of the accessory mark.
      entry.setWidth(std::min(entry.width() - 40, 200));
      const Measure m = MeasureText(*list->viewport(), entry);
      EXPECT_GE(m.ratio, 4.5) << Describe(list->item(row)->text(), m);
    }
  }
  for (QPushButton* button : root.findChildren<QPushButton*>()) {
    if (!Shown(*button) || button->text().isEmpty()) continue;
    const Measure m = MeasureText(*button, button->rect().adjusted(6, 6, -6, -6));
    EXPECT_GE(m.ratio, 4.5) << Describe(button->text(), m);
  }
}

// Whether the colour belongs to `scheme`'s surfaces: a grey or slate that is dark under the
// dark scheme and light under the light scheme; an accent (the blue of buttons) belongs to both.
bool OfScheme(const QColor& surface, ColorScheme scheme) {
  if (surface.hslSaturation() > 120 && surface.lightness() > 60 && surface.lightness() < 200)
    return true;
  return scheme == ColorScheme::kDark ? surface.lightness() < 100 : surface.lightness() > 155;
}

// Checks that no part of `window` shows a surface of the other scheme, but for the page of the
// embedded browser (the service's own), pictures and the pill of the status line.
void ExpectNoOtherSurface(QWidget& window, ColorScheme scheme, const QString& where) {
  SCOPED_TRACE(where.toStdString());
  QApplication::processEvents();
  const QImage picture = window.grab().toImage();
  const auto check = [&](QWidget& widget) {
    const QRect area = ShownArea(widget, widget.rect());
    if (area.width() < 8 || area.height() < 8) return;
    const QColor surface = Background(picture, area);
    EXPECT_TRUE(OfScheme(surface, scheme))
        << widget.metaObject()->className() << " " << widget.objectName().toStdString() << ": "
        << surface.name().toStdString();
  };
  check(window);
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (!Shown(*widget) || widget->width() < 8 || widget->height() < 8) continue;
    if (widget->objectName() == QLatin1String("lbl_status")) continue;
    if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && !label->pixmap().isNull())
      continue;
    bool in_page = false;
    for (QWidget* up = widget; up != nullptr; up = up->parentWidget())
      in_page = in_page || up->inherits("korvel::app::Browser");
    if (!in_page) check(*widget);
  }
}

class SchemeLook : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    saved_ = QApplication::palette();
  }
  void TearDown() override {
    if (form_) app::ApplyColorScheme(ColorScheme::kLight, *form_);
    QApplication::setPalette(saved_);
    WindowTest::TearDown();
  }

  void ShowTab(const char* name) {
    Find<QTabWidget>("TabControl1")->setCurrentWidget(Find<QWidget>(name));
  }

  QPalette saved_;
};

TEST_F(SchemeLook, EveryTextReadsInBothSchemes) {
  // With a notification service, so that the notification rows are enabled.
  FakeNotificationService service;
  MakeForm(Gateway(RefusedPort()));
  ShowForm();
  GatewayClient& client = form_->Client();
  for (const char* name : {"Périphérique connecté", "Périphérique déconnecté"})
    form_->ShowAction(client, ActionType::RemoteDeletion, name, name);

  for (const ColorScheme scheme : {ColorScheme::kLight, ColorScheme::kDark}) {
    const QString in =
        scheme == ColorScheme::kDark ? QStringLiteral("dark ") : QStringLiteral("light ");
    app::ApplyColorScheme(scheme, *form_);
    ShowTab("tab_status");
    form_->ShowConnecting(client);
    ExpectTextsRead(*form_, in + "connecting");
    form_->ShowError(client, "Connection refused");
    form_->ShowCountdown(client, 4);
    ExpectTextsRead(*form_, in + "not connected");
    ExpectNoOtherSurface(*form_, scheme, in + "not connected");
    // The status line keeps the colours of the status view in each state.
    for (const auto state :
         {app::StatusViewState::Connecting, app::StatusViewState::NotConnected}) {
      if (state == app::StatusViewState::Connecting)
        form_->ShowConnecting(client);
      else
        form_->ShowError(client, "Connection refused");
      auto* status = Find<QLabel>("lbl_status");
      const QColor drawn = MeasureText(*status, status->contentsRect()).text;
      EXPECT_EQ(drawn.rgb() | 0xFF000000, app::StatusViewFor(state).status_color)
          << in.toStdString() << drawn.name().toStdString();
    }

    // The configuration form, a screenful at a time.
    ShowTab("tab_config");
    QScrollBar* scroll = Find<QScrollArea>("ScrollBox1")->verticalScrollBar();
    for (int at = 0;; at += scroll->pageStep()) {
      scroll->setValue(std::min(at, scroll->maximum()));
      const QString where = in + "configuration at " + QString::number(scroll->value());
      ExpectTextsRead(*form_, where);
      ExpectNoOtherSurface(*form_, scheme, where);
      if (at >= scroll->maximum()) break;
    }
    scroll->setValue(0);

    auto* menu = Find<QListWidget>("OverFlowMenu");
    QTest::mouseClick(Find<QToolButton>("OverFlowButton"), Qt::LeftButton);
    ASSERT_TRUE(menu->isVisible());
    ExpectTextsRead(*menu, in + "menu");
    QTest::keyClick(menu, Qt::Key_Escape);

    QMessageBox box(QMessageBox::Critical, QStringLiteral("Korvel Device"),
                    QStringLiteral("Le fichier conf.ini n'a pas pu être enregistré."),
                    QMessageBox::Ok, form_.get());
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    ExpectTextsRead(box, in + "message box");
    ExpectNoOtherSurface(box, scheme, in + "message box");
  }
}

TEST_F(SchemeLook, TheConnectedStatusLineReadsInBothSchemes) {
  MakeForm(Gateway(RefusedPort()));
  ShowForm();
  // The connected view without its page: the runtime is made unavailable.
  qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent");
  form_->ShowConnected(form_->Client());
  qunsetenv("QTWEBENGINEPROCESS_PATH");
  auto* status = Find<QLabel>("lbl_status");
  for (const ColorScheme scheme : {ColorScheme::kLight, ColorScheme::kDark}) {
    app::ApplyColorScheme(scheme, *form_);
    QApplication::processEvents();
    const Measure m = MeasureText(*status, status->contentsRect());
    EXPECT_GE(m.ratio, 3.0) << Describe(status->text(), m);
    EXPECT_EQ(m.text.rgb() | 0xFF000000,
              app::StatusViewFor(app::StatusViewState::Connected).status_color)
        << m.text.name().toStdString();
    ExpectTextsRead(*form_, QStringLiteral("connected"));
  }
}

TEST_F(SchemeLook, AChangeWhileTheMenuOrADialogIsOpenRestylesEverything) {
  AppearancePortal portal(QVariant(2u));
  ASSERT_TRUE(portal.Running());
  app::DesktopColorScheme desktop(ColorScheme::kLight, QDBusConnection::sessionBus());
  ASSERT_TRUE(WaitUntil([&] { return !desktop.Asking(); }, 3000));
  MakeForm(Gateway(RefusedPort()));
  app::FollowColorScheme(desktop, *form_);
  ShowForm();
  app::TextViewerWindow viewer;
  viewer.ShowText(QStringLiteral("Disconnect Code : 1006"));

  // The menu open.
  auto* menu = Find<QListWidget>("OverFlowMenu");
  form_->activateWindow();
  QTest::mouseClick(Find<QToolButton>("OverFlowButton"), Qt::LeftButton);
  ASSERT_TRUE(menu->isVisible());
  portal.Announce(QVariant(1u));
  ASSERT_TRUE(WaitUntil([&] { return desktop.Current() == ColorScheme::kDark; }, 3000));
  ASSERT_TRUE(menu->isVisible());
  ExpectNoOtherSurface(*form_, ColorScheme::kDark, QStringLiteral("dark, menu open"));
  ExpectTextsRead(*menu, QStringLiteral("dark, menu open"));
  QTest::keyClick(menu, Qt::Key_Escape);

  // A dialog open: it changes with the window.
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Korvel Device"),
                  QStringLiteral("Le fichier conf.ini n'a pas pu être enregistré."),
                  QMessageBox::Ok, form_.get());
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  portal.Announce(QVariant(2u));
  ASSERT_TRUE(WaitUntil([&] { return desktop.Current() == ColorScheme::kLight; }, 3000));
  ExpectNoOtherSurface(box, ColorScheme::kLight, QStringLiteral("light, dialog open"));
  ExpectNoOtherSurface(*form_, ColorScheme::kLight, QStringLiteral("light, dialog open"));
  ExpectTextsRead(box, QStringLiteral("light, dialog open"));
  portal.Announce(QVariant(1u));
  ASSERT_TRUE(WaitUntil([&] { return desktop.Current() == ColorScheme::kDark; }, 3000));
  ExpectNoOtherSurface(box, ColorScheme::kDark, QStringLiteral("dark, dialog open"));
  ExpectTextsRead(box, QStringLiteral("dark, dialog open"));

  // The text viewer stays dark in both.
  ExpectNoOtherSurface(viewer, ColorScheme::kDark, QStringLiteral("text viewer"));
  portal.Announce(QVariant(2u));
  ASSERT_TRUE(WaitUntil([&] { return desktop.Current() == ColorScheme::kLight; }, 3000));
  ExpectNoOtherSurface(viewer, ColorScheme::kDark, QStringLiteral("text viewer, light"));
}

}  // namespace
}  // namespace korvel::test
