// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/QtMainThread.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

namespace korvel::app {
namespace {

class QtTimer : public ITimer {
 public:
  explicit QtTimer(QObject* owner) : timer_(new QTimer(owner)) {
    timer_->setInterval(1000);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
      // The handler may change or destroy this timer: it runs on a copy.
      auto handler = handler_;
      handler();
    });
  }
  ~QtTimer() override {
    // The timer may be going from inside its own tick: Qt frees the QTimer once that is over.
    if (!timer_) return;
    timer_->stop();
    timer_->disconnect();
    timer_->deleteLater();
  }

  void SetInterval(int milliseconds) override {
    if (timer_->interval() == milliseconds) return;
    timer_->setInterval(milliseconds);
    Restart();
  }
  int Interval() const override { return timer_->interval(); }
  void SetEnabled(bool enabled) override {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    Restart();
  }
  bool Enabled() const override { return enabled_; }
  void SetOnTimer(std::function<void()> handler) override {
    handler_ = std::move(handler);
    Restart();
  }
  bool HasOnTimer() const override { return static_cast<bool>(handler_); }

 private:
  void Restart() {
    if (enabled_ && handler_ && timer_->interval() > 0)
      timer_->start();  // restarts a running timer: a fresh interval
    else
      timer_->stop();
  }

  QPointer<QTimer> timer_;
  bool enabled_ = false;
  std::function<void()> handler_;
};

}  // namespace

QtMainThread::QtMainThread() = default;

QtMainThread::~QtMainThread() = default;

void QtMainThread::Post(std::function<void()> task) {
  QMetaObject::invokeMethod(&receiver_, std::move(task), Qt::QueuedConnection);
}

std::unique_ptr<ITimer> QtMainThread::CreateTimer() {
  return std::make_unique<QtTimer>(&receiver_);
}

}  // namespace korvel::app
