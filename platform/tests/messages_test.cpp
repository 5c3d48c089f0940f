/*
 * Exercises messages sent and posted to receivers through window handles. A posted message waits
 * for the event loop, while a send hands back the handler's result. The main thread plays the
 * interface thread, so it has to pump events whenever a worker waits in a send. The last test
 * covers the numbers given to registered message names.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <thread>

#include "platform/messages.h"

namespace vocaris {
namespace {

// Records each message before acting on it, so a nested chain is listed from the outermost call
// inwards.
class Receiver : public QObject, public TMessageReceiver {
public:
  struct Got {
    uint32_t msg;
    WParam w;
    LParam l;
    bool onGuiThread;
  };
  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override {
    got.push_back({msg, w, l, QThread::currentThread() == qApp->thread()});
    // Stops at w = 3, so a first send with w = 0 leaves four entries.
    if (msg == 1 && w < 3) SendWindowMessage(HandleOf(this), 1, w + 1, 0);  // re-entrant chain
    // Makes the answer depend on both parameters: w = 4 and l = 2 give 42.
    return static_cast<MsgResult>(w * 10 + l);
  }
  std::vector<Got> got;
};

// Runs the interface thread's event loop until `done` or a generous limit.
void PumpUntil(const std::atomic<bool>& done) {
  QElapsedTimer t;
  t.start();
  while (!done && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(Messages, PostedMessagesArriveInOrderOnTheReceiversThread) {
  Receiver r;
  const WindowHandle h = RegisterWindow(&r);
  ASSERT_NE(h, 0);
  EXPECT_EQ(RegisterWindow(&r), h);  // registering twice keeps the handle
  EXPECT_TRUE(PostWindowMessage(h, 1035, 7, -1));
  EXPECT_TRUE(PostWindowMessage(h, 1046, 8, 2));
  EXPECT_TRUE(r.got.empty());  // nothing before the event loop runs
  QCoreApplication::processEvents();
  ASSERT_EQ(r.got.size(), 2u);
  EXPECT_EQ(r.got[0].msg, 1035u);
  EXPECT_EQ(r.got[0].l, -1);
  EXPECT_EQ(r.got[1].msg, 1046u);
}

TEST(Messages, SameThreadSendIsDirectAndReentrant) {
  Receiver r;
  const WindowHandle h = RegisterWindow(&r);
  // 0 * 10 + 5 is the outer call's own result; those of the nested sends are dropped.
  EXPECT_EQ(SendWindowMessage(h, 1, 0, 5), 5);
  ASSERT_EQ(r.got.size(), 4u);  // 0 sends 1 sends 2 sends 3, all nested
  EXPECT_EQ(r.got[3].w, 3u);
}

TEST(Messages, WorkerSendWaitsUntilTheInterfaceThreadHandledIt) {
  Receiver r;
  const WindowHandle h = RegisterWindow(&r);
  std::atomic<bool> done{false};
  // Starts at a value no handler returns here, and is read only after join(), which makes the
  // worker's write visible.
  MsgResult result = -1;
  std::thread worker([&] {
    result = SendWindowMessage(h, 1119, 4, 2);
    done = true;
  });
  PumpUntil(done);
  worker.join();
  EXPECT_EQ(result, 42);
  ASSERT_EQ(r.got.size(), 1u);
  EXPECT_TRUE(r.got[0].onGuiThread);
}

TEST(Messages, SendingToAGoneWindowReturnsAtOnce) {
  auto* r = new Receiver;
  const WindowHandle h = RegisterWindow(r);
  // Deleting the receiver is all it takes to retire its handle.
  delete r;
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(SendWindowMessage(h, 1035, 1, 1), 0);
  EXPECT_FALSE(PostWindowMessage(h, 1035, 1, 1));
  EXPECT_EQ(SendWindowMessage(0, 1035), 0);

  Receiver later;  // handles are never reused
  EXPECT_NE(RegisterWindow(&later), h);
}

TEST(Messages, AWorkerWaitingOnAWindowIsReleasedWhenTheWindowCloses) {
  auto* r = new Receiver;
  const WindowHandle h = RegisterWindow(r);
  std::atomic<bool> sent{false}, done{false};
  MsgResult result = -1;
  std::thread worker([&] {
    sent = true;
    result = SendWindowMessage(h, 1035, 9, 9);
    done = true;
  });
  while (!sent) std::this_thread::yield();
  // The interface thread closes the window instead of handling the message.
  QThread::msleep(20);
  // The worker is normally blocked in its send by now; if it is late, it finds the window gone and
  // gets 0 just the same.
  delete r;
  PumpUntil(done);
  worker.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(result, 0);
}

TEST(Messages, RegisteredNamesGiveStableNumbers) {
  const uint32_t midiOutTest = RegisterWindowMessage("MidiOutTest");
  // Names are matched without regard to case.
  EXPECT_EQ(midiOutTest, RegisterWindowMessage("midiouttest"));
  EXPECT_GE(midiOutTest, 0xC000u);
  EXPECT_NE(midiOutTest, RegisterWindowMessage("MidCommand"));
  const uint32_t other = RegisterWindowMessage("SomethingElse");
  EXPECT_EQ(other, RegisterWindowMessage("SomethingElse"));
  // 0xC000 to 0xFFFF is the range Windows keeps for registered messages.
  EXPECT_GE(other, 0xC000u);
  EXPECT_LE(other, 0xFFFFu);
}

}  // namespace
}  // namespace vocaris
