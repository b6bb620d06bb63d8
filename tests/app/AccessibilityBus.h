// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A desktop's accessibility bus on the test's session bus, as a session with a screen reader
// has it: at-spi2-core's bus launcher owns org.a11y.Bus, starts the accessibility bus (whose
// registry, at-spi2-registryd, starts on demand) and says that a screen reader runs. Stopped
// with the object, with what it started.

#include <QProcess>

namespace korvel::test {

class AccessibilityBus {
 public:
  AccessibilityBus();
  ~AccessibilityBus();

  // Whether the launcher answers on the session bus with a screen reader on.
  bool Running() const { return running_; }

 private:
  QProcess launcher_;
  bool running_ = false;
};

}  // namespace korvel::test
