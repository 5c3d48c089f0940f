#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QUrl>
#include <QWidget>

#include "foundation/help_loader.h"
#include "helpplayer/example_window.h"
#include "helpplayer/tests/helpplayer_test_support.h"
#include "platform/system.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

using testing::NotesOf;
using testing::PlayerWindow;
using testing::Recorder;
using testing::RunUntil;


// The loaded library's window (shown or not) is of the class this test program also links:
// its busy flag says whether the last example's end has been handled (a new
// example is ignored until then, as a help link clicked during one is).
bool PlayerBusy() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("Form_MidVoc") && static_cast<midvoc::TForm_MidVoc*>(w)->Busy) return true;
  return false;
}

int NoteOns() {
  int n = 0;
  for (auto [m, t] : NotesOf(*Recorder(0)))
    if ((m & 0xFF) == 0x90 && (m >> 16) != 0) ++n;  // channel 0: not the clicks
  return n;
}

// The library as the help loads it: by path, from the program folder.
class VocarMidLibrary : public ::testing::Test {
protected:
  void SetUp() override {
    QFile::copy(testing::BuildBinFolder() + "/libVocarMid.so", CompanionPath(QStringLiteral("VocarMid.dll")));
    Recorder(0)->Clear();
  }
  void TearDown() override { UnloadHelpExamplePlayer(); }
  TVirtualClock clock_;
};

TEST_F(VocarMidLibrary, EachKindOfExamplePlaysThroughTheLoadedLibrary) {
  struct Case {
    const char* function;
    const char* argument;
    int noteOns;
  };
  const Case cases[] = {
      {"Asc1", "0706000", 2},   {"Asc1", "040601", 1},  // melodic; harmonic (second note on channel 1)
      {"Note1", "69", 1},       {"Asc2", "010600011", 8},  // a run shown note by note
      {"Rythme", "03", 2},      {"PlayMelo1", "", 7},
  };
  for (const Case& c : cases) {
    Recorder(0)->Clear();
    ASSERT_TRUE(PlayHelpExample(QString::fromLatin1(c.function), c.argument)) << c.function;
    EXPECT_TRUE(HelpExamplePlayerLoaded());
    RunUntil(clock_, [&] { return NoteOns() >= c.noteOns && clock_.Sleepers() == 0 && !PlayerBusy(); }, 30000);
    EXPECT_EQ(NoteOns(), c.noteOns) << c.function << " " << c.argument;
  }
  // The shown run and the rhythm showed the player window; StopPlay closes it.
  ASSERT_TRUE(PlayHelpExample(QStringLiteral("Rythme"), "01"));
  QWidget* window = PlayerWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("Label_exemple"))->text(), QStringLiteral("Exemple de ronde"));
  ASSERT_TRUE(PlayHelpExample(QStringLiteral("StopPlay")));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(PlayerWindow(), nullptr);
  EXPECT_EQ(clock_.Sleepers(), 0);
}

TEST_F(VocarMidLibrary, UnloadingWhileExamplesPlayClosesTheWindowAndStopsEverything) {
  ASSERT_TRUE(PlayHelpExample(QStringLiteral("PlayMelo1")));
  ASSERT_TRUE(PlayHelpExample(QStringLiteral("Rythme"), "24"));
  RunUntil(clock_, [&] { return clock_.NowMicros() > 1200000; });
  ASSERT_NE(PlayerWindow(), nullptr);
  ASSERT_GT(clock_.Sleepers(), 0);
  UnloadHelpExamplePlayer();
  EXPECT_FALSE(HelpExamplePlayerLoaded());
  EXPECT_EQ(PlayerWindow(), nullptr);
  EXPECT_EQ(clock_.Sleepers(), 0);
  EXPECT_EQ(Recorder(0)->OpenCount(), 0);
  Recorder(0)->Clear();
  clock_.AdvanceMs(10000);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Recorder(0)->Messages().empty());
  // Loaded again on the next example.
  ASSERT_TRUE(PlayHelpExample(QStringLiteral("Note1"), "60"));
  RunUntil(clock_, [&] { return NoteOns() >= 1 && clock_.Sleepers() == 0; });
  EXPECT_EQ(NoteOns(), 1);
}

TEST_F(VocarMidLibrary, HelpLinksPlayOnlyKnownExportsWithDigits) {
  struct Case {
    const char* link;
    bool played;
  };
  const Case cases[] = {
      {"vocarmid:Note1?72", true},      {"vocarmid:Asc1?0706000", true}, {"vocarmid:Note1?7%3B2", false},
      {"vocarmid:Format?01", false},    {"https://example.org/Note1?72", false},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenHelpExampleLink(QUrl(QString::fromLatin1(c.link))), c.played) << c.link;

}

TEST_F(VocarMidLibrary, AMissingLibraryPlaysNothing) {
  QFile::remove(CompanionPath(QStringLiteral("VocarMid.dll")));
  EXPECT_FALSE(PlayHelpExample(QStringLiteral("Asc1"), "0706000"));
  EXPECT_FALSE(HelpExamplePlayerLoaded());
}

}  // namespace
}  // namespace vocaris
