#include "platform/local_channel.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <atomic>

#include "platform/system.h"

namespace vocaris {

namespace {

constexpr quint32 kFrameMagic = 0x56434D31;  // "VCM1"
constexpr int kFrameSize = 4 + 4 + 8 + 8;
constexpr int kWaitMs = 300;  // a listening peer answers at once; a wedged one must not hold us up
std::atomic<int> g_endpointCount{0};

QByteArray Frame(uint32_t msg, WParam wParam, LParam lParam) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << kFrameMagic << quint32(msg) << quint64(wParam) << qint64(lParam);
  return bytes;
}

}  // namespace

QString LocalChannelFolder() {
  return SessionRuntimeFolder() + QLatin1String("/vocaris-channel");
}

TLocalChannel::TLocalChannel(QObject* parent) : QObject(parent) {}

TLocalChannel::~TLocalChannel() { Close(); }

bool TLocalChannel::Open() {
  if (server_) return true;
  const QString folder = LocalChannelFolder();
  if (!QDir().mkpath(folder)) return false;
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QString name = QCoreApplication::applicationName();
  if (name.isEmpty()) name = QStringLiteral("program");
  const QString address = QStringLiteral("%1/%2-%3-%4.sock")
                              .arg(folder, name)
                              .arg(QCoreApplication::applicationPid())
                              .arg(++g_endpointCount);
  auto* server = new QLocalServer(this);
  server->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(address);
  if (!server->listen(address)) {
    delete server;
    return false;
  }
  connect(server, &QLocalServer::newConnection, this, [this, server] {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrames(socket); });
      connect(socket, &QLocalSocket::disconnected, socket, [this, socket] {
        ReadFrames(socket);
        socket->deleteLater();
      });
      ReadFrames(socket);
    }
  });
  server_ = server;
  address_ = address;
  return true;
}

void TLocalChannel::Close() {
  if (!server_) return;
  server_->close();  // removes the socket file
  delete server_;
  server_ = nullptr;
  address_.clear();
}

bool TLocalChannel::IsOpen() const { return server_ != nullptr; }

void TLocalChannel::ReadFrames(QLocalSocket* socket) {
  while (socket->bytesAvailable() >= kFrameSize) {
    QDataStream in(socket->read(kFrameSize));
    quint32 magic = 0, msg = 0;
    quint64 w = 0;
    qint64 l = 0;
    in >> magic >> msg >> w >> l;
    if (magic != kFrameMagic) {  // not one of ours: drop the connection
      socket->abort();
      return;
    }
    if (handler_) handler_(msg, static_cast<WParam>(w), static_cast<LParam>(l));
  }
}

int TLocalChannel::Broadcast(uint32_t msg, WParam wParam, LParam lParam) const {
  return BroadcastFrom(address_, msg, wParam, lParam);
}

int TLocalChannel::BroadcastFrom(const QString& ownAddress, uint32_t msg, WParam wParam, LParam lParam) {
  const QDir folder(LocalChannelFolder());
  const QByteArray frame = Frame(msg, wParam, lParam);
  int reached = 0;
  for (const QString& entry : folder.entryList({QStringLiteral("*.sock")}, QDir::System | QDir::Files)) {
    const QString path = folder.filePath(entry);
    if (path == ownAddress) continue;
    QLocalSocket socket;
    socket.connectToServer(path, QIODevice::WriteOnly);
    if (!socket.waitForConnected(kWaitMs)) {
      const auto error = socket.error();
      if (error == QLocalSocket::ConnectionRefusedError || error == QLocalSocket::ServerNotFoundError)
        QFile::remove(path);  // left behind by a program that did not end normally
      continue;
    }
    socket.write(frame);
    socket.waitForBytesWritten(kWaitMs);
    socket.disconnectFromServer();
    ++reached;
  }
  return reached;
}

}  // namespace vocaris
