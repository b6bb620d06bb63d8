// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/ActivityIndicator.h"

#include <QPainter>

namespace korvel::app {

// Draws a three-quarter arc that a timer turns by 12 degrees every 30 ms, a full turn in 30 ticks
// or about 0.9 s. The timer's active state is also the running flag that painting checks.
ActivityIndicator::ActivityIndicator(QWidget* parent) : QWidget(parent) {
  timer_.setInterval(30);
  connect(&timer_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 12) % 360;
    update();
  });
}

void ActivityIndicator::SetRunning(bool running) {
  if (running)
    timer_.start();
  else
    timer_.stop();
  // Repaints on stopping too: paintEvent then draws nothing, which removes the last arc.
  update();
}

void ActivityIndicator::paintEvent(QPaintEvent*) {
  if (!Running()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Leaves 4 pixels on each side, enough for the half of the 4-pixel pen that falls outside the
  // circle.
  const int side = qMin(width(), height()) - 8;
  const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
  QPen pen(palette().color(QPalette::Highlight), 4, Qt::SolidLine, Qt::RoundCap);
  painter.setPen(pen);
  // Qt measures arcs in sixteenths of a degree, counter-clockwise.
  painter.drawArc(circle, -angle_ * 16, 270 * 16);
}

}  // namespace korvel::app
