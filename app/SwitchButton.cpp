// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/SwitchButton.h"

#include <QPainter>
#include <QPainterPath>

namespace korvel::app {
namespace {

// The track's colour. Disabled, "on" keeps the accent's hue, paler and duller, and stays
// darker than the pale grey of "off": the two still read apart at a glance. (The palette's
// disabled accent is grey, as "off" is.)
QColor TrackColor(const QPalette& colors, bool on, bool enabled) {
  if (enabled) return colors.color(on ? QPalette::Highlight : QPalette::Mid);
  if (on) {
    const QColor accent = colors.color(QPalette::Active, QPalette::Highlight);
    return QColor::fromHslF(accent.hslHueF(), accent.hslSaturationF() * 0.6,
                            qMin(accent.lightnessF() + 0.12, 0.62));
  }
  QColor off = colors.color(QPalette::Mid);
  off.setAlphaF(0.35);
  return off;
}

}  // namespace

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

  painter.setPen(Qt::NoPen);
  painter.setBrush(TrackColor(colors, isChecked(), isEnabled()));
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
