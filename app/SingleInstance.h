// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A second start of the desktop program brings the running window to the front: the running
// program listens on a local socket in the user's runtime folder, and a new start that finds
// the agent lock taken asks it to show itself.

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace korvel::app {

// The local socket of the running program, next to the agent lock.
QString SingleInstanceSocketPath();

// Asks the program listening at `path` to show its window, handing over the launcher's
// `activation_token` (empty: none) that lets it come forward on Wayland. True when it confirmed
// within `timeout_ms`.
bool RaiseRunningInstance(const QString& path, int timeout_ms,
                          const QString& activation_token = {});

class SingleInstanceServer : public QObject {
  Q_OBJECT

 public:
  // Listens at `path`; call it only while holding the agent lock, since it replaces a socket
  // left behind by a program that ended without removing it.
  explicit SingleInstanceServer(const QString& path, QObject* parent = nullptr);

  bool Listening() const { return server_.isListening(); }

 signals:
  // Another start asked for the window, with its activation token or an empty text.
  void RaiseRequested(const QString& activation_token);

 private:
  void Serve();

  QLocalServer server_;
};

}  // namespace korvel::app
