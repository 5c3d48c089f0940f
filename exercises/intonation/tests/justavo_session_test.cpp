// The intonation window's sessions end to end: a pupil's settings stored and
// read back (row and registry), and the session's row in `VocarData` after a
// sight-singing session and a reading session answered on a MIDI keyboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QElapsedTimer>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>

#include "controls/bouton.h"
#include "controls/tests/control_test_support.h"
#include "platform/testing/sung_voice.h"
#include "platform/testing/test_env.h"
#include "dbstructure/user.h"
#include "exercises/engine/exercise_engine.h"
#include "exercises/frame/pupil_settings.h"
#include "exercises/frame/testing/desktop_session_end.h"
#include "exercises/frame/testing/dialog_sweep.h"
#include "exercises/frame/testing/failed_store.h"
#include "exercises/frame/testing/held_base.h"
#include "exercises/frame/testing/held_close_settings.h"
#include "foundation/param_records.h"
#include "exercises/frame/testing/menu_keys.h"
#include "exercises/intonation/justavo_settings.h"
#include "exercises/intonation/justavo_window.h"
#include "exercises/intonation/justavo_window_links.h"
#include "exercises/intonation/note_pad.h"
#include "exercises/intonation/reading_canvas.h"
#include "exercises/intonation/tests/answer_staff.h"
#include "foundation/message_tables.h"
#include "foundation/tests/language_guard.h"
#include "notation/pitch_naming.h"
#include "platform/audio_in.h"
#include "platform/midi_in.h"
#include "platform/registry.h"
#include "platform/testing/colour_contrast.h"
#include "platform/window_messages.h"
#include "controls/exchange_window.h"
#include "shell/base_dir.h"
#include "shell/keep_settings_dialog.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/program_windows.h"
#include "shell/startup.h"
#include "shell/testing/installed_base.h"
#include "shell/testing/pupil_session.h"
#include "sound/dx_sound.h"
#include "sound/wave_to_midi.h"

namespace vocaris {
namespace {

using testing::Count;
using testing::Dialogs;
using testing::PointAndClick;
using testing::Row;
using testing::Settle;

using testing::WaitUntil;

class JustavoSession : public testing::TPupilSession {
public:
  // Bruno's keyboard reading, its results kept for the question at the end.
  void StartReading(TForm_Vocaris& main, TForm_Justavo*& w) { StartKeyboardReading(main, false, w); }

protected:
  JustavoSession()
      : TPupilSession({"Bruno"}, TModule::Intonation, RegisterIntonationWindow,
                      [] { return static_cast<QWidget*>(Form_Justavo); }) {}
  TForm_Justavo* Open(TForm_Vocaris& main) { return testing::OpenExerciseBlock(main, kIntonationBlock, Form_Justavo); }
  void CloseWindow(TForm_Justavo* w) {
    w->close();
    Settle();
    Settle();
  }
  // A key of the MIDI keyboard pressed and let go, as a pupil plays `note`.
  // Logs Bruno in and starts a keyboard reading, its results saved at once
  // or kept for the question at the end.
  void StartKeyboardReading(TForm_Vocaris& main, bool saveAtOnce, TForm_Justavo*& w) {
    ASSERT_NO_FATAL_FAILURE(LogIn(main, "Bruno"));
    w = Open(main);
    ASSERT_NE(w, nullptr);
    w->ResAutSave->setChecked(saveAtOnce);
    PointAndClick(w->InstrumentButton);
    Settle();
    PointAndClick(w->CommandButton);
    Settle();
  }
public:
  static void PlayOnKeyboard(TInjectedMidiIn& keyboard, uint32_t note) {
    keyboard.Inject(0x500090u | (note << 8));
    keyboard.Flush();
    WaitUntil([] { return false; }, 40);
    keyboard.Inject(0x400080u | (note << 8));
    keyboard.Flush();
    // The window handles the release before the next key: it lets the
    // keyboard go and takes it back then, dropping what came meanwhile.
    WaitUntil([] { return false; }, 40);
  }
};

TEST(JustavoSettingsRecord, ReadRulesKeepEverySettingInsideItsLimits) {
  TJustavoSettings s;
  TIntonationMelodyParams& r = s.Record;
  r.Bytes = {1, 5, 9, 0, 0, 5, 15, 84, 60, 30, 3, 0, 1, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 17, 0};
  ApplyJustavoRecord(s);
  EXPECT_TRUE(s.DoubleStaves);
  EXPECT_EQ(s.Clef1, 5);
  EXPECT_EQ(s.Clef2, 8);                     // 9 is no clef
  EXPECT_EQ(s.LinesAbove, 4);                // stored + 1
  EXPECT_EQ(s.LinesBelow, 4);                // 15 is out of limits
  EXPECT_EQ(s.Range, 60 | (84 << 8));        // low above high: the default stays
  EXPECT_EQ(s.MaxInterval, 12);              // 30 is beyond 24
  EXPECT_EQ(s.FrameColour, 3);
  EXPECT_FALSE(s.Solution);
  EXPECT_TRUE(s.Adaptator);
  EXPECT_TRUE(s.AutoSaveSettings);
  EXPECT_TRUE(s.InstrumentalDictation);
  EXPECT_EQ(s.ScaleType, 1);                 // 0 reads as 1
  EXPECT_EQ(s.Tonic, 17);
  EXPECT_FALSE(s.SoundSupport);
}

// A pupil's settings go into the row and come back at the next opening,
// every key index included; without a pupil they go to the registry.
TEST_F(JustavoSession, SettingsRoundTripThroughThePupilsRowAndTheRegistry) {
  for (bool pupil : {true, false}) {
    TForm_Vocaris main;
    if (pupil) {
      ASSERT_NO_FATAL_FAILURE(LogIn(main, "Bruno"));
    }
    TForm_Justavo* w = Open(main);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ResAutSave->isEnabled(), pupil);
    w->Tonic = 17;
    w->ScaleType = 2;
    w->LinesAbove = 6;
    w->SetRange(50 | (80 << 8));
    w->Solution1->setChecked(false);
    w->ApplyFrameColour(3);
    w->DoubleStaves = false;
    w->Clef1 = 5;
    w->MaxInterval = 7;
    w->AutoSaveSettings = true;  // everything is stored on closing
    CloseWindow(w);
    if (pupil) {
      const QVariantList row = Row(QString::fromUtf8(
          "SELECT IntonParmValide, IntonParm2Valide, length(JustavoParam) FROM VocarUser WHERE \"Prénom\" = 'Bruno'"));
      ASSERT_EQ(row.size(), 3);
      EXPECT_FALSE(row[0].toBool());
      EXPECT_TRUE(row[1].toBool());
      EXPECT_EQ(row[2].toInt(), 32);
    } else {
      TRegistry reg(RegistryRoot::CurrentUser);
      ASSERT_TRUE(reg.OpenKeyReadOnly(ExerciseRegistryKey(QStringLiteral("Justavo"))));
      EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Param4"))->size(), 29);
    }
    w = Open(main);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Tonic, 17) << pupil;
    EXPECT_EQ(w->ScaleType, 2);
    EXPECT_EQ(w->LinesAbove, 6);
    EXPECT_EQ(w->Range, 50 | (80 << 8));
    EXPECT_FALSE(w->Solution1->isChecked());
    EXPECT_EQ(w->FrameColour, 3);
    EXPECT_TRUE(w->FrameItems[3]->isChecked());
    EXPECT_FALSE(w->DoubleStaves);
    EXPECT_EQ(w->Clef1, 5);
    // The largest interval is not part of the row's text: it stays as loaded there.
    if (!pupil) {
      EXPECT_EQ(w->MaxInterval, 7);
    }
    // The save dialog's answer with only its auto-save box stores byte 19 and
    // leaves the other groups as they were.
    w->AutoSaveSettings = false;
    w->Tonic = 3;
    w->LinesAbove = 9;
    SendWindowMessage(w->Handle(), MsgSaveParams, 1, spAutoSave | spLineSupl);
    CloseWindow(w);  // auto-save off: only byte 19 (now 0) is written again
    w = Open(main);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->LinesAbove, 9);
    EXPECT_EQ(w->Tonic, 3);  // the key goes with every save
    EXPECT_FALSE(w->AutoSaveSettings);
    CloseWindow(w);
    ExitVocaris();
    Settle();
  }
}

// A reading session on a MIDI keyboard: three answers, the row written once
// with its reading counts, and the pupil's last session.
TEST_F(JustavoSession, AKeyboardReadingSessionWritesOneRow) {
  auto keyboard = std::dynamic_pointer_cast<TInjectedMidiIn>(MidiInDevice(0));
  ASSERT_TRUE(keyboard);
  TForm_Vocaris main;
  TForm_Justavo* w = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartKeyboardReading(main, true, w));
  TJustavo* e = w->Engine();
  auto play = [&](uint32_t note) {
    keyboard->Inject(0x500090u | (note << 8));
    keyboard->Flush();
    WaitUntil([] { return false; }, 40);
    keyboard->Inject(0x400080u | (note << 8));
    keyboard->Flush();
    WaitUntil([] { return false; }, 40);
    Settle();
  };
  play(e->CurrentNote);       // right, then next
  play(e->CurrentNote + 1);   // wrong
  play(e->CurrentNote);       // right
  ASSERT_EQ(e->AnswerCount, 3);
  ASSERT_EQ(e->RightCount, 2);
  EXPECT_EQ(w->Edit_Note->text(), "13");
  EXPECT_FALSE(w->ResultsSaved);
  EXPECT_EQ(w->ClefCount(), 1);
  // The base refuses the write on the way home: the session is kept, and
  // the next start stores it whole.
  BaseReadOnly = true;
  testing::Dialogs().Clear();
  PointAndClick(w->ReturnButton);
  Settle();
  BaseReadOnly = false;
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 0);
  ASSERT_EQ(KeptUnsavedSessions().size(), 1);
  ASSERT_EQ(testing::Dialogs().ShownTexts().size(), 1);
  EXPECT_TRUE(testing::Dialogs().ShownTexts()[0].contains(KeptSessionNote()));
  CloseWindow(w);  // nothing new to save
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 0);
  StoreKeptSessions();
  EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 1);
  const QVariantList row = Row(QString::fromUtf8(
      "SELECT Utilisateur, Score, Questions, Session, length(\"Lecture exacte\"), \"Lecture exacte\", "
      "\"Demandé\" FROM VocarData"));
  ASSERT_EQ(row.size(), 7);
  EXPECT_EQ(row[0].toString(), "Bruno");
  EXPECT_EQ(row[1].toInt(), 13);
  EXPECT_EQ(row[2].toInt(), 3);
  EXPECT_TRUE(QString("Lecture instrumentale").startsWith(row[3].toString()));
  // Header (seven clefs and the count) then 5 x 59 counts of three digits.
  EXPECT_EQ(row[4].toInt(), 8 + 295 * 3);
  EXPECT_EQ(row[5].toString().mid(7, 1), "1");  // one clef used
  EXPECT_TRUE(row[6].isNull() || row[6].toString().isEmpty());
  const QVariantList user = Row(QString::fromUtf8(
      "SELECT \"Last Session\", \"Last score\" FROM VocarUser WHERE \"Prénom\" = 'Bruno'"));
  ASSERT_EQ(user.size(), 2);
  EXPECT_EQ(user[1].toInt(), 13);
}

// Sight-singing: synthesised notes, two in tune and one out of tune; the mark
// and the row follow.
TEST_F(JustavoSession, ASightSingingSessionIsMarkedAndStored) {
  auto sung = std::make_shared<std::atomic<int>>(0);
  SetCaptureSource(testing::LiveSinger(sung), 1.0);
  TForm_Vocaris main;
  if (!SharedAudioCaptureAvailable) GTEST_SKIP() << "no capture";
  ASSERT_NO_FATAL_FAILURE(LogIn(main, "Bruno"));
  TForm_Justavo* w = Open(main);
  ASSERT_NE(w, nullptr);
  w->ResAutSave->setChecked(true);
  PointAndClick(w->SingButton);
  Settle();
  ASSERT_NE(w->PitchDetector(), nullptr);
  PointAndClick(w->CommandButton);
  Settle();
  TJustavo* e = w->Engine();
  auto sing = [&](int note) {
    sung->store(note);
    ASSERT_TRUE(WaitUntil([w, note] { return w->HeldPitch().Held() == note; }, 20000)) << note;
    const int answers = e->AnswerCount;
    sung->store(0);
    ASSERT_TRUE(WaitUntil([e, answers] { return e->AnswerCount == answers + 1; }, 20000));
  };
  ASSERT_NO_FATAL_FAILURE(sing(e->CurrentNote));
  // Out of tune: a semitone under the note; then the pupil skips it.
  ASSERT_NO_FATAL_FAILURE(sing(e->CurrentNote - 1));
  EXPECT_EQ(w->Label_Activite->text(), GetMessageText(93).replace('\r', '\n'));
  PointAndClick(w->CommandButton);  // "Suivant"
  Settle();
  ASSERT_NO_FATAL_FAILURE(sing(e->CurrentNote));
  EXPECT_EQ(e->AnswerCount, 3);
  EXPECT_EQ(e->RightCount, 2);
  EXPECT_EQ(w->Edit_Note->text(), "13");
  CloseWindow(w);
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 1);
  const QVariantList row = Row("SELECT Score, Session FROM VocarData");
  ASSERT_EQ(row.size(), 2);
  EXPECT_EQ(row[0].toInt(), 13);
  EXPECT_EQ(row[1].toString(), QString::fromUtf8("Lecture chantée"));
  EXPECT_EQ(SharedWaveToMidi(), nullptr);
}

}  // namespace
}  // namespace vocaris

namespace vocaris {
namespace {

// The exercise-parameter exchange: what one window exports, another imports.
TEST_F(JustavoSession, SettingsTravelThroughTheExchangeFile) {
  TForm_Vocaris main;
  TForm_Justavo* w = Open(main);
  ASSERT_NE(w, nullptr);
  PointAndClick(w->InstrumentButton);
  Settle();
  const QString file = ::vocaris::testing::TestRoot() + "/justavo.vcp";
  bool importing = false;
  ::vocaris::testing::Dialogs().SetDialogHandler([&](QDialog& d) {
    if (auto* f = qobject_cast<QFileDialog*>(&d)) {
      f->selectFile(file);
      return int(QDialog::Accepted);
    }
    if (auto* s = dynamic_cast<TForm_Param_share*>(&d)) {
      if (importing)
        s->Button_ImportClick();
      else
        s->Button_EnvoiClick();
      return s->result();
    }
    return int(QDialog::Rejected);
  });
  w->LinesAbove = 6;
  w->SetRange(50 | (80 << 8));
  w->Solution1->setChecked(false);
  w->ApplyFrameColour(4);
  w->ExportParam->trigger();
  Settle();
  ASSERT_TRUE(QFile::exists(file));
  w->LinesAbove = 2;
  w->SetRange(60 | (70 << 8));
  w->Solution1->setChecked(true);
  w->ApplyFrameColour(1);
  importing = true;
  w->ImportParam->trigger();
  Settle();
  ::vocaris::testing::Dialogs().SetDialogHandler(nullptr);
  EXPECT_EQ(w->LinesAbove, 6);
  EXPECT_EQ(w->Range, 50 | (80 << 8));
  EXPECT_FALSE(w->Solution1->isChecked());
  EXPECT_EQ(w->FrameColour, 4);
  ASSERT_NE(w->Canvas(), nullptr);
  EXPECT_EQ(w->Canvas()->LinesAbove, 6);

  // Every frame's staff and note stand out from its page.
  for (int frame = 1; frame <= 4; ++frame) {
    w->ApplyFrameColour(frame);
    EXPECT_GE(testing::ContrastRatio(w->NoteColour, w->PageColour), 3.0) << frame;
    EXPECT_GE(testing::ContrastRatio(w->InkColour, w->PageColour), 3.0) << frame;
  }
}

// Every way out of the window with an answered session that is not stored
// asks the pupil once; Yes writes the row, No lets it go.
TEST_F(JustavoSession, EveryWayOutAsksOnceAboutAnUnsavedSession) {
  auto keyboard = std::dynamic_pointer_cast<TInjectedMidiIn>(MidiInDevice(0));
  ASSERT_TRUE(keyboard);
  struct Way {
    const char* name;
    std::function<void(TForm_Vocaris&, TForm_Justavo*)> leave;
  };
  const Way ways[] = {
      {"Exit button", [](TForm_Vocaris&, TForm_Justavo* w) { PointAndClick(w->ExitButton); }},
      {"File > Quit", [](TForm_Vocaris&, TForm_Justavo* w) { w->Quitter1->trigger(); }},
      {"close box", [](TForm_Vocaris&, TForm_Justavo* w) { w->close(); }},
      {"Return to the start", [](TForm_Vocaris&, TForm_Justavo* w) { PointAndClick(w->ReturnButton); }},
      {"program quits", [](TForm_Vocaris& main, TForm_Justavo*) { main.close(); }},
  };
  int rows = 0;
  for (const ModalResult answer : {mrNo, mrYes}) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(way.name) + (answer == mrYes ? " / Yes" : " / No"));
      TForm_Vocaris main;
      TForm_Justavo* w = nullptr;
      ASSERT_NO_FATAL_FAILURE(StartKeyboardReading(main, false, w));
      PlayOnKeyboard(*keyboard, w->Engine()->CurrentNote);
      WaitUntil([w] { return !w->ResultsSaved; }, 60000);
      ASSERT_FALSE(w->ResultsSaved);
      Dialogs().Clear();
      Dialogs().QueueAnswer(answer);
      way.leave(main, w);
      Settle();
      if (Form_Justavo) CloseWindow(Form_Justavo);  // a later close asks nothing more
      int asked = 0;
      for (const QString& text : Dialogs().ShownTexts()) asked += text.contains("Bruno") && text.contains("20");
      EXPECT_EQ(asked, 1) << Dialogs().ShownTexts().join(" | ").toStdString();
      if (answer == mrYes) ++rows;
      EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), rows);
      main.close();
      Settle();
      ExitVocaris();
      Settle();
    }
  }
}

// The desktop session ends over an answered reading not stored yet: it is
// kept as the window marked it, without a question.
TEST_F(JustavoSession, ADesktopLogoutKeepsTheAnsweredSessionAsShown) {
  testing::ExpectEachDesktopEndKeepsTheSession(
      "Bruno",
      [this](TForm_Vocaris& main, int& shown) {
        auto keyboard = std::dynamic_pointer_cast<TInjectedMidiIn>(MidiInDevice(0));
        ASSERT_TRUE(keyboard);
        TForm_Justavo* w = nullptr;
        ASSERT_NO_FATAL_FAILURE(StartKeyboardReading(main, false, w));
        // A wrong note first, then the right one.
        PlayOnKeyboard(*keyboard, w->Engine()->CurrentNote + 1);
        WaitUntil([w] { return w->Engine()->AnswerCount > 0; }, 60000);
        PlayOnKeyboard(*keyboard, w->Engine()->CurrentNote);
        WaitUntil([w] { return !w->ResultsSaved && w->Engine()->RightCount > 0; }, 60000);
        ASSERT_EQ(w->Engine()->RightCount, 1);
        ASSERT_FALSE(w->ResultsSaved);
        shown = w->Engine()->Score;
      },
      [] { return Form_Justavo != nullptr; },
      [] {
        ExitVocaris();
        Settle();
      });
}

// Bruno's keyboard reading at a mark below 20 (a note read wrong, the next
// right), one more note read right, and his ways out of the window.
testing::TSessionSteps JustavoSteps(JustavoSession& t) {
  testing::TSessionSteps steps;
  steps.Pupil = "Bruno";
  steps.Score = [&t](TForm_Vocaris& main, int& shown) {
    auto keyboard = std::dynamic_pointer_cast<TInjectedMidiIn>(MidiInDevice(0));
    ASSERT_TRUE(keyboard);
    TForm_Justavo* w = nullptr;
    ASSERT_NO_FATAL_FAILURE(t.StartReading(main, w));
    JustavoSession::PlayOnKeyboard(*keyboard, w->Engine()->CurrentNote + 1);
    WaitUntil([w] { return w->Engine()->AnswerCount > 0; }, 60000);
    PointAndClick(w->CommandButton);  // the next note
    Settle();
    const int asked = w->Engine()->QuestionCount;
    JustavoSession::PlayOnKeyboard(*keyboard, w->Engine()->CurrentNote);
    // A right note brings the next one when its key is let go, after a pause.
    WaitUntil([w, asked] { return w->Engine()->RightCount > 0 && w->Engine()->QuestionCount > asked; }, 60000);
    ASSERT_EQ(w->Engine()->RightCount, 1);
    shown = w->Engine()->Score;
  };
  steps.AnswerMore = [](int& shown) {
    auto keyboard = std::dynamic_pointer_cast<TInjectedMidiIn>(MidiInDevice(0));
    TForm_Justavo* w = Form_Justavo;
    PointAndClick(w->CommandButton);  // the next note
    Settle();
    const int right = w->Engine()->RightCount;
    const int asked = w->Engine()->QuestionCount;
    JustavoSession::PlayOnKeyboard(*keyboard, w->Engine()->CurrentNote);
    WaitUntil([w, right, asked] { return w->Engine()->RightCount > right && w->Engine()->QuestionCount > asked; },
              60000);
    ASSERT_EQ(w->Engine()->RightCount, right + 1);
    shown = w->Engine()->Score;
  };
  steps.SetAutoSave = [](bool on) {
    if (Form_Justavo->ResAutSave->isChecked() != on) Form_Justavo->ResAutSave->trigger();
  };
  steps.Leave = [] {
    PointAndClick(Form_Justavo->ExitButton);
    Settle();
    Settle();
  };
  steps.Return = [] {
    PointAndClick(Form_Justavo->ReturnButton);
    Settle();
  };
  steps.SaveFromReport = [] {
    testing::SaveFromTheSessionReport(*Form_Justavo, *Form_Justavo->Resultat1);
    // The window manager hands the activation back as the report goes.
    Form_Justavo->activateWindow();
    Settle();
  };
  steps.WindowOpen = [] { return Form_Justavo != nullptr; };
  steps.Window = []() -> QWidget* { return Form_Justavo; };
  steps.Questions = [] { return int(Form_Justavo->Engine()->QuestionCount); };
  steps.Between = [] {
    ExitVocaris();
    Settle();
  };
  return steps;
}

// In both languages each title of the menu bar answers an Alt key of its own.
// Her clef 5 and range 60-84 stored on another computer after the window
// read clef 3 and 48-72: the close's flag save over a held base leaves them.
TEST_F(JustavoSession, AHeldCloseLeavesWhatAnotherProgramChangedOfHerRecord) {
  TIntonationMelodyParams other{};
  other[1] = 5;
  other[7] = 60;
  other[8] = 84;
  other[26] = other[27] = 1;
  QByteArray text = EncodeIntonationParams(other).toLatin1();
  text.resize(32, '\0');
  testing::ExpectAHeldCloseLeavesAnotherProgramsSettings(
      JustavoSteps(*this), {{"JustavoParam", text}, {"IntonParmValide", false}, {"IntonParm2Valide", true}});
}

TEST_F(JustavoSession, EachMenuTitleHasAnAltKeyOfItsOwn) {
  TForm_Vocaris main;
  TForm_Justavo* w = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartReading(main, w));
  for (const uint8_t language : {0, 1}) {
    LanguageGuard guard(language);
    w->Relabel();
    testing::ExpectMenuBarKeysApart(*w);
  }
}

TEST_F(JustavoSession, AStoreThatFailsAtTheSessionsEndIsKeptAndOfferedAtTheNextStart) {
  testing::ExpectAFailedStoreIsKeptForTheNextStart(JustavoSteps(*this));
}

TEST_F(JustavoSession, ASessionNeitherStoredNorKeptIsNeverSaidKeptAndTheRetryStoresIt) {
  testing::ExpectASessionNeitherStoredNorKeptIsNeverSaidKept(JustavoSteps(*this));
}

TEST_F(JustavoSession, EveryFailedStoreSaysItsCause) {
  testing::ExpectEachFailedStoreSaysItsCause(JustavoSteps(*this));
}

TEST_F(JustavoSession, AHeldBaseHasTheSessionKeptAndStoredBehindWhateverComesMeanwhile) {
  testing::ExpectAHeldBaseNeverHoldsTheProgram(JustavoSteps(*this));
}

TEST_F(JustavoSession, ASessionKeptOrStoredMidwayLetsTheWindowGoOnWithANewOne) {
  testing::ExpectASessionLeftMidwayLetsTheWindowGoOnWithANewOne(JustavoSteps(*this));
}

// The notes read right that a reading row holds: the counts after its clefs.
int NotesReadIn(const QString& exactReadings) {
  int n = 0;
  for (qsizetype i = 8; i + 3 <= exactReadings.size(); i += 3) n += exactReadings.mid(i, 3).toInt(nullptr, 16);
  return n;
}

// Bruno reads two notes on the pad, saves from the report, reads one more and
// leaves saving: the second row holds the one note read since, not the
// first row's again.
TEST_F(JustavoSession, APadReadingSavedFromTheReportThenReadOnHoldsOnlyItsOwnNotes) {
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(LogIn(main, "Bruno"));
  TForm_Justavo* w = Open(main);
  ASSERT_NE(w, nullptr);
  w->ResAutSave->setChecked(false);
  PointAndClick(w->ReadButton);
  Settle();
  TForm_Lecture* pad = w->Pad();
  ASSERT_NE(pad, nullptr);
  pad->PauseMs = 0;
  PointAndClick(w->CommandButton);
  Settle();
  const auto readRight = [w, pad] {
    const int right = w->Engine()->RightCount;
    const int letter = NoteLetterIndex(w->Engine()->CurrentNote, 1);
    PointAndClick(pad, QPointF((letter - 0.5) * pad->CellWidth, TForm_Lecture::kCellHeight / 2.0));
    Settle();
    EXPECT_EQ(w->Engine()->RightCount, right + 1);
    PointAndClick(pad, QPointF(pad->width() / 2.0, TForm_Lecture::kCellHeight + 10));  // the next note
    Settle();
  };
  readRight();
  readRight();
  // Pad reading has the detailed report only.
  ASSERT_NO_FATAL_FAILURE(testing::SaveFromTheSessionReport(*w, *w->Resultat2));
  w->activateWindow();
  Settle();
  readRight();
  Dialogs().QueueAnswer(mrYes);
  CloseWindow(w);
  ASSERT_EQ(Count("SELECT count(*) FROM VocarData"), 2);
  const auto notesRead = [](int row) {
    return NotesReadIn(
        Row(QStringLiteral("SELECT \"Lecture exacte\" FROM VocarData ORDER BY rowid LIMIT 1 OFFSET %1").arg(row))
            .value(0)
            .toString());
  };
  EXPECT_EQ(notesRead(0), 2);
  EXPECT_EQ(notesRead(1), 1);
}

// The report's Save starts a new session: the board's counters clear at
// once, while the report is still open, and count the new session's answers
// from the first.
TEST_F(JustavoSession, TheBoardClearsAtTheReportsSaveAndCountsTheNewSession) {
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(LogIn(main, "Bruno"));
  TForm_Justavo* w = Open(main);
  ASSERT_NE(w, nullptr);
  w->ResAutSave->setChecked(false);
  PointAndClick(w->ReadButton);
  Settle();
  TForm_Lecture* pad = w->Pad();
  ASSERT_NE(pad, nullptr);
  pad->PauseMs = 0;
  PointAndClick(w->CommandButton);
  Settle();
  const auto readRight = [w, pad] {
    const int letter = NoteLetterIndex(w->Engine()->CurrentNote, 1);
    PointAndClick(pad, QPointF((letter - 0.5) * pad->CellWidth, TForm_Lecture::kCellHeight / 2.0));
    Settle();
    PointAndClick(pad, QPointF(pad->width() / 2.0, TForm_Lecture::kCellHeight + 10));  // the next note
    Settle();
  };
  const auto board = [w] { return QStringList{w->Edit_Juste->text(), w->Edit_Total->text(), w->Edit_Note->text()}; };
  readRight();
  readRight();
  ASSERT_EQ(board(), (QStringList{"2", "2", "20"}));
  w->Resultat2->trigger();
  Settle();
  auto* report = w->findChild<TForm_Resultat*>();
  ASSERT_NE(report, nullptr);
  report->Save1->trigger();
  Settle();
  ASSERT_EQ(Count("SELECT count(*) FROM VocarData"), 1);
  EXPECT_EQ(board(), (QStringList{"", "", ""})) << "with the report still open";
  QDir().mkpath(testing::ScreenshotFolder());
  for (const uint8_t language : {1, 0}) {
    const LanguageGuard guard(language);
    w->Relabel();
    EXPECT_EQ(board(), (QStringList{"", "", ""}));
    EXPECT_TRUE(w->grab().save(testing::ScreenshotFolder() + (language ? "/justavo_saved_board_en.png"
                                                                       : "/justavo_saved_board_fr.png")));
  }
  w->Relabel();
  report->close();
  Settle();
  w->activateWindow();
  Settle();
  readRight();
  EXPECT_EQ(board(), (QStringList{"1", "1", "20"}));
  Dialogs().QueueAnswer(mrYes);
  CloseWindow(w);
}

// A dictation saved from the report, its last note answered right or wrong:
// the next note, or the one still to be found, is the new session's first,
// and every answer after the save counts there and is stored with it.
TEST_F(JustavoSession, EveryDictationAnswerAfterTheReportsSaveCountsWhateverTheLastWas) {
  for (const bool lastRight : {true, false}) {
    SCOPED_TRACE(lastRight ? "the last answer right" : "the last answer wrong");
    const int rowsBefore = Count("SELECT count(*) FROM VocarData");
    TForm_Vocaris main;
    ASSERT_NO_FATAL_FAILURE(LogIn(main, "Bruno"));
    TForm_Justavo* w = Open(main);
    ASSERT_NE(w, nullptr);
    w->ResAutSave->setChecked(false);
    PointAndClick(w->DictationButton);
    Settle();
    PointAndClick(w->CommandButton);
    Settle();
    TJustavo* e = w->Engine();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(ClickNoteOnAnswerStaff(w, e->CurrentNote));
    ASSERT_EQ(e->RightCount, 1);
    ASSERT_TRUE(ClickNoteOnAnswerStaff(w, e->CurrentNote));  // the next note
    if (lastRight) {
      ASSERT_TRUE(ClickNoteOnAnswerStaff(w, e->CurrentNote));
    } else {
      bool answered = false;
      for (const int away : {2, 1, 3, -2, -1, -3})
        if (!answered && e->CurrentNote + away >= 0 && e->CurrentNote + away < 128)
          answered = ClickNoteOnAnswerStaff(w, e->CurrentNote + away);
      ASSERT_TRUE(answered);
      ASSERT_EQ(e->WrongCount, 1);
    }
    ASSERT_EQ(e->AnswerCount, 2);
    ASSERT_NO_FATAL_FAILURE(testing::SaveFromTheSessionReport(*w, *w->Resultat1));
    ASSERT_EQ(Count("SELECT count(*) FROM VocarData"), rowsBefore + 1);
    w->activateWindow();
    Settle();
    // On as before the save: the next note is there to answer, or the one
    // answered wrong comes again at a click on the answer staff.
    if (!lastRight) {
      TStaff* answer = w->Canvas()->Page()->SlotStaff(1, 3);
      testing::Click(answer, QPointF(answer->width() / 2.0, answer->height() / 2.0));
      Settle();
    }
    ASSERT_TRUE(ClickNoteOnAnswerStaff(w, e->CurrentNote));
    EXPECT_EQ(e->AnswerCount, 1);
    EXPECT_EQ(e->RightCount, 1);
    EXPECT_EQ(w->Edit_Total->text(), "1");
    Dialogs().QueueAnswer(mrYes);
    CloseWindow(w);
    ASSERT_EQ(Count("SELECT count(*) FROM VocarData"), rowsBefore + 2);
    EXPECT_EQ(Count("SELECT Score FROM VocarData ORDER BY rowid DESC LIMIT 1"), 20);
  }
}

TEST_F(JustavoSession, ALogoutOverAHeldBaseIsAnsweredAtOnceWithTheSessionKept) {
  testing::ExpectALogoutOverAHeldBaseIsAnsweredAtOnce(JustavoSteps(*this));
}

TEST_F(JustavoSession, TheDesktopsCheckpointsEndNothingAndTheSessionIsStoredOnceWhole) {
  testing::ExpectCheckpointsEndNothing(JustavoSteps(*this));
}

TEST_F(JustavoSession, SigtermAfterACheckpointEndsTheProgramByItselfWithTheWholeSession) {
  testing::ExpectTheProcessEndsBySignalAfterACheckpoint(JustavoSteps(*this));
}

// Every window the menus open in a keyboard reading, from its item and its
// shortcut, closed each way a pupil closes one; a note is then still marked
// and the session stored at the close box.
TEST_F(JustavoSession, EveryDialogOpensAndClosesEachWayAndTheSessionIsStillStored) {
  auto keyboard = std::dynamic_pointer_cast<TInjectedMidiIn>(MidiInDevice(0));
  ASSERT_TRUE(keyboard);
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(LogIn(main, "Bruno"));
  TForm_Justavo* w = Open(main);
  ASSERT_NE(w, nullptr);
  w->ResAutSave->setChecked(false);
  PointAndClick(w->InstrumentButton);
  Settle();
  // Leaving, playing, pausing and the help pages are other tests' matter.
  const QList<QAction*> skip{w->Quitter1, w->Suivant,     w->Pause,    w->EntendrelaGamme1, w->Sommaire1,
                             w->APropos,  w->ContexteF11, w->Vocaris2, w->WebSiteItem};
  testing::TDialogSweep sweep(*w, [&](QAction* a) { return skip.contains(a); });
  ASSERT_TRUE(sweep.Run());
  const QStringList items = sweep.DialogItems();
  EXPECT_TRUE(items.contains(testing::PlainCaption(GetMessageText(135)))) << items.join(" | ").toStdString();
  sweep.ExpectEachWayClosedEveryWindow();

  ASSERT_EQ(Form_Justavo, w);
  // The device dialogs' OK opened the keyboard again; the reading starts afresh.
  keyboard = std::dynamic_pointer_cast<TInjectedMidiIn>(MidiInDevice(0));
  ASSERT_TRUE(keyboard);
  PointAndClick(w->ReturnButton);
  Settle();
  PointAndClick(w->InstrumentButton);
  Settle();
  PointAndClick(w->CommandButton);
  Settle();
  PlayOnKeyboard(*keyboard, w->Engine()->CurrentNote);
  WaitUntil([w] { return w->Engine()->AnswerCount > 0; }, 60000);
  ASSERT_GT(w->Engine()->AnswerCount, 0);
  Dialogs().Clear();
  Dialogs().QueueAnswer(mrYes);
  testing::CloseByWindowManager(*w);
  Settle();
  Settle();
  EXPECT_EQ(Form_Justavo, nullptr);
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 1);
  main.close();
  Settle();
}

}  // namespace
}  // namespace vocaris
