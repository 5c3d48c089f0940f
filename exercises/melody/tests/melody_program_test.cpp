// The melody dictation as a pupil meets it in the program: logged in through
// the login window, opened from the melody block of the main window, a
// session of melodies written on the staff with the mouse, checked and
// marked, the window closed and the result stored for that pupil; and the
// settings found again when the window opens next time.
#include <gtest/gtest.h>

#include "controls/testing/french_texts.h"
#include "shell/testing/readable_texts.h"

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <climits>

#include "controls/bouton.h"
#include "controls/ctrl_params.h"
#include "controls/horloge.h"
#include "controls/led_button.h"
#include "controls/melo_buttons.h"
#include "controls/tests/control_test_support.h"
#include "exercises/melody/melody_canvas.h"
#include "exercises/melody/melody_generators.h"
#include "exercises/melody/melody_settings.h"
#include "exercises/frame/testing/desktop_session_end.h"
#include "exercises/melody/melody_window.h"
#include "exercises/melody/staff_system.h"
#include "exercises/melody/melody_window_links.h"
#include "exercises/frame/testing/dialog_sweep.h"
#include "exercises/frame/testing/failed_store.h"
#include "exercises/frame/testing/held_base.h"
#include "exercises/frame/testing/held_close_settings.h"
#include "foundation/param_records.h"
#include "exercises/frame/testing/menu_keys.h"
#include "foundation/message_tables.h"
#include "foundation/tests/language_guard.h"
#include "notation/music_control.h"
#include "notation/pitch_naming.h"
#include "platform/key_codes.h"
#include "platform/midi_in.h"
#include "platform/registry.h"
#include "platform/screen.h"
#include "platform/testing/test_env.h"
#include "shell/testing/pupil_session.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/program_windows.h"
#include "shell/session_report.h"
#include "shell/startup.h"
#include "shell/testing/installed_base.h"
#include "sound/tests/sound_test_support.h"

namespace vocaris {
namespace {

using testing::PointAndClick;
using testing::Count;
using testing::Row;
using testing::Settle;

void SaveShot(QWidget* w, const QString& name) {
  QDir().mkpath(::vocaris::testing::ScreenshotFolder());
  ASSERT_TRUE(w->grab().save(::vocaris::testing::ScreenshotFolder() + "/" + name));
  testing::ExpectLabelsReadable(w->window());
  testing::ExpectNoFrenchText(w->window());
}

int WriteMelody(TForm_Cantabo* w, const std::vector<int>& wrong);

class MelodyProgram : public testing::TPupilSession {
public:
  MelodyProgram() : TPupilSession({"Bruno", "Anne"}, TModule::Melody, RegisterMelodyWindow) {}
  // The melody block, then a start choice.
  TForm_Cantabo* Open(TForm_Vocaris& main, int choice) {
    TForm_Cantabo* w = testing::OpenExerciseBlock(main, kMelodyBlock, Form_Cantabo);
    if (!w) return nullptr;
    PointAndClick(w->StartButtons[static_cast<size_t>(choice)]);
    Settle();
    return w;
  }
  void WaitPlayed(TForm_Cantabo* w) {
    testing::RunUntil(clock_, [w] { return w->CommandState() == 3; }, clock_.NowMicros() / 1000 + 60000);
    ASSERT_EQ(w->CommandState(), 3);
  }
  // Anne's mono dictation written one note off and corrected (16 / 20),
  // not stored yet.
  void CorrectADictation(TForm_Vocaris& main, TForm_Cantabo*& w) {
    ASSERT_NO_FATAL_FAILURE(LogIn(main, "Anne"));
    w = Open(main, TForm_Cantabo::scMono);
    ASSERT_NE(w, nullptr);
    if (w->ResAutSave->isChecked()) w->ResAutSave->trigger();
    PointAndClick(w->CommandButton);
    ASSERT_NO_FATAL_FAILURE(WaitPlayed(w));
    ASSERT_EQ(WriteMelody(w, {2}), 1);
    PointAndClick(w->AnswerButton);
  }
  TVirtualClock clock_;
};

// Timers run inside the virtual clock's advance: time moves 1 ms at a time,
// with the interface thread's events handled in between.
template <typename Done>
void RunTimers(TVirtualClock& clock, Done done, int64_t forMs) {
  const int64_t limit = clock.NowMicros() + forMs * 1000;
  while (!done() && clock.NowMicros() < limit) {
    QCoreApplication::processEvents();
    clock.AdvanceMs(1);
  }
  QCoreApplication::processEvents();
}

// The pointer goes over a column at the height of `note` and clicks there,
// as the pupil writes it; false when the column cannot show that note.
bool WriteNote(TStaff* st, int note) {
  for (int y = 0; y < st->height(); ++y) {
    testing::Move(st, QPointF(3, y));
    if (StaffPositionToNote(st->CurrentPosition, st) == note) {
      testing::Click(st, QPointF(3, y));
      return true;
    }
  }
  return false;
}

// Writes the melody in row 1, with the positions of `wrong` a scale note
// off; returns how many notes were written wrong.
int WriteMelody(TForm_Cantabo* w, const std::vector<int>& wrong) {
  TCantabo* m = w->Canvas()->MonoEngine();
  int wrongWritten = 0;
  for (int i = 1; i <= m->NoteCount; ++i) {
    TStaff* st = w->Canvas()->Staffs()->Column(1, i)->Staff;
    const int note = m->MelodyNotes[i];
    const bool makeWrong = std::find(wrong.begin(), wrong.end(), i) != wrong.end();
    if (makeWrong) {
      for (int d : {2, -2, 1, -1, 3, -3}) {
        if (WriteNote(st, note + d)) {
          ++wrongWritten;
          break;
        }
      }
    } else {
      EXPECT_TRUE(WriteNote(st, note)) << "note " << note << " at " << i;
    }
  }
  // The pointer leaves the staves for the answer button.
  testing::Move(w->Canvas(), QPointF(2, 2));
  return wrongWritten;
}

TEST_F(MelodyProgram, ALoggedInPupilWritesMelodiesFromTheMelodyBlockAndHerMarkIsStored) {
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(LogIn(main, "Anne"));
  const uint16_t anne = main.CurrentUser.Code;
  TForm_Cantabo* w = Open(main, TForm_Cantabo::scMono);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->User().Code, anne);
  EXPECT_TRUE(main.Block(kUserBlock)->Disabled());
  EXPECT_EQ(main.Router().Tag, kExerciseWorkingTag);
  ASSERT_TRUE(w->ExerciseStarted());
  ASSERT_NE(w->Canvas(), nullptr);
  EXPECT_EQ(w->CommandState(), 0);
  EXPECT_EQ(w->Canvas()->NoteCount, 5);  // the default melody length

  // First melody: heard through the MIDI output, written with two wrong notes.
  testing::Recorder(0)->Clear();
  PointAndClick(w->CommandButton);
  EXPECT_EQ(w->CommandState(), 1);
  ASSERT_NO_FATAL_FAILURE(WaitPlayed(w));
  TCantabo* m = w->Canvas()->MonoEngine();
  std::vector<int> heard;
  for (const auto& e : testing::Recorder(0)->Events())
    if (e.kind == TRecordingMidiDevice::Event::Message && (e.value & 0xF0) == 0x90 && ((e.value >> 16) & 0x7F) > 0)
      heard.push_back((e.value >> 8) & 0x7F);
  ASSERT_EQ(heard.size(), 5u);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(heard[static_cast<size_t>(i - 1)], m->MelodyNotes[i]);
  EXPECT_TRUE(w->AnswerButton->isVisible());
  ASSERT_EQ(WriteMelody(w, {2, 4}), 2);
  PointAndClick(w->AnswerButton);
  EXPECT_EQ(m->AnswerCount, 5);
  EXPECT_EQ(m->MelodyWrongCount, 2);
  EXPECT_FALSE(m->AllRight);
  EXPECT_EQ(m->Score, 12);  // 3 of 5 right, out of 20
  EXPECT_EQ(w->Canvas()->Strip(1)->Led(2)->State, 3);  // red
  EXPECT_EQ(w->Canvas()->Strip(1)->Led(1)->State, 1);  // green
  w->Clock->TimerFired();
  {
    LanguageGuard fr(0);
    SaveShot(w, "cantabo_question_fr.png");
  }
  {
    LanguageGuard en(1);
    w->Relabel();
    SaveShot(w, "cantabo_question_en.png");
  }
  w->Relabel();

  // The solution shows the melody; the next melody starts a new question.
  PointAndClick(w->SolutionButton);
  TStaffs::TAnswers shown{};
  w->Canvas()->Staffs()->ReadAnswers(shown);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(shown[static_cast<size_t>(i)], m->MelodyNotes[i]);
  PointAndClick(w->NextButton);
  ASSERT_NO_FATAL_FAILURE(WaitPlayed(w));
  // Second melody all right through the keyboard: Enter checks, Enter again moves on.
  ASSERT_EQ(WriteMelody(w, {}), 0);
  const int key = QtKeyForVirtualKey(13, KeyboardLayoutForLanguage(InterfaceLanguage));
  testing::Key(w->CommandButton, key);
  EXPECT_TRUE(m->AllRight);
  EXPECT_EQ(m->AnswerCount, 10);
  EXPECT_EQ(m->Score, 16);  // 8 of 10
  testing::Key(w->CommandButton, key);
  EXPECT_EQ(w->CommandState(), 1);  // the next melody plays
  ASSERT_NO_FATAL_FAILURE(WaitPlayed(w));

  // The report window shows the session as it stands (the clock's timer
  // catches up with the time gone).
  w->Clock->TimerFired();
  w->Resultat1->trigger();
  Settle();
  TForm_Resultat* report = w->findChild<TForm_Resultat*>();
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->Record().SessionName, "Cantabo 1 voix");
  EXPECT_EQ(report->Record().Mark, 16);
  EXPECT_FALSE(report->Record().Duration.isEmpty());
  report->resize(900, 700);
  report->show();
  Settle();
  SaveShot(report, "cantabo_report_fr.png");
  report->close();
  Settle();

  // She asks for her sessions to be stored automatically, and leaves.
  ASSERT_FALSE(w->ResAutSave->isChecked());
  w->ResAutSave->trigger();
  PointAndClick(w->ExitButton);
  Settle();
  Settle();
  EXPECT_EQ(Form_Cantabo, nullptr);
  EXPECT_FALSE(main.Block(kUserBlock)->Disabled());
  EXPECT_EQ(main.Router().Tag, 0);
  const QVariantList row = Row(QString::fromUtf8(
      "SELECT Utilisateur, \"User Code\", Score, Session, Questions, \"Ascendant Demandé\", \"Erreur sur Ascendant\", "
      "\"Répondu non Demandé\" FROM VocarData"));
  ASSERT_EQ(row.size(), 8);
  EXPECT_EQ(row[0], "Anne");
  EXPECT_EQ(row[1].toInt(), anne);
  EXPECT_EQ(row[2].toInt(), 16);
  EXPECT_EQ(row[3], "Cantabo 1 voix");
  EXPECT_EQ(row[4].toInt(), 15);  // three melodies of five notes
  EXPECT_EQ(row[5].toInt(), 10);  // notes answered
  EXPECT_EQ(row[6].toInt(), 2);   // wrong
  EXPECT_EQ(row[7], "3C54");      // the range 60..84
  const QVariantList user = Row(QString::fromUtf8(
      "SELECT \"Last Session\", \"Last score\", \"AutoSaveResult\" FROM VocarUser WHERE \"Prénom\" = 'Anne'"));
  ASSERT_EQ(user.size(), 3);
  EXPECT_EQ(user[0], "Cantabo 1 voix");
  EXPECT_EQ(user[1].toInt(), 16);
  EXPECT_TRUE(user[2].toBool());
}

// The window manager's close box asks, once, about a checked melody not
// stored yet; No leaves the base as it was, Yes writes the row.
TEST_F(MelodyProgram, TheCloseBoxAsksOnceAboutAnUnsavedSession) {
  int rows = 0;
  for (const ModalResult answer : {mrNo, mrYes}) {
    TForm_Vocaris main;
    TForm_Cantabo* w = nullptr;
    ASSERT_NO_FATAL_FAILURE(CorrectADictation(main, w));
    ASSERT_EQ(w->Canvas()->MonoEngine()->AnswerCount, 5);
    testing::Dialogs().Clear();
    testing::Dialogs().QueueAnswer(answer);
    w->close();
    Settle();
    Settle();
    EXPECT_EQ(Form_Cantabo, nullptr);
    int asked = 0;
    for (const QString& text : testing::Dialogs().ShownTexts()) asked += text.contains("Anne") && text.contains("16");
    EXPECT_EQ(asked, 1) << testing::Dialogs().ShownTexts().join(" | ").toStdString();
    if (answer == mrYes) ++rows;
    EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), rows);
    main.close();
    Settle();
  }
}

// The desktop session ends over a corrected dictation not stored yet: it is
// kept as the window marked it, without a question.
TEST_F(MelodyProgram, ADesktopLogoutKeepsTheCorrectedDictationAsShown) {
  testing::ExpectEachDesktopEndKeepsTheSession(
      "Anne",
      [this](TForm_Vocaris& main, int& shown) {
        TForm_Cantabo* w = nullptr;
        ASSERT_NO_FATAL_FAILURE(CorrectADictation(main, w));
        shown = w->Canvas()->MonoEngine()->Score;
        ASSERT_EQ(shown, 16);
      },
      [] { return Form_Cantabo != nullptr; });
}

// Anne's corrected dictation (16 / 20), the next melody written right, and
// her ways out of the window.
testing::TSessionSteps MelodySteps(MelodyProgram& t) {
  testing::TSessionSteps steps;
  steps.Pupil = "Anne";
  steps.Score = [&t](TForm_Vocaris& main, int& shown) {
    TForm_Cantabo* w = nullptr;
    ASSERT_NO_FATAL_FAILURE(t.CorrectADictation(main, w));
    shown = w->Canvas()->MonoEngine()->Score;
  };
  steps.AnswerMore = [&t](int& shown) {
    TForm_Cantabo* w = Form_Cantabo;
    PointAndClick(w->NextButton);
    ASSERT_NO_FATAL_FAILURE(t.WaitPlayed(w));
    ASSERT_EQ(WriteMelody(w, {}), 0);
    PointAndClick(w->AnswerButton);
    shown = w->Canvas()->MonoEngine()->Score;
  };
  steps.SetAutoSave = [](bool on) {
    if (Form_Cantabo->ResAutSave->isChecked() != on) Form_Cantabo->ResAutSave->trigger();
  };
  steps.Leave = [] {
    PointAndClick(Form_Cantabo->ExitButton);
    Settle();
    Settle();
  };
  steps.SaveFromReport = [] { testing::SaveFromTheSessionReport(*Form_Cantabo, *Form_Cantabo->Resultat1); };
  steps.WindowOpen = [] { return Form_Cantabo != nullptr; };
  steps.Window = []() -> QWidget* { return Form_Cantabo; };
  steps.Questions = [] { return int(Form_Cantabo->Generator()->QuestionCount); };
  steps.Between = [] { ExitVocaris(); };
  steps.Clock = &t.clock_;
  return steps;
}

// In both languages each title of the menu bar answers an Alt key of its own.
// Her clef and range changed on another computer after the window read
// them: the close's flag save over a held base leaves them so.
TEST_F(MelodyProgram, AHeldCloseLeavesWhatAnotherProgramChangedOfHerRecord) {
  TIntonationMelodyParams other;
  const uint8_t bytes[20] = {1, 5, 8, 0, 0, 5, 5, 60, 84, 12, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0};
  for (int i = 0; i < 20; ++i) other[static_cast<size_t>(i)] = bytes[i];
  testing::ExpectAHeldCloseLeavesAnotherProgramsSettings(
      MelodySteps(*this),
      {{"CantaboParam", EncodeMelodyParams(other)}, {"MeloParmvalide", false}, {"MeloParm2Valide", true}});
}

TEST_F(MelodyProgram, EachMenuTitleHasAnAltKeyOfItsOwn) {
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(LogIn(main, "Anne"));
  TForm_Cantabo* w = Open(main, TForm_Cantabo::scMono);
  ASSERT_NE(w, nullptr);
  for (const uint8_t language : {0, 1}) {
    LanguageGuard guard(language);
    w->Relabel();
    testing::ExpectMenuBarKeysApart(*w);
  }
}

TEST_F(MelodyProgram, AStoreThatFailsAtTheSessionsEndIsKeptAndStoredAtTheNextStart) {
  testing::ExpectAFailedStoreIsKeptForTheNextStart(MelodySteps(*this));
}

TEST_F(MelodyProgram, ASessionNeitherStoredNorKeptIsNeverSaidKeptAndTheRetryStoresIt) {
  testing::ExpectASessionNeitherStoredNorKeptIsNeverSaidKept(MelodySteps(*this));
}

TEST_F(MelodyProgram, ASessionKeptOrStoredMidwayLetsTheWindowGoOnWithANewOne) {
  testing::ExpectASessionLeftMidwayLetsTheWindowGoOnWithANewOne(MelodySteps(*this));
}

TEST_F(MelodyProgram, EveryFailedStoreSaysItsCause) {
  testing::ExpectEachFailedStoreSaysItsCause(MelodySteps(*this));
}

TEST_F(MelodyProgram, TheDesktopsCheckpointsEndNothingAndTheSessionIsStoredOnceWhole) {
  testing::ExpectCheckpointsEndNothing(MelodySteps(*this));
}

TEST_F(MelodyProgram, SigtermAfterACheckpointEndsTheProgramByItselfWithTheWholeSession) {
  testing::ExpectTheProcessEndsBySignalAfterACheckpoint(MelodySteps(*this));
}

TEST_F(MelodyProgram, AMelodyReadOnTheMidiKeyboardIsMarkedAndStoredAsAnInstrumentalSession) {
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(LogIn(main, "Bruno"));
  TForm_Cantabo* w = Open(main, TForm_Cantabo::scMidi);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->Canvas(), nullptr);
  EXPECT_TRUE(w->Canvas()->ReadingMode);
  EXPECT_EQ(w->AnswerMode(), 3);
  EXPECT_FALSE(w->SolutionButton->isVisible());
  auto keyboard = std::dynamic_pointer_cast<TInjectedMidiIn>(MidiInDevice(0));
  ASSERT_TRUE(keyboard);

  // The melody is shown on the model row; nothing is played.
  testing::Recorder(0)->Clear();
  PointAndClick(w->CommandButton);
  EXPECT_EQ(w->CommandState(), 3);
  TCantabo* m = w->Canvas()->MonoEngine();
  TStaffs::TAnswers model{};
  w->Canvas()->Staffs()->ReadStaffAnswers(1, model);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(model[static_cast<size_t>(i)], m->MelodyNotes[i]);

  // The pupil starts the run and plays each note on its tick, the fourth wrong.
  PointAndClick(w->AnswerButton);
  for (int i = 1; i <= 5; ++i) {
    RunTimers(clock_, [&] { return w->Canvas()->TickIndex == i; }, 20000);
    ASSERT_EQ(w->Canvas()->TickIndex, i);
    const int note = m->MelodyNotes[i] + (i == 4 ? 2 : 0);
    keyboard->Inject(0x500090u | (uint32_t(note) << 8));
    keyboard->Flush();
  }
  RunTimers(clock_, [&] { return m->AnswerCount > 0; }, 20000);
  EXPECT_EQ(m->AnswerCount, 5);
  EXPECT_EQ(m->MelodyWrongCount, 1);
  EXPECT_EQ(m->Score, 16);
  w->Canvas()->StopPlay();
  SaveShot(w, "cantabo_reading_fr.png");

  w->ResAutSave->trigger();
  w->close();
  Settle();
  Settle();
  EXPECT_EQ(Form_Cantabo, nullptr);
  const QVariantList row = Row("SELECT Utilisateur, Score, Session FROM VocarData");
  ASSERT_EQ(row.size(), 3);
  EXPECT_EQ(row[0], "Bruno");
  EXPECT_EQ(row[1].toInt(), 16);
  EXPECT_EQ(row[2], "Cantabo instr");
}

// In every activity (the readings sung or played on an instrument share the
// MIDI reading's layout), in a window as narrow as the program allows and in one
// filling a laptop's screen, in both languages: the buttons (also those shown
// only later, save the solution of a reading), the boxes of the band above
// the canvas and the clock never overlap and stay inside the window; every
// caption a button may show fits its face; the mark fits its panel.
TEST_F(MelodyProgram, ButtonsBoxesAndMarksNeitherOverlapNorAreCut) {
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(LogIn(main, "Bruno"));
  const struct {
    TForm_Cantabo::TStartChoice choice;
    const char* name;
  } activities[] = {{TForm_Cantabo::scMono, "one voice"},  {TForm_Cantabo::scDuo, "two voices"},
                    {TForm_Cantabo::scQuattro, "four voices"}, {TForm_Cantabo::scMidi, "MIDI reading"}};
  for (const auto& a : activities) {
    TForm_Cantabo* w = testing::OpenExerciseBlock(main, kMelodyBlock, Form_Cantabo);
    ASSERT_NE(w, nullptr);
    if (!w->StartButtons[static_cast<size_t>(a.choice)]->isEnabled()) {
      w->close();
      Settle();
      Settle();
      continue;
    }
    PointAndClick(w->StartButtons[static_cast<size_t>(a.choice)]);
    Settle();
    ASSERT_NE(w->Canvas(), nullptr) << a.name;
    // The first melody: the buttons of a question show.
    PointAndClick(w->CommandButton);
    Settle();
    for (const QSize size : {QSize(800, 600), QSize(1366, 740)}) {
      for (uint8_t language : {0, 1}) {
        LanguageGuard guard(language);
        w->Relabel();
        w->Canvas()->SetStatCaptions("20", "20", "20", "20");
        w->resize(size);
        Settle();
        const std::string where = std::string(a.name) + " at " + std::to_string(size.width()) + ", language " +
                                  std::to_string(language);
        const QRect inside = w->Panel321->rect();
        std::vector<std::pair<QRect, std::string>> rects;
        const bool reading = w->Canvas()->ReadingMode;
        const std::pair<TMelo_Bouton*, const char*> buttons[] = {
            {w->ExitButton, "exit"},       {w->CommandButton, "command"}, {w->SolutionButton, "solution"},
            {w->SuspendButton, "suspend"}, {w->NextButton, "next"},       {w->AnswerButton, "answer"}};
        for (const auto& [b, name] : buttons) {
          if (!b || (reading && b == w->SolutionButton)) continue;
          rects.push_back({b->geometry(), name});
          EXPECT_TRUE(inside.contains(b->geometry())) << where << ": " << name;
          QStringList captions = b->CaptionList;
          for (size_t i = 1; i < b->CaptionIds.size(); ++i)
            if (b->CaptionIds[i]) captions << GetMessageText(b->CaptionIds[i]);
          const QFontMetricsF m(b->Font());
          EXPECT_LE(m.height(), b->FaceRect().height()) << where << ": " << name;
          for (const QString& c : captions)
            EXPECT_LE(m.horizontalAdvance(c), b->FaceRect().width() - 6)
                << where << ": " << name << " \"" << c.toStdString() << "\"";
        }
        for (QWidget* box : std::initializer_list<QWidget*>{w->CTempo1, w->CSizeNote1, w->CTranspose1,
                                                            w->CMaskNote1, w->Clock, w->Label_ShortCut})
          if (box && box->isVisible()) {
            rects.push_back({box->geometry(), box->metaObject()->className()});
            EXPECT_TRUE(inside.contains(box->geometry())) << where << ": " << box->metaObject()->className();
          }
        for (size_t i = 0; i < rects.size(); ++i)
          for (size_t j = i + 1; j < rects.size(); ++j)
            EXPECT_FALSE(rects[i].first.intersects(rects[j].first))
                << where << ": " << rects[i].second << " meets " << rects[j].second;
        // The mark, as wide as it comes, inside its panel.
        auto* mark = w->Canvas()->StatPanel(4)->findChild<QLabel*>("caption");
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->text(), "20 / 20");
        EXPECT_LE(mark->fontMetrics().horizontalAdvance(mark->text()), mark->contentsRect().width()) << where;
        if (size.width() == 1366 && (a.choice == TForm_Cantabo::scMidi || a.choice == TForm_Cantabo::scDuo))
          SaveShot(w, QStringLiteral("cantabo_%1_1366_%2.png")
                          .arg(a.choice == TForm_Cantabo::scMidi ? "reading" : "two_voices",
                               language == 1 ? "en" : "fr"));
      }
    }
    w->close();
    Settle();
    Settle();
    ASSERT_EQ(Form_Cantabo, nullptr) << a.name;
  }
}

// Four voices on a wide and a school screen, in both languages: each
// voice's instrument and its volume stand left of the system's brace and
// clefs, whatever the longest name; the names follow the language.
TEST_F(MelodyProgram, TheVoicesInstrumentsStandClearOfTheBraceAndClefsInTheirLanguage) {
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(LogIn(main, "Bruno"));
  TForm_Cantabo* w = Open(main, TForm_Cantabo::scQuattro);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->Canvas(), nullptr);
  TStaffs* staves = w->Canvas()->Staffs();
  ASSERT_NE(staves, nullptr);
  auto at = [w](const QWidget* c) { return QRect(c->mapTo(w, QPoint(0, 0)), c->size()); };
  for (const QSize size : {QSize(1920, 1080), QSize(1366, 740)})
    for (const uint8_t language : {0, 1}) {
      LanguageGuard guard(language);
      w->Relabel();
      w->resize(size);
      Settle();
      SCOPED_TRACE(std::to_string(size.width()) + (language ? " en" : " fr"));
      int staffLeft = INT_MAX;
      if (staves->Mark) staffLeft = at(staves->Mark).left();
      for (int v = 1; v <= 4; ++v)
        if (staves->Clefs[static_cast<size_t>(v)]) staffLeft = std::min(staffLeft, at(staves->Clefs[static_cast<size_t>(v)]).left());
      ASSERT_LT(staffLeft, INT_MAX);
      for (int v = 1; v <= 4; ++v) {
        QLineEdit* name = w->Canvas()->InstrumentField(v);
        QSlider* volume = w->Canvas()->VolumeBar(v);
        ASSERT_TRUE(name && volume) << v;
        EXPECT_LT(at(name).right(), staffLeft) << name->text().toStdString();
        EXPECT_LT(at(volume).right(), staffLeft) << v;
        EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->width()) << name->text().toStdString();
      }
      if (size.width() == 1920)
        SaveShot(w, QStringLiteral("cantabo_four_voices_1920_%1.png").arg(language == 1 ? "en" : "fr"));
    }
}

// On a small laptop's screen the start screen's window, title bar and
// borders included, stays on the screen with every choice inside it.
TEST_F(MelodyProgram, TheStartScreenFitsASmallLaptopsScreen) {
  TScreenOverride screen(QSize(1280, 720));
  TForm_Vocaris main;
  PointAndClick(main.Block(kMelodyBlock));
  TForm_Cantabo* w = Form_Cantabo;
  ASSERT_NE(w, nullptr);
  EXPECT_LE(w->height() + 34, 720);
  EXPECT_LE(w->width() + 8, 1280);
  for (size_t i = 1; i < w->StartButtons.size(); ++i)
    if (w->StartButtons[i] && w->StartButtons[i]->isVisibleTo(w))
      EXPECT_TRUE(w->rect().contains(QRect(w->StartButtons[i]->mapTo(w, QPoint(0, 0)), w->StartButtons[i]->size())))
          << i;
  w->close();
  Settle();
}

TEST_F(MelodyProgram, TheStartScreenOffersTheVoicesInBothLanguages) {
  TForm_Vocaris main;
  PointAndClick(main.Block(kMelodyBlock));
  ASSERT_NE(Form_Cantabo, nullptr);
  TForm_Cantabo* w = Form_Cantabo;
  w->resize(1100, 780);
  w->show();
  Settle();
  for (uint8_t language : {0, 1}) {
    LanguageGuard guard(language);
    w->Relabel();
    EXPECT_TRUE(w->StartButtons[TForm_Cantabo::scDuo]->Caption().contains(GetMessageText(729)));
    SaveShot(w, language == 1 ? "cantabo_start_en.png" : "cantabo_start_fr.png");
  }
  // Nothing was started: closing stores nothing and tells the main window.
  w->close();
  Settle();
  Settle();
  EXPECT_EQ(Form_Cantabo, nullptr);
  EXPECT_TRUE(Row("SELECT Score FROM VocarData").isEmpty());
}

// The settings are found again on the next opening: in the pupil's row when
// one is logged in, in the desktop user's registry otherwise.
TEST_F(MelodyProgram, SettingsSurviveClosingAndReopening) {
  for (const char* pupil : {"Bruno", ""}) {
    SCOPED_TRACE(pupil);
    TForm_Vocaris main;
    if (*pupil) ASSERT_NO_FATAL_FAILURE(LogIn(main, pupil));
    TForm_Cantabo* w = Open(main, TForm_Cantabo::scDuo);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->Canvas(), nullptr);
    EXPECT_EQ(w->VoiceCount(), 2);
    EXPECT_NE(w->Canvas()->PolyEngine(), nullptr);
    if (!*pupil) SaveShot(w, "cantabo_two_voices_fr.png");
    // The buttons above the staves keep room for their captions.
    for (QWidget* b : std::initializer_list<QWidget*>{w->ExitButton, w->CommandButton})
      EXPECT_GE(b->height(), 34);
    w->SetNoteCount(7);
    w->FeuVert->setChecked(true);
    w->Solution1->setChecked(false);
    w->close();
    Settle();
    Settle();
    ASSERT_EQ(Form_Cantabo, nullptr);

    w = Open(main, TForm_Cantabo::scMono);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Settings().NoteCount, 7);
    EXPECT_EQ(w->Canvas()->NoteCount, 7);
    EXPECT_TRUE(w->FeuVert->isChecked());
    EXPECT_FALSE(w->Solution1->isChecked());
    EXPECT_FALSE(w->SolutionButton->isVisible());
    w->close();
    Settle();
    Settle();
  }
  // Bruno's settings went to his row, the others' to the registry.
  const QVariantList bruno =
      Row(QString::fromUtf8("SELECT \"MeloParm2Valide\", \"CantaboParam\" FROM VocarUser WHERE \"Prénom\" = 'Bruno'"));
  ASSERT_EQ(bruno.size(), 2);
  EXPECT_TRUE(bruno[0].toBool());
  TIntonationMelodyParams stored;
  ASSERT_TRUE(DecodeMelodyParams(bruno[1].toString(), stored));
  EXPECT_EQ(stored[20], 7);
  TRegistry reg(RegistryRoot::CurrentUser);
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Vocaris\\Cantabo"));
  EXPECT_TRUE(reg.ReadBinaryData("Param4").has_value());
}

// The pupil's reading settings and software-sound choices, changed in the
// window, are found again after logging out and in.
TEST_F(MelodyProgram, APupilsVocalRangeAndSoftwareSoundSurviveLoggingOutAndIn) {
  {
    TForm_Vocaris main;
    ASSERT_NO_FATAL_FAILURE(LogIn(main, "Anne"));
    TForm_Cantabo* w = Open(main, TForm_Cantabo::scMidi);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->Canvas(), nullptr);
    w->Settings().VocalRange = 50 | (70 << 8);
    w->Settings().SoftNoteVolume = 77;
    w->Settings().SoftClickVolume = 33;
    if (w->ASL_Menu->isVisible()) w->ASL_Menu->trigger();  // the software sound off for this output
    w->close();
    Settle();
    Settle();
  }
  {
    TForm_Vocaris main;
    ASSERT_NO_FATAL_FAILURE(LogIn(main, "Anne"));
    TForm_Cantabo* w = Open(main, TForm_Cantabo::scMidi);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Settings().VocalRange, 50 | (70 << 8));
    EXPECT_EQ(w->Settings().SoftNoteVolume, 77);
    EXPECT_EQ(w->Settings().SoftClickVolume, 33);
    if (w->ASL_Menu->isVisible()) EXPECT_FALSE(w->ASL_Menu->isChecked());
    w->close();
    Settle();
    Settle();
  }
  EXPECT_EQ(Count(QString::fromUtf8("SELECT \"VocalRange\" FROM VocarUser WHERE \"Prénom\" = 'Anne'")),
            (50 << 8) | 70);
}

// ---------------------------------------------------------------- settings and results without a window

TEST(MelodySettings, RecordFieldsAreTakenOnlyInsideTheirRanges) {
  TMelodySettings s;
  s.RecordValid = true;
  s.Record[1] = 9;    // not a clef: kept 2
  s.Record[2] = 7;    // an F clef
  s.Record[5] = 15;   // out of 1..14: kept 4
  s.Record[6] = 3;    // two ledger lines
  s.Record[7] = 50;   // range 50..49: refused, the record takes the window's
  s.Record[8] = 49;
  s.Record[9] = 2;    // below 3: kept 12
  s.Record[10] = 3;   // green frame
  s.Record[19] = 0;   // no automatic saving of the settings
  s.Record[20] = 9;
  s.Record[26] = 2;
  ApplyMelodyRecord(s);
  EXPECT_EQ(s.Clef1, 2);
  EXPECT_EQ(s.Clef4, 7);
  EXPECT_EQ(s.LedgerAbove, 4);
  EXPECT_EQ(s.LedgerBelow, 2);
  EXPECT_EQ(s.RangeLow(), 60);
  EXPECT_EQ(s.RangeHigh(), 84);
  EXPECT_EQ(s.Record[7], 60);
  EXPECT_EQ(s.MaxInterval, 12);
  EXPECT_EQ(s.FrameColour, 3);
  EXPECT_FALSE(s.AutoSaveParams);
  EXPECT_EQ(s.NoteCount, 9);
  EXPECT_EQ(s.ScaleKind, 2);
  EXPECT_EQ(MelodySaveMask(0b100000001), "100000001");
  EXPECT_EQ(MelodySaveMask(3), "000000011");
}

// The readings' settings: a pupil keeps them in her row, the desktop user in
// the registry; the stored vocal range has its lowest note in the high byte.
TEST_F(MelodyProgram, ReadingSettingsSurviveForAPupilAndForTheDesktopUser) {
  TUser bruno;
  bruno.Name = QStringLiteral("Bruno");
  bruno.Code = Count(QString::fromUtf8("SELECT \"Code\" FROM VocarUser WHERE \"Prénom\" = 'Bruno'"));
  ASSERT_GT(bruno.Code, 0);
  Row(QString::fromUtf8("UPDATE VocarUser SET \"VocalRange\" = 13635 WHERE \"Prénom\" = 'Bruno'"));  // 0x3543
  TMelodySettings s = LoadMelodySettings(bruno, 4);
  EXPECT_EQ(s.VocalRange & 0xFF, 53);
  EXPECT_EQ(s.VocalRange >> 8, 67);
  // A low byte of 25 or less leaves the default highest note; a highest note
  // not above the lowest becomes lowest + 12.
  EXPECT_EQ(StoredVocalRangeToWord(0x3010, 53 | (67 << 8)), 0x30 | (67 << 8));
  EXPECT_EQ(StoredVocalRangeToWord(0x5040, 53 | (67 << 8)), 0x50 | (0x5C << 8));

  for (TUser user : {bruno, TUser{}}) {
    SCOPED_TRACE(user.Code);
    TMelodySettings out = LoadMelodySettings(user, 5);
    out.VocalRange = 48 | (72 << 8);
    out.InstrumentalRange = 55 | (90 << 8);
    out.VocalVolume = 70;
    out.FilterOn = true;
    out.BoosterOn = true;
    out.BoosterCoef = 2;
    out.FilterBandPass = (120u << 16) | 2500u;
    out.Transposition = -2;
    out.Clef1 = 7;
    out.NoteCount = 9;
    out.SoftSoundTimbre = 1;
    out.SoftNoteVolume = 80;
    out.SoftClickVolume = 40;
    ASSERT_TRUE(SaveMelodySettings(user, out, QStringLiteral("111111111")));
    const TMelodySettings in = LoadMelodySettings(user, 5);
    EXPECT_EQ(in.VocalRange, out.VocalRange);
    EXPECT_EQ(in.InstrumentalRange, out.InstrumentalRange);
    EXPECT_EQ(in.VocalVolume, 70);
    EXPECT_TRUE(in.FilterOn);
    EXPECT_TRUE(in.BoosterOn);
    EXPECT_EQ(in.BoosterCoef, 2);
    EXPECT_EQ(in.FilterBandPass, out.FilterBandPass);
    EXPECT_EQ(in.Transposition, -2);
    EXPECT_EQ(in.InstrumentClef, 7);
    EXPECT_EQ(in.Clef1, 7);  // the instrument's clef in an instrumental reading
    EXPECT_EQ(in.NoteCount, 9);
    EXPECT_EQ(in.SoftSoundTimbre, 1);
    EXPECT_EQ(in.SoftNoteVolume, 80);
    EXPECT_EQ(in.SoftClickVolume, 40);
  }
  // Bruno's went to his row, in the stored form of the vocal range.
  EXPECT_EQ(Count(QString::fromUtf8("SELECT \"VocalRange\" FROM VocarUser WHERE \"Prénom\" = 'Bruno'")),
            (48 << 8) | 72);
  TRegistry reg(RegistryRoot::CurrentUser);
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Vocaris"));
  EXPECT_EQ(reg.ReadInteger("InstRange").value_or(0), 55 | (90 << 8));
}

TEST(MelodySettings, ClosingWithoutAutomaticSavingAndNothingStoredWritesNothing) {
  TUser nobody;
  TMelodySettings s = LoadMelodySettings(nobody);
  s.AutoSaveParams = false;
  EXPECT_FALSE(SaveMelodyAutoSaveParamsFlag(nobody, s));
  TRegistry reg(RegistryRoot::CurrentUser);
  EXPECT_FALSE(reg.OpenKeyReadOnly("Software\\Vocaris\\Cantabo") && reg.ReadBinaryData("Param4").has_value());
}

TEST(MelodyResult, SessionNamesFollowTheVoicesAndTheAnswerMode) {
  struct Case {
    int voices;
    bool poly;
    int mode;
    const char* name;
  } cases[] = {{1, false, 1, "Cantabo 1 voix"}, {1, false, 0, "Cantabo 1 voix"}, {1, false, 3, "Cantabo instr"},
               {1, false, 5, "Cantabo instr"},  {1, false, 4, "Cantabo vocal"},  {3, true, 1, "Cantabo 3 voix"}};
  TCantabo g;
  TMelodySettings s;
  for (const Case& c : cases) {
    TResultat r;
    FillMelodyResult(r, g, c.voices, c.poly, c.mode, s);
    EXPECT_EQ(r.SessionName, c.name);
    EXPECT_TRUE(r.Saved);  // nothing answered: nothing to store
  }
  g.AnswerCount = 8;
  g.SessionWrongNotes = 3;
  g.Score = 12;
  TResultat r;
  FillMelodyResult(r, g, 1, false, 1, s);
  EXPECT_FALSE(r.Saved);
  EXPECT_EQ(r.RightAnswers, 5);
  EXPECT_EQ(r.RangeLow, 60);
  EXPECT_EQ(r.RangeHigh, 84);
}

}  // namespace
}  // namespace vocaris

namespace vocaris {
namespace {

// The user block refused while the dictation is open brings the dictation
// back in front, maximised as it was, from behind the home screen or from
// the task bar.
TEST_F(MelodyProgram, ARefusalBringsTheOpenExerciseBackAsItWas) {
  TForm_Vocaris main;
  main.showMaximized();
  ASSERT_NO_FATAL_FAILURE(LogIn(main, "Anne"));
  TForm_Cantabo* w = Open(main, TForm_Cantabo::scMono);
  ASSERT_NE(w, nullptr);
  w->showMaximized();
  Settle();
  for (const bool minimised : {false, true}) {
    SCOPED_TRACE(minimised ? "minimised" : "behind");
    if (minimised) {
      w->showMinimized();
    } else {
      main.raise();
      main.activateWindow();
    }
    Settle();
    testing::Dialogs().Clear();
    PointAndClick(main.Block(kUserBlock));
    Settle();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isMaximized());
    EXPECT_FALSE(w->isMinimized());
  }
  w->close();
  Settle();
  main.close();
  Settle();
}

// Every window the menus of the melody dictation open, with one voice and with
// two, from its item and its shortcut, closed each way a pupil closes one;
// the window then still plays, marks and stores a melody.
TEST_F(MelodyProgram, EveryDialogOpensAndClosesEachWayAndTheSessionIsStillStored) {
  int rows = 0;
  for (const int choice : {TForm_Cantabo::scMono, TForm_Cantabo::scDuo}) {
    SCOPED_TRACE(choice);
    TForm_Vocaris main;
    ASSERT_NO_FATAL_FAILURE(LogIn(main, "Anne"));
    TForm_Cantabo* w = Open(main, choice);
    ASSERT_NE(w, nullptr);
    // Leaving, playing, pausing and the help pages are other tests' matter.
    const QList<QAction*> skip{w->Quitter1, w->Suivant,     w->Pause,       w->PlayGamme1, w->Sommaire1,
                               w->APropos,  w->ContexteF11, w->Vocaris2,    w->WebSiteItem, w->MicroStart};
    testing::TDialogSweep sweep(*w, [&](QAction* a) { return skip.contains(a); });
    ASSERT_TRUE(sweep.Run());
    const QStringList items = sweep.DialogItems();
    EXPECT_TRUE(items.contains(testing::PlainCaption(GetMessageText(135)))) << items.join(" | ").toStdString();
    EXPECT_GE(items.size(), 5) << items.join(" | ").toStdString();
    sweep.ExpectEachWayClosedEveryWindow();
    int escapeClosed = 0;
    for (const testing::TDialogSeen& s : sweep.Seen)
      escapeClosed += s.way == testing::TCloseWay::Escape && s.closed;
    EXPECT_GT(escapeClosed, 0);

    // A melody played, answered and kept at the close box.
    ASSERT_EQ(Form_Cantabo, w);
    PointAndClick(w->CommandButton);
    ASSERT_NO_FATAL_FAILURE(WaitPlayed(w));
    if (TPolyCantabo* poly = w->Canvas()->PolyEngine()) {
      for (int v = 1; v <= poly->VoiceCount; ++v)
        for (int i = 1; i <= w->Canvas()->NoteCount; ++i)
          WriteNote(w->Canvas()->Staffs()->Column(v, i)->Staff, poly->MelodyNotes[v][i]);
      testing::Move(w->Canvas(), QPointF(2, 2));
    } else {
      ASSERT_EQ(WriteMelody(w, {}), 0);
    }
    PointAndClick(w->AnswerButton);
    testing::Dialogs().Clear();
    testing::Dialogs().QueueAnswer(mrYes);
    w->close();
    Settle();
    Settle();
    EXPECT_EQ(Form_Cantabo, nullptr);
    EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), ++rows) << testing::Dialogs().ShownTexts().join(" | ").toStdString();
    main.close();
    Settle();
  }
}

}  // namespace
}  // namespace vocaris
