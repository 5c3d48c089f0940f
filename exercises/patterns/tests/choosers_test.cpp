/*
 * Drives the small choosers and dialogs of the rhythm exercise with simulated clicks and keys,
 * then checks their fields, texts and the messages they send. Two recorders stand in for the
 * receiving windows: most checks compare the message numbers and values they collected. Messages
 * pile up within a test, so many expectations depend on the order of the steps before them. The
 * texts are checked in both interface languages, 0 being French and 1 English.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "exercises/patterns/rest_window.h"
#include "exercises/patterns/tapping_dialogs.h"
#include "exercises/patterns/tests/pattern_window_test_support.h"
#include "exercises/patterns/time_sig_chooser.h"
#include "exercises/patterns/value_chooser.h"
#include "controls/testing/french_texts.h"
#include "foundation/tests/language_guard.h"
#include "foundation/message_tables.h"
#include "notation/val_draw.h"
#include "platform/midi_out.h"
#include "platform/window_messages.h"
#include "sound/midi_out.h"
#include "sound/pseudo_midi_sound.h"

namespace vocaris {
namespace {

// Supplies two fresh recorders to each test. They are members, so they outlive the dialogs that
// are locals of a test body and can still receive what those send while closing.
class Choosers : public ::testing::Test {
protected:
  // The interface language is shared by the whole program, so a test that switched it, even one
  // that failed halfway, must not leave English behind for the next.
  void TearDown() override { SetInterfaceLanguage(0); }
  testing::TMessageRecorder target_, window_;
};

// Runs through one chooser from opening to closing: glyph clicks, language, keys, the extra row
// and the commands. Opening reports 2 to the rhythm window and closing reports 1.
TEST_F(Choosers, TheValueChooserBuildsValuesFromGlyphsAndKeys) {
  TForm_ValSelect box;
  box.CommandTarget = target_.Handle;
  box.RhythmWindow = window_.Handle;
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  ASSERT_FALSE(window_.Of(MsgWritingBox).empty());
  EXPECT_EQ(window_.Of(MsgWritingBox).back().W, 2u);
  EXPECT_EQ(box.Duration, 384.0F);
  struct Step {
    int tag;
    Qt::MouseButton button;
    float duration;
    bool rest;
  };
  // Glyph 3 stands for 384 ticks and glyph 4 for 192. A dot multiplies by 1.5 (576), a double dot
  // by 1.75 (672, or 336 for glyph 4) and a triplet by two thirds (128).
  const Step steps[] = {
      {12, Qt::LeftButton, 576, false},   // dotted
      {12, Qt::LeftButton, 384, false},   // twice: plain again
      {12, Qt::LeftButton, 576, false},
      {13, Qt::LeftButton, 672, false},   // double-dotted replaces dotted
      {11, Qt::LeftButton, 672, true},    // rest
      {4, Qt::RightButton, 336, true},    // another button keeps the modifiers
      {4, Qt::LeftButton, 192, false},    // the left button clears them
      {14, Qt::LeftButton, 128, false},   // triplet
  };
  // Each step starts from the state the previous one left, so the steps cannot be reordered or
  // removed singly.
  for (const Step& s : steps) {
    QTest::mouseClick(box.Glyphs[s.tag], s.button);
    EXPECT_EQ(box.Duration, s.duration) << s.tag;
    EXPECT_EQ(box.Rest, s.rest) << s.tag;
  }
  // The value is named on the window's own line; the title stays short.
  EXPECT_EQ(box.windowTitle(), "Choisir une valeur");
  EXPECT_TRUE(box.Label_Value->text().endsWith("128 ticks midi")) << box.Label_Value->text().toStdString();
  {
    LanguageGuard english(1);
    box.Relabel();
    EXPECT_EQ(box.windowTitle(), "Choose a value");
    EXPECT_TRUE(box.Label_Value->text().endsWith("128 MIDI ticks")) << box.Label_Value->text().toStdString();
  }
  box.Relabel();

  // Keys: digits, letters, and the commands to the canvas.
  QTest::keyClick(&box, Qt::Key_P);
  // The dot typed with P replaces the triplet: 192 * 1.5 = 288. Typing 4 without Alt then clears
  // it and gives 192 again.
  QTest::keyClick(&box, Qt::Key_4, Qt::AltModifier);
  EXPECT_EQ(box.Duration, 288.0F);  // Alt keeps the dot
  QTest::keyClick(&box, Qt::Key_4);
  EXPECT_EQ(box.Duration, 192.0F);
  QTest::keyClick(&box, Qt::Key_L);
  EXPECT_TRUE(box.Tie);
  QTest::keyClick(&box, Qt::Key_Return);
  QTest::keyClick(&box, Qt::Key_Backspace);
  QTest::keyClick(&box, Qt::Key_Delete, Qt::ControlModifier);
  QTest::keyClick(&box, Qt::Key_B);  // no bar line while the extra row is hidden
  // The height is taken before the extra row appears, so that its 25 pixels can be checked as a
  // difference.
  const int height = box.height();
  box.ShowExtraRow();
  EXPECT_EQ(box.height(), height + 25);
  // The value's line stays at the bottom, under the extra row.
  EXPECT_EQ(box.Label_Value->geometry().bottom(), box.height() - 1);
  EXPECT_GE(box.Label_Value->y(), box.Label_BarLine->geometry().bottom());
  QTest::keyClick(&box, Qt::Key_B);
  QTest::mouseClick(box.Large, Qt::LeftButton);
  QTest::mouseClick(&box, Qt::LeftButton, {}, box.BackArrowRect.center());
  QTest::mouseClick(box.Label_EraseAll, Qt::LeftButton);
  QTest::mouseClick(box.Label_BarLine, Qt::LeftButton);
  // The commands in order: 0 from the rest glyph, then 0, 1 and 2 from Return, Backspace and
  // Ctrl+Delete. The first B adds nothing; the second sends 3. The four clicks repeat 0, 1, 2 and
  // 3.
  std::vector<WParam> commands;
  for (const auto& m : target_.Of(MsgEditSigns)) commands.push_back(m.W);
  // The rest clicked among the steps wrote the value it made.
  EXPECT_EQ(commands, (std::vector<WParam>{0, 0, 1, 2, 3, 0, 1, 2, 3}));
  QTest::keyClick(&box, Qt::Key_F1);
  ASSERT_FALSE(window_.Of(MsgRhythmNotify).empty());
  EXPECT_EQ(window_.Of(MsgRhythmNotify).back().W, 130u);
  box.close();
  EXPECT_EQ(window_.Of(MsgWritingBox).back().W, 1u);
}

// The help's way of writing: a value, its dot or triplet as needed, then
// "note" or "rest" writes it; a right click on them only chooses.
TEST_F(Choosers, NoteAndRestWriteTheValueChosen) {
  TForm_ValSelect box;
  box.CommandTarget = target_.Handle;
  box.RhythmWindow = window_.Handle;
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  struct Click {
    int tag;
    Qt::MouseButton button;
  };
  // The cases run on one box and the count adds up across them. The fifth leaves it at 4, because
  // its right click writes nothing, and the sixth writes the value that the fifth chose.
  const struct {
    std::vector<Click> clicks;
    float duration;
    bool rest;
    size_t written;  // commands "write" sent so far
  } cases[] = {
      {{{3, Qt::LeftButton}, {10, Qt::LeftButton}}, 384, false, 1},
      {{{4, Qt::LeftButton}, {11, Qt::LeftButton}}, 192, true, 2},
      {{{3, Qt::LeftButton}, {12, Qt::LeftButton}, {10, Qt::LeftButton}}, 576, false, 3},
      {{{4, Qt::LeftButton}, {14, Qt::LeftButton}, {10, Qt::LeftButton}}, 128, false, 4},
      {{{2, Qt::LeftButton}, {11, Qt::RightButton}}, 768, true, 4},  // chosen, not written
      {{{10, Qt::LeftButton}}, 768, false, 5},
  };
  for (const auto& c : cases) {
    for (const Click& k : c.clicks) QTest::mouseClick(box.Glyphs[k.tag], k.button);
    EXPECT_EQ(box.Duration, c.duration) << c.written;
    EXPECT_EQ(box.Rest, c.rest) << c.written;
    EXPECT_EQ(target_.Of(MsgEditSigns).size(), c.written);
    // A failed EXPECT does not stop the test, so the list is checked before back(), which is
    // undefined on an empty one.
    if (!target_.Of(MsgEditSigns).empty()) EXPECT_EQ(target_.Of(MsgEditSigns).back().W, 0u);
  }
  // The keys of the two glyphs write as well.
  QTest::keyClick(&box, Qt::Key_S);
  EXPECT_TRUE(box.Rest);
  EXPECT_EQ(target_.Of(MsgEditSigns).size(), 6u);
}

// Every value the chooser makes, note or rest, is named whole with its length
// in either language, the longest names ("Double dotted
// one-hundred-and-twenty-eight note rest") included.
TEST_F(Choosers, TheValueChooserNamesEveryValueWhole) {
  TForm_ValSelect box;
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  for (uint8_t language : {uint8_t(0), uint8_t(1)}) {
    LanguageGuard guard(language);
    // Eight values, four modifiers and note or rest make 64 names in each language, 128 in all.
    for (int base = 1; base <= 8; ++base)
      for (int modifier : {0, 12, 13, 14})
        for (bool rest : {false, true}) {
          box.GlyphClick(base, 0);
          if (modifier) box.GlyphClick(modifier, 0);
          box.GlyphClick(rest ? 11 : 10, 1);
          const QLabel* line = box.Label_Value;
          const QString text = line->text();
          SCOPED_TRACE(text.toStdString());
          // U+2026 is the ellipsis character, the mark of a shortened text. With the width check,
          // which keeps 8 pixels free, and the smallest font of 9 pixels, this shows that a name
          // is neither cut off nor shrunk too far to fit.
          EXPECT_FALSE(text.contains(QChar(0x2026)));
          EXPECT_TRUE(text.endsWith(QString::number(box.Duration) + (language ? " MIDI ticks" : " ticks midi")));
          EXPECT_LE(line->fontMetrics().horizontalAdvance(text), line->width() - 8);
          EXPECT_GE(line->font().pixelSize(), 9);
          EXPECT_TRUE(box.rect().contains(line->geometry()));
        }
  }
}

// The glyph under the mouse stands out from its band or the body, the note
// and rest glyphs on their navy band included.
TEST_F(Choosers, ThePointedGlyphShowsOnItsBand) {
  TForm_ValSelect box;
  // There is no glyph 9 in this list; the other tags from 1 to 15 are tried one by one.
  for (int tag : {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15}) {
    const TValDraw* g = box.Glyphs[static_cast<size_t>(tag)];
    ASSERT_NE(g, nullptr) << tag;
    const QImage pointed = g->PointedImage();
    const int back = qGray(g->BackColor.rgb());
    // Counts the pixels whose grey level differs from the background by more than 100 of 255. On a
    // background of 40, for example, only pixels brighter than 140 count. More than ten are
    // needed, so a few stray edge pixels do not pass for a visible glyph.
    int ink = 0;
    for (int y = 0; y < pointed.height(); ++y)
      for (int x = 0; x < pointed.width(); ++x) ink += std::abs(qGray(pointed.pixel(x, y)) - back) > 100 ? 1 : 0;
    EXPECT_GT(ink, 10) << "glyph " << tag;
  }
}

// The no-metre button's words come in the interface's language and follow a
// switch; the curriculum editor's copy speaks French whatever the language.
// No caption: the narrow title bar would show only its start.
TEST_F(Choosers, TheTimeSignatureChoosersWordsFollowTheLanguage) {
  TForm_TimeSig chooser;
  TForm_TimeSig editorCopy(nullptr, true);
  // The words are painted rather than held as a label's text, so the button is rendered onto a
  // device that records the strings drawn. Joining and simplifying them makes the result
  // independent of line breaks.
  auto drawn = [](TForm_TimeSig& c) {
    testing::TTextRecorder recorder(c.TNoB->size());
    c.TNoB->render(&recorder);
    return recorder.Texts().join(' ').simplified();
  };
  EXPECT_TRUE(chooser.windowTitle().trimmed().isEmpty());
  EXPECT_EQ(drawn(chooser), "sans mesure");
  // No Relabel is called here: the chooser has to follow the switch by itself, while the copy
  // built with true must not.
  SetInterfaceLanguage(1);
  EXPECT_EQ(drawn(chooser), "no metre");
  EXPECT_EQ(drawn(editorCopy), "sans mesure");
  testing::ExpectNoFrenchText(&chooser);
  SetInterfaceLanguage(0);
  EXPECT_EQ(drawn(chooser), "sans mesure");
}

// Checks first that setting a signature from code is silent, then what each control reports. The
// two spins send 1 and 2, the three buttons 3, 4 and 5, and closing sends 6.
TEST_F(Choosers, TheTimeSignatureChooser) {
  TForm_TimeSig chooser;
  chooser.NotifyWindow = target_.Handle;
  chooser.show();
  // Shown without a message.
  chooser.SetSignature(99, 99);
  EXPECT_EQ(chooser.SpinNumerator->value(), 1);
  EXPECT_FALSE(chooser.TTSC->Pressed || chooser.TTSCB->Pressed || chooser.TNoB->Pressed);
  // A second number of 0 selects a button instead of a fraction: 3 presses the no-metre button,
  // while 1 presses common time and makes the numerator held 4.
  chooser.SetSignature(3, 0);
  EXPECT_TRUE(chooser.TNoB->Pressed);
  chooser.SetSignature(1, 0);
  EXPECT_TRUE(chooser.TTSC->Pressed);
  EXPECT_EQ(chooser.Numerator, 4);
  chooser.SetSignature(3, 4);
  EXPECT_TRUE(target_.Received.empty());

  // The denominator moves in powers of two, within 1 and 32.
  QTest::keyClick(chooser.SpinDenominator, Qt::Key_Up);
  EXPECT_EQ(chooser.Denominator, 8);
  // Four more steps up from 8 give 16 and 32 and then stay there; seven steps down reach 1 after
  // five and stay there as well.
  for (int i = 0; i < 4; ++i) QTest::keyClick(chooser.SpinDenominator, Qt::Key_Up);
  EXPECT_EQ(chooser.Denominator, 32);
  for (int i = 0; i < 7; ++i) QTest::keyClick(chooser.SpinDenominator, Qt::Key_Down);
  EXPECT_EQ(chooser.Denominator, 1);
  ASSERT_FALSE(target_.Of(MsgTimeSignature).empty());
  EXPECT_EQ(target_.Of(MsgTimeSignature).back().W, 2u);
  // The pair travels in one number, the numerator in the upper half: 3 * 65536 + 1 = 196609 stands
  // for 3/1.
  EXPECT_EQ(target_.Of(MsgTimeSignature).back().L, 3 * 65536 + 1);
  QTest::keyClick(chooser.SpinNumerator, Qt::Key_Up);
  EXPECT_EQ(target_.Of(MsgTimeSignature).back().W, 1u);
  EXPECT_EQ(target_.Of(MsgTimeSignature).back().L, 4 * 65536 + 1);

  // Common time shows 4/4 but keeps the pair held.
  QTest::mouseClick(chooser.TTSC, Qt::LeftButton);
  EXPECT_EQ(target_.Of(MsgTimeSignature).back().W, 3u);
  EXPECT_EQ(chooser.SpinDenominator->value(), 4);
  EXPECT_EQ(chooser.Denominator, 1);
  QTest::mouseClick(chooser.TTSCB, Qt::LeftButton);
  EXPECT_EQ(target_.Of(MsgTimeSignature).back().W, 4u);
  QTest::mouseClick(chooser.TNoB, Qt::LeftButton);
  EXPECT_EQ(target_.Of(MsgTimeSignature).back().W, 5u);
  EXPECT_TRUE(chooser.TNoB->Pressed && !chooser.TTSCB->Pressed);

  // No signature chosen: a click on the greyed spins reports the 1/1 they
  // show, nothing held from before.
  chooser.SetSignature(6, 8);
  chooser.SetSignature(99, 99);
  QTest::mouseClick(chooser.SpinNumerator, Qt::LeftButton, {}, QPoint(10, chooser.SpinNumerator->height() / 2));
  EXPECT_EQ(target_.Of(MsgTimeSignature).back().W, 1u);
  EXPECT_EQ(target_.Of(MsgTimeSignature).back().L, 65536 + 1);

  chooser.Lock();
  // Counts all messages rather than one kind, so a locked chooser may send nothing whatever on a
  // click. Closing still reports 6 afterwards.
  const size_t before = target_.Received.size();
  QTest::mouseClick(chooser.TTSC, Qt::LeftButton);
  EXPECT_EQ(target_.Received.size(), before);
  chooser.close();
  EXPECT_EQ(target_.Of(MsgTimeSignature).back().W, 6u);
}

// Cancels first and applies second on the same dialog, which also shows that it can be opened
// again after closing. Cancel must send nothing and put the slider back to 60.
TEST_F(Choosers, TheToleranceDialogAppliesOrCancels) {
  TForm_Tolerance dialog(60);
  dialog.Canvas = target_.Handle;
  dialog.NotifyWindow = window_.Handle;
  dialog.show();
  EXPECT_EQ(dialog.Label_ValueEarly->text(), "60 ms");
  dialog.TrackBar->setFocus();
  QTest::keyClick(dialog.TrackBar, Qt::Key_End);
  EXPECT_EQ(dialog.Label_ValueLate->text(), "120 ms");
  QTest::mouseClick(dialog.Button_Cancel, Qt::LeftButton);
  EXPECT_TRUE(target_.Received.empty());
  EXPECT_EQ(dialog.TrackBar->value(), 60);
  dialog.show();
  QTest::keyClick(dialog.TrackBar, Qt::Key_End);
  QTest::mouseClick(dialog.Button_Apply, Qt::LeftButton);
  ASSERT_EQ(target_.Of(MsgTolerance).size(), 1u);
  EXPECT_EQ(target_.Of(MsgTolerance)[0].W, 120u);
  EXPECT_EQ(window_.Of(MsgRhythmNotify)[0].W, 50u);
  // The bar's colour runs from red through blue to green.
  EXPECT_EQ(TForm_Tolerance::BarColour(20), QColor(255, 0, 0));
  EXPECT_EQ(TForm_Tolerance::BarColour(70), QColor(0, 0, 255));
  // Green ends at 254, not 255: 100 * 2.55 - 128 = 127, doubled to 254, and blue is the remaining
  // 1.
  EXPECT_EQ(TForm_Tolerance::BarColour(120), QColor(0, 254, 1));
}

// Drives the helper through its free functions, as the rhythm window does. Visible() asks whether
// the labels are really on screen, so the helper has to be shown before rows can be checked.
TEST_F(Choosers, TheShortcutHelperFollowsTheWindowState) {
  ShortCutHelperShowPlaying();  // no helper: nothing happens
  TForm_ShortCut helper(window_.Handle);
  helper.show();
  ShortCutHelperSetAutoSeries(true);
  ShortCutHelperSetGenerateEnabled(true);
  EXPECT_TRUE(helper.Generate.Visible());
  // The play row stays hidden because no series is loaded yet, although the state is idle.
  EXPECT_FALSE(helper.Play.Visible());
  ShortCutHelperSetSeriesLoaded(true);
  ShortCutHelperShowIdle();
  EXPECT_EQ(helper.Play.Action->text(), GetMessageText(780));
  EXPECT_EQ(helper.Trigger.Midi->text(), GetMessageText(788));
  ShortCutHelperShowTrainingArmed();
  EXPECT_FALSE(helper.Play.Visible());
  EXPECT_FALSE(helper.Generate.Visible());
  EXPECT_TRUE(helper.OtherKeys.Visible());
  EXPECT_EQ(helper.Trigger.Action->text(), GetMessageText(779));
  // Keys go on to the window, F11 hides the helper.
  SendWindowMessage(helper.Handle(), MsgShortcutKey, 13, 0);
  ASSERT_EQ(window_.Of(MsgShortcutKey).size(), 1u);
  EXPECT_EQ(window_.Of(MsgShortcutKey)[0].W, 13u);
  // The box is 640 pixels wide and its text much shorter. QCheckBox ignores clicks beyond its
  // text, so the click is aimed at the tick mark instead of the centre.
  QTest::mouseClick(helper.Check_ShowAtStart, Qt::LeftButton, {}, QPoint(8, 10));
  ASSERT_EQ(window_.Of(MsgRhythmNotify).size(), 1u);
  EXPECT_EQ(window_.Of(MsgRhythmNotify)[0].W, 160u);
  QTest::keyClick(&helper, Qt::Key_F11);
  EXPECT_FALSE(helper.isVisible());
  ASSERT_FALSE(window_.Of(MsgChildClosed).empty());
  EXPECT_EQ(window_.Of(MsgChildClosed).back().W, 31u);
  EXPECT_EQ(window_.Of(MsgShortcutKey).size(), 1u);  // F11 is the helper's own
}

// Changes two velocities by keys, previews a strong and a weak beat, applies, and checks what was
// reported. With no synthesiser, notice 38 with the two volumes must not appear.
TEST_F(Choosers, TheVelocityDialogReportsWhatWasSet) {
  auto midi = TMidiOut::CreateClosed();
  midi->OpenDevice(0);
  ASSERT_NE(midi->Handle, 0u);
  // Without a synthesiser: no output type, no volumes.
  TForm_Velocity* dialog =
      TForm_Velocity::CreateWithVelocities(nullptr, nullptr, 70, 110, 90, 60, 76, 0, 115, midi.get(), window_.Handle);
  EXPECT_FALSE(dialog->Group_Output->isEnabled());
  dialog->Track_Metronome->setFocus();
  QTest::keyClick(dialog->Track_Metronome, Qt::Key_End);  // the top: 127
  EXPECT_EQ(dialog->MetronomeVelocity, 127);
  dialog->Track_Weak->setFocus();
  QTest::keyClick(dialog->Track_Weak, Qt::Key_Home);
  EXPECT_EQ(dialog->WeakVelocity, 0);
  // The preview alternates strong and weak beats on the player's channel.
  dialog->PreviewMetronome = false;
  dialog->PreviewTick();
  // The second tick is the weak beat, so it is the weak label that must be marked below.
  dialog->PreviewTick();
  EXPECT_EQ(dialog->PreviousNote, 60);
  EXPECT_FALSE(dialog->Label_Weak->palette().color(QPalette::WindowText) == Qt::black);
  QTest::mouseClick(dialog->Check_AutoSave, Qt::LeftButton);
  // Apply closes the dialog, and closing deletes it through a posted event. The QPointer turns
  // null once that event has been delivered by hand; dialog must not be used after that.
  QPointer<TForm_Velocity> alive(dialog);
  QTest::mouseClick(dialog->Button_Apply, Qt::LeftButton);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  std::vector<WParam> notices;
  for (const auto& m : window_.Of(MsgRhythmNotify)) notices.push_back(m.W);
  EXPECT_EQ(std::count(notices.begin(), notices.end(), 38u), 0);
  const auto applied = std::find(notices.begin(), notices.end(), 37u);
  ASSERT_NE(applied, notices.end());
  for (const auto& m : window_.Of(MsgRhythmNotify)) {
    if (m.W == 37) {
      // The metronome was moved to 127 and the weak beat to 0, while the strong one kept its
      // opening 110: the sum is 8351232.
      EXPECT_EQ(m.L, 127 * 65536 + 110 * 256 + 0);
    } else if (m.W == 41) {
      EXPECT_EQ(m.L, 1);
    }
  }
  ASSERT_FALSE(window_.Of(MsgChildClosed).empty());
  EXPECT_EQ(window_.Of(MsgChildClosed).back().W, 24u);
}

// The synthesiser starts with a click volume of 80 and a note volume of 90, which is what its
// sliders must show and what Cancel must bring back.
TEST_F(Choosers, TheVelocityDialogWithTheSynthesiserRestoresItsVolumesOnCancel) {
  TPseudoMidiSound synth(1, 80, 90);
  TForm_Velocity* dialog =
      TForm_Velocity::CreateWithVelocities(nullptr, &synth, 70, 110, 90, 60, 76, 0, 115, nullptr, window_.Handle);
  QTest::mouseClick(dialog->Radio_Soft, Qt::LeftButton);
  EXPECT_EQ(dialog->OutputType, 1);
  EXPECT_FALSE(dialog->Track_Weak->isVisible() && dialog->isVisible());
  EXPECT_EQ(dialog->Track_Metronome->value(), 80);
  // setValue emits the same signal as a drag, so the new volume reaches the synthesiser straight
  // away, before any Apply.
  dialog->Track_Strong->setValue(30);
  EXPECT_EQ(synth.NoteVolume(), 30);
  QTest::mouseClick(dialog->Button_Cancel, Qt::LeftButton);
  EXPECT_EQ(synth.NoteVolume(), 90);
  EXPECT_EQ(synth.ClickVolume(), 80);
  // Gaining activation may have sent notice 40, depending on the desktop; Apply's closing notice
  // 41 would fail here.
  EXPECT_TRUE(window_.Of(MsgRhythmNotify).empty() || window_.Of(MsgRhythmNotify).back().W == 40u);
}

TEST_F(Choosers, TheRestWindowCyclesTheValueClickedOnItsGlyphOrItsBand) {
  TForm_SilNote rests;
  TRestPermissions bytes{};
  // The window writes its changes through this pointer, so the results are read straight from
  // bytes. The entry for code k is at index k - 1, and Glyphs counts from 0 as well: Glyphs[4]
  // belongs to code 5.
  rests.SetBytes(&bytes);
  rests.ShowForPattern();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&rests));
  // A glyph, or its column of a band beside it; below the bands, nothing.
  const struct {
    QWidget* widget;
    QPoint pos;  // null: the glyph's centre
    int code;    // 0: none
  } clicks[] = {{rests.Glyphs[4], {}, 5},  {&rests, {2, 3}, 1},     {&rests, {218, 83}, 15},
                {&rests, {38, 163}, 18}, {&rests, {284, 249}, 24}, {&rests, {100, 262}, 0}};
  // All 24 entries are compared after each click: the one hit goes from 0 to 1 and the others must
  // keep their value. Code 0 matches no entry, so that click must change nothing.
  for (const auto& c : clicks) {
    const TRestPermissions before = bytes;
    QTest::mouseClick(c.widget, Qt::LeftButton, {}, c.pos.isNull() ? c.widget->rect().center() : c.pos);
    for (int k = 1; k <= 24; ++k)
      EXPECT_EQ(bytes[k - 1], k == c.code ? 1 : before[k - 1]) << "code " << k << " after a click for " << c.code;
    EXPECT_EQ(rests.Glyphs[4]->GlyphColor, TForm_SilNote::StateColour(bytes[4]));
  }
  // Note only, note or rest, rest only, and back; locked, nothing changes.
  QTest::mouseClick(rests.Glyphs[4], Qt::LeftButton);
  EXPECT_EQ(bytes[4], 2);
  EXPECT_EQ(rests.Glyphs[4]->GlyphColor, QColor(Qt::yellow));
  QTest::mouseClick(rests.Glyphs[4], Qt::LeftButton);
  EXPECT_EQ(bytes[4], 0);
  rests.Locked = true;
  QTest::mouseClick(rests.Glyphs[4], Qt::LeftButton);
  EXPECT_EQ(bytes[4], 0);
}

// Saves a picture of four windows in each language and looks for leftover French text. The
// pictures are not compared with anything; only saving them has to succeed.
TEST_F(Choosers, ScreenshotsInBothLanguages) {
  QDir().mkpath(testing::ScreenshotFolder());
  TForm_ValSelect box;
  box.ShowExtraRow();
  box.show();
  TForm_Tolerance tolerance(45);
  tolerance.show();
  TForm_ShortCut helper(window_.Handle);
  // The fields are set directly here, so Refresh has to be called by hand; the free functions
  // would do it themselves.
  helper.SeriesLoaded = true;
  helper.AutoSeries = helper.GenerateEnabled = true;
  helper.Refresh();
  helper.show();
  TForm_Velocity* velocity =
      TForm_Velocity::CreateWithVelocities(nullptr, nullptr, 70, 110, 90, 60, 76, 0, 115, nullptr, window_.Handle);
  for (uint8_t language : {uint8_t(0), uint8_t(1)}) {
    // The windows stay open during the switch and are not relabelled by the test, so they have to
    // pick up the new language on their own.
    SetInterfaceLanguage(language);
    const QString suffix = language ? "_en.png" : "_fr.png";
    const QString folder = testing::ScreenshotFolder() + "/";
    EXPECT_TRUE(box.grab().save(folder + "value_chooser" + suffix));
    EXPECT_TRUE(tolerance.grab().save(folder + "tolerance_dialog" + suffix));
    EXPECT_TRUE(helper.grab().save(folder + "shortcut_helper" + suffix));
    EXPECT_TRUE(velocity->grab().save(folder + "velocity_dialog" + suffix));
    for (QWidget* w : std::initializer_list<QWidget*>{&box, &tolerance, &helper, velocity})
      testing::ExpectNoFrenchText(w);
  }
  // Unlike the other three, this dialog is not a local variable; closing it is what gets it
  // deleted.
  velocity->close();
}

}  // namespace
}  // namespace vocaris
