// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/SwitchButton.h"

#include <QPainter>
#include <QPainterPath>

namespace korvel::app {

SwitchButton::SwitchButton(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SwitchButton::sizeHint() const {
  return {48, 28};
}

void SwitchButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette& colors = palette();
  const QRectF track = QRectF(rect()).adjusted(3, 5, -3, -5);
  const qreal radius = track.height() / 2;

  QColor fill = isChecked() ? colors.color(QPalette::Highlight) : colors.color(QPalette::Mid);
  if (!isEnabled()) fill.setAlphaF(0.35);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(track, radius, radius);

  const qreal knob = track.height() + 4;
  const qreal x = isChecked() ? track.right() - knob + 2 : track.left() - 2;
  const QRectF knob_rect(x, track.center().y() - knob / 2, knob, knob);
  painter.setBrush(isEnabled() ? QColor(Qt::white) : colors.color(QPalette::Button));
  painter.setPen(QPen(colors.color(QPalette::Mid), 1));
  painter.drawEllipse(knob_rect);

  if (hasFocus()) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colors.color(QPalette::Highlight), 2));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 13, 13);
  }
}

}  // namespace korvel::app
