// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/SingleInstance.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>

#include "platform/AgentLock.h"

namespace korvel::app {
namespace {

constexpr char kRaiseRequest[] = "raise\n";
constexpr char kRaiseDone[] = "ok\n";

}  // namespace

QString SingleInstanceSocketPath() {
  return QString::fromStdString(AgentLock::Directory()) + QStringLiteral("korvel-device.socket");
}

bool RaiseRunningInstance(const QString& path, int timeout_ms) {
  QElapsedTimer elapsed;
  elapsed.start();
  const auto left = [&] { return qMax(0, timeout_ms - static_cast<int>(elapsed.elapsed())); };
  QLocalSocket socket;
  // A program that has just taken the lock may not listen yet: try again until the time is up.
  for (;;) {
    socket.connectToServer(path);
    if (socket.waitForConnected(left())) break;
    if (left() == 0) return false;
    QThread::msleep(50);
  }
  socket.write(kRaiseRequest);
  if (!socket.waitForBytesWritten(left())) return false;
  while (!socket.canReadLine()) {
    if (left() == 0 || !socket.waitForReadyRead(left())) return false;
  }
  return socket.readLine() == kRaiseDone;
}

SingleInstanceServer::SingleInstanceServer(const QString& path, QObject* parent) : QObject(parent) {
  QLocalServer::removeServer(path);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  server_.listen(path);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstanceServer::Serve);
}

void SingleInstanceServer::Serve() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) return;
      if (socket->readLine() != kRaiseRequest) {
        socket->abort();
        return;
      }
      emit RaiseRequested();
      socket->write(kRaiseDone);
      socket->disconnectFromServer();
    });
  }
}

}  // namespace korvel::app
