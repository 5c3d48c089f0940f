#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <cmath>

#include "platform/local_channel.h"
#include "platform/midi_out.h"
#include "platform/mm_timer.h"
#include "platform/system.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"
#include "shell/main_window.h"
#include "shell/routing.h"
#include "shell/startup.h"
#include "shell/startup_checks.h"
#include "shell/testing/installed_base.h"
#include "shell/testing/virtual_desktop.h"
#include "sound/midi_out.h"
#include "soundtest/init_midi_out.h"
#include "soundtest/sonoprobe_messages.h"

namespace vocaris {
namespace {

// Until `done` holds: seconds on a loaded machine; the limit only stops a
// hang, within the test's own.
template <typename F>
bool WaitLong(F done, int ms = 90000) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// The real program in the test's program folder, where the training program
// looks for it.
void InstallSonoprobe() {
  ASSERT_TRUE(QFile::link(testing::BuildBinFolder() + "/Sonoprobe", CompanionPath("Sonoprobe.exe")));
}

class SonoprobeProgram : public ::testing::Test {
protected:
  void TearDown() override {
    qunsetenv("VOCARIS_QUIT_AFTER_MS");
    qunsetenv("VOCARIS_SCREENSHOT");
    SetApplicationTag(0);
    ExitVocaris();
  }
};

// The training program's popup menu starts the real sound test program; while
// it runs the main window hides its exercise blocks, and shows them again
// when it has ended.
TEST_F(SonoprobeProgram, TheTrainingProgramHidesWhileTheSoundTestRuns) {
  QDir::setCurrent(testing::TestRoot());
  testing::MakeInstalledBase();
  testing::SetStructureVersion(14);
  ASSERT_NO_FATAL_FAILURE(InstallSonoprobe());
  TForm_Vocaris main;
  main.show();
  ASSERT_FALSE(main.Block(kIntervalBlock)->isHidden());

  qputenv("VOCARIS_QUIT_AFTER_MS", "2500");
  qputenv("VOCARIS_SCREENSHOT", (testing::ScreenshotFolder() + "/sonoprobe_process.png").toUtf8());
  QDir().mkpath(testing::ScreenshotFolder());
  main.ChoisirlaSortie1->trigger();
  ASSERT_NE(SoundTestProcess, nullptr);
  ASSERT_TRUE(WaitLong([&] { return ApplicationTag() == 12; }))
      << SoundTestProcess->readAllStandardError().toStdString();
  EXPECT_TRUE(main.Block(kIntervalBlock)->isHidden());
  EXPECT_TRUE(main.Block(kRhythmBlock)->isHidden());
  EXPECT_FALSE(main.Block(kUserBlock)->isHidden());

  ASSERT_TRUE(WaitLong([&] { return ApplicationTag() == 0; }));
  EXPECT_FALSE(main.Block(kIntervalBlock)->isHidden());
  // It ends right after saying so, and may be seen gone while the events
  // above were handled: its state is what counts.
  ASSERT_TRUE(WaitLong([&] { return SoundTestProcess->state() == QProcess::NotRunning; }));
  EXPECT_EQ(SoundTestProcess->exitCode(), 0) << SoundTestProcess->readAllStandardError().toStdString();
  EXPECT_TRUE(QFile::exists(testing::ScreenshotFolder() + "/sonoprobe_process.png"));
  SoundTestProcess.reset();
}

// A second start asks the running copy to come to the front and ends at once.
TEST_F(SonoprobeProgram, ASecondStartCallsTheFirstToTheFrontAndEnds) {
  ASSERT_NO_FATAL_FAILURE(InstallSonoprobe());
  TLocalChannel listener;
  ASSERT_TRUE(listener.Open());
  std::vector<WParam> heard;
  const uint32_t midiOutTest = RegisterWindowMessage(kRegisteredMidiOutTest);
  listener.SetHandler([&](uint32_t msg, WParam w, LParam) {
    if (msg == midiOutTest) heard.push_back(w);
  });
  // The first copy lives until the test ends it: however long the second
  // takes to come up on a busy machine, it meets the first still running.
  qputenv("VOCARIS_QUIT_AFTER_MS", "600000");
  QProcess first, second;
  first.start(CompanionPath("Sonoprobe.exe"), {});
  ASSERT_TRUE(first.waitForStarted());
  ASSERT_TRUE(WaitLong([&] { return !heard.empty(); }));
  EXPECT_EQ(heard.front(), 1u);

  second.start(CompanionPath("Sonoprobe.exe"), {});
  ASSERT_TRUE(WaitLong([&] { return second.state() == QProcess::NotRunning; }));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(first.state(), QProcess::Running);
  EXPECT_NE(std::find(heard.begin(), heard.end(), 10u), heard.end());

  first.terminate();  // as a logout ends it
  ASSERT_TRUE(WaitLong([&] { return first.state() == QProcess::NotRunning; }));
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
  ASSERT_TRUE(WaitLong([&] { return heard.back() == 0u; }));  // it said goodbye
}

// A new user on a computer with no sound card: the program starts on the
// built-in synthesiser, whose tune is rendered here, and the real program
// comes up and ends without hanging.
TEST_F(SonoprobeProgram, ANewUserHearsTheTuneOnTheBuiltInSynthesiser) {
  qunsetenv("VOCARIS_MIDI");
  ResetMidiOutDevices();
  {
    TVirtualClock clock;
    TForm_InitMidiOut main(nullptr, true);
    ASSERT_TRUE(main.Created());
    EXPECT_EQ(main.Choice().Chosen, 0);
    ASSERT_TRUE(main.MidiOut()->IsOpen);
    std::vector<float> left(4410), right(4410);
    if (!RenderBuiltInSynth(left.data(), right.data(), 4410)) GTEST_SKIP() << "no soundfont";
    QTest::mouseClick(main.Button1, Qt::LeftButton);
    ASSERT_TRUE(main.Tune().Playing());
    clock.AdvanceMs(450);  // voice 1's first note
    ASSERT_TRUE(RenderBuiltInSynth(left.data(), right.data(), 4410));
    double sum = 0;
    for (float s : left) sum += double(s) * s;
    EXPECT_GT(std::sqrt(sum / left.size()), 1e-3);
    main.Tune().StopTestTune();
  }
  ResetMidiOutDevices();

  // The real program with the real audio output (none here): up, playing, closed.
  ASSERT_NO_FATAL_FAILURE(InstallSonoprobe());
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("VOCARIS_AUDIO");
  env.insert("VOCARIS_QUIT_AFTER_MS", "1500");
  program.setProcessEnvironment(env);
  program.start(CompanionPath("Sonoprobe.exe"), {});
  ASSERT_TRUE(WaitLong([&] { return program.state() == QProcess::NotRunning; }));
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

}  // namespace
}  // namespace vocaris

namespace vocaris {
namespace {

// The main window stays on top of the training program: its modal windows
// must still come above it under a real window manager.
TEST(SonoprobeStacking, EveryModalWindowComesAboveTheMainWindowUnderAWindowManager) {
  testing::VirtualDesktop desktop;
  if (const QString why = desktop.StartWithOpenbox(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
  QDir().mkpath(testing::ScreenshotFolder());
  const int probe = desktop.RunProbe(testing::BuildBinFolder() + "/sonoprobe_stacking_probe",
                                     {testing::ScreenshotFolder() + "/sonoprobe_stacking_openbox.png"}, 60000);
  EXPECT_EQ(probe, 0);
}

}  // namespace
}  // namespace vocaris
