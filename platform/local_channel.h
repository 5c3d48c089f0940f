#pragma once
// Messages between the programs of the suite on this computer: a registered
// message number (RegisterWindowMessage gives the same number in every
// program) and its two parameters, broadcast to every other program that
// listens.
//
// Each endpoint listens on a socket of its own in the user's runtime folder.
// A broadcast walks that folder and writes one frame to every other socket;
// a socket nobody listens on any more (a program that crashed) is removed on
// the way. There is no central server, so any program may come and go. A
// socket whose path is too long for a socket address (a deep runtime folder)
// is reached through its folder's descriptor; an endpoint that cannot listen
// says so once in the system's log.

#include <QObject>
#include <QString>
#include <functional>

#include "platform/messages.h"

class QLocalServer;
class QLocalSocket;

namespace vocaris {

// The folder of the sockets: <runtime folder>/vocaris-channel.
QString LocalChannelFolder();

class TLocalChannel : public QObject {
public:
  using THandler = std::function<void(uint32_t msg, WParam wParam, LParam lParam)>;

  explicit TLocalChannel(QObject* parent = nullptr);
  ~TLocalChannel() override;

  // Starts listening; false when the socket cannot be made.
  bool Open();
  void Close();
  bool IsOpen() const;
  // The socket file of this endpoint (empty while closed).
  QString Address() const { return address_; }

  // Called on this object's thread for every message another endpoint sends.
  void SetHandler(THandler handler) { handler_ = std::move(handler); }

  // Posts the message to every endpoint but this one; the number reached.
  int Broadcast(uint32_t msg, WParam wParam, LParam lParam) const;
  // The same from a program that does not listen itself.
  static int BroadcastFrom(const QString& ownAddress, uint32_t msg, WParam wParam, LParam lParam);

private:
  void ReadFrames(QLocalSocket* socket);
  QLocalServer* server_ = nullptr;
  QString address_;
  int folder_ = -1;  // the socket's folder, through which a path too long for an address is reached
  THandler handler_;
};

}  // namespace vocaris
