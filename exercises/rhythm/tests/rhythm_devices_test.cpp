// The rhythm window's sound output and its life among the other windows:
// the output chosen in the device box (and kept when the chosen one cannot
// open), its recovery, the reset, the software sound following the output,
// the hand-over to another exercise window and back, the pause, and every
// text in both languages.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>

#include "controls/bouton.h"
#include "controls/horloge.h"
#include "controls/melo_buttons.h"
#include "controls/tests/control_test_support.h"
#include "exercises/frame/pupil_settings.h"
#include "exercises/rhythm/rhythm_canvas2.h"
#include "exercises/rhythm/rhythm_window.h"
#include "exercises/rhythm/tests/pupil_screens.h"
#include "exercises/rhythm/tests/pattern_from_editor.h"
#include "exercises/rhythm/rhythm_window_links.h"
#include "foundation/message_tables.h"
#include "foundation/tests/language_guard.h"
#include "platform/midi_out.h"
#include "platform/registry.h"
#include "platform/screen.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/program_windows.h"
#include "shell/startup.h"
#include "shell/testing/installed_base.h"
#include "sound/pseudo_midi_sound.h"
#include "sound/tests/sound_test_support.h"

namespace vocaris {
namespace {

using testing::PointAndClick;
using testing::Settle;

// Another exercise window, as far as the rhythm window can tell.
class TOtherExerciseWindow : public QObject, public TMessageReceiver {
 public:
  TOtherExerciseWindow() { handle = RegisterWindow(this); }
  MsgResult HandleMessage(uint32_t msg, WParam, LParam) override {
    if (msg == MsgExerciseTakeOver) ++takeOvers;
    return 0;
  }
  WindowHandle handle = 0;
  int takeOvers = 0;
};

bool NoteOnChannel(const std::vector<uint32_t>& messages, uint8_t status) {
  for (uint32_t m : messages)
    if ((m & 0xFF) == status && ((m >> 16) & 0x7F) != 0) return true;
  return false;
}

class RhythmDevices : public ::testing::Test {
 protected:
  TScreenOverride screen_{testing::kSchoolScreen};
  void SetUp() override {
    synth_ = std::make_shared<TRecordingMidiDevice>(QStringLiteral("Synthé interne"));
    port_ = std::make_shared<TRecordingMidiDevice>(QStringLiteral("Port B"));
    busy_ = std::make_shared<TRecordingMidiDevice>(QStringLiteral("Port occupé"));
    busy_->SetOpenFails(true);
    SetMidiOutDevices({synth_, port_, busy_});
    ASSERT_NO_FATAL_FAILURE(testing::MakeProgramBase({"Bruno", "Anne"}));
    RegisterProgramWindows();
    RegisterRhythmWindow();
  }
  void TearDown() override {
    RegisterLoginWindow(nullptr);
    RegisterExerciseWindow(TModule::Rhythm, nullptr);
    Settle();
    ExitVocaris();
    ResetMidiOutDevices();
  }
  TForm_Pulsaro* Open(TForm_Vocaris& main) {
    PointAndClick(main.Block(kUserBlock));
    EXPECT_NE(Form_UserName, nullptr);
    if (!Form_UserName) return nullptr;
    testing::Type(Form_UserName->Edit1, "Anne");
    Form_UserName->Button_Open->click();
    Settle();
    PointAndClick(main.Block(kRhythmBlock));
    TForm_Pulsaro* w = RhythmWindow;
    if (!w) return nullptr;
    testing::ShowOnTheScreen(w);
    return w;
  }
  static int32_t StoredAslMask() {
    TRegistry reg(RegistryRoot::CurrentUser);
    if (!reg.OpenKeyReadOnly(ExerciseRegistryKey())) return -1;
    return reg.ReadInteger(QStringLiteral("ASLDeviceArray")).value_or(-1);
  }
  // The device box, opened from its menu item, moved one place with the keyboard.
  static void StepDevice(TForm_Pulsaro* w, Qt::Key key) {
    w->menuChangeOut->trigger();
    ASSERT_TRUE(w->ComboBox1->isVisible());
    QTest::keyClick(w->ComboBox1, key);
    Settle();
  }

  TVirtualClock clock_;
  std::shared_ptr<TRecordingMidiDevice> synth_, port_, busy_;
};

TEST_F(RhythmDevices, TheChosenOutputPlaysABusyOneLeavesThePreviousAndTheOutputRecovers) {
  TForm_Vocaris main;
  QPointer<TForm_Pulsaro> w = Open(main);
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->MenuDecice->menuAction()->isVisible());  // not on the home page
  PointAndClick(w->ReadingButton);
  Settle();
  ASSERT_TRUE(w->MenuDecice->menuAction()->isVisible());
  EXPECT_EQ(w->MidiDevice(), 0);
  EXPECT_EQ(w->ComboBox1->count(), 3);

  // Port B chosen in the box: it plays, the choice is kept for next time.
  StepDevice(w, Qt::Key_Down);
  EXPECT_EQ(w->MidiDevice(), 1);
  EXPECT_EQ(ReadMidiOutDevice(), 1);
  EXPECT_TRUE(w->Canvas->OutputOpen());
  EXPECT_GE(port_->OpenCount(), 1);
  port_->Clear();
  w->Canvas->SetPlayerInstrument(12);
  EXPECT_FALSE(port_->Messages().empty());

  // The busy port: the pupil is told, Port B stays.
  testing::Dialogs().Clear();
  StepDevice(w, Qt::Key_Down);
  EXPECT_TRUE(testing::Dialogs().ShownTexts().join('|').contains(GetMessageText(16).left(20)))
      << testing::Dialogs().ShownTexts().join('|').toStdString();
  EXPECT_EQ(w->MidiDevice(), 1);
  EXPECT_EQ(w->ComboBox1->currentIndex(), 1);
  EXPECT_EQ(ReadMidiOutDevice(), 1);
  port_->Clear();
  w->Canvas->SetPlayerInstrument(13);
  EXPECT_FALSE(port_->Messages().empty());
  PointAndClick(w->Button_Combo);
  EXPECT_FALSE(w->ComboBox1->isVisible());
  EXPECT_FALSE(w->Button_Combo->isVisible());

  // The reset reaches the output in use.
  port_->Clear();
  w->MenuResetDevice->trigger();
  bool reset = false;
  for (const auto& e : port_->Events()) reset = reset || e.kind == TRecordingMidiDevice::Event::Reset;
  EXPECT_TRUE(reset);

  // The main window reports the output gone wrong: the first that opens takes over.
  SendWindowMessage(w->Handle(), MsgMidiOutStatus, 1, 0);
  EXPECT_EQ(w->MidiDevice(), 0);
  EXPECT_EQ(w->ComboBox1->currentIndex(), 0);
  EXPECT_TRUE(w->Canvas->OutputOpen());
  // When nothing opens any more the pupil is told and the window stays.
  synth_->SetOpenFails(true);
  port_->SetOpenFails(true);
  testing::Dialogs().Clear();
  SendWindowMessage(w->Handle(), MsgMidiOutStatus, 1, 0);
  EXPECT_TRUE(testing::Dialogs().ShownTexts().join('|').contains(GetMessageText(15)));
  EXPECT_TRUE(w && w->isVisible());
  w->close();
  Settle();
}

TEST_F(RhythmDevices, TheSoftwareSoundFollowsItsOutputAndSoundsTheTapping) {
  TForm_Vocaris main;
  QPointer<TForm_Pulsaro> w = Open(main);
  ASSERT_TRUE(w);
  PointAndClick(w->ReadingButton);
  Settle();
  ASSERT_TRUE(w->ASL_Menu->isVisible());
  EXPECT_FALSE(w->ASL_Menu->isChecked());
  EXPECT_EQ(w->Canvas->SoftwareSound(), nullptr);

  w->ASL_Menu->trigger();
  ASSERT_NE(w->Canvas->SoftwareSound(), nullptr);
  EXPECT_EQ(StoredAslMask(), 1);  // marked for the first output only
  EXPECT_TRUE(w->SoundSettingsChanged());

  // A reading with the software sound: the clicks and the trainer's note
  // leave the MIDI output alone.
  ASSERT_NO_FATAL_FAILURE(testing::MakePatternInEditor(w));
  PointAndClick(w->ActionLabel(3));
  Settle();
  PointAndClick(w->TrainingButton);
  EXPECT_TRUE(w->Canvas->Metronome().SoftClick());
  synth_->Clear();
  for (int i = 0; i < 1200; ++i) {
    QCoreApplication::processEvents();
    clock_.AdvanceMs(1);
  }
  QTest::keyPress(w->Canvas, Qt::Key_A);
  QTest::keyRelease(w->Canvas, Qt::Key_A);
  EXPECT_FALSE(NoteOnChannel(synth_->Messages(), 0x92));  // metronome
  EXPECT_FALSE(NoteOnChannel(synth_->Messages(), 0x91));  // trainer
  PointAndClick(w->TrainingButton);  // stops
  EXPECT_FALSE(w->Canvas->Metronome().SoftClick());

  // Port B is not marked: the software sound goes; back on the first output it comes back.
  StepDevice(w, Qt::Key_Down);
  EXPECT_EQ(w->MidiDevice(), 1);
  EXPECT_FALSE(w->ASL_Menu->isChecked());
  EXPECT_EQ(w->Canvas->SoftwareSound(), nullptr);
  StepDevice(w, Qt::Key_Up);
  EXPECT_EQ(w->MidiDevice(), 0);
  EXPECT_TRUE(w->ASL_Menu->isChecked());
  EXPECT_NE(w->Canvas->SoftwareSound(), nullptr);

  // Without it the tapping sounds on MIDI again.
  w->ASL_Menu->trigger();
  EXPECT_EQ(StoredAslMask(), 0);
  PointAndClick(w->TrainingButton);
  for (int i = 0; i < 1200; ++i) {
    QCoreApplication::processEvents();
    clock_.AdvanceMs(1);
  }
  synth_->Clear();
  QTest::keyPress(w->Canvas, Qt::Key_A);
  QTest::keyRelease(w->Canvas, Qt::Key_A);
  EXPECT_TRUE(NoteOnChannel(synth_->Messages(), 0x91));
  w->close();
  Settle();
}

TEST_F(RhythmDevices, AnotherWindowTakesTheOutputAndGivesItBackAndThePauseStopsTheTapping) {
  TForm_Vocaris main;
  QPointer<TForm_Pulsaro> w = Open(main);
  ASSERT_TRUE(w);
  PointAndClick(w->ReadingButton);
  Settle();
  ASSERT_TRUE(w->Canvas->OutputOpen());

  // The pause: the pupil stops the clock during a tapping.
  ASSERT_NO_FATAL_FAILURE(testing::MakePatternInEditor(w));
  PointAndClick(w->ActionLabel(3));
  Settle();
  PointAndClick(w->TrainingButton);
  ASSERT_TRUE(w->TrainingOn());
  ASSERT_TRUE(w->Clock->Running());
  testing::Click(w->Clock->MinutesBox(), QPointF(5, 5));
  Settle();
  EXPECT_TRUE(w->Paused());
  EXPECT_FALSE(w->TrainingOn());
  EXPECT_EQ(w->CommandState(), 0);
  EXPECT_FALSE(w->Clock->Running());
  // The pause window is no meta-object class of its own: looked for by its C++ type.
  const QList<QWidget*> children = w->findChildren<QWidget*>();
  EXPECT_TRUE(std::any_of(children.begin(), children.end(),
                          [](QWidget* c) { return dynamic_cast<TForm_Suspend*>(c) != nullptr; }));
  // The pause window ends the pause.
  SendWindowMessage(w->Handle(), WM_PAUSEENDED, 0, 0);
  Settle();
  EXPECT_FALSE(w->Paused());

  // Handed over: the output is closed and the other window told to take it.
  TOtherExerciseWindow other;
  SendWindowMessage(w->Handle(), MsgExerciseHandOver, 1, static_cast<LParam>(other.handle));
  EXPECT_FALSE(w->Canvas->OutputOpen());
  EXPECT_EQ(synth_->OpenCount(), 0);
  EXPECT_EQ(other.takeOvers, 1);
  // Taken back: the same output, opened again.
  SendWindowMessage(w->Handle(), MsgExerciseTakeOver, 0, 0);
  EXPECT_TRUE(w->Canvas->OutputOpen());
  EXPECT_EQ(synth_->OpenCount(), 1);
  EXPECT_EQ(w->MidiDevice(), 0);
  // Handed over again while the first output became busy: the next one is taken.
  SendWindowMessage(w->Handle(), MsgExerciseHandOver, 0, 0);
  synth_->SetOpenFails(true);
  SendWindowMessage(w->Handle(), MsgExerciseTakeOver, 0, 0);
  EXPECT_TRUE(w->Canvas->OutputOpen());
  EXPECT_EQ(w->MidiDevice(), 1);
  EXPECT_EQ(w->ComboBox1->currentIndex(), 1);
  // And when none opens, the pupil is told and the window closes.
  SendWindowMessage(w->Handle(), MsgExerciseHandOver, 0, 0);
  port_->SetOpenFails(true);
  testing::Dialogs().Clear();
  SendWindowMessage(w->Handle(), MsgExerciseTakeOver, 0, 0);
  Settle();
  EXPECT_TRUE(testing::Dialogs().ShownTexts().join('|').contains(GetMessageText(15)));
  EXPECT_TRUE(!w || !w->isVisible());
}

TEST_F(RhythmDevices, EveryTextFollowsTheLanguageAndScreenshotsAreSaved) {
  TForm_Vocaris main;
  QPointer<TForm_Pulsaro> w = Open(main);
  ASSERT_TRUE(w);
  PointAndClick(w->ReadingButton);
  Settle();
  for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
    LanguageGuard guard(lang);
    w->UpdateTexts();
    struct Text {
      QString shown;
      uint32_t message;
    };
    const Text texts[] = {
        {w->MenuDecice->title(), 510},       {w->menuChangeOut->text(), 511},
        {w->MenuResetDevice->text(), 639},   {w->ASL_Menu->text(), 767},
        {w->Button_Combo->text(), 195},      {w->Button_Combo->toolTip(), 197},
        {w->ComboBox1->toolTip(), 196},      {w->RadioGroup_Origine->title(), 1363},
        {w->MExit->text(), 131},             {w->MenuAutoSession->text(), 523},
        {w->MenuPlay->text(), 548},          {w->SaveParamMenu->title(), 500},
        {w->AllMenu->text(), 501},           {w->MidiMenu->text(), 503},
        {w->WorkMenu->text(), 502},          {w->Menuversion->text(), 629},
        {w->MenuActif->title(), 125},        {w->Config->title(), 123},
        {w->MenuCommand->title(), 400},      {w->Label_SerieName->toolTip(), 471},
        {w->Label_PatName->toolTip(), 474},
    };
    // The activity menu's items carry mnemonics of their own.
    for (const Text& t : texts)
      EXPECT_EQ(QString(t.shown).remove('&'), GetMessageText(t.message).remove('&')) << t.message << " lang " << int(lang);
    // The help menu's title keeps its words; its Alt key is its own (menu_keys.h).
    EXPECT_EQ(QString(w->MenuHelp->title()).remove('&'), GetMessageText(401));
    EXPECT_EQ(w->MenuSommaire->text(), "&" + GetMessageText(630));
    EXPECT_EQ(w->MenuContexte->text(), "&" + GetMessageText(631));
    EXPECT_EQ(w->Label_Bienvenue->text(), GetMessageText(177) + "\n      " + GetMessageText(600));
    for (size_t i = 0; i < w->OriginItems.size(); ++i)
      EXPECT_EQ(w->OriginItems[i]->text(), GetMessageText(441 + static_cast<uint32_t>(i)) + " ");
    // The writing settings item waits for a change of the settings.
    EXPECT_FALSE(w->WorkMenu->isEnabled());
    w->menuChangeOut->trigger();
    Settle();
    // The hide button beside the list, whole, inside the header.
    EXPECT_FALSE(w->Button_Combo->geometry().intersects(w->ComboBox1->geometry()));
    EXPECT_GE(w->Button_Combo->width(), w->Button_Combo->sizeHint().width());
    EXPECT_GE(w->Button_Combo->height(), w->Button_Combo->sizeHint().height() - 2);
    EXPECT_TRUE(w->Button_Combo->parentWidget()->rect().contains(w->Button_Combo->geometry()));
    EXPECT_TRUE(w->grab().save(testing::ScreenshotPath(QStringLiteral("pulsaro_devices_") + (lang ? "en" : "fr") + ".png")));
    PointAndClick(w->Button_Combo);
  }
  w->close();
  Settle();
}

TEST_F(RhythmDevices, EnterArmsAndStopsTheTappingAndANarrowWindowScrollsTheRhythm) {
  TScreenOverride screen(QSize(1400, 900));
  TForm_Vocaris main;
  QPointer<TForm_Pulsaro> w = Open(main);
  ASSERT_TRUE(w);
  PointAndClick(w->ReadingButton);
  Settle();
  ASSERT_NO_FATAL_FAILURE(testing::MakePatternInEditor(w));
  PointAndClick(w->ActionLabel(3));
  Settle();
  // Enter with nothing armed starts the tapping; Enter again stops it.
  QTest::keyClick(w, Qt::Key_Return);
  EXPECT_TRUE(w->TrainingOn());
  EXPECT_EQ(w->CommandState(), 4);
  QTest::keyClick(w, Qt::Key_Return);
  EXPECT_FALSE(w->TrainingOn());
  EXPECT_EQ(w->CommandState(), 0);

  // 1200 of 1400: the rhythm stays, its right part a scroll away.
  w->resize(1200, 800);
  Settle();
  EXPECT_TRUE(w->ScrollBox1->isVisible());
  EXPECT_EQ(w->ScrollBox1->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  w->resize(1397, 800);
  Settle();
  EXPECT_TRUE(w->ScrollBox1->isVisible());
  EXPECT_EQ(w->ScrollBox1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  w->close();
  Settle();
}

}  // namespace
}  // namespace vocaris
