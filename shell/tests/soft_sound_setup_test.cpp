#include <gtest/gtest.h>

#include "controls/tests/control_test_support.h"
#include "foundation/message_tables.h"
#include "platform/audio_out.h"
#include "platform/dialogs.h"
#include "shell/soft_sound_windows.h"
#include "sound/pseudo_midi_sound.h"

namespace vocaris {
namespace {

class SoftSoundSetup : public ::testing::Test {
protected:
  void TearDown() override {
    ResetAudioOutForTesting();
    InterfaceLanguage = 0;
  }
  TPseudoMidiSound sound{0, 100, 90};
  TDialogScript script;
};

TEST_F(SoftSoundSetup, OnlyApplyingChangesTheInstrument) {
  struct Case {
    int answer;
    uint8_t timbre, note, click;
  } cases[] = {
      {QDialog::Rejected, 0, 90, 100},  // closed without applying, after moving everything
      {mrIgnore, 1, 50, 30},
  };
  for (const Case& c : cases) {
    script.SetDialogHandler([&](QDialog& d) {
      auto& w = static_cast<TForm_PseudoMidsetUp&>(d);
      EXPECT_EQ(SoftSoundSetupDialog(), &w);
      EXPECT_EQ(w.ComboBox1->currentIndex(), sound.Timbre());
      EXPECT_EQ(w.TrackBar1->value(), sound.NoteVolume());
      EXPECT_EQ(w.TrackBar2->value(), sound.ClickVolume());
      w.ComboBox1->setCurrentIndex(1);
      w.TrackBar1->setValue(50);
      w.TrackBar2->setValue(30);
      EXPECT_EQ(w.TestVolume(), 50);
      EXPECT_EQ(w.MetronomeVolume(), 30);
      if (c.answer == mrIgnore) w.Ok_button->click();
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
  w.Ok_button->click();
  EXPECT_EQ(w.result(), mrIgnore);
}

TEST_F(SoftSoundSetup, SustainedTestLoopsAndDecayingTestRepeatsUntilUnticked) {
  TForm_PseudoMidsetUp w;
  w.LoadFrom(sound);
  ASSERT_NE(w.TestBuffer(), nullptr);
  w.CheckBox1->click();
  EXPECT_TRUE(w.TestBuffer()->IsPlaying());
  EXPECT_FALSE(w.Timer1->isActive());
  w.CheckBox1->click();
  EXPECT_FALSE(w.TestBuffer()->IsPlaying());

  w.ComboBox1->setCurrentIndex(1);
  EXPECT_FALSE(w.Timer1->isActive());  // not while the test is off
  w.CheckBox1->click();
  EXPECT_TRUE(w.Timer1->isActive());
  EXPECT_EQ(w.Timer1->interval(), 900);
  w.Timer1Timer();
  EXPECT_TRUE(w.TestBuffer()->IsPlaying());
  w.ComboBox1->setCurrentIndex(0);
  EXPECT_FALSE(w.Timer1->isActive());
  w.ComboBox1->setCurrentIndex(1);
  EXPECT_TRUE(w.Timer1->isActive());
  w.CheckBox1->click();  // unticked while the note repeats: silent for good
  EXPECT_FALSE(w.TestBuffer()->IsPlaying());
  EXPECT_FALSE(w.Timer1->isActive());
}

TEST_F(SoftSoundSetup, MetronomeTestClicksAtTheSlidersVolume) {
  TForm_PseudoMidsetUp w;
  w.LoadFrom(sound);
  ASSERT_NE(w.ClickBuffer(), nullptr);
  w.TrackBar2->setValue(90);
  EXPECT_EQ(w.ClickBuffer()->Volume(), -1457);
  w.TrackBar2->setValue(127);
  EXPECT_EQ(w.ClickBuffer()->Volume(), 0);
  w.TrackBar1->setValue(0);
  EXPECT_EQ(w.TestBuffer()->Volume(), -5000);

  w.CheckBox2->click();
  EXPECT_TRUE(w.Timer_Metro->isActive());
  EXPECT_EQ(w.Timer_Metro->interval(), 600);
  w.Timer_MetroTimer();
  EXPECT_TRUE(w.ClickBuffer()->IsPlaying());
  w.CheckBox2->click();
  EXPECT_FALSE(w.ClickBuffer()->IsPlaying());
  EXPECT_FALSE(w.Timer_Metro->isActive());
}

TEST_F(SoftSoundSetup, TextsFitInBothLanguages) {
  for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
    InterfaceLanguage = lang;
    TForm_PseudoMidsetUp w;
    w.LoadFrom(sound);
    EXPECT_EQ(w.windowTitle(), GetMessageText(491));
    EXPECT_EQ(w.ComboBox1->itemText(1), GetMessageText(1385));
    for (QCheckBox* b : w.findChildren<QCheckBox*>()) EXPECT_LE(b->sizeHint().width(), b->width()) << b->text().toStdString();
    for (QLabel* l : w.findChildren<QLabel*>()) EXPECT_LE(l->sizeHint().width(), l->width()) << l->text().toStdString();
    EXPECT_LE(w.Ok_button->sizeHint().width(), w.Ok_button->width());
    w.show();
    w.grab().save(testing::ScreenshotPath(QString("soft_sound_setup_%1.png").arg(lang == 1 ? "en" : "fr")));
  }
}

}  // namespace
}  // namespace vocaris
