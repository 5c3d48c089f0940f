/*
 * Tests TForm_SetNote, where the user points at a note on two staves, hears it and can make it the
 * engine's reference note. Pointing changes the current note (or the first voice's) at once, while
 * ReferenceNote waits for the apply button; closing puts the current note back either way. The
 * dialog deletes itself after closing, so the fixture follows it through a QPointer, and the
 * queued deletion has to be run before checking that it is gone. Owner messages are taken from the
 * test window, and started notes from the sound recorder.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "controls/control_support.h"
#include "controls/tests/control_test_support.h"
#include "exercises/engine/exercise_engine.h"
#include "exercises/intervals/interval_range.h"
#include "exercises/melody/melody_generators.h"
#include "exercises/melody/reference_note_dialog.h"
#include "sound/music_objects.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "notation/pitch_naming.h"
#include "platform/mm_timer.h"
#include "platform/window_messages.h"
#include "sound/tests/sound_test_support.h"

namespace vocaris {
namespace {

using namespace reference_rules;
using testing::TRecordedMessage;

// StaffOfNote gives 1 for treble, 2 for bass and 0 for neither. Note 60 can be pointed at on both
// staves but is written on the treble one, and 35 and 85 fall just outside the range shown.
TEST(ReferenceNoteRules, TheStavesCoverC2ToC6AndShowTheNotesBetween) {
  EXPECT_EQ(DiatonicStepToNote(StepOfPosition(true, kFirstPosition)), 84);
  EXPECT_EQ(DiatonicStepToNote(StepOfPosition(true, kLastPosition)), 60);
  EXPECT_EQ(DiatonicStepToNote(StepOfPosition(false, kFirstPosition)), 60);
  EXPECT_EQ(DiatonicStepToNote(StepOfPosition(false, kLastPosition)), 36);
  const struct {
    int note, staff;
  } cases[] = {{30, 0}, {35, 0}, {36, 2}, {59, 2}, {60, 1}, {69, 1}, {84, 1}, {85, 0}, {90, 0}};
  for (const auto& c : cases) EXPECT_EQ(StaffOfNote(c.note), c.staff) << c.note;
}

class ReferenceNote : public ::testing::Test {
protected:
  // 64 is the value that must return when a dialog closes. The recorder is shared, so notes from
  // earlier tests are cleared.
  void SetUp() override {
    engine.CurrentNote = 64;
    testing::Recorder(0)->Clear();
  }
  // The QPointer is null once the dialog has deleted itself, and deleting null does nothing. A
  // dialog still open is destroyed here, before the fixture's engine and window.
  void TearDown() override {
    delete dialog.data();
    InterfaceLanguage = 0;
  }
  TForm_SetNote* Open() {
    dialog = new TForm_SetNote(window.handle, &engine);
    dialog->show();
    return dialog;
  }
  // deleteLater queues a DeferredDelete event, which a plain processEvents call here would leave
  // waiting, so it is sent explicitly.
  static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  // A y on the staff whose position the pointer reads as `position`.
  static int YOf(const TStaff* s, int position) {
    for (int y = 0; y < s->height(); ++y)
      if (Round((y - s->HalfInterline / 2) / (s->Interline / 2.0)) == position) return y;
    return -1;
  }
  void Point(TStaff* s, int position) { testing::Move(s, QPointF(20, YOf(s, position))); }
  // A note-on with velocity 0 ends a note in MIDI, so it is not counted as a start.
  static std::vector<int> NotesOn() {
    std::vector<int> notes;
    for (uint32_t m : testing::Recorder(0)->Messages())
      if ((m & 0xF0) == 0x90 && (m >> 16) != 0) notes.push_back(static_cast<int>((m >> 8) & 0x7F));
    return notes;
  }
  // The notes begun once the players have run (up to `expected` of them).
  std::vector<int> NotesPlayed(size_t expected) {
    // After the expected notes the clock runs a little longer so that a surplus one shows up too.
    // With 0 expected the wait ends at once, and that extra time is the whole check for silence.
    // The result is cumulative since the recorder was last cleared.
    testing::RunUntil(clock, [&] { return NotesOn().size() >= expected; }, 3000);
    clock.AdvanceMs(20);
    QCoreApplication::processEvents();
    return NotesOn();
  }
  TVirtualClock clock;
  testing::TTestWindow window;
  TJustavo engine;
  QPointer<TForm_SetNote> dialog;
};

TEST_F(ReferenceNote, OpensOnTheReferenceNoteAndTellsTheOwner) {
  engine.ReferenceNote = 69;
  TForm_SetNote* d = Open();
  EXPECT_EQ(window.Take(), (std::vector<TRecordedMessage>{{MsgExerciseTakeOver, 0, 0},
                                                          {MsgDialogOpened, 0, d->Handle()}}));
  EXPECT_TRUE(d->TrebleStaff->NoteVisible);
  EXPECT_FALSE(d->BassStaff->NoteVisible);
  EXPECT_EQ(d->Step, 29);
  // The octave shown is note / 12 - 2 for the notes tested here: 69 gives 3 and 36 gives 1. What
  // the comments call C4 is therefore displayed with a 3.
  EXPECT_TRUE(d->Panel2->text().endsWith(" 3"));
  delete d;
  EXPECT_EQ(window.Take(), (std::vector<TRecordedMessage>{{MsgChildClosed, 11, 0}}));

  // Both notes lie outside 36 to 84, so the dialog opens with neither staff showing a note.
  for (uint8_t note : {uint8_t(30), uint8_t(90)}) {
    engine.ReferenceNote = note;
    d = Open();
    EXPECT_FALSE(d->TrebleStaff->NoteVisible || d->BassStaff->NoteVisible) << int(note);
    delete d;
  }
}

TEST_F(ReferenceNote, ThePointerSoundsAndNamesEachNewPositionOnce) {
  TForm_SetNote* d = Open();
  Point(d->TrebleStaff, 16);  // C4
  // Moving again within the same position must not start the note a second time.
  Point(d->TrebleStaff, 16);
  EXPECT_EQ(NotesPlayed(1), (std::vector<int>{60}));
  EXPECT_EQ(d->Panel2->text(), PitchClassName(0) + " 3");
  Point(d->BassStaff, 16);  // C2
  EXPECT_EQ(engine.CurrentNote, 36);
  EXPECT_TRUE(d->Panel2->text().endsWith(" 1"));
  EXPECT_EQ(NotesPlayed(2), (std::vector<int>{60, 36}));
  testing::Recorder(0)->Clear();
  // Positions 2 to 16 choose a note, from C6 down to C4 on this staff; these four lie outside and
  // must stay silent.
  for (int position : {0, 1, 17, 20}) Point(d->TrebleStaff, position);
  EXPECT_TRUE(NotesPlayed(0).empty());
  Point(d->TrebleStaff, 2);  // C6
  EXPECT_EQ(NotesPlayed(1), (std::vector<int>{84}));
}

TEST_F(ReferenceNote, AnAccidentalClickChangesTheNoteAndFixesIt) {
  TForm_SetNote* d = Open();
  Point(d->TrebleStaff, 10);  // B4
  ASSERT_EQ(engine.CurrentNote, 71);
  testing::Click(d->TrebleAccidental, Qt::RightButton);  // sharp
  EXPECT_EQ(engine.CurrentNote, 72);
  EXPECT_TRUE(d->NoteFixed);
  EXPECT_TRUE(d->Panel2->text().contains("-" + AccidentalName(1)));
  // Position 5 would otherwise choose note 79, but the accidental has fixed the note.
  Point(d->TrebleStaff, 5);
  EXPECT_EQ(engine.CurrentNote, 72);
}

// Two notes are pointed at before the cancel, so stepping back by one would give 60; the 64 from
// before opening must return.
TEST_F(ReferenceNote, CancelRestoresTheEnginesNotesYesMakesTheLastOneTheReference) {
  engine.ReferenceNote = 62;
  TForm_SetNote* d = Open();
  Point(d->TrebleStaff, 16);
  Point(d->TrebleStaff, 10);
  testing::Click(d->BitBtnAnnuler);
  Flush();
  EXPECT_TRUE(dialog.isNull());
  EXPECT_EQ(engine.ReferenceNote, 62);
  EXPECT_EQ(engine.CurrentNote, 64);

  d = Open();
  Point(d->TrebleStaff, 16);
  testing::Click(d->BitBtnAppliquer);
  EXPECT_EQ(engine.ReferenceNote, 60);
  EXPECT_EQ(engine.CurrentNote, 64);

  // "Yes" before any note sounded keeps the note shown.
  d = Open();
  testing::Click(d->BitBtnAppliquer);
  EXPECT_EQ(engine.ReferenceNote, 60);
}

// The default button sounds and shows 69 as if it had been pointed at, and the reference is set by
// the apply click that follows.
TEST_F(ReferenceNote, A440ThenYesSetsTheReferenceToA4) {
  engine.ReferenceNote = 60;
  TForm_SetNote* d = Open();
  testing::Click(d->BitBtn_Default);
  EXPECT_EQ(NotesPlayed(1), (std::vector<int>{69}));
  EXPECT_EQ(d->Panel2->text(), PitchClassName(9) + " 3");
  EXPECT_TRUE(d->TrebleStaff->NoteVisible);
  testing::Click(d->BitBtnAppliquer);
  EXPECT_EQ(engine.ReferenceNote, 69);
  EXPECT_EQ(engine.CurrentNote, 64);
}

TEST_F(ReferenceNote, LosingTheFocusClosesWithoutChangingTheReference) {
  engine.ReferenceNote = 65;
  TForm_SetNote* d = Open();
  Point(d->BassStaff, 8);
  // Drops the opening messages so that the last comparison covers the closing alone.
  window.Take();
  QEvent deactivate(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(d, &deactivate);
  Flush();
  EXPECT_TRUE(dialog.isNull());
  EXPECT_EQ(engine.ReferenceNote, 65);
  EXPECT_EQ(engine.CurrentNote, 64);
  EXPECT_EQ(window.Take(), (std::vector<TRecordedMessage>{{MsgChildClosed, 11, 0}}));
}

// This constructor also takes the voice's note, 55, which voice 1 must have again after applying.
// The voice's own program is expected back right after the move, while the dialog is still open.
TEST_F(ReferenceNote, WithVoicesTheFirstVoicePlaysWithTheScaleInstrumentAndGetsItsNoteBack) {
  TPolyCantabo poly(2);
  poly.ReferenceNote = 69;
  poly.ScaleInstrument = 41;
  poly.SetVoiceNote(1, 55);
  poly.VoiceNoteObjects[1]->Program = 5;
  auto* d = new TForm_SetNote(window.handle, 55, &poly);
  dialog = d;
  d->show();
  Point(d->TrebleStaff, 16);
  EXPECT_EQ(poly.VoiceCurrentNote[1], 60);
  EXPECT_EQ(d->Panel2->text(), PitchClassName(0) + " 3");
  EXPECT_EQ(poly.VoiceNoteObjects[1]->Program, 5);  // its own program back
  testing::Click(d->BitBtnAppliquer);
  EXPECT_EQ(poly.ReferenceNote, 60);
  EXPECT_EQ(poly.VoiceCurrentNote[1], 55);
}

TEST_F(ReferenceNote, RelabelsOnLanguageChangeAndLooksFinishedInBothLanguages) {
  engine.ReferenceNote = 66;
  TForm_SetNote* d = Open();
  for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
    InterfaceLanguage = lang;
    AnnounceLanguageChange(d);
    EXPECT_EQ(d->windowTitle(), GetMessageText(259));
    EXPECT_EQ(d->BitBtnAppliquer->text(), GetMessageText(262));
    // A label whose text needs more room than it has would be cut off, so the check runs once per
    // language.
    for (QLabel* l : {d->Panel1, d->Panel2, d->Panel3, d->Label1})
      EXPECT_LE(l->sizeHint().width(), l->width()) << l->text().toStdString();
    for (QPushButton* b : {d->BitBtn_Default, d->BitBtnAppliquer, d->BitBtnAnnuler})
      EXPECT_LE(b->sizeHint().width(), b->width());
    d->grab().save(testing::ScreenshotPath(QString("reference_note_dialog_%1.png").arg(lang == 1 ? "en" : "fr")));
  }
}

}  // namespace
}  // namespace vocaris
