/*
 * Drives the exercise router with doubles in place of the main window, the exercise windows and
 * the login window. A click makes the router ask a registered factory for a window and take
 * ownership of it; a posted closing code later releases that window and usually gives the blocks
 * back. TFakeHost keeps what the router asks of the main window, and a TWindowJournal keeps the
 * calls made on an exercise window and whether it still exists. The factories are registered
 * globally, so the fixture sets them before a test and clears them after it. The last test starts
 * real child processes instead.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QStringList>
#include <vector>

#include "platform/system.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"
#include "shell/routing.h"

namespace vocaris {
namespace {

// One message passed to the host. Equality covers the four fields, so whole vectors can be
// compared and a wrong order or an extra message fails the test as well.
struct TSent {
  WindowHandle target;
  uint32_t msg;
  WParam w;
  LParam l;
  bool operator==(const TSent& o) const { return target == o.target && msg == o.msg && w == o.w && l == o.l; }
};

// Records what the router asks of the main window.
class TFakeHost : public TRoutingHost {
public:
  // Nothing is recorded here: the tests read the block states from the router's own BlockEnabled.
  void SetBlockEnabled(int, bool) override {}
  void SetExerciseBlocksVisible(bool visible) override { blocksVisible = visible; }
  void CoolBlock(int block) override { cooled.push_back(block); }
  void ShowText(int message) override { texts.push_back(message); }
  void ShowPlainMessage(int message) override { plain.push_back(message); }
  MsgResult Send(WindowHandle t, uint32_t m, WParam w, LParam l) override {
    sent.push_back({t, m, w, l});
    return 0;
  }
  void SetHighPriority(bool high) override { priority.push_back(high); }
  void NextSessionEvolution() override { ++nextSession; }
  void SendEvolutionBroadcast() override { ++evolutionBroadcasts; }
  void AboutBoxClosed() override { ++aboutClosed; }
  void EndExplorerAndEditor() override { ++childrenEnded; }

  bool blocksVisible = true;
  std::vector<int> cooled, texts, plain;
  std::vector<TSent> sent;
  std::vector<bool> priority;
  int nextSession = 0, evolutionBroadcasts = 0, aboutClosed = 0, childrenEnded = 0;
};

// An exercise window double: a journal of what was done to it.
struct TWindowJournal {
  // The journal lives outside the window double, so a test can still read the calls and the alive
  // flag once the router has destroyed the window.
  QStringList calls;
  bool alive = false;
};

// Its constructor and destructor switch the journal's alive flag, which is how the tests see when
// the router builds and frees a window. The other calls only leave a word in the journal:
// CloseWindow destroys nothing and posts no closing code, so a test must send that code itself.
class TFakeExercise : public TExerciseWindowLink {
public:
  TFakeExercise(WindowHandle h, TWindowJournal& j, int tag = 0) : handle_(h), j_(j), tag_(tag) { j_.alive = true; }
  ~TFakeExercise() override { j_.alive = false; }
  WindowHandle Handle() const override { return handle_; }
  void ShowWindow() override { j_.calls << "show"; }
  void BringBack() override { j_.calls << "restore"; }
  bool IsMaximised() const override { return maximised; }
  void Maximise() override { j_.calls << "maximise"; }
  void CloseWindow() override { j_.calls << "close"; }
  void Relabel() override { j_.calls << "relabel"; }
  void StartClock() override { j_.calls << "clock on"; }
  void StopClock() override { j_.calls << "clock off"; }
  void Activated() override { j_.calls << "activated"; }
  void Deactivated() override { j_.calls << "deactivated"; }
  void SetHelpOpen(bool open) override { j_.calls << (open ? "help on" : "help off"); }
  // The router reads the tag after building the window; kRefusedTag makes it drop the window
  // again.
  int Tag() const override { return tag_; }
  void ShowAnswerTableAtNextLayout() override { j_.calls << "answer table"; }
  bool maximised = false;

private:
  WindowHandle handle_;
  TWindowJournal& j_;
  int tag_;
};

// The login window's double. It reports its lifetime through a bool of the test, because a pointer
// to the window itself cannot be used once the router has freed it.
class TFakeLogin : public TLoginWindowLink {
public:
  explicit TFakeLogin(int tag, bool& alive) : tag_(tag), alive_(alive) { alive_ = true; }
  ~TFakeLogin() override { alive_ = false; }
  QString LoginName() const override { return "Zoé"; }
  uint16_t LoginCode() const override { return 7; }
  QString LoginSchema() const override { return QString(); }
  QString LoginCycles() const override { return QString(); }
  bool TimeLimitChecked() const override { return false; }
  bool EvolutionChecked() const override { return false; }
  TDateTime TimeLimit() const override { return 0; }
  int Tag() const override { return tag_; }
  WindowHandle Handle() const override { return 900; }
  void ShowWindow() override { shown = true; }
  void CloseWindow() override {}
  bool shown = false;

private:
  int tag_;
  bool& alive_;
};

constexpr WindowHandle kIntervalHandle = 101, kIntonationHandle = 102, kMelodyHandle = 103, kRhythmHandle = 104;

class Routing : public ::testing::Test {
protected:
  void SetUp() override {
    // In the order of TModule, since the loop below uses the module's number as the index.
    const WindowHandle handles[] = {kIntervalHandle, kIntonationHandle, kMelodyHandle, kRhythmHandle};
    for (int m = 0; m < kModuleCount; ++m) {
      // The factory runs at the click, not here. It reads rhythmTag through the fixture, so a test
      // can change the tag after SetUp and the next rhythm window (module 3) will carry it.
      RegisterExerciseWindow(static_cast<TModule>(m), [this, m, h = handles[m]] {
        return std::make_unique<TFakeExercise>(h, journal[m], m == 3 ? rhythmTag : 0);
      });
    }
  }
  void TearDown() override {
    // The factories hold a pointer to this fixture and the registrations outlast it, so they are
    // cleared before the fixture goes.
    for (int m = 0; m < kModuleCount; ++m) RegisterExerciseWindow(static_cast<TModule>(m), nullptr);
    RegisterLoginWindow(nullptr);
  }
  // Copied into a plain vector so that a single comparison checks the six blocks together.
  std::vector<bool> Enabled() const { return std::vector<bool>(router.BlockEnabled.begin(), router.BlockEnabled.end()); }

  // Declared before the router, which is built on it and so must be destroyed first.
  TFakeHost host;
  TExerciseRouter router{host};
  TWindowJournal journal[kModuleCount];
  int rhythmTag = 0;
};

//                      help  user   int    inton  melody rhythm
const std::vector<bool> kAllEnabled{true, true, true, true, true, true};

TEST_F(Routing, OneExerciseWindowAtATimeAndItsClosingCodeGivesTheBlocksBack) {
  router.ClickExerciseBlock(TModule::Intervals);
  EXPECT_EQ(router.OpenExerciseCount, 1);
  EXPECT_TRUE(router.WindowOpen[0]);
  EXPECT_EQ(router.ActiveExercise, kIntervalHandle);
  EXPECT_EQ(router.Tag, kExerciseWorkingTag);
  EXPECT_EQ(journal[0].calls, (QStringList{"show", "answer table"}));
  // The open window's own block stays enabled, so that a second click can bring the window back.
  // Help stays enabled too; the user block and the other exercises are shut.
  EXPECT_EQ(Enabled(), (std::vector<bool>{true, false, true, false, false, false}));
  EXPECT_EQ(host.cooled, std::vector<int>{kIntervalBlock});

  // A second click brings the same window back; another block refuses and
  // brings the open window back in normal state.
  router.ClickExerciseBlock(TModule::Intervals);
  // The call goes straight to the router although the melody block is disabled, so it is the
  // router's own refusal that is tested, not the state of the block.
  router.ClickExerciseBlock(TModule::Melody);
  EXPECT_EQ(host.texts, std::vector<int>{1238});
  EXPECT_EQ(journal[0].calls, (QStringList{"show", "answer table", "show", "restore"}));
  // The refusal comes before the factory is asked: no melody window was ever built.
  EXPECT_FALSE(journal[2].alive);
  EXPECT_EQ(router.OpenExerciseCount, 1);

  // 6 is the closing code of the interval window. Handling it releases the window, lowers the
  // count and resets both the handle and the tag.
  ASSERT_TRUE(router.HandleMessage(MsgChildClosed, 6, 0));
  EXPECT_EQ(router.OpenExerciseCount, 0);
  EXPECT_EQ(router.ActiveExercise, 0);
  EXPECT_EQ(router.Tag, 0);
  EXPECT_FALSE(journal[0].alive);  // released
  EXPECT_EQ(Enabled(), kAllEnabled);
  // A second closing code does not take the count below 0.
  router.HandleMessage(MsgChildClosed, 6, 0);
  EXPECT_EQ(router.OpenExerciseCount, 0);
}

TEST_F(Routing, ClosingCodesOfEachWindow) {
  // One row for a closing code with and without a curriculum session. A row gets its own host,
  // router and journal, so nothing carries over from the row before.
  struct TCase {
    TModule module;
    WParam code;
    bool evolution;
    bool givesBlocksBack;
  };
  // In a curriculum session the melody and rhythm windows give the blocks
  // back, the interval and intonation windows leave that to the sequence.
  const TCase cases[] = {
      {TModule::Intervals, 6, false, true},  {TModule::Intervals, 6, true, false},
      {TModule::Intonation, 7, false, true}, {TModule::Intonation, 7, true, false},
      {TModule::Melody, 13, false, true},    {TModule::Melody, 13, true, true},
      {TModule::Rhythm, 17, false, true},    {TModule::Rhythm, 17, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    TFakeHost h;
    TExerciseRouter r(h);
    TWindowJournal j;
    r.AdoptWindow(c.module, std::make_unique<TFakeExercise>(55, j));
    // AdoptWindow puts a window in place without a click, so the blocks a click would have shut
    // are shut by hand. Help, block 0, is left alone.
    for (int b = 1; b < kBlockCount; ++b) r.BlockEnabled[b] = false;
    r.EvolutionMode = c.evolution;
    r.HandleMessage(MsgChildClosed, c.code, 0);
    EXPECT_FALSE(j.alive);
    EXPECT_EQ(r.OpenExerciseCount, 0);
    EXPECT_EQ(r.ActiveExercise, 0);
    EXPECT_FALSE(r.WindowOpen[static_cast<int>(c.module)]);
    EXPECT_EQ(r.BlockEnabled[kUserBlock], c.givesBlocksBack);
    // The tag goes with the blocks: while the sequence still holds them, the router keeps its
    // working tag even though no window is open.
    EXPECT_EQ(r.Tag, c.givesBlocksBack ? 0 : kExerciseWorkingTag);
    // The next session is asked for in both kinds of curriculum row, also where the blocks come
    // back at once (codes 13 and 17).
    EXPECT_EQ(h.nextSession, c.evolution ? 1 : 0);
  }

  // The about box, the login window and the codes the main window ignores.
  router.HandleMessage(MsgChildClosed, 14, 0);
  EXPECT_EQ(host.aboutClosed, 1);
  // Ignored still means handled: HandleMessage answers true and leaves the blocks as they were.
  for (WParam ignored : {9u, 10u, 100u}) EXPECT_TRUE(router.HandleMessage(MsgChildClosed, ignored, 0));
  EXPECT_EQ(Enabled(), kAllEnabled);
}

TEST_F(Routing, DeviceHandOverBetweenWindowsAndTheProgramsActivation) {
  router.ClickExerciseBlock(TModule::Melody);
  ASSERT_EQ(router.ActiveExercise, kMelodyHandle);
  // Drops whatever the opening sent, so the list below holds only the hand-over messages.
  host.sent.clear();

  // The active window itself activated: it takes the devices back.
  router.HandleMessage(MsgExerciseActivated, 0, kMelodyHandle);
  // Another window activated: the holder hands them over to it.
  router.HandleMessage(MsgExerciseActivated, 0, 333);
  // The forwarded output failure.
  router.HandleMessage(MsgMidiOutStatus, 1, 0);
  // A hand-over to another window carries 1 and the handle of the receiver, here 333. When there
  // is no receiver, as on deactivation further down, both values are 0.
  EXPECT_EQ(host.sent, (std::vector<TSent>{{kMelodyHandle, MsgExerciseTakeOver, 0, 0},
                                           {kMelodyHandle, MsgExerciseHandOver, 1, 333},
                                           {kMelodyHandle, MsgMidiOutStatus, 1, 0}}));

  // The new window registers as the holder (other WParam values do nothing).
  router.HandleMessage(MsgExerciseRegister, 1, 444);
  EXPECT_EQ(router.ActiveExercise, kMelodyHandle);
  // Registering with 0 moves ActiveExercise to the new handle. The router does not check that it
  // belongs to one of its own windows: 333 is unknown to it.
  router.HandleMessage(MsgExerciseRegister, 0, 333);
  EXPECT_EQ(router.ActiveExercise, 333);

  // Another program comes to the front and this one comes back.
  host.sent.clear();
  // The two roles differ from here on. Device messages go to the registered handle 333, while the
  // clock and activation calls still go to the melody window the router owns.
  journal[2].calls.clear();
  router.AppDeactivate();
  router.AppActivate();
  EXPECT_EQ(host.sent, (std::vector<TSent>{{333, MsgExerciseHandOver, 0, 0}, {333, MsgExerciseTakeOver, 0, 0}}));
  EXPECT_EQ(journal[2].calls, (QStringList{"clock off", "deactivated", "activated", "clock on"}));
  // Priority drops when the program leaves the front and rises when it returns.
  EXPECT_EQ(host.priority, (std::vector<bool>{false, true}));
  EXPECT_EQ(host.childrenEnded, 1);

  // Without an active window nothing is sent, and idle deactivation stops nothing.
  TFakeHost idleHost;
  // A fresh router has no active window, so the same messages find no receiver.
  TExerciseRouter idle(idleHost);
  idle.HandleMessage(MsgExerciseActivated, 0, 333);
  idle.HandleMessage(MsgMidiOutStatus, 1, 0);
  idle.AppDeactivate();
  EXPECT_TRUE(idleHost.sent.empty());
}

TEST_F(Routing, HelpStateAndHelpHook) {
  router.ClickExerciseBlock(TModule::Intonation);
  journal[1].calls.clear();
  // The value runs against intuition: 0 says that help has opened, 1 that it has closed.
  router.HandleMessage(MsgHelpState, 0, 0);
  EXPECT_TRUE(router.HelpOpen);
  router.HandleMessage(MsgHelpState, 1, 0);
  EXPECT_FALSE(router.HelpOpen);
  EXPECT_EQ(journal[1].calls, (QStringList{"help on", "help off"}));

  host.sent.clear();
  bool callHelp = false;
  // Command 1 opens help. The hook asks for the help call through callHelp, and the active window
  // gives up the devices without a receiver, as if the program had left the front.
  EXPECT_TRUE(router.HelpHook(1, callHelp));
  EXPECT_TRUE(callHelp);
  EXPECT_TRUE(router.HelpOpen);
  EXPECT_EQ(host.sent, (std::vector<TSent>{{kIntonationHandle, MsgExerciseHandOver, 0, 0}}));
  EXPECT_TRUE(router.HelpHook(2, callHelp));
  EXPECT_FALSE(router.HelpOpen);
  // callHelp was set to true by the first command, so this also checks that the old answer does
  // not survive a command the hook declines.
  EXPECT_FALSE(router.HelpHook(13, callHelp));
  EXPECT_FALSE(callHelp);
}

TEST_F(Routing, TheRhythmWindowOpensOnlyWhenNothingIsOpenAndMayRefuse) {
  // The router must build the window to learn its tag, then free it again. Unlike the login
  // window's silent refusal, this one is announced with message 169.
  rhythmTag = kRefusedTag;
  router.ClickExerciseBlock(TModule::Rhythm);
  EXPECT_EQ(host.plain, std::vector<int>{169});
  EXPECT_FALSE(journal[3].alive);
  EXPECT_EQ(router.OpenExerciseCount, 0);
  EXPECT_EQ(Enabled(), kAllEnabled);

  rhythmTag = 0;
  router.ClickExerciseBlock(TModule::Rhythm);
  EXPECT_EQ(router.ActiveExercise, kRhythmHandle);
  EXPECT_EQ(Enabled(), (std::vector<bool>{true, false, false, false, false, true}));
  // Open but not maximised: a click maximises it again.
  router.ClickExerciseBlock(TModule::Rhythm);
  // Maximise only writes to the journal and the double goes on reporting that it is not maximised,
  // so the second click has a window to maximise.
  EXPECT_TRUE(journal[3].calls.contains("maximise"));
}

TEST_F(Routing, AModuleWithoutItsWindowStaysCalm) {
  // Without a factory the click must leave no trace: no count, no working tag, no shut block and
  // no text.
  RegisterExerciseWindow(TModule::Melody, nullptr);
  router.ClickExerciseBlock(TModule::Melody);
  EXPECT_EQ(router.OpenExerciseCount, 0);
  EXPECT_EQ(router.Tag, 0);
  EXPECT_EQ(Enabled(), kAllEnabled);
  EXPECT_TRUE(host.texts.empty());
  router.ClickUserBlock(nullptr);  // no login window either
  EXPECT_EQ(Enabled(), kAllEnabled);
}

TEST_F(Routing, TheLoginWindowOpensFromTheUserBlockUnlessItRefuses) {
  // The factory captures these three by reference. Changing the tag later therefore affects the
  // next window built, and made follows the newest one; it may be used only while alive is true.
  bool alive = false;
  int tag = kRefusedTag;
  TFakeLogin* made = nullptr;
  RegisterLoginWindow([&](QWidget*) {
    auto login = std::make_unique<TFakeLogin>(tag, alive);
    made = login.get();
    return login;
  });
  router.ClickUserBlock(nullptr);
  EXPECT_FALSE(alive);  // refused: freed, silently
  EXPECT_EQ(Enabled(), kAllEnabled);

  tag = 0;
  router.ClickUserBlock(nullptr);
  ASSERT_TRUE(alive);
  EXPECT_TRUE(made->shown);
  // The user block shuts itself as well, unlike an exercise block, which stays enabled while its
  // window is open.
  EXPECT_EQ(Enabled(), (std::vector<bool>{true, false, false, false, false, false}));
  router.HandleMessage(MsgChildClosed, 25, 0);
  EXPECT_FALSE(alive);
  EXPECT_EQ(Enabled(), kAllEnabled);

  // Open already: a click brings it to the front, no second window.
  router.ClickUserBlock(nullptr);
  // The factory would overwrite made if it ran again, so an unchanged pointer proves that no
  // second window was built. Clearing shown proves that the click showed the old one again.
  TFakeLogin* first = made;
  first->shown = false;
  router.ClickUserBlock(nullptr);
  EXPECT_EQ(made, first);
  EXPECT_TRUE(first->shown);
  router.HandleMessage(MsgChildClosed, 25, 0);

  // Not while an exercise window is open: said as the exercise blocks say
  // it, and the open window comes back.
  router.ClickExerciseBlock(TModule::Intervals);
  host.texts.clear();
  journal[0].calls.clear();
  router.ClickUserBlock(nullptr);
  // The interval window still counts as open, so the login factory is not left with a living
  // window: the click is turned into message 1238 and a restore.
  EXPECT_FALSE(alive);
  EXPECT_EQ(host.texts, std::vector<int>{1238});
  EXPECT_EQ(journal[0].calls, QStringList{"restore"});
}

TEST_F(Routing, TheSoundSetupProgramInFrontHidesTheBlocksAndClosesTheWindows) {
  router.ClickExerciseBlock(TModule::Intonation);
  EXPECT_TRUE(router.MidiOutTest(1));
  EXPECT_FALSE(host.blocksVisible);
  // The router both closes and frees the window at once, ahead of its closing code. The code that
  // follows finds no window but must still leave the count at 0 and the blocks enabled.
  EXPECT_EQ(journal[1].calls.back(), "close");
  EXPECT_FALSE(journal[1].alive);
  EXPECT_EQ(router.ActiveExercise, 0);
  router.HandleMessage(MsgChildClosed, 7, 0);  // posted by the closing window
  EXPECT_EQ(router.OpenExerciseCount, 0);
  EXPECT_EQ(Enabled(), kAllEnabled);
  EXPECT_TRUE(router.MidiOutTest(0));
  EXPECT_TRUE(host.blocksVisible);
  EXPECT_FALSE(router.MidiOutTest(5));  // passed on

  // During a curriculum session it only says so to every program.
  router.ClickExerciseBlock(TModule::Melody);
  // The same signal must not end a running curriculum session: the blocks stay visible, the window
  // lives on, and one broadcast goes out instead.
  router.EvolutionMode = true;
  router.MidiOutTest(1);
  EXPECT_TRUE(host.blocksVisible);
  EXPECT_TRUE(journal[2].alive);
  EXPECT_EQ(host.evolutionBroadcasts, 1);
}

TEST(ChildPrograms, StartedFromTheProgramFolderWithTheExplorersCommandLine) {
  // The digit is joined to the program name without a space: 2 for true, 1 for false.
  EXPECT_EQ(ExplorerCommandLine(true), "VocarExplorer.exe2");
  EXPECT_EQ(ExplorerCommandLine(false), "VocarExplorer.exe1");

  std::unique_ptr<QProcess> process;
  // No such file exists in the program folder yet, so the start fails and the pointer stays null.
  EXPECT_FALSE(StartChildProgram(process, "VocarExplorer.exe", "VocarExplorer.exe1"));  // not installed
  EXPECT_EQ(process, nullptr);

  // A stand-in explorer that writes its command line and waits.
  const QString script = CompanionPath("VocarExplorer.exe");
  const QString out = testing::TestRoot() + "/explorer.txt";
  QFile file(script);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The script writes its first argument, which shows that the command line arrives as one
  // argument. With exec, sleep takes over the shell's process id, so ending that process leaves no
  // sleeping child behind.
  file.write(QString("#!/bin/sh\necho \"$1\" > '%1'\nexec sleep 30\n").arg(out).toUtf8());
  file.close();
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  // Waits up to 150 x 20 ms, 3 seconds, for the file. The shell creates it before echo fills it,
  // hence the extra 30 ms. Removing it afterwards keeps the next call from reading the text of an
  // earlier start.
  auto written = [&] {
    for (int i = 0; i < 150 && !QFile::exists(out); ++i) QThread::msleep(20);
    QThread::msleep(30);
    QFile f(out);
    f.open(QIODevice::ReadOnly);
    const QByteArray text = f.readAll().trimmed();
    QFile::remove(out);
    return text;
  };
  ASSERT_TRUE(StartChildProgram(process, "VocarExplorer.exe", ExplorerCommandLine(true)));
  EXPECT_EQ(written(), "VocarExplorer.exe2");
  // A second start ends the first one. (Processes are told apart by their
  // ids: a new QProcess may well take the freed one's address.)
  const qint64 first = process->processId();
  ASSERT_TRUE(StartChildProgram(process, "VocarExplorer.exe", ExplorerCommandLine(false)));
  EXPECT_NE(process->processId(), first);
  // A process that has ended but was not waited for keeps its /proc entry, so a missing entry
  // shows that the first one was also reaped.
  EXPECT_FALSE(QFileInfo::exists(QString("/proc/%1").arg(first)));
  EXPECT_EQ(written(), "VocarExplorer.exe1");
  EndChildProgram(process);
  EXPECT_EQ(process, nullptr);
}

}  // namespace
}  // namespace vocaris
