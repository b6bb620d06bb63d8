#include "app/SingleInstance.h"

#include <QElapsedTimer>
#include <QLocalSocket>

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
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(timeout_ms)) return false;
  socket.write(kRaiseRequest);
  if (!socket.waitForBytesWritten(timeout_ms)) return false;
  while (!socket.canReadLine()) {
    const int left = timeout_ms - static_cast<int>(elapsed.elapsed());
    if (left <= 0 || !socket.waitForReadyRead(left)) return false;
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
