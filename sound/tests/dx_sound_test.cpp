/*
 * Checks the capture stream on virtual time and the life cycle of the sound component. The fixture
 * installs a counting source, a test advances the clock, and the bytes read are compared with the
 * count, so a lost, repeated or misplaced byte shows. A read that has to wait runs on a second
 * thread, because only the test moves the clock it sleeps on. The component tests log events and
 * compare their order through initialising, restoring, finalising and destruction. The source, the
 * accepted formats and the abort flag are shared by the process, so the fixture sets them again
 * for each of its tests.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <future>
#include <string>
#include <tuple>
#include <utility>
#include <thread>
#include <vector>

#include "platform/audio_in.h"
#include "platform/mm_timer.h"
#include "platform/testing/test_env.h"
#include "sound/dx_sound.h"

namespace vocaris {
namespace {

// A virtual clock at 0, every format accepted, a source that counts: the
// byte captured as sample k is k modulo 256.
class CaptureStream : public ::testing::Test {
protected:
  void SetUp() override {
    SetCaptureFormatsAccepted({});
    CountFromZero();
    // The flag is global, so an abort made by one test must not reach the reads of the next.
    CaptureReadAborted = false;
  }
  // The source is the process's one source: a new stream counts on from
  // where the last one stopped unless it is reset.
  static void CountFromZero() {
    // The counter lives on the heap because the source is called long after this function has
    // returned.
    auto next = std::make_shared<int>(0);
    SetCaptureSource([next](float* samples, int count, int) {
      // Sample 0 becomes -1.0, sample 128 becomes 0.0 and sample 255 becomes 127/128, which 8-bit
      // capture stores as the bytes 0, 128 and 255.
      for (int i = 0; i < count; ++i) samples[i] = ((*next)++ % 256 - 128) / 128.0f;
    });
  }
  void TearDown() override {
    SetCaptureSource(nullptr);
    SetCaptureFormatsAccepted({});
  }

  // Returns a mono stream with its format chosen but not yet started. IndexOf gives -1 for a
  // format the device does not accept, and the stream then has no usable format.
  static std::unique_ptr<TSoundCaptureStreamQV1> Stream(int rate = 8000, int bits = 8) {
    auto stream = std::make_unique<TSoundCaptureStreamQV1>();
    stream->FormatIndex = stream->CaptureFormats().IndexOf(rate, bits, 1);
    return stream;
  }

  // Builds the bytes expected from sample `from` onwards. Counted(7000, 1800), for example, begins
  // with 7000 % 256 = 88.
  static std::vector<uint8_t> Counted(int from, int count) {
    std::vector<uint8_t> out;
    for (int k = from; k < from + count; ++k) out.push_back(uint8_t(k % 256));
    return out;
  }

  // Steps the clock 50 ms whenever the reader sleeps, until it is done.
  template <typename T>
  T DriveUntilDone(std::future<T>& result) {
    // The clock moves only while a reader sleeps on it. Advancing while the reader is still
    // working would let time run ahead of its polls, and tests that check the exact end time would
    // become random.
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      if (clock.Sleepers() > 0)
        clock.AdvanceMs(50);
      else
        std::this_thread::yield();
    }
    return result.get();
  }

  // As a fixture member the clock outlives the streams, which are locals of the test bodies.
  TVirtualClock clock;
};

TEST_F(CaptureStream, FormatListHoldsWhatTheDeviceAcceptsInTrialOrder) {
  const TCaptureFormat f44k8{44100, 8, 1}, f44k16{44100, 16, 1};
  struct Case {
    std::vector<TCaptureFormat> accepted;
    std::vector<std::pair<int, int>> listed;  // rate, bits
  };
  // An empty accepted list stands for every format. The second case accepts 16 bits before 8 and
  // still expects 8 first: the order is the stream's own, by rate and then by bits.
  const Case cases[] = {
      {{}, {{8000, 8}, {8000, 16}, {22050, 8}, {22050, 16}, {44100, 8}, {44100, 16}}},
      {{f44k16, f44k8}, {{44100, 8}, {44100, 16}}},
      {{f44k16}, {{44100, 16}}},
  };
  for (const Case& c : cases) {
    SetCaptureFormatsAccepted(c.accepted);
    TSoundCaptureStreamQV1 stream;
    std::vector<std::pair<int, int>> listed;
    for (int i = 0; i < stream.CaptureFormats().Count(); ++i) {
      const TSoundCaptureFormat& f = stream.CaptureFormats().Items(i);
      EXPECT_EQ(f.Channels, 1);
      listed.push_back({f.SamplesPerSecond, f.BitsPerSample});
    }
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(stream.FormatIndex, -1);
    EXPECT_FALSE(stream.Capturing());
    if (!c.accepted.empty()) {
      EXPECT_EQ(stream.CaptureFormats().IndexOf(8000, 8, 1), -1);
    }
    // 44100/16 is accepted in each case and comes last, so its index is 5, 1 and 0 in turn.
    EXPECT_EQ(stream.CaptureFormats().IndexOf(44100, 16, 1), int(listed.size()) - 1);
    EXPECT_EQ(stream.CaptureFormats().IndexOf(44100, 16, 2), -1);
  }
}

TEST_F(CaptureStream, StartMakesAHundredMillisecondBufferOfAtLeast8000Bytes) {
  // A tenth of a second at 22050/16 is 4410 bytes, which is raised to 8000. At 44100/16 it is 8820
  // bytes, already above the minimum, and stays as it is.
  for (auto [rate, bits, size] : {std::tuple{8000, 8, 8000}, {22050, 16, 8000}, {44100, 8, 8000}, {44100, 16, 8820}}) {
    auto stream = Stream(rate, bits);
    stream->Start();
    EXPECT_TRUE(stream->Capturing());
    EXPECT_EQ(stream->BufferSize(), size) << rate << "/" << bits;
    stream->Stop();
    EXPECT_FALSE(stream->Capturing());
  }
}

TEST_F(CaptureStream, StartWithoutAUsableFormatRaisesAndStaysStopped) {
  auto noFormat = Stream();
  noFormat->FormatIndex = -1;
  // This format has to be chosen before the accepted list shrinks. Afterwards IndexOf would give
  // -1 and the case would be the same as the one without a format.
  auto refused = Stream(22050, 16);
  SetCaptureFormatsAccepted({{8000, 8, 1}});  // the device changed since the list was made
  for (TSoundCaptureStreamQV1* stream : {noFormat.get(), refused.get()}) {
    try {
      stream->Start();
      ADD_FAILURE() << "no error";
    } catch (const ESoundCaptureStreamError& e) {
      EXPECT_EQ(e.Text, "Sound Capture Buffer cannot be made");
    }
    EXPECT_FALSE(stream->Capturing());
  }
}

TEST_F(CaptureStream, AReadDeliversAnEvenCountInCaptureOrder) {
  auto stream = Stream();
  stream->Start();
  clock.AdvanceMs(250);  // 2000 samples
  EXPECT_EQ(stream->FilledSize(), 2000);
  // The request is odd on purpose: 1801 is rounded down to 1800, and the 0xEE in the last byte
  // proves that nothing was written past the returned count.
  std::vector<uint8_t> got(1801, 0xEE);
  EXPECT_EQ(stream->Read(got.data(), 1801), 1800);
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 1800), Counted(0, 1800));
  EXPECT_EQ(got[1800], 0xEE);
  EXPECT_EQ(stream->ReadPosition(), 1800);
  EXPECT_EQ(stream->FilledSize(), 200);
}

TEST_F(CaptureStream, AReadRoundTheBufferEndIsContiguousAndWrapsThePosition) {
  auto stream = Stream();
  stream->Start();
  // 875 ms at 8 bytes per ms is 7000 bytes, so the next read starts 1000 bytes before the end of
  // the buffer.
  clock.AdvanceMs(875);
  std::vector<uint8_t> first(7000);
  ASSERT_EQ(stream->Read(first.data(), 7000), 7000);
  clock.AdvanceMs(225);  // the device is at 800 after the 8000-byte end
  EXPECT_EQ(stream->FilledSize(), 1800);
  std::vector<uint8_t> got(1800);
  // Takes 1000 bytes up to the end and 800 from the start, which leaves the position at (7000 +
  // 1800) - 8000 = 800.
  EXPECT_EQ(stream->Read(got.data(), 1800), 1800);
  EXPECT_EQ(got, Counted(7000, 1800));
  EXPECT_EQ(stream->ReadPosition(), 800);
}

TEST_F(CaptureStream, ABlockingReadPollsEvery50MsUntilItHasAll) {
  auto stream = Stream();  // not started: the read starts it
  std::vector<uint8_t> got(1800);
  // The read sleeps on the virtual clock, so on the test's own thread it would never return.
  auto result = std::async(std::launch::async, [&] { return stream->Read(got.data(), 1800); });
  EXPECT_EQ(DriveUntilDone(result), 1800);
  EXPECT_EQ(got, Counted(0, 1800));
  // 1800 samples take 225 ms at 8000 Hz; the poll after that is at 250 ms.
  EXPECT_EQ(clock.NowMicros(), 250000);
  EXPECT_EQ(stream->ReadPosition(), 1800);
}

TEST_F(CaptureStream, AnAbortedReadReturnsWhatItHas) {
  for (int capturedMs : {0, 100}) {
    SCOPED_TRACE(capturedMs);
    CountFromZero();
    auto stream = Stream();
    stream->Start();
    clock.AdvanceMs(capturedMs);
    std::vector<uint8_t> got(1800);
    auto result = std::async(std::launch::async, [&] { return stream->Read(got.data(), 1800); });
    // The abort must find the read already waiting. A read clears the flag, so an abort made
    // before it began could be lost.
    ASSERT_TRUE(clock.WaitForSleepers(1));
    AbortCaptureReads();
    // 8000 samples per second of one byte each make 8 bytes per ms: 0 or 800 bytes.
    const int expected = capturedMs * 8;
    EXPECT_EQ(result.get(), expected);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + expected), Counted(0, expected));
    // The next read clears the flag and blocks as usual.
    clock.AdvanceMs(225);
    // The 225 ms just passed hold all 1800 bytes, so this read can run on the test thread without
    // sleeping. It continues at `expected`, which shows that the aborted read neither dropped nor
    // kept back a byte.
    EXPECT_EQ(stream->Read(got.data(), 1800), 1800);
    EXPECT_EQ(got, Counted(expected, 1800));
  }
}

TEST_F(CaptureStream, AStopDuringAReadEndsItWithTheFormatsSilence) {
  for (auto [bits, silence] : {std::pair{8, 0x80}, {16, 0x00}}) {
    SCOPED_TRACE(bits);
    CountFromZero();
    auto stream = Stream(8000, bits);
    stream->Start();
    clock.AdvanceMs(100);
    // 100 ms are 800 samples, which is 800 bytes at 8 bits and 1600 at 16.
    const int have = 800 * bits / 8;
    std::vector<uint8_t> got(4000, 0xEE);
    auto result = std::async(std::launch::async, [&] { return stream->Read(got.data(), 4000); });
    ASSERT_TRUE(clock.WaitForSleepers(1));
    stream->Stop();
    // The full 4000 is returned although only `have` bytes were captured; the fill counts as
    // delivered.
    EXPECT_EQ(DriveUntilDone(result), 4000);
    // The buffer was filled with 0xEE beforehand, so another value here shows that the captured
    // bytes were written up to the last one.
    EXPECT_NE(got[have - 1], 0xEE);
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + have, got.end()), std::vector<uint8_t>(4000 - have, silence));
  }
}

TEST_F(CaptureStream, TheFilledBufferHandlerRunsOnTheInterfaceThread) {
  auto stream = Stream();
  std::vector<QThread*> calls;
  stream->OnFilledBuffer = [&] { calls.push_back(QThread::currentThread()); };
  stream->Start();
  // The notification thread must be asleep before the clock moves, or the step could pass before
  // its wait begins.
  ASSERT_TRUE(clock.WaitForSleepers(1));
  clock.AdvanceMs(25);  // the poll interval
  // The handler is run through the interface thread's event loop, so this thread has to pump
  // events. The bound makes a missing call fail the test instead of hanging it.
  for (int i = 0; i < 5000 && calls.empty(); ++i) {
    QCoreApplication::processEvents();
    QThread::usleep(200);
  }
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], qApp->thread());

  // The next poll waits for the interface thread, which stops the stream
  // instead of answering: the stop must not wait on it, and the handler must
  // not run afterwards.
  ASSERT_TRUE(clock.WaitForSleepers(1));
  clock.AdvanceMs(25);
  QThread::msleep(20);  // lets the poll reach its wait (the test holds either way)
  stream->Stop();
  // Gives any call still queued its chance to run, so that the unchanged count means something.
  QCoreApplication::processEvents();
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(CaptureStream, AnErrorOfTheHandlerIsShownAndEndsTheNotifications) {
  auto stream = Stream();
  int calls = 0;
  stream->OnFilledBuffer = [&] {
    ++calls;
    throw EDirectXError(QStringLiteral("handler failed"));
  };
  stream->Start();
  ASSERT_TRUE(clock.WaitForSleepers(1));
  clock.AdvanceMs(25);
  // Waits for the dialog and not for the call, because the error is shown only after the handler
  // has thrown.
  for (int i = 0; i < 5000 && testing::Dialogs().Shown().isEmpty(); ++i) {
    QCoreApplication::processEvents();
    QThread::usleep(200);
  }
  ASSERT_EQ(testing::Dialogs().Shown().size(), 1);
  EXPECT_EQ(testing::Dialogs().Shown()[0].text, "handler failed");
  // Four more poll intervals pass, enough for further calls if the notifications were still
  // running.
  clock.AdvanceMs(100);
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(clock.Sleepers(), 0);  // the notification thread has ended
}

// ------------------------------------------------------------------ component

struct EventLog {
  // The handlers keep a pointer to this log, so it has to outlive the component or at least its
  // finalising.
  void Attach(TCustomDXSound& sound) {
    sound.OnInitializing = [this](TCustomDXSound&) { events.push_back("initializing"); };
    sound.OnInitialize = [this](TCustomDXSound& s) {
      events.push_back("initialize");
      EXPECT_TRUE(s.Initialized());
    };
    sound.OnRestore = [this](TCustomDXSound&) { events.push_back("restore"); };
    sound.OnFinalize = [this](TCustomDXSound&) { events.push_back("finalize"); };
  }
  // Returns the events so far and empties the log, so each check sees only what happened since the
  // last one.
  std::vector<std::string> Take() { return std::exchange(events, {}); }
  std::vector<std::string> events;
};

using Strings = std::vector<std::string>;

TEST(DXSound, InitializeNeedsAWindowUpTheOwnerChain) {
  QWidget window;
  auto* panel = new QWidget(&window);
  QObject loose;
  auto* underWindow = new QObject(&window);
  struct Case {
    QObject* owner;
    QWidget* form;  // null: "Form not found"
  };
  // The search starts at the owner itself and climbs through its parents: a window finds itself, a
  // panel or plain object finds the window above it, and a loose object finds nothing.
  for (const Case& c : {Case{nullptr, nullptr}, Case{&loose, nullptr}, Case{panel, &window},
                        Case{underWindow, &window}, Case{&window, &window}}) {
    auto* sound = new TDXSound(c.owner);
    EventLog log;
    log.Attach(*sound);
    if (c.form) {
      sound->Initialize();
      EXPECT_TRUE(sound->Initialized());
      EXPECT_EQ(sound->Form(), c.form);
    } else {
      try {
        sound->Initialize();
        ADD_FAILURE() << "no error";
      } catch (const EDXSoundError& e) {
        EXPECT_EQ(e.Text, "Form not found");
      }
      EXPECT_FALSE(sound->Initialized());
      EXPECT_EQ(log.events, Strings{});
    }
    // Deleted while `log` still exists, since an initialised component fires its finalize event
    // when it is destroyed.
    delete sound;
  }
}

TEST(DXSound, EventsFollowTheComponentsLife) {
  auto* window = new QWidget;
  auto* sound = new TDXSound(window);
  EXPECT_TRUE(sound->AutoInitialize);
  EventLog log;
  log.Attach(*sound);
  sound->Restore();
  sound->Finalize();
  EXPECT_EQ(log.Take(), Strings{});  // nothing before the first initialisation

  sound->Initialize();
  EXPECT_EQ(log.Take(), (Strings{"initializing", "initialize", "restore"}));
  sound->Initialize();  // finalises first
  EXPECT_EQ(log.Take(), (Strings{"finalize", "initializing", "initialize", "restore"}));
  sound->Restore();
  EXPECT_EQ(log.Take(), Strings{"restore"});
  sound->Finalize();
  // The second call finds nothing initialised and fires no event.
  sound->Finalize();
  EXPECT_EQ(log.Take(), Strings{"finalize"});

  sound->Initialize();
  log.Take();
  delete window;  // the owner frees the component, which finalises
  EXPECT_EQ(log.Take(), Strings{"finalize"});
}

TEST(DXSound, TheCaptureStreamLivesBetweenTheInitializeAndFinalizeEvents) {
  // As the detector uses them: the stream is made and started on initialise
  // and freed on finalise.
  SetCaptureSource(nullptr);
  TVirtualClock clock;
  QWidget window;
  TDXSound sound(&window);
  std::unique_ptr<TSoundCaptureStreamQV1> stream;
  sound.OnInitialize = [&](TCustomDXSound&) {
    stream = std::make_unique<TSoundCaptureStreamQV1>();
    stream->FormatIndex = stream->CaptureFormats().IndexOf(44100, 8, 1);
    stream->Start();
  };
  sound.OnFinalize = [&](TCustomDXSound&) { stream.reset(); };
  // AutoInitialize is true by default, so Loaded initialises and the handler above makes the
  // stream.
  sound.Loaded();
  ASSERT_TRUE(stream);
  EXPECT_TRUE(stream->Capturing());
  clock.AdvanceMs(50);
  std::vector<uint8_t> got(2205, 0);
  // 50 ms at 44100 Hz are 2205 one-byte samples, and the read delivers the even count below that.
  EXPECT_EQ(stream->Read(got.data(), 2205), 2204);
  EXPECT_EQ(got[0], 128);  // no source: silence
  // `stream` is declared after `sound` and is destroyed first, so the handler that resets it has
  // to run here and not from the component's destructor.
  sound.Finalize();
  EXPECT_FALSE(stream);
}

TEST(DXSound, ExclusiveModeWaitsForTheNextInitialization) {
  QWidget window;
  TDXSound sound(&window);
  sound.SetOptions(soGlobalFocus);
  EXPECT_EQ(sound.NowOptions(), soGlobalFocus);
  sound.Initialize();
  sound.SetOptions(soExclusive | soStickyFocus);
  EXPECT_EQ(sound.Options(), soExclusive | soStickyFocus);
  // Of the two new options only the sticky focus takes effect at once. The exclusive bit is held
  // back while the component is initialised.
  EXPECT_EQ(sound.NowOptions(), soStickyFocus);
  sound.Initialize();
  EXPECT_EQ(sound.NowOptions(), soExclusive | soStickyFocus);
}

TEST(DXSound, LoadedInitializesOnlyWithAutoInitialize) {
  QWidget window;
  for (bool automatic : {false, true}) {
    TDXSound sound(&window);
    sound.AutoInitialize = automatic;
    sound.Loaded();
    EXPECT_EQ(sound.Initialized(), automatic);
  }
}

}  // namespace
}  // namespace vocaris
