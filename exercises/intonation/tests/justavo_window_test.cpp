// The intonation window as the pupil uses it: opened from the main window's
// intonation block, its activities started and left with the buttons, and
// the answers given on the staff, on a MIDI keyboard (through the injector)
// and by voice (synthesised singing on the test capture source).
#include <gtest/gtest.h>

#include "controls/testing/french_texts.h"
#include "shell/testing/readable_texts.h"
#include <QFontMetrics>

#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <cstdio>

#include "controls/control_support.h"
#include "controls/bouton.h"
#include "controls/ctrl_tempo.h"
#include "controls/horloge.h"
#include "controls/tests/control_test_support.h"
#include "exercises/engine/exercise_engine.h"
#include "exercises/intonation/justavo_window.h"
#include "exercises/intonation/justavo_window_links.h"
#include "exercises/intonation/note_pad.h"
#include "exercises/intonation/piano_keyboard.h"
#include "exercises/intonation/reading_canvas.h"
#include "exercises/intonation/tests/answer_staff.h"
#include "foundation/message_tables.h"
#include "foundation/tests/language_guard.h"
#include "notation/music_control.h"
#include "notation/pitch_naming.h"
#include "platform/midi_out.h"
#include "platform/audio_in.h"
#include "platform/midi_in.h"
#include "platform/testing/colour_contrast.h"
#include "platform/testing/sung_voice.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"
#include "shell/testing/pupil_session.h"
#include "shell/filter_window.h"
#include "shell/main_window.h"
#include "shell/program_windows.h"
#include "shell/startup.h"
#include "shell/testing/installed_base.h"
#include "sound/dx_sound.h"
#include "sound/tuning_display.h"
#include "sound/wave_to_midi.h"

#include <QLabel>
#include <QLineEdit>

namespace vocaris {
namespace {

using testing::PointAndClick;
using testing::Settle;

void SaveJustavoShot(QWidget* w, const QString& name) {
  QDir().mkpath(::vocaris::testing::ScreenshotFolder());
  ASSERT_TRUE(w->grab().save(::vocaris::testing::ScreenshotFolder() + "/" + name));
  testing::ExpectLabelsReadable(w->window());
  testing::ExpectNoFrenchText(w->window());
}

using testing::WaitUntil;

class JustavoWindow : public testing::TPupilSession {
protected:
  JustavoWindow()
      : TPupilSession({"Bruno"}, TModule::Intonation, RegisterIntonationWindow,
                      [] { return static_cast<QWidget*>(Form_Justavo); }) {}
  TForm_Justavo* Open(TForm_Vocaris& main) { return testing::OpenExerciseBlock(main, kIntonationBlock, Form_Justavo); }
  TCustomIntonButton* ActivityButton(TForm_Justavo* w, TJustavoActivity a) {
    switch (a) {
      case jaDictation: return w->DictationButton;
      case jaPadReading: return w->ReadButton;
      case jaKeyboardReading: return w->InstrumentButton;
      default: return w->SingButton;
    }
  }
};

TEST_F(JustavoWindow, EveryActivityStartsFromItsButtonAsksAndReturnsInBothLanguages) {
  TForm_Vocaris main;
  for (uint8_t language : {0, 1}) {
    LanguageGuard guard(language);
    TForm_Justavo* w = Open(main);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(main.Router().WindowOpen[static_cast<int>(TModule::Intonation)]);
    w->Relabel();
    const QString lang = language == 0 ? QStringLiteral("fr") : QStringLiteral("en");
    EXPECT_EQ(w->Activity, jaNone);
    EXPECT_TRUE(w->Label_Activite->text().contains(GetMessageText(176)));
    for (TCustomIntonButton* b : {w->DictationButton, w->ReadButton, w->InstrumentButton, w->SingButton})
      EXPECT_TRUE(b->isVisible());
    ASSERT_NO_FATAL_FAILURE(SaveJustavoShot(w, "justavo_home_" + lang + ".png"));
    std::vector<TJustavoActivity> activities = {jaDictation, jaPadReading, jaKeyboardReading};
    if (SharedAudioCaptureAvailable) activities.push_back(jaSungReading);
    for (TJustavoActivity a : activities) {
      PointAndClick(ActivityButton(w, a));
      Settle();
      ASSERT_EQ(w->Activity, a);
      ASSERT_NE(w->Canvas(), nullptr);
      EXPECT_EQ(w->CommandState(), csStart);
      EXPECT_TRUE(w->ReturnButton->isVisible());
      EXPECT_TRUE(w->CommandButton->isVisible());
      EXPECT_FALSE(w->DictationButton->isVisible());
      EXPECT_EQ(w->HelpContext(), ActivityHelpContext(a));
      // Dictation answers on the right slot; the readings show there.
      EXPECT_EQ(w->Canvas()->Page()->SlotStaff(1, 3)->ClickMode, a == jaDictation ? 2 : 0);
      EXPECT_EQ(w->Systeme1->isEnabled(), true);
      PointAndClick(w->CommandButton);
      Settle();
      EXPECT_EQ(w->CommandState(), csReplay);
      ASSERT_EQ(w->Engine()->QuestionCount, 1);
      // A reading shows its question at once; dictation only plays it.
      EXPECT_EQ(w->AnswerSlotNote(), a == jaDictation ? 0 : w->Engine()->CurrentNote);
      // A relabel while the question waits writes "Correction" in the verdict
      // box: the shot's check reads it over the box's blue.
      QEvent languageChange(QEvent::LanguageChange);
      QApplication::sendEvent(w, &languageChange);
      EXPECT_EQ(w->Edit_1->text(), GetMessageText(265));
      const char* names[] = {"", "dictation", "pad", "keyboard", "sung"};
      ASSERT_NO_FATAL_FAILURE(SaveJustavoShot(w, QStringLiteral("justavo_%1_%2.png").arg(names[a], lang)));
      if (a == jaDictation) {
        // The device list opens under its hide button, whole and uncovered.
        ASSERT_TRUE(w->Changer1->isEnabled());
        w->Changer1->trigger();
        EXPECT_TRUE(w->ComboBox1->isVisible());
        EXPECT_FALSE(w->Button_Combo->geometry().intersects(w->ComboBox1->geometry()));
        EXPECT_GE(w->Button_Combo->height(), w->Button_Combo->sizeHint().height());
        EXPECT_GE(w->Button_Combo->width(), w->Button_Combo->sizeHint().width());
        EXPECT_TRUE(w->Button_Combo->parentWidget()->rect().contains(w->Button_Combo->geometry()));
        ASSERT_NO_FATAL_FAILURE(SaveJustavoShot(w, "justavo_device_list_" + lang + ".png"));
        PointAndClick(w->Button_Combo);
        EXPECT_FALSE(w->ComboBox1->isVisible());
      }
      PointAndClick(w->ReturnButton);
      Settle();
      EXPECT_EQ(w->Activity, jaNone);
      EXPECT_EQ(w->Canvas(), nullptr);
      EXPECT_TRUE(w->DictationButton->isVisible());
      EXPECT_FALSE(w->Systeme1->isEnabled());
    }
    PointAndClick(w->ExitButton);
    Settle();
    Settle();
    EXPECT_EQ(Form_Justavo, nullptr);
    EXPECT_FALSE(main.Router().WindowOpen[static_cast<int>(TModule::Intonation)]);
  }
}

// Note dictation on the staff: a right answer counts and offers "next"; the
// next click moves on; a wrong one counts; the same wrong note twice counts
// once; the right button replays only before the answer.
TEST_F(JustavoWindow, TheHomeScreenTakesTheScreenAndItsButtonsAreReadable) {
  TForm_Vocaris main;
  PointAndClick(main.Block(kIntonationBlock));
  TForm_Justavo* w = Form_Justavo;
  ASSERT_NE(w, nullptr);
  Settle();
  EXPECT_TRUE(w->isMaximized());

  // The client area of a maximised window on a 1366x768 screen: every line of
  // every activity button fits its face in a readable bold font.
  w->showNormal();
  w->resize(1366, 720);
  Settle();
  QFont font(QStringLiteral("Liberation Sans"));
  font.setBold(true);
  font.setPixelSize(20);
  const QFontMetrics fm(font);
  for (uint8_t language : {0, 1}) {
    LanguageGuard guard(language);
    w->Relabel();
    Settle();
    for (TCustomIntonButton* b : {w->DictationButton, w->ReadButton, w->InstrumentButton, w->SingButton}) {
      const QRectF face = b->FaceRect().adjusted(5, 4, -5, -4);
      const QStringList lines = b->Caption().split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts);
      EXPECT_LE(fm.height() * lines.size(), face.height()) << b->Caption().toStdString();
      for (const QString& line : lines)
        EXPECT_LE(fm.horizontalAdvance(line.simplified()), face.width()) << line.toStdString();
    }
  }
}

// Near the window's smallest width, on a laptop's screen and on a wide one,
// in both languages and every activity: the pad and the piano stay left of
// the score board, nothing of the board, the clock, the tempo, the buttons and
// the answer's verdict ("trop haut") meets anything else, the labels are
// whole, the scale's mode stands with its descenders inside the temple's base
// band, and the pitch meter stands right of the staff's end.
TEST_F(JustavoWindow, NothingOverlapsOrIsCutFromTheNarrowestWindowToAWideScreen) {
  TForm_Vocaris main;
  TForm_Justavo* w = Open(main);
  ASSERT_NE(w, nullptr);
  std::vector<TJustavoActivity> activities = {jaDictation, jaPadReading, jaKeyboardReading};
  if (SharedAudioCaptureAvailable) activities.push_back(jaSungReading);
  const char* names[] = {"", "dictation", "pad", "keyboard", "sung"};
  for (TJustavoActivity a : activities) {
    PointAndClick(ActivityButton(w, a));
    Settle();
    ASSERT_EQ(w->Activity, a);
    PointAndClick(w->CommandButton);
    Settle();
    if (a == jaDictation) w->ToggleFullKeyboard();
    w->ModeVoir->setChecked(true);
    for (const QSize size : {QSize(796, 600), QSize(800, 740), QSize(1366, 740), QSize(1920, 1050)})
      for (uint8_t language : {0, 1}) {
        LanguageGuard guard(language);
        w->Relabel();
        w->resize(size);
        Settle();
        // The longest verdict the window writes beside the canvas.
        w->Label_Activite->setText(GetMessageText(92).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        w->LayoutControls();
        const std::string where = std::string(names[a]) + " at " + std::to_string(size.width()) + "x" +
                                  std::to_string(size.height()) + ", language " + std::to_string(language);
        const QRect inside = w->Panel321->rect();
        std::vector<std::pair<QRect, std::string>> rects;
        auto add = [&](QWidget* x, const std::string& name) {
          if (!x || !x->isVisible()) return;
          rects.push_back({x->geometry(), name});
          EXPECT_TRUE(inside.contains(x->geometry())) << where << ": " << name;
        };
        add(w->Pad(), "pad");
        add(w->FullKeyboard(), "keyboard");
        add(w->Edit_1, "verdict");
        add(w->Label_Juste, "right label");
        add(w->Edit_Juste, "right");
        add(w->Label_Total, "total label");
        add(w->Edit_Total, "total");
        add(w->Label_Note, "score label");
        add(w->Edit_Note, "score");
        add(w->Clock, "clock");
        add(w->CTempo1, "tempo");
        add(w->Label_Activite, "activity text");
        for (QWidget* b : std::initializer_list<QWidget*>{w->ExitButton, w->ReturnButton, w->CommandButton,
                                                           w->SolutionButton})
          add(b, "button");
        for (size_t i = 0; i < rects.size(); ++i)
          for (size_t j = i + 1; j < rects.size(); ++j)
            EXPECT_FALSE(rects[i].first.intersects(rects[j].first))
                << where << ": " << rects[i].second << " meets " << rects[j].second;
        // Nothing but the pad or the piano under the canvas's page.
        for (const auto& [r, name] : rects)
          if (name != "pad" && name != "keyboard" && name != "activity text")
            EXPECT_FALSE(r.intersects(w->Canvas()->geometry())) << where << ": " << name;
        for (QLabel* l : {w->Label_Juste, w->Label_Total, w->Label_Note, w->Label_Activite}) {
          const QSize text = l->fontMetrics().size(0, l->text());
          EXPECT_LE(text.width(), l->width()) << where << ": \"" << l->text().toStdString() << "\"";
          EXPECT_LE(text.height(), l->height()) << where << ": \"" << l->text().toStdString() << "\"";
        }
        // The scale label in the page's base band, where the piano (moved up
        // over the band on a short screen, the more with a grand staff) leaves
        // it uncovered.
        auto expectScaleLabelSeen = [&](const std::string& staves) {
          TNotaCadre* canvas = w->Canvas();
          QLabel* scale = canvas->ScaleLabel;
          EXPECT_TRUE(scale->isVisible()) << where << staves;
          EXPECT_FALSE(scale->text().isEmpty()) << where << staves;
          const QRect band(0, canvas->BaseTop(), canvas->width(), canvas->Sizes().baseHeight);
          EXPECT_TRUE(band.contains(scale->geometry()))
              << where << staves << ": \"" << scale->text().toStdString() << "\" from " << scale->y() << " to "
              << scale->geometry().bottom() << ", band from " << band.top() << " to " << band.bottom();
          EXPECT_LE(scale->fontMetrics().height(), scale->height()) << where << staves;
          if (QWidget* piano = w->FullKeyboard(); piano && piano->isVisible())
            EXPECT_FALSE(QRect(scale->mapTo(w->Panel321, QPoint(0, 0)), scale->size()).intersects(piano->geometry()))
                << where << staves << ": the piano covers \"" << scale->text().toStdString() << "\"";
        };
        expectScaleLabelSeen("");
        if (size == QSize(1366, 740) && a == jaDictation) {
          w->double1->trigger();
          Settle();
          w->ModeVoir->setChecked(true);
          expectScaleLabelSeen(", grand staff");
          ASSERT_NO_FATAL_FAILURE(
              SaveJustavoShot(w, QStringLiteral("justavo_dictation_grand_1366x740_%1.png").arg(language == 1 ? "en" : "fr")));
          w->Simple->trigger();
          Settle();
          w->ModeVoir->setChecked(true);
        }
        if (TWaveToMidiControl* d = w->PitchDetector(); d && d->TuningView() && d->TuningView()->isVisible()) {
          const TVoidStaff* end = w->Canvas()->Page()->Staffs()->ClosingSegments[1];
          ASSERT_NE(end, nullptr);
          const int staffEnd = end->mapToGlobal(QPoint(end->width(), 0)).x();
          EXPECT_GE(d->TuningView()->mapToGlobal(QPoint(0, 0)).x(), staffEnd) << where;
        }
        if (size.width() >= 1366)
          ASSERT_NO_FATAL_FAILURE(SaveJustavoShot(w, QStringLiteral("justavo_%1_%2_%3.png")
                                                         .arg(names[a])
                                                         .arg(size.width())
                                                         .arg(language == 1 ? "en" : "fr")));
      }
    w->ModeVoir->setChecked(false);
    if (a == jaDictation) w->ToggleFullKeyboard();
    PointAndClick(w->ReturnButton);
    Settle();
    ASSERT_EQ(w->Activity, jaNone);
  }
  w->close();
  Settle();
}

// The command buttons' captions read at 4.5:1 over the whole of their faces,
// from one end of the gradient to the other.
TEST_F(JustavoWindow, TheCommandButtonsCaptionsReadOverTheirWholeFaces) {
  TForm_Vocaris main;
  TForm_Justavo* w = Open(main);
  ASSERT_NE(w, nullptr);
  for (TCustomIntonButton* b : {w->ExitButton, w->ReturnButton, w->CommandButton, w->SolutionButton}) {
    ASSERT_NE(b, nullptr);
    for (const TColor face : {b->ButtonColor, b->ButtonColor1})
      EXPECT_GE(testing::ContrastRatio(ToQColor(b->FontColor), ToQColor(face)), 4.5)
          << b->objectName().toStdString() << " " << std::hex << face;
  }
  w->close();
}

// The note the pupil reads or writes stands out from its page in every
// frame colour, as text must (4.5:1), and from the staff's ink.
TEST_F(JustavoWindow, TheNoteIsReadableOnEveryPage) {
  TForm_Vocaris main;
  TForm_Justavo* w = Open(main);
  ASSERT_NE(w, nullptr);
  PointAndClick(w->DictationButton);
  Settle();
  for (int frame = 1; frame <= 4; ++frame) {
    w->ApplyFrameColour(frame);
    EXPECT_GE(testing::ContrastRatio(w->NoteColour, w->PageColour), 4.5) << "frame " << frame;
    EXPECT_GE(testing::ContrastRatio(w->NoteColour, w->InkColour), 1.1) << "frame " << frame;
    EXPECT_EQ(w->Canvas()->Page()->SlotStaff(1, 3)->NoteColor, w->NoteColour) << "frame " << frame;
  }
  w->close();
  Settle();
}

// In dictation the column where the answer goes shows before the pointer
// gets there: tinted between its lines, while the two previous notes stand on
// the page itself; the readings, where nothing is written, tint nothing.
TEST_F(JustavoWindow, TheDictationsAnswerColumnShowsWhereToWrite) {
  TForm_Vocaris main;
  TForm_Justavo* w = Open(main);
  ASSERT_NE(w, nullptr);
  for (TJustavoActivity a : {jaDictation, jaPadReading}) {
    PointAndClick(ActivityButton(w, a));
    Settle();
    PointAndClick(w->CommandButton);
    Settle();
    testing::Move(w->ExitButton, QPointF(2, 2));  // the pointer away from the staves
    Settle();
    const QColor page = w->Canvas()->Page()->PageColour;
    auto between = [&](int slot) {
      TStaff* st = w->Canvas()->Page()->SlotStaff(1, slot);
      const QImage image = st->grab().toImage();
      // Half a space under the top line, at the column's left.
      return image.pixelColor(2, st->TopLineY - st->y() + st->Interline / 2);
    };
    for (int slot : {1, 2}) EXPECT_EQ(between(slot).rgb(), page.rgb()) << "slot " << slot;
    if (a == jaDictation) {
      const QColor tint = between(3);
      EXPECT_NE(tint.rgb(), page.rgb());
      EXPECT_EQ(tint.rgb(), AnswerColumnTint(page, w->NoteColour).rgb());
      // The note written there still reads.
      EXPECT_GE(testing::ContrastRatio(w->NoteColour, tint), 4.0);
    } else {
      EXPECT_EQ(between(3).rgb(), page.rgb());
    }
    PointAndClick(w->ReturnButton);
    Settle();
  }
  w->close();
  Settle();
}

TEST_F(JustavoWindow, DictationIsAnsweredOnTheStaff) {
  TForm_Vocaris main;
  TForm_Justavo* w = Open(main);
  ASSERT_NE(w, nullptr);
  PointAndClick(w->DictationButton);
  Settle();
  w->FeuVert->setChecked(true);  // the page shows right and wrong
  PointAndClick(w->CommandButton);
  Settle();
  TJustavo* e = w->Engine();
  ASSERT_NE(e, nullptr);
  const int target = e->CurrentNote;
  ASSERT_TRUE(ClickNoteOnAnswerStaff(w, target));
  EXPECT_EQ(w->Canvas()->PageColour, QColor(0, 0x80, 0));
  EXPECT_EQ(e->AnswerCount, 1);
  EXPECT_EQ(e->RightCount, 1);
  EXPECT_TRUE(w->Answered);
  EXPECT_EQ(w->CommandState(), csNext);
  EXPECT_EQ(w->Edit_Note->text(), "20");
  EXPECT_EQ(w->Edit_1->text(), GetMessageText(193));
  ASSERT_NO_FATAL_FAILURE(SaveJustavoShot(w, "justavo_dictation_answered_fr.png"));
  // The next click on the staff asks the next note (the automatic mode is on).
  ClickNoteOnAnswerStaff(w, target);
  EXPECT_EQ(e->QuestionCount, 2);
  EXPECT_EQ(w->Canvas()->PageColour, w->PageColour);
  EXPECT_FALSE(w->Answered);
  EXPECT_EQ(e->AnswerCount, 1);
  const int second = e->CurrentNote;
  // A neighbour of the note that the staff can show.
  bool clicked = false;
  for (int d : {2, -2, 1, -1, 3, -3, 4, -4})
    if (!clicked) clicked = ClickNoteOnAnswerStaff(w, second + d);
  ASSERT_TRUE(clicked);
  EXPECT_EQ(e->AnswerCount, 2);
  EXPECT_EQ(e->WrongCount, 1);
  EXPECT_EQ(w->Edit_Note->text(), "10");
  EXPECT_EQ(w->Edit_1->text(), GetMessageText(192));
}

// In dictation the two left columns show the previous notes in the ink and
// sound the pitch clicked on them; only the right column, in the note
// colour, takes the answer.
TEST_F(JustavoWindow, DictationColumnsShowPreviousNotesInInkAndTheMiddleOneSounds) {
  auto out = std::dynamic_pointer_cast<TRecordingMidiDevice>(MidiOutDevice(0));
  ASSERT_TRUE(out);
  TForm_Vocaris main;
  TForm_Justavo* w = Open(main);
  ASSERT_NE(w, nullptr);
  PointAndClick(w->DictationButton);
  Settle();
  PointAndClick(w->CommandButton);
  Settle();
  TJustavo* e = w->Engine();
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(ClickNoteOnAnswerStaff(w, e->CurrentNote));
  ClickNoteOnAnswerStaff(w, e->CurrentNote);  // the next question
  TStaff* middle = w->Canvas()->Page()->SlotStaff(1, 2);
  TStaff* answer = w->Canvas()->Page()->SlotStaff(1, 3);
  EXPECT_NE(middle->NoteColor, answer->NoteColor);
  EXPECT_EQ(middle->NoteColor, w->Canvas()->InkColour);
  EXPECT_EQ(answer->NoteColor, w->NoteColour);
  const int answers = e->AnswerCount;
  out->Clear();
  testing::Move(middle, QPointF(middle->width() / 2.0, middle->height() / 2.0));
  testing::Click(middle, QPointF(middle->width() / 2.0, middle->height() / 2.0));
  int noteOns = 0;
  WaitUntil(
      [&] {
        noteOns = 0;
        for (uint32_t m : out->Messages()) noteOns += (m & 0xF0) == 0x90 && ((m >> 16) & 0x7F) != 0;
        return noteOns > 0;
      },
      60000);
  EXPECT_GE(noteOns, 1) << "locked " << middle->Locked << " mode " << int(middle->ClickMode) << " visible "
                        << middle->NoteVisible;
  EXPECT_EQ(e->AnswerCount, answers);  // a sound, not an answer
}

// Instrumental reading: the full keyboard window's piano and a MIDI keyboard
// (through that window) answer; a right key counts and is marked, its
// release moves on, a wrong key counts once.
TEST_F(JustavoWindow, KeyboardReadingIsAnsweredOnThePianoAndOnAMidiKeyboard) {
  auto keyboard = std::dynamic_pointer_cast<TInjectedMidiIn>(MidiInDevice(0));
  ASSERT_TRUE(keyboard);
  TForm_Vocaris main;
  TForm_Justavo* w = Open(main);
  ASSERT_NE(w, nullptr);
  PointAndClick(w->InstrumentButton);
  Settle();
  TForm_GrandClavier* full = w->FullKeyboard();
  ASSERT_NE(full, nullptr);
  EXPECT_TRUE(full->isVisible());
  EXPECT_GE(full->MidiInputCount(), 1u);
  // Its caption holds its letters whole, descenders included, above the keys.
  const QFontMetrics letters = full->Caption->fontMetrics();
  EXPECT_GE(full->Caption->height(), letters.height() + 2);
  EXPECT_LE(full->Caption->geometry().bottom(), full->Piano()->geometry().top());
  full->PauseMs = 0;
  // The piano spans the range and a key more on each side (widened to white keys).
  const TPianoRange expected = PianoRangeOf((w->Range & 0xFF) - 1, (w->Range >> 8) + 1);
  EXPECT_EQ(full->Piano()->Range().low, expected.low);
  EXPECT_EQ(full->Piano()->Range().high, expected.high);
  PointAndClick(w->CommandButton);
  Settle();
  TJustavo* e = w->Engine();
  const uint32_t target = e->CurrentNote;
  auto play = [&](uint32_t note, bool down) {
    keyboard->Inject((down ? 0x500090u : 0x400080u) | (note << 8));
    keyboard->Flush();
    WaitUntil([] { return false; }, 60);
    Settle();
  };
  play(target, true);
  EXPECT_EQ(e->RightCount, 1);
  EXPECT_TRUE(w->Answered);
  EXPECT_EQ(full->Piano()->MarkedNote, static_cast<int>(target));
  play(target, false);  // the key released: next question
  EXPECT_EQ(e->QuestionCount, 2);
  EXPECT_FALSE(w->Answered);
  EXPECT_EQ(full->Piano()->MarkedNote, 0);
  // A wrong key clicked on the piano, twice: counted once, marked wrong.
  const int next = e->CurrentNote;
  const int wrong = next + 1 <= full->Piano()->Range().high ? next + 1 : next - 1;
  TPianoKey* key = full->Piano()->Key(wrong);
  ASSERT_NE(key, nullptr);
  PointAndClick(key, QPointF(key->width() / 2.0, key->height() * 0.4));
  Settle();
  PointAndClick(key, QPointF(key->width() / 2.0, key->height() * 0.4));
  Settle();
  EXPECT_EQ(e->WrongCount, 1);
  EXPECT_EQ(e->AnswerCount, 2);
  EXPECT_EQ(key->State, 2);
  EXPECT_EQ(w->Label_Activite->text(), GetMessageText(89).replace('\r', '\n'));
  EXPECT_EQ(w->Edit_Total->text(), "2");
  EXPECT_EQ(w->Edit_Note->text(), "10");
  // The right key with the mouse.
  TPianoKey* right = full->Piano()->Key(next);
  PointAndClick(right, QPointF(right->width() / 2.0, right->height() * 0.4));
  Settle();
  EXPECT_EQ(e->RightCount, 2);
  ASSERT_NO_FATAL_FAILURE(SaveJustavoShot(w, "justavo_keyboard_answered_fr.png"));
  // Dragging the keyboard's caption switches to the whole keyboard and back;
  // the keyboard itself stays where it is.
  auto dragCaption = [&] {
    TKeyboardCaption* caption = w->FullKeyboard()->Caption;
    const QPoint at = w->FullKeyboard()->pos();
    QTest::mousePress(caption, Qt::LeftButton, {}, QPoint(20, 5));
    QTest::mouseMove(caption, QPoint(60, 12));
    QTest::mouseMove(caption, QPoint(90, 14));
    QTest::mouseRelease(caption, Qt::LeftButton, {}, QPoint(90, 14));
    Settle();
    EXPECT_EQ(w->FullKeyboard()->pos().y(), at.y());
  };
  dragCaption();
  EXPECT_TRUE(w->sizeClavier->isChecked());
  EXPECT_EQ(w->FullKeyboard()->Piano()->Range().low, 21);
  EXPECT_EQ(w->FullKeyboard()->Piano()->Range().high, 108);
  dragCaption();
  EXPECT_FALSE(w->sizeClavier->isChecked());
  EXPECT_EQ(w->FullKeyboard()->Piano()->Range().low, expected.low);
  // The close box keeps the keyboard and switches middle C's label to a picture and back.
  const bool picture = MiddleCPicture;
  TKeyboardCaption* caption = w->FullKeyboard()->Caption;
  QTest::mouseClick(caption, Qt::LeftButton, {}, caption->CloseBox().center());
  Settle();
  EXPECT_NE(MiddleCPicture, picture);
  EXPECT_TRUE(w->FullKeyboard() != nullptr && w->FullKeyboard()->isVisible());
  w->sizeClavier->setChecked(true);  // middle C on the keyboard
  Settle();
  ASSERT_NO_FATAL_FAILURE(SaveJustavoShot(w, "justavo_keyboard_middle_c_picture_fr.png"));
  QTest::mouseClick(w->FullKeyboard()->Caption, Qt::LeftButton, {}, w->FullKeyboard()->Caption->CloseBox().center());
  EXPECT_EQ(MiddleCPicture, picture);
  // Home and into dictation: the verdict box waits in its own blue, not in
  // the last answer's green.
  PointAndClick(w->ReturnButton);
  Settle();
  PointAndClick(w->DictationButton);
  Settle();
  ASSERT_EQ(w->Activity, jaDictation);
  ASSERT_TRUE(w->Edit_1->isVisible());
  const QImage verdict = w->Edit_1->grab().toImage();
  EXPECT_EQ(QColor(verdict.pixel(verdict.width() / 2, verdict.height() / 2)), QColor(0, 0, 0xff));
}

TEST(PianoKeyboard, RangeWidenedToWhiteKeysAndKeyPlaces) {
  const TPianoRange r = PianoRangeOf(61, 70);
  EXPECT_EQ(r.low, 60);
  EXPECT_EQ(r.high, 71);
  EXPECT_EQ(r.whiteCount, 7);
  const TPianoRange all = PianoRangeOf(21, 108);
  EXPECT_EQ(all.whiteCount, 52);
  const std::vector<int> lefts = PianoKeyLefts(r, 20);
  EXPECT_EQ(lefts[0], 0);                // C
  EXPECT_EQ(lefts[2], 20);               // D
  EXPECT_EQ(lefts[5], 60);               // F after E
  EXPECT_EQ(lefts[1], 12);               // C sharp: round(20 x 0.608)
  EXPECT_EQ(lefts[11], 120);             // B
}

// Pad reading: the pad's cells and a MIDI keyboard (through the pad) name
// the note shown; a white key names it in any octave, a black key shows the
// solution; the same wrong cell twice counts once.
TEST_F(JustavoWindow, PadReadingIsAnsweredOnThePadAndOnAMidiKeyboard) {
  auto keyboard = std::dynamic_pointer_cast<TInjectedMidiIn>(MidiInDevice(0));
  ASSERT_TRUE(keyboard);
  TForm_Vocaris main;
  TForm_Justavo* w = Open(main);
  ASSERT_NE(w, nullptr);
  PointAndClick(w->ReadButton);
  Settle();
  // Pad reading is in C major: the key signature stays empty.
  EXPECT_EQ(w->Canvas()->Page()->KeyCount(1), 0);
  TForm_Lecture* pad = w->Pad();
  ASSERT_NE(pad, nullptr);
  EXPECT_TRUE(pad->isVisible());
  EXPECT_GE(pad->MidiInputCount(), 1u);
  pad->PauseMs = 0;
  PointAndClick(w->CommandButton);
  Settle();
  EXPECT_EQ(pad->Label1->text(), GetMessageText(78));
  TJustavo* e = w->Engine();
  auto cellCentre = [pad](int cell) {
    return QPointF((cell - 0.5) * pad->CellWidth, TForm_Lecture::kCellHeight / 2.0);
  };
  // The same letter two octaves up names the note.
  const uint32_t key = (e->CurrentNote % 12) + 84;
  keyboard->Inject(0x500090u | (key << 8));
  keyboard->Flush();
  ASSERT_TRUE(WaitUntil([e] { return e->AnswerCount == 1; }, 60000));
  EXPECT_EQ(e->RightCount, 1);
  EXPECT_EQ(pad->Label1->text(), GetMessageText(74));
  keyboard->Inject(0x000090u | (key << 8));  // velocity 0: released, next question
  keyboard->Flush();
  ASSERT_TRUE(WaitUntil([e] { return e->QuestionCount == 2; }, 60000));
  // A wrong cell, twice: counted once.
  const int letter = NoteLetterIndex(e->CurrentNote, 1);
  const int wrong = letter == 1 ? 2 : 1;
  PointAndClick(pad, cellCentre(wrong));
  PointAndClick(pad, cellCentre(wrong));
  Settle();
  EXPECT_EQ(e->AnswerCount, 2);
  EXPECT_EQ(e->WrongCount, 1);
  // The right cell, with the mouse.
  PointAndClick(pad, cellCentre(letter));
  Settle();
  EXPECT_EQ(e->RightCount, 2);
  EXPECT_EQ(e->AnswerCount, 3);
  ASSERT_NO_FATAL_FAILURE(SaveJustavoShot(w, "justavo_pad_answered_fr.png"));
  // The text line asks the next question; a black key shows the solution.
  PointAndClick(pad, QPointF(pad->width() / 2.0, TForm_Lecture::kCellHeight + 10));
  Settle();
  EXPECT_EQ(e->QuestionCount, 3);
  keyboard->Inject(0x503D90u);  // C sharp
  keyboard->Flush();
  ASSERT_TRUE(WaitUntil([w] { return w->Answered; }, 60000));
  EXPECT_EQ(e->AnswerCount, 3);  // the solution counts nothing
  EXPECT_TRUE(pad->Label1->text().startsWith(GetMessageText(303)));
}

// Sung reading: the detector hears a synthesised voice; the note counts once,
// when the singer stops; a right note moves on by itself; a note too high
// counts wrong and says so.
TEST_F(JustavoWindow, SungReadingHearsTheNoteWhenItEnds) {
  auto sung = std::make_shared<std::atomic<int>>(0);
  SetCaptureSource(testing::LiveSinger(sung), 1.0);
  TForm_Vocaris main;
  if (!SharedAudioCaptureAvailable) GTEST_SKIP() << "no capture";
  TForm_Justavo* w = Open(main);
  ASSERT_NE(w, nullptr);
  PointAndClick(w->SingButton);
  Settle();
  ASSERT_EQ(w->Activity, jaSungReading);
  ASSERT_NE(w->PitchDetector(), nullptr);
  EXPECT_EQ(w->PitchDetector(), SharedWaveToMidi());
  // The filter window serves this window; the sound support shows its volume.
  ASSERT_NE(FilterForm(), nullptr);
  EXPECT_EQ(FilterForm()->OwnerWindow(), w->Handle());
  EXPECT_TRUE(w->Filtre->isVisible());
  EXPECT_EQ(w->SoundSupportWindow() != nullptr, w->SoundSupport1->isChecked());
  if (w->SoundSupportWindow()) {
    w->SoundSupportWindow()->TrackBarVolume->setValue(77);
    EXPECT_EQ(w->PitchDetector()->ToneVolume(), 77);
  }
  PointAndClick(w->CommandButton);
  Settle();
  TJustavo* e = w->Engine();
  const int target = e->CurrentNote;
  EXPECT_GE(target, w->VocalRange & 0xFF);
  EXPECT_LE(target, w->VocalRange >> 8);
  sung->store(target);
  ASSERT_TRUE(WaitUntil([w, target] { return w->HeldPitch().Held() == target; }, 20000));
  EXPECT_EQ(e->AnswerCount, 0);  // still held: not yet an answer
  sung->store(0);
  ASSERT_TRUE(WaitUntil([e] { return e->AnswerCount == 1; }, 20000));
  EXPECT_EQ(e->RightCount, 1);
  EXPECT_EQ(e->QuestionCount, 2);  // a right sung note moves on
  const int next = e->CurrentNote;
  sung->store(next + 2);
  ASSERT_TRUE(WaitUntil([w, next] { return w->HeldPitch().Held() == next + 2; }, 20000));
  sung->store(0);
  ASSERT_TRUE(WaitUntil([e] { return e->AnswerCount == 2; }, 20000));
  EXPECT_EQ(e->WrongCount, 1);
  EXPECT_EQ(w->Label_Activite->text(), GetMessageText(92).replace('\r', '\n'));
  ASSERT_NO_FATAL_FAILURE(SaveJustavoShot(w, "justavo_sung_answered_fr.png"));
  PointAndClick(w->ReturnButton);
  Settle();
  EXPECT_EQ(SharedWaveToMidi(), nullptr);
  EXPECT_EQ(FilterFormUseCount(), 0);
  EXPECT_EQ(w->SoundSupportWindow(), nullptr);
  EXPECT_EQ(w->SupportVolume, 77);
}

// A sung answer is the note held: takes of a synthesised voice through the
// detector, five of each with their own phase, detune and noise. A release
// that slides one or two semitones away in its last 80 to 250 ms, a scoop up
// to the note and a vibrato count right; a wrong note held half a second,
// alone or after the right one, counts wrong on its side (and the pupil then
// sings the note plainly, which moves on).
TEST_F(JustavoWindow, ASungAnswerIsTheNoteHeldNotTheGlideOfItsRelease) {
  testing::TakeSinger singer;
  SetCaptureSource(singer.Generator(), 4.0, true);
  TForm_Vocaris main;
  if (!SharedAudioCaptureAvailable) GTEST_SKIP() << "no capture";
  TForm_Justavo* w = Open(main);
  ASSERT_NE(w, nullptr);
  PointAndClick(w->SingButton);
  Settle();
  ASSERT_NE(w->PitchDetector(), nullptr);
  PointAndClick(w->CommandButton);
  Settle();
  TJustavo* e = w->Engine();
  ASSERT_NE(e, nullptr);

  static constexpr double kGlides[5] = {0.08, 0.12, 0.16, 0.2, 0.25};
  auto release = [](double semitones) {
    return [semitones](int take) {
      const double glide = kGlides[take];
      return std::make_pair(std::function<double(double)>([glide, semitones](double t) {
                              return t < 0.8 ? 0.0 : semitones * (t - 0.8) / glide;
                            }),
                            0.8 + glide);
    };
  };
  auto steady = [](std::function<double(double)> f, double seconds) {
    return [f, seconds](int) { return std::make_pair(f, seconds); };
  };
  auto side = [](int take) { return take % 2 == 0 ? 2.0 : -2.0; };
  struct Voice {
    const char* name;
    std::function<std::pair<std::function<double(double)>, double>(int take)> shape;
    bool right;
  };
  const Voice voices[] = {
      {"plain", steady([](double) { return 0.0; }, 0.8), true},
      {"release up one semitone", release(1), true},
      {"release down one semitone", release(-1), true},
      {"release up two semitones", release(2), true},
      {"release down two semitones", release(-2), true},
      {"scoop from a semitone and a half under",
       steady([](double t) { return t < 0.15 ? -1.5 * (1 - t / 0.15) : 0.0; }, 0.9), true},
      {"vibrato of 40 cents at 5.5 Hz", steady([](double t) { return 0.4 * std::sin(2 * M_PI * 5.5 * t); }, 1.0),
       true},
      {"a wrong note held 0.5 s",
       [side](int take) {
         const double off = side(take);
         return std::make_pair(std::function<double(double)>([off](double) { return off; }), 0.5);
       },
       false},
      {"the right note, then another held 0.5 s",
       [side](int take) {
         const double off = side(take);
         return std::make_pair(std::function<double(double)>([off](double t) { return t < 0.6 ? 0.0 : off; }),
                               1.1);
       },
       false},
  };
  std::mt19937 rng(113);
  std::uniform_real_distribution<double> phase(0, 2 * M_PI), cents(-8, 8), noise(0.003, 0.02);
  QStringList tally;
  for (const Voice& voice : voices) {
    int asJudged = 0;
    QStringList missed;
    for (int take = 0; take < 5; ++take) {
      const int target = e->CurrentNote;
      const int answers = e->AnswerCount, right = e->RightCount;
      const auto [offset, seconds] = voice.shape(take);
      singer.Sing(target, {offset, seconds, phase(rng), cents(rng), noise(rng), static_cast<unsigned>(rng())});
      ASSERT_TRUE(WaitUntil([e, answers] { return e->AnswerCount > answers; }, 30000))
          << voice.name << " take " << take << ": no answer";
      ASSERT_EQ(e->AnswerCount, answers + 1) << voice.name << " take " << take;
      const bool judgedRight = e->RightCount > right;
      // A wrong answer says on which side it went: the side sung.
      const QString wrongSide = GetMessageText(side(take) > 0 ? 92 : 93).replace('\r', '\n');
      const bool ok = voice.right ? judgedRight : !judgedRight && w->Label_Activite->text() == wrongSide;
      asJudged += ok;
      if (!ok) missed << QString("take %1 on %2: %3").arg(take).arg(target).arg(w->Label_Activite->text());
      if (!judgedRight) {
        // The question stays until the note is sung right: the pupil sings it plainly.
        singer.Sing(target, {[](double) { return 0.0; }, 0.8, phase(rng), 0, 0.005, 7});
        ASSERT_TRUE(WaitUntil([e, answers] { return e->AnswerCount > answers + 1; }, 30000))
            << voice.name << " take " << take << ": no answer to the plain note after it";
        ASSERT_NE(e->CurrentNote, target) << voice.name << " take " << take << ": the plain note after it";
      }
    }
    tally << QString("%1: %2 of 5").arg(voice.name).arg(asJudged);
    EXPECT_EQ(asJudged, 5) << voice.name << ": " << missed.join("; ").toStdString();
  }
  std::printf("%s\n", tally.join("\n").toUtf8().constData());
  PointAndClick(w->ReturnButton);
  Settle();
}

// The computer keyboard's commands: Space starts and replays, S shows the
// solution, N moves on; in dictation D plays the reference note.
TEST_F(JustavoWindow, KeysCommandTheReading) {
  TForm_Vocaris main;
  TForm_Justavo* w = Open(main);
  ASSERT_NE(w, nullptr);
  PointAndClick(w->InstrumentButton);
  Settle();
  QTest::keyClick(w, Qt::Key_Space);
  Settle();
  ASSERT_EQ(w->Engine()->QuestionCount, 1);
  EXPECT_EQ(w->CommandState(), csReplay);
  QTest::keyClick(w, Qt::Key_S);
  Settle();
  EXPECT_TRUE(w->Answered);
  EXPECT_EQ(w->CommandState(), csNext);
  QTest::keyClick(w, Qt::Key_N);
  Settle();
  EXPECT_EQ(w->Engine()->QuestionCount, 2);
  EXPECT_FALSE(w->Answered);
  // The shortcuts label tells them.
  ::vocaris::testing::Dialogs().Clear();
  testing::Click(w->Label_ShortCut);
  EXPECT_TRUE(::vocaris::testing::Dialogs().ShownTexts().join('|').contains("S : voir la solution"));
}

TEST_F(JustavoWindow, LedgerLinesRebuildTheCanvasAndKeepTheQuestion) {
  TForm_Vocaris main;
  TForm_Justavo* w = Open(main);
  ASSERT_NE(w, nullptr);
  PointAndClick(w->InstrumentButton);
  Settle();
  PointAndClick(w->CommandButton);
  Settle();
  const int question = w->Engine()->CurrentNote;
  SendWindowMessage(w->Handle(), MsgLedgerLines, 1203, 0);
  Settle();
  EXPECT_EQ(w->LinesAbove, 12);
  EXPECT_EQ(w->LinesBelow, 3);
  EXPECT_EQ(w->Canvas()->LinesAbove, 12);
  EXPECT_EQ(w->Engine()->QuestionCount, 1);
  EXPECT_EQ(w->AnswerSlotNote(), question);
  EXPECT_EQ(w->Canvas()->Page()->SlotStaff(1, 3)->ClickMode, 0);
}

}  // namespace
}  // namespace vocaris
