// The suite's help as a pupil meets it: F1 in each exercise window opens its
// page in the help window, and an example link of a theory page starts the
// example player library's window, which plays on the program's MIDI output
// and closes on "MidCommand".

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTest>

#include "controls/tests/control_test_support.h"
#include "exercises/intervals/interval_window.h"
#include "exercises/intervals/interval_window_links.h"
#include "exercises/intonation/justavo_window.h"
#include "exercises/intonation/justavo_window_links.h"
#include "exercises/melody/melody_window.h"
#include "exercises/melody/melody_window_links.h"
#include "exercises/rhythm/rhythm_window.h"
#include "exercises/rhythm/rhythm_window_links.h"
#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "helpplayer/tests/helpplayer_test_support.h"
#include "platform/help.h"
#include "platform/help_window.h"
#include "platform/local_channel.h"
#include "platform/system.h"
#include "platform/testing/help_pages.h"
#include "platform/testing/test_env.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/program_windows.h"
#include "shell/routing.h"
#include "shell/startup.h"
#include "shell/testing/installed_base.h"
#include "sound/silent_output.h"

namespace vocaris {
namespace {

using testing::ClickHelpLink;
using testing::NotesOf;
using testing::PlayerWindow;
using testing::Recorder;
using testing::RunUntil;
using testing::Settle;


QString ShownPage() {
  THelpWindow* help = THelpWindow::Current();
  return help != nullptr && help->isVisible() ? QFileInfo(help->Page()).fileName() : QString();
}

// A theory page with examples, as the help's pages carry them.
const char kTheoryPage[] =
    "<html><head><title>Les gammes</title></head><body><h1>Les gammes</h1>"
    "<p>La gamme majeure : <a href=\"vocarmid:Asc2?010600011\">écouter la gamme de do majeur</a>.</p>"
    "<p>La tierce majeure : <a href=\"vocarmid:Asc1?0406000\">écouter la tierce</a>.</p>"
    "<p>Le la du diapason : <a href=\"vocarmid:Note1?69024080\">écouter le la</a>.</p>"
    "<p>Les noires : <a href=\"vocarmid:Rythme?03\">voir et écouter les noires</a>.</p></body></html>";

class HelpExamples : public ::testing::Test {
protected:
  void SetUp() override {
    QFile::copy(testing::BuildBinFolder() + "/libVocarMid.so", CompanionPath(QStringLiteral("VocarMid.dll")));
    ASSERT_TRUE(testing::WriteHelpPage(kFrenchHelpFile, "index.html", "<h1>Sommaire</h1>"));
    ASSERT_TRUE(testing::WriteHelpPage(kFrenchHelpFile, "2300.html", kTheoryPage));
    Recorder(0)->Clear();
  }
  void TearDown() override {
    delete THelpWindow::Current();
    SetCurrentHelpFileName(kFrenchHelpFile);
    FinaliseHelp();
  }
  int NoteOns() const {
    int n = 0;
    for (auto [m, t] : NotesOf(*Recorder(0)))
      if ((m & 0xF0) == 0x90 && (m >> 16) != 0) ++n;
    return n;
  }
  TVirtualClock clock_;
};

TEST_F(HelpExamples, AnExampleLinkPlaysInThePlayerWindowWhichClosesOnMidCommand) {
  ASSERT_TRUE(OpenHelpTopic(kFrenchHelpFile, 2300));
  THelpWindow* help = THelpWindow::Current();
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(ShownPage(), "2300.html");

  ASSERT_TRUE(ClickHelpLink(*help, "écouter la gamme de do majeur"));
  QPointer<QWidget> player = PlayerWindow();
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(HelpExamplePlayerLoaded());
  // The run of C major, up, note by note on the program's output.
  RunUntil(clock_, [&] { return NoteOns() >= 8 && clock_.Sleepers() == 0; }, 30000);
  std::vector<uint32_t> notes;
  for (auto [m, t] : NotesOf(*Recorder(0)))
    if ((m & 0xF0) == 0x90 && (m >> 16) != 0) notes.push_back((m >> 8) & 0x7F);
  EXPECT_EQ(notes, (std::vector<uint32_t>{60, 62, 64, 65, 67, 69, 71, 72}));
  EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty());

  // The suite's command closes the player; the help window stays.
  EXPECT_GE(TLocalChannel::BroadcastFrom(QString(), RegisterWindowMessage(QStringLiteral("MidCommand")), 15, 0), 1);
  for (int i = 0; i < 500 && player != nullptr; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(2);
  }
  EXPECT_EQ(player, nullptr);
  EXPECT_EQ(ShownPage(), "2300.html");

  // The interface goes English: the page shows in English, and the player,
  // which reads the language as it loads, is loaded again for the next example.
  ASSERT_TRUE(testing::WriteHelpPage(kEnglishHelpFile, "index.html", "<h1>Contents</h1>"));
  ASSERT_TRUE(testing::WriteHelpPage(kEnglishHelpFile, "2300.html", "<h1>Scales</h1>"));
  ASSERT_TRUE(HelpExamplePlayerLoaded());
  SetCurrentHelpFileName(kEnglishHelpFile);
  EXPECT_EQ(help->Page(), HelpFolder(kEnglishHelpFile) + "/2300.html");
  EXPECT_FALSE(HelpExamplePlayerLoaded());
}

TEST_F(HelpExamples, WithoutTheLibraryTheLinkSaysItCannotPlay) {
  QFile::remove(CompanionPath(QStringLiteral("VocarMid.dll")));
  ASSERT_TRUE(OpenHelpTopic(kFrenchHelpFile, 2300));
  ASSERT_TRUE(ClickHelpLink(*THelpWindow::Current(), "écouter la tierce"));
  EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList{"Cet exemple ne peut pas être joué."});
  EXPECT_TRUE(Recorder(0)->Messages().empty());
}

// A software synthesiser as the system lists it: it plays through the audio
// output, which may be missing.
class TSoftSynthRecorder : public TRecordingMidiDevice {
public:
  TSoftSynthRecorder() : TRecordingMidiDevice(QStringLiteral("Synthesiser")) {}
  bool GetCaps(TMidiOutCaps& caps) const override {
    if (!TRecordingMidiDevice::GetCaps(caps)) return false;
    caps.Technology = kSoftwareSynthesiser;
    return true;
  }
};

TEST_F(HelpExamples, AnExampleThatCannotSoundSaysSoOnceInTheRun) {
  struct Case {
    const char* name;
    std::vector<std::shared_ptr<TMidiOutDevice>> devices;
    bool audible;
    const char* helpFile;  // the box speaks the page's language
  };
  const auto port = std::make_shared<TRecordingMidiDevice>(QStringLiteral("MIDI port"));
  const Case cases[] = {
      {"no output at all", {}, false, kFrenchHelpFile},
      {"the synthesiser without a sound card", {std::make_shared<TSoftSynthRecorder>()}, false, kFrenchHelpFile},
      {"the same, from an English page", {std::make_shared<TSoftSynthRecorder>()}, false, kEnglishHelpFile},
      {"an external MIDI port without a sound card", {port}, true, kFrenchHelpFile},
  };
  ASSERT_TRUE(testing::WriteHelpPage(kEnglishHelpFile, "index.html", "<h1>Contents</h1>"));
  ASSERT_TRUE(testing::WriteHelpPage(kEnglishHelpFile, "2300.html", kTheoryPage));
  const QString other = QString::fromLatin1(kEnglishHelpFile);
  // Plays what a click started to its end (the virtual clock runs on from
  // case to case).
  auto playOut = [&] {
    // Long enough for a player the click started to reach its first wait,
    // then until every player is done.
    QElapsedTimer real;
    real.start();
    RunUntil(clock_, [&] { return real.elapsed() > 300 && clock_.Sleepers() == 0; }, clock_.NowMicros() / 1000 + 20000);
    for (int i = 0; i < 10; ++i) {  // the player's end notice, sent from its thread
      QThread::msleep(5);
      QCoreApplication::processEvents();
    }
  };
  qputenv("VOCARIS_AUDIO", "none");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString helpFile = QString::fromLatin1(c.helpFile);
    const bool english = helpFile == other;
    SetMidiOutDevices(c.devices);
    ForgetNoSoundOutputSaid();
    testing::Dialogs().Clear();
    SetCurrentHelpFileName(helpFile);
    ASSERT_TRUE(OpenHelpTopic(helpFile, 2300));
    THelpWindow* help = THelpWindow::Current();
    // An interval, a single note, the interval again; then the player is
    // loaded again (the language changes back and forth) and a note follows.
    for (const char* link : {"écouter la tierce", "écouter le la", "écouter la tierce"}) {
      ASSERT_TRUE(ClickHelpLink(*help, link));
      playOut();
    }
    SetCurrentHelpFileName(english ? kFrenchHelpFile : kEnglishHelpFile);
    SetCurrentHelpFileName(helpFile);
    ASSERT_FALSE(HelpExamplePlayerLoaded());
    ASSERT_TRUE(ClickHelpLink(*help, "écouter le la"));
    playOut();

    // A rhythm is still shown and beaten on its staff.
    ASSERT_TRUE(ClickHelpLink(*help, "voir et écouter les noires"));
    EXPECT_NE(PlayerWindow(), nullptr);
    playOut();

    const QString said = NoSoundOutputText(TSilentUse::HelpExamples, english ? 1 : 0);
    EXPECT_EQ(testing::Dialogs().ShownTexts(), c.audible ? QStringList() : QStringList{said});
    if (c.audible) EXPECT_FALSE(port->Messages().empty());
    delete THelpWindow::Current();
    FinaliseHelp();
  }
  qputenv("VOCARIS_AUDIO", "offline");
  ResetMidiOutDevices();
  ForgetNoSoundOutputSaid();
}

// F1 in each exercise window opens the page of the window's help context.
class ExerciseHelp : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing::MakeProgramBase({"Anne"}));
    RegisterProgramWindows();
    RegisterIntervalWindow();
    RegisterMelodyWindow();
    RegisterIntonationWindow();
    RegisterRhythmWindow();
  }
  void TearDown() override {
    delete THelpWindow::Current();
    RegisterLoginWindow(nullptr);
    for (TModule m : {TModule::Intervals, TModule::Melody, TModule::Intonation, TModule::Rhythm})
      RegisterExerciseWindow(m, nullptr);
    Settle();
    ExitVocaris();
  }
};

TEST_F(ExerciseHelp, F1InEachExerciseWindowOpensItsPage) {
  TForm_Vocaris main;
  testing::PointAndClick(main.Block(kUserBlock));
  ASSERT_NE(Form_UserName, nullptr);
  testing::Type(Form_UserName->Edit1, "Anne");
  Form_UserName->Button_Open->click();
  Settle();
  ASSERT_EQ(main.CurrentUser.Name, "Anne");

  struct Case {
    const char* name;
    TBlockIndex block;
    std::function<QWidget*()> window;
    std::function<int()> context;
  };
  const Case cases[] = {
      {"Spanivo", kIntervalBlock, [] { return Form_Spanivo; }, [] { return Form_Spanivo->HelpContext(); }},
      {"Cantabo", kMelodyBlock, [] { return Form_Cantabo; }, [] { return Form_Cantabo->HelpContext(); }},
      {"Justavo", kIntonationBlock, [] { return Form_Justavo; }, [] { return Form_Justavo->HelpContext(); }},
      {"Pulsaro", kRhythmBlock, [] { return RhythmWindow; }, [] { return RhythmWindow->HelpContext(); }},
  };
  for (const Case& c : cases) {
    testing::PointAndClick(main.Block(c.block));
    Settle();
    QPointer<QWidget> w = c.window();
    ASSERT_NE(w, nullptr) << c.name;
    w->show();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    Settle();
    const int context = c.context();
    ASSERT_GT(context, 0) << c.name;
    ASSERT_TRUE(testing::WriteHelpPage(CurrentHelpFileName(), "index.html", "<h1>Sommaire</h1>"));
    ASSERT_TRUE(testing::WriteHelpPage(CurrentHelpFileName(), QString::number(context) + ".html",
                                       QByteArray("<h1>") + c.name + "</h1>"));
    testing::Dialogs().Clear();
    // Wherever the focus is: the window, or any of its controls that take it.
    QList<QWidget*> targets{w.data()};
    for (QWidget* child : w->findChildren<QWidget*>())
      if (child->isVisible() && child->isEnabled() && child->focusPolicy() != Qt::NoFocus) targets.append(child);
    for (QWidget* target : targets) {
      if (target != w.data()) target->setFocus();
      QTest::keyClick(target, Qt::Key_F1);
      Settle();
      EXPECT_EQ(ShownPage(), QString::number(context) + ".html")
          << c.name << " " << target->metaObject()->className() << " " << qPrintable(target->objectName());
      delete THelpWindow::Current();
    }
    EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty()) << c.name << " " << qPrintable(testing::Dialogs().ShownTexts().join('|'));
    w->close();
    Settle();
    Settle();
  }
}

}  // namespace
}  // namespace vocaris
