/*
 * Checks the pitch, instrument and loudness dialogs, with a recorder in place of the rhythm
 * window. Each fixture test opens MIDI device 0, clears what the opening recorded and lends the
 * same TMidiOut to the pitch and instrument dialogs, so their notes can be compared as exact
 * message words. The dialogs delete themselves when closed, which the tests confirm by delivering
 * the deferred deletion and looking at a QPointer.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "controls/testing/french_texts.h"
#include "exercises/patterns/rhythm_sound_dialogs.h"
#include "exercises/patterns/tests/pattern_window_test_support.h"
#include "foundation/message_tables.h"
#include "platform/midi_out.h"
#include "platform/window_messages.h"
#include "exercises/patterns/tapping_dialogs.h"
#include "sound/midi_out.h"
#include "sound/pseudo_midi_sound.h"

namespace vocaris {
namespace {

// Null when device 0 is not the recording one. SetUp asserts on that, so the tests use the result
// unchecked.
std::shared_ptr<TRecordingMidiDevice> SoundRecorder() {
  return std::dynamic_pointer_cast<TRecordingMidiDevice>(MidiOutDevice(0));
}

class RhythmSoundDialogs : public ::testing::Test {
protected:
  void SetUp() override {
    midi_ = TMidiOut::CreateClosed();
    midi_->OpenDevice(0);
    ASSERT_TRUE(SoundRecorder());
    SoundRecorder()->Clear();
  }
  void TearDown() override { SetInterfaceLanguage(0); }
  std::unique_ptr<TMidiOut> midi_;
  testing::TMessageRecorder window_;
};

TEST(RhythmSoundNotes, ConversionsBetweenNotesKeysAndNames) {
  // White keys run from 1 to 52 over notes 21 to 108; a note outside gives key 0. The octave is
  // note / 12 - 2, and one lower when that falls below 1: 24 gives 0 and so -1, 21 gives -1 and so
  // -2.
  const struct {
    int note, key, octave;
  } cases[] = {{21, 1, -2}, {24, 3, -1}, {29, 6, -1}, {36, 10, 1}, {48, 17, 2}, {60, 24, 3}, {61, 24, 3},
               {108, 52, 7}, {20, 0, 0}, {109, 0, 0}};
  // There is no octave 0: C1 is octave -1, C2 octave 1.
  for (const auto& c : cases) {
    EXPECT_EQ(NoteToWhiteKey(c.note), c.key) << c.note;
    if (c.key) {
      EXPECT_EQ(ShownOctave(c.note), c.octave) << c.note;
    }
  }
  EXPECT_EQ(WhiteKeyToNote(10), 36);
  EXPECT_EQ(WhiteKeyToNote(11), 38);
  EXPECT_EQ(WhiteKeyToNote(0), 0);
  // Only this direction is exact: note 61 is a black key and shares white key 24 with note 60.
  for (int key = 1; key <= 52; ++key) EXPECT_EQ(NoteToWhiteKey(WhiteKeyToNote(key)), key);
  EXPECT_EQ(SplitNoteOctave(0).PitchClass, 255);
  EXPECT_EQ(SplitNoteOctave(61).PitchClass, 1);
  EXPECT_TRUE(NoteNameAndOctave(60).endsWith("  3"));
}

TEST_F(RhythmSoundDialogs, ThePitchDialogAuditionsKeysAndAppliesNotes) {
  TRhythmSounds sounds;
  sounds.TrainerPitch = 29;
  QPointer<TForm_Batuca_Pitch> dialog = TForm_Batuca_Pitch::CreateWithSounds(sounds, midi_.get(), window_.Handle);
  dialog->show();
  EXPECT_TRUE(dialog->ValuePanels[2]->text().endsWith("  -1"));
  QTest::mouseClick(dialog->RadioButtonTra, Qt::LeftButton, {}, QPoint(8, 11));
  EXPECT_EQ(dialog->AuditionChannel, '1');
  SoundRecorder()->Clear();
  // Hovering key 10 then key 11: C2 then D2, the note-off before the next note-on.
  QTest::mouseMove(dialog->Keyboard, QPoint(9 * 10 + 4, 35));
  QTest::mouseMove(dialog->Keyboard, QPoint(9 * 11 + 4, 35));
  // The status is the low byte, then note, then velocity: 0x7F2491 is a note-on (9) on channel
  // nibble 1 for note 0x24 = 36. Key 11 is still sounding, so its note-off is not there yet.
  EXPECT_EQ(SoundRecorder()->Messages(), (std::vector<uint32_t>{0x7F2491, 0x402481, 0x7F2691}));
  // A press makes the key the trainer's pitch; apply sends notes.
  QTest::mousePress(dialog->Keyboard, Qt::LeftButton, {}, QPoint(9 * 24 + 4, 35));
  EXPECT_EQ(dialog->Keys[2], 24);
  EXPECT_TRUE(dialog->ValuePanels[2]->text().endsWith("  3"));
  QTest::mouseClick(dialog->CheckBoxAutosave, Qt::LeftButton, {}, QPoint(8, 10));
  QTest::mouseClick(dialog->BitBtnAppliquer, Qt::LeftButton);
  const auto notices = window_.Of(MsgRhythmNotify);
  ASSERT_GE(notices.size(), 2u);
  EXPECT_EQ(notices[notices.size() - 2].W, 33u);
  // Three note numbers, a byte each: the pressed key 24 goes out as note 60, not as a key number.
  EXPECT_EQ(notices[notices.size() - 2].L, 76 << 16 | 60 << 8 | 60);
  EXPECT_EQ(notices.back().W, 41u);
  EXPECT_EQ(notices.back().L, 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(dialog.isNull());
}

TEST_F(RhythmSoundDialogs, TheInstrumentDialogChangesTheCheckedSoundOnly) {
  TRhythmSounds sounds;
  sounds.MetronomeInstrument = 115;
  sounds.PlayerInstrument = 0;
  sounds.TrainerInstrument = 12;
  QPointer<TForm_Midi_SetUpRyt> dialog =
      TForm_Midi_SetUpRyt::CreateWithSounds(nullptr, sounds, midi_.get(), window_.Handle);
  EXPECT_EQ(window_.Of(MsgRhythmNotify).front().W, 40u);
  // "du lecteur" is checked: a chosen instrument goes to the player.
  dialog->PopupMenuInstrument->actions()[3]->menu()->actions()[2]->trigger();  // program 26
  // Entry 2 of group 3, both counted from 0: 3 * 8 + 2 = 26.
  EXPECT_EQ(dialog->Sounds.PlayerInstrument, 26);
  EXPECT_EQ(dialog->Sounds.MetronomeInstrument, 115);
  // A program change (C) on channel nibble 2 to program 0x1A = 26.
  EXPECT_EQ(SoundRecorder()->Messages().back(), 0x1AC2u);
  QTest::mouseClick(dialog->RadioButtonTra, Qt::LeftButton, {}, QPoint(8, 11));
  EXPECT_EQ(dialog->CurrentProgram, 12);
  // Hearing plays C4, D4 ... on channel 2, each note switched off before the next.
  SoundRecorder()->Clear();
  dialog->HearTick();
  dialog->HearTick();
  QTest::mouseClick(dialog->CheckBox1, Qt::LeftButton, {}, QPoint(8, 11));
  QTest::mouseClick(dialog->CheckBox1, Qt::LeftButton, {}, QPoint(8, 11));
  // The two clicks on CheckBox1 add just the note-off of note 62, so no note is left sounding.
  EXPECT_EQ(SoundRecorder()->Messages(), (std::vector<uint32_t>{0x7F3C92, 0x403C82, 0x7F3E92, 0x403E82}));
  QTest::mouseClick(dialog->BitBtn_Ok, Qt::LeftButton);
  // Other notices share the same message, so the loop looks for W 30; the flag proves that it came
  // at all.
  bool instruments = false;
  for (const auto& m : window_.Of(MsgRhythmNotify))
    if (m.W == 30) {
      instruments = true;
      // Metronome, player and trainer from the high byte down; the mask leaves out the top byte,
      // which is not compared.
      EXPECT_EQ(m.L & 0xFFFFFF, 115 << 16 | 26 << 8 | 12);
    }
  EXPECT_TRUE(instruments);
  ASSERT_FALSE(window_.Of(MsgChildClosed).empty());
  EXPECT_EQ(window_.Of(MsgChildClosed).back().W, 16u);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(dialog.isNull());
}

TEST_F(RhythmSoundDialogs, ScreenshotsInBothLanguages) {
  QDir().mkpath(testing::ScreenshotFolder());
  TRhythmSounds sounds;
  QPointer<TForm_Batuca_Pitch> pitch = TForm_Batuca_Pitch::CreateWithSounds(sounds, midi_.get(), window_.Handle);
  pitch->show();
  QPointer<TForm_Midi_SetUpRyt> instruments =
      TForm_Midi_SetUpRyt::CreateWithSounds(nullptr, sounds, midi_.get(), window_.Handle);
  for (uint8_t language : {uint8_t(0), uint8_t(1)}) {
    SetInterfaceLanguage(language);
    const QString suffix = language ? "_en.png" : "_fr.png";
    EXPECT_TRUE(pitch->grab().save(testing::ScreenshotFolder() + "/rhythm_pitch_dialog" + suffix));
    EXPECT_TRUE(instruments->grab().save(testing::ScreenshotFolder() + "/rhythm_instrument_dialog" + suffix));
    testing::ExpectNoFrenchText(pitch);
    testing::ExpectNoFrenchText(instruments);
  }
  // Closing lets both dialogs delete themselves; only QPointers to them are held here.
  pitch->close();
  instruments->close();
}

}  // namespace
}  // namespace vocaris

namespace vocaris {
namespace {

TEST_F(RhythmSoundDialogs, TheDialogsCloseWhenTheyLoseTheFocus) {
  TRhythmSounds sounds;
  QPointer<TForm_Batuca_Pitch> pitch = TForm_Batuca_Pitch::CreateWithSounds(sounds, midi_.get(), window_.Handle);
  pitch->show();
  pitch->activateWindow();
  // Activation arrives from the window system with a delay; without this wait there might be no
  // focus to lose.
  ASSERT_TRUE(QTest::qWaitForWindowActive(pitch.data()));
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(pitch.isNull());
  // Losing the focus must not count as applying, so notice 33 may not be the last one.
  EXPECT_TRUE(window_.Of(MsgRhythmNotify).empty() || window_.Of(MsgRhythmNotify).back().W != 33u);

  // The loudness dialog cancels: the synthesiser gets its volumes back.
  TPseudoMidiSound synth(1, 80, 90);
  QPointer<TForm_Velocity> velocity =
      TForm_Velocity::CreateWithVelocities(nullptr, &synth, 70, 110, 90, 60, 76, 0, 115, nullptr, window_.Handle);
  velocity->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(velocity.data()));
  QTest::mouseClick(velocity->Radio_Soft, Qt::LeftButton, {}, QPoint(8, 11));
  velocity->Track_Strong->setValue(20);
  // The slider acts on the synthesiser at once, before anything is applied.
  EXPECT_EQ(synth.NoteVolume(), 20);
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(velocity.isNull());
  // 90 is the note volume the synthesiser was built with; 20 was only being tried out.
  EXPECT_EQ(synth.NoteVolume(), 90);
}

}  // namespace
}  // namespace vocaris
