#include "platform/local_channel.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/system.h"
#include "platform/system_log.h"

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

// A socket's address holds 107 bytes of path. A longer one (a deep runtime
// folder) is reached through a descriptor of its folder, under
// /proc/self/fd, whose path is short whatever the folder's; `folder`
// receives that descriptor, for the caller to close once done (-1 when the
// path fits as it is). False when no address reaches it.
bool ChannelSocketAddress(const QString& path, sockaddr_un* address, int* folder) {
  *folder = -1;
  const QByteArray file = QFile::encodeName(path);
  QByteArray reach = file;
  if (file.size() >= qsizetype(sizeof(address->sun_path))) {
    const qsizetype slash = file.lastIndexOf('/');
    *folder = ::open(file.left(slash).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (*folder < 0) return false;
    reach = "/proc/self/fd/" + QByteArray::number(*folder) + file.mid(slash);
  }
  if (reach.size() >= qsizetype(sizeof(address->sun_path))) return false;
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, reach.constData(), size_t(reach.size()));
  return true;
}

// A socket connected to the endpoint at `path` (too long for an address);
// -1 when none, `stale` set when nobody listens there any more.
int ConnectThroughFolder(const QString& path, bool* stale) {
  sockaddr_un address {};
  int folder = -1;
  const bool reached = ChannelSocketAddress(path, &address, &folder);
  // Without waiting: a peer that accepts nothing (its queue full) is not waited for.
  int fd = reached ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0) : -1;
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    *stale = errno == ECONNREFUSED || errno == ENOENT;
    ::close(fd);
    fd = -1;
  }
  if (folder >= 0) ::close(folder);
  return fd;
}

bool FitsSocketAddress(const QString& path) {
  return QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

// A listening socket at `path` whose own path is too long for an address;
// -1 with errno when none. `folder`: as ChannelSocketAddress gives it, kept open
// while the socket listens (the toolkit knows the socket by that short form).
int ListenThroughFolder(const QString& path, int* folder) {
  sockaddr_un address {};
  if (!ChannelSocketAddress(path, &address, folder)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 50) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  // This account's alone, as the toolkit's own sockets here are.
  ::chmod(QFile::encodeName(path).constData(), 0600);
  return fd;
}

// Said once a run: a program that cannot hear the others misses their
// messages (the sound test's, the raise of the one running) without a sign.
void SayNotListening(const QString& path, const QString& cause) {
  static std::atomic<bool> said {false};
  if (said.exchange(true)) return;
  LogToSystem(QStringLiteral("The channel between the programs of the suite cannot listen at %1 (%2): they will not "
                             "hear one another. Check that the session's runtime folder (XDG_RUNTIME_DIR) exists "
                             "and may be written.")
                  .arg(path, cause));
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
  if (!QDir().mkpath(folder)) {
    SayNotListening(folder, QStringLiteral("the folder cannot be made"));
    return false;
  }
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
  bool listening = false;
  QString cause;
  if (FitsSocketAddress(address)) {
    listening = server->listen(address);
    if (!listening) cause = server->errorString();
  } else {
    const int fd = ListenThroughFolder(address, &folder_);
    if (fd < 0) cause = QString::fromLocal8Bit(std::strerror(errno));
    listening = fd >= 0 && server->listen(qintptr(fd));
    if (fd >= 0 && !listening) {
      cause = server->errorString();
      ::close(fd);
      QFile::remove(address);
    }
  }
  if (!listening) {
    delete server;
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
    SayNotListening(address, cause);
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
  if (folder_ >= 0) {
    // Known to the toolkit by its short form: taken away here by its own.
    QFile::remove(address_);
    ::close(folder_);
    folder_ = -1;
  }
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
    bool stale = false;
    if (FitsSocketAddress(path)) {
      socket.connectToServer(path, QIODevice::WriteOnly);
      if (!socket.waitForConnected(kWaitMs)) {
        const auto error = socket.error();
        stale = error == QLocalSocket::ConnectionRefusedError || error == QLocalSocket::ServerNotFoundError;
      }
    } else {
      const int fd = ConnectThroughFolder(path, &stale);
      if (fd >= 0 && !socket.setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::WriteOnly)) ::close(fd);
    }
    if (socket.state() != QLocalSocket::ConnectedState) {
      if (stale) QFile::remove(path);  // left behind by a program that did not end normally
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
