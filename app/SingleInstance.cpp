// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/SingleInstance.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>
#include <optional>

#include "app/WindowActivation.h"
#include "platform/AgentLock.h"

namespace korvel::app {
namespace {

// The request is this word, a space and the activation token when there is one, and a line end.
constexpr char kRaiseRequest[] = "raise";
constexpr char kRaiseDone[] = "ok\n";
// Longer than any request: a longer line is no request.
constexpr qint64 kLongestRequest = 512;

// The activation token of a request line (empty when it carries none), or nothing when the
// line is no request.
std::optional<QString> RaiseToken(const QByteArray& line) {
  if (line == kRaiseRequest) return QString();
  const QByteArray prefix = QByteArray(kRaiseRequest) + ' ';
  if (!line.startsWith(prefix)) return std::nullopt;
  const QString token = QString::fromLatin1(line.mid(prefix.size()));
  if (!IsActivationToken(token)) return std::nullopt;
  return token;
}

}  // namespace

QString SingleInstanceSocketPath() {
  return QString::fromStdString(AgentLock::Directory()) + QStringLiteral("korvel-device.socket");
}

bool RaiseRunningInstance(const QString& path, int timeout_ms, const QString& activation_token) {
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
  QByteArray request = kRaiseRequest;
  if (IsActivationToken(activation_token)) request += ' ' + activation_token.toLatin1();
  socket.write(request + '\n');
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
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kLongestRequest) socket->abort();
        return;
      }
      const QByteArray line = socket->readLine(kLongestRequest);
      const auto token = line.endsWith('\n') ? RaiseToken(line.chopped(1)) : std::nullopt;
      if (!token) {
        socket->abort();
        return;
      }
      emit RaiseRequested(*token);
      socket->write(kRaiseDone);
      socket->disconnectFromServer();
    });
  }
}

}  // namespace korvel::app
