#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <vector>

#include "platform/local_channel.h"
#include "platform/system_log.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"

namespace vocaris {
namespace {

struct TReceived {
  uint32_t msg;
  WParam w;
  LParam l;
};

// Runs the event loop until `done` or two seconds have passed.
template <class F>
bool WaitFor(F done) {
  QDeadlineTimer deadline(2000);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

TEST(LocalChannel, ABroadcastReachesEveryOtherEndpointWithItsNumberAndParameters) {
  TLocalChannel a, b, c;
  ASSERT_TRUE(a.Open());
  ASSERT_TRUE(b.Open());
  ASSERT_TRUE(c.Open());
  EXPECT_TRUE(a.Address().startsWith(testing::TestRoot() + "/runtime/"));
  std::vector<TReceived> atA, atB, atC;
  a.SetHandler([&](uint32_t m, WParam w, LParam l) { atA.push_back({m, w, l}); });
  b.SetHandler([&](uint32_t m, WParam w, LParam l) { atB.push_back({m, w, l}); });
  c.SetHandler([&](uint32_t m, WParam w, LParam l) { atC.push_back({m, w, l}); });

  const uint32_t midiOutTest = RegisterWindowMessage(kRegisteredMidiOutTest);
  EXPECT_EQ(a.Broadcast(midiOutTest, 1, -6), 2);
  ASSERT_TRUE(WaitFor([&] { return atB.size() == 1 && atC.size() == 1; }));
  EXPECT_EQ(atB[0].msg, midiOutTest);
  EXPECT_EQ(atB[0].w, 1u);
  EXPECT_EQ(atB[0].l, -6);
  EXPECT_EQ(atC[0].msg, midiOutTest);
  EXPECT_TRUE(atA.empty());  // the sender does not hear itself

  // Several messages in a row keep their order.
  c.Broadcast(midiOutTest, 1, 0);
  c.Broadcast(midiOutTest, 0, 6);
  ASSERT_TRUE(WaitFor([&] { return atA.size() == 2 && atB.size() == 3; }));
  EXPECT_EQ(atA[0].w, 1u);
  EXPECT_EQ(atA[1].w, 0u);
  EXPECT_EQ(atA[1].l, 6);
}

TEST(LocalChannel, AClosedOrDeadEndpointIsSkippedAndItsSocketRemoved) {
  TLocalChannel a, b;
  ASSERT_TRUE(a.Open());
  ASSERT_TRUE(b.Open());
  b.Close();
  EXPECT_EQ(a.Broadcast(0xC101, 0, 0), 0);

  // A socket file left by a program that crashed: nobody accepts on it.
  const QString stale = LocalChannelFolder() + "/Sonoprobe-99999-1.sock";
  QFile leftOver(stale);
  ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
  leftOver.close();
  EXPECT_EQ(TLocalChannel::BroadcastFrom(QString(), 0xC101, 0, 0), 1);  // only `a`
  EXPECT_FALSE(QFile::exists(stale));
}

// A runtime folder deep enough that a socket's path passes what a socket
// address holds: the endpoints still hear one another, a closed one leaves
// no socket behind, and a program that does not listen reaches them.
TEST(LocalChannel, EndpointsHearOneAnotherWhereTheSocketsPathPassesTheAddressLength) {
  const QString deep = testing::TestRoot() + "/runtime/" + QString(110, 'r');
  ASSERT_TRUE(QDir().mkpath(deep));
  QFile::setPermissions(deep, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(deep));
  TLocalChannel a, b;
  ASSERT_TRUE(a.Open());
  ASSERT_TRUE(b.Open());
  EXPECT_TRUE(a.Address().startsWith(deep + "/")) << a.Address().toStdString();
  EXPECT_GT(QFile::encodeName(a.Address()).size(), 108);
  std::vector<TReceived> atA, atB;
  a.SetHandler([&](uint32_t m, WParam w, LParam l) { atA.push_back({m, w, l}); });
  b.SetHandler([&](uint32_t m, WParam w, LParam l) { atB.push_back({m, w, l}); });
  EXPECT_EQ(a.Broadcast(0xC101, 1, -6), 1);
  EXPECT_EQ(TLocalChannel::BroadcastFrom(QString(), 0xC102, 2, 7), 2);
  ASSERT_TRUE(WaitFor([&] { return atA.size() == 1 && atB.size() == 2; }));
  EXPECT_EQ(atB[0].msg, 0xC101u);
  EXPECT_EQ(atB[0].l, -6);
  EXPECT_EQ(atA[0].msg, 0xC102u);
  EXPECT_EQ(atA[0].w, 2u);

  const QString closed = b.Address();
  b.Close();
  EXPECT_FALSE(QFile::exists(closed));
  EXPECT_EQ(a.Broadcast(0xC101, 0, 0), 0);
  // A socket left by a program that crashed goes on the way.
  const QString stale = LocalChannelFolder() + "/Sonoprobe-99999-1.sock";
  ASSERT_TRUE(testing::WriteBytes(stale, QByteArray()));
  EXPECT_EQ(TLocalChannel::BroadcastFrom(QString(), 0xC101, 0, 0), 1);
  EXPECT_FALSE(QFile::exists(stale));
}

// Where the channel cannot be made, the program does not hear the others:
// said once in the system's log, naming the place, for whoever can mend it.
TEST(LocalChannel, AnEndpointThatCannotListenSaysSoOnce) {
  QStringList logged;
  SetSystemLogForTesting([&logged](const QString& text) { logged << text; });
  ASSERT_TRUE(testing::WriteBytes(LocalChannelFolder(), "in the way"));
  TLocalChannel a, b;
  EXPECT_FALSE(a.Open());
  EXPECT_FALSE(b.Open());
  SetSystemLogForTesting([](const QString&) {});
  ASSERT_EQ(logged.size(), 1);
  EXPECT_TRUE(logged[0].contains(LocalChannelFolder()) && logged[0].contains("XDG_RUNTIME_DIR"))
      << logged[0].toStdString();
}

}  // namespace
}  // namespace vocaris
