/*
 * Works the setup window of the built-in instrument through its real controls and compares what
 * the window shows with what the instrument keeps. LoadFrom copies the instrument's settings into
 * the window; the sliders and the timbre list then act on the window's own test sounds, and only
 * the mrIgnore answer carries them back. Timer slots are called directly, so no test waits for a
 * beat. The modal path goes through the dialog script, while the other tests build the window
 * themselves.
 */
#include <gtest/gtest.h>

#include "controls/tests/control_test_support.h"
#include "foundation/message_tables.h"
#include "platform/audio_out.h"
#include "platform/dialogs.h"
#include "controls/gdip_buttons.h"
#include "controls/gdip_inputs.h"
#include "shell/soft_sound_windows.h"
#include "sound/pseudo_midi_sound.h"

namespace vocaris {
namespace {

// The pupil opens the timbre list and clicks an item.
void Choose(TForm_PseudoMidsetUp& w, int index) {
  // The list has to be open before its buttons are clicked, and it opens on a press and release of
  // the arrow.
  testing::Press(w.ComboBox1->Arrow(), QPointF(5, 5));
  testing::Release(w.ComboBox1->Arrow(), QPointF(5, 5));
  ASSERT_TRUE(w.ComboBox1->ListOpen());
  testing::Click(w.ComboBox1->DropPanel()->Buttons[static_cast<size_t>(index)], QPointF(10, 10));
}

// A click on the check box's box.
void Tick(TCustomGpCheckBox* box) { testing::Click(box->Box(), QPointF(12, 12)); }

class SoftSoundSetup : public ::testing::Test {
protected:
  void TearDown() override {
    ResetAudioOutForTesting();
    InterfaceLanguage = 0;
  }
  // The order is timbre, click volume, note volume: the untouched case below finds timbre 0, notes
  // at 90 and clicks at 100.
  TPseudoMidiSound sound{0, 100, 90};
  TDialogScript script;
};

TEST_F(SoftSoundSetup, OnlyApplyingChangesTheInstrument) {
  // The order of the cases matters, as both share one instrument. The rejected one must leave it
  // untouched, so the second still opens at 0, 90 and 100 before it applies 1, 50 and 30.
  struct Case {
    int answer;
    uint8_t timbre, note, click;
  } cases[] = {
      {QDialog::Rejected, 0, 90, 100},  // closed without applying, after moving everything
      {mrIgnore, 1, 50, 30},
  };
  for (const Case& c : cases) {
    // The handler stands in for the pupil while the dialog is up, and its return value becomes the
    // dialog's answer.
    script.SetDialogHandler([&](QDialog& d) {
      auto& w = static_cast<TForm_PseudoMidsetUp&>(d);
      EXPECT_EQ(SoftSoundSetupDialog(), &w);
      EXPECT_EQ(w.ComboBox1->ItemIndex(), sound.Timbre());
      EXPECT_EQ(w.TrackBar1->value(), sound.NoteVolume());
      EXPECT_EQ(w.TrackBar2->value(), sound.ClickVolume());
      Choose(w, 1);
      w.TrackBar1->setValue(50);
      w.TrackBar2->setValue(30);
      // The window's own volumes follow the sliders at once; the instrument's are compared only
      // after the dialog has ended.
      EXPECT_EQ(w.TestVolume(), 50);
      EXPECT_EQ(w.MetronomeVolume(), 30);
      if (c.answer == mrIgnore) testing::Click(w.Ok_button);
      return c.answer;
    });
    ShowSoftSoundSetup(&sound);
    EXPECT_EQ(sound.Timbre(), c.timbre);
    EXPECT_EQ(sound.NoteVolume(), c.note);
    EXPECT_EQ(sound.ClickVolume(), c.click);
    EXPECT_EQ(SoftSoundSetupDialog(), nullptr);
  }
}

TEST_F(SoftSoundSetup, ApplyButtonAnswersIgnore) {
  TForm_PseudoMidsetUp w;
  w.LoadFrom(sound);
  w.show();
  testing::Click(w.Ok_button);
  EXPECT_EQ(w.result(), mrIgnore);
}

TEST_F(SoftSoundSetup, SustainedTestLoopsAndDecayingTestRepeatsUntilUnticked) {
  TForm_PseudoMidsetUp w;
  w.LoadFrom(sound);
  ASSERT_NE(w.TestBuffer(), nullptr);
  // Timbre 0 is sustained: its buffer loops by itself and needs no timer. Timbre 1 dies away, so
  // Timer1 strikes it again every 900 ms.
  Tick(w.CheckBox1);
  EXPECT_TRUE(w.TestBuffer()->IsPlaying());
  EXPECT_FALSE(w.Timer1->isActive());
  Tick(w.CheckBox1);
  EXPECT_FALSE(w.TestBuffer()->IsPlaying());

  Choose(w, 1);
  EXPECT_FALSE(w.Timer1->isActive());  // not while the test is off
  Tick(w.CheckBox1);
  EXPECT_TRUE(w.Timer1->isActive());
  EXPECT_EQ(w.Timer1->interval(), 900);
  w.Timer1Timer();
  EXPECT_TRUE(w.TestBuffer()->IsPlaying());
  // Changing the timbre during a running test must also change the way it repeats, in both
  // directions.
  Choose(w, 0);
  EXPECT_FALSE(w.Timer1->isActive());
  Choose(w, 1);
  EXPECT_TRUE(w.Timer1->isActive());
  Tick(w.CheckBox1);  // unticked while the note repeats: silent for good
  EXPECT_FALSE(w.TestBuffer()->IsPlaying());
  EXPECT_FALSE(w.Timer1->isActive());
}

TEST_F(SoftSoundSetup, MetronomeTestClicksAtTheSlidersVolume) {
  TForm_PseudoMidsetUp w;
  w.LoadFrom(sound);
  ASSERT_NE(w.ClickBuffer(), nullptr);
  // The attenuation is linear between -5000 at 0 and 0 at 127: for 90 it is 37 x 5000 / 127 =
  // 1456.7, hence -1457.
  w.TrackBar2->setValue(90);
  EXPECT_EQ(w.ClickBuffer()->Volume(), -1457);
  w.TrackBar2->setValue(127);
  EXPECT_EQ(w.ClickBuffer()->Volume(), 0);
  w.TrackBar1->setValue(0);
  EXPECT_EQ(w.TestBuffer()->Volume(), -5000);

  Tick(w.CheckBox2);
  EXPECT_TRUE(w.Timer_Metro->isActive());
  // 600 ms between clicks is 100 beats a minute.
  EXPECT_EQ(w.Timer_Metro->interval(), 600);
  w.Timer_MetroTimer();
  EXPECT_TRUE(w.ClickBuffer()->IsPlaying());
  Tick(w.CheckBox2);
  EXPECT_FALSE(w.ClickBuffer()->IsPlaying());
  EXPECT_FALSE(w.Timer_Metro->isActive());
}

TEST_F(SoftSoundSetup, TextsFitInBothLanguages) {
  for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
    InterfaceLanguage = lang;
    // Built anew for each language, after the language is set, so that its texts are fetched in
    // that language.
    TForm_PseudoMidsetUp w;
    w.LoadFrom(sound);
    EXPECT_EQ(w.windowTitle(), GetMessageText(491));
    EXPECT_EQ(w.ComboBox1->Items()[1], GetMessageText(1385));
    w.show();
    QCoreApplication::processEvents();
    // Texts fit their bodies and panels.
    for (TCustomGpCheckBox* b : {w.CheckBox1, w.CheckBox2})
      EXPECT_LE(b->Body()->MeasureTextWidth(b->Caption()) + b->Body()->TextItem(0).Position.x(), b->Body()->width())
          << b->Caption().toStdString();
    // The text's own left offset is added to its width, since a caption that starts further in
    // runs out of room sooner.
    for (TPanelCaptionSingle* l : {w.Label1, w.Label2, w.Label3, w.Label4})
      EXPECT_LE(l->MeasureTextWidth(l->Caption()) + l->TextItem(0).Position.x(), l->width()) << l->Caption().toStdString();
    for (int i = 0; i < 2; ++i)
      EXPECT_LE(w.ComboBox1->Body()->MeasureTextWidth(w.ComboBox1->Items()[i]) + 5, w.ComboBox1->Body()->width());
    w.grab().save(testing::ScreenshotPath(QString("soft_sound_setup_%1.png").arg(lang == 1 ? "en" : "fr")));
  }
}

}  // namespace
}  // namespace vocaris
