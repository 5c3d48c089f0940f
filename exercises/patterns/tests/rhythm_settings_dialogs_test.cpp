/*
 * Drives the display and signature dialogs with simulated clicks and checks the messages they
 * send. One recorder plays the rhythm window and another the canvas. The fixture answers the
 * display dialog's request as the window would, so creating that dialog already runs a full
 * exchange of size and flags. Later steps then compare what was applied, cancelled or pushed in by
 * the window.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "controls/testing/french_texts.h"
#include "exercises/patterns/rhythm_settings_dialogs.h"
#include "exercises/patterns/tests/pattern_window_test_support.h"
#include "foundation/message_tables.h"
#include "platform/window_messages.h"

namespace vocaris {
namespace {

// A click on the box of a check box or radio button.
void Tick(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2)); }

class RhythmSettingsDialogs : public ::testing::Test {
protected:
  void SetUp() override {
    // The window answers the dialog's question with its size and flags.
    window_.OnMessage = [this](uint32_t msg, WParam w, LParam l) {
      // Notice 11 carries the dialog's own handle in l; the reply gives it size 9 and the current
      // windowFlags_.
      if (msg == MsgRhythmNotify && w == 11) SendWindowMessage(static_cast<WindowHandle>(l), MsgDisplayDialogUpdate, 9, windowFlags_);
    };
  }
  // The language is shared by the whole program and would otherwise carry over into the next test.
  void TearDown() override { SetInterfaceLanguage(0); }
  std::vector<std::pair<WParam, LParam>> Settings(const testing::TMessageRecorder& r) {
    std::vector<std::pair<WParam, LParam>> out;
    for (const auto& m : r.Of(MsgDisplaySettings)) out.emplace_back(m.W, m.L);
    return out;
  }
  testing::TMessageRecorder window_, canvas_;
  LParam windowFlags_ = kDisplayBeam | kDisplayStaff | kDisplaySyncope;
};

TEST_F(RhythmSettingsDialogs, TheDisplayDialogAppliesFlagsAndSizeAndCancelsBack) {
  TForm_BatucaParam dialog(nullptr, window_.Handle, 3, false, {5, 9, 17}, canvas_.Handle);
  // At creation the window's own values go back to it and to the canvas.
  const LParam first = kDisplayBeam | kDisplayStaff | kDisplaySyncope;
  EXPECT_EQ(Settings(window_), (std::vector<std::pair<WParam, LParam>>{{3, first}}));
  EXPECT_EQ(Settings(canvas_), Settings(window_));
  // Size 9 from the window's reply is the middle one of the presets {5, 9, 17}.
  EXPECT_TRUE(dialog.RadioButtonMiddle->isChecked());

  dialog.show();
  Tick(dialog.RadioButton_Up);
  Tick(dialog.CheckBox_dbpoint);
  Tick(dialog.RadioButtonGrand);
  EXPECT_EQ(dialog.ComboBox_Size->currentText(), "17");
  // The comparison is with the size last applied, here 9, and not with the choice made just
  // before.
  EXPECT_TRUE(dialog.SizeChanged);
  // The preset of the applied size changes nothing.
  Tick(dialog.RadioButtonMiddle);
  EXPECT_FALSE(dialog.SizeChanged);
  // A size of no preset unchecks all three.
  dialog.ComboBox_Size->setEditText("12");
  EXPECT_FALSE(dialog.RadioButtonSmall->isChecked() || dialog.RadioButtonMiddle->isChecked() ||
               dialog.RadioButtonGrand->isChecked());
  QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  ASSERT_FALSE(window_.Of(MsgRhythmNotify).empty());
  // W 12 is the kind of notice and L 12 the size typed above; that they are equal is chance.
  EXPECT_EQ(window_.Of(MsgRhythmNotify).back().W, 12u);
  EXPECT_EQ(window_.Of(MsgRhythmNotify).back().L, 12);
  const LParam applied = kDisplayBeam | kDisplayStaff | kDisplayStemsUp | kDisplaySizeChanged | kDisplaySyncope |
                         kDisplayDoubleDots;
  EXPECT_EQ(Settings(window_).back(), (std::pair<WParam, LParam>{3, applied}));
  EXPECT_EQ(Settings(canvas_).back(), Settings(window_).back());
  // Applied again unchanged: the size-changed bit is gone.
  dialog.show();
  QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
  // The first apply made 12 the size to compare with, so the second has no change to report.
  EXPECT_EQ(Settings(window_).back().second, applied & ~kDisplaySizeChanged);

  // Cancel goes back to what was applied.
  dialog.show();
  Tick(dialog.RadioButton_Down);
  Tick(dialog.CheckBox_Staff);
  dialog.SpinEdit_NumBar->setValue(7);
  // Cancel must put the controls back without sending anything, so the messages are counted
  // beforehand.
  const size_t before = window_.Received.size();
  QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(dialog.RadioButton_Up->isChecked());
  EXPECT_TRUE(dialog.CheckBox_Staff->isChecked());
  EXPECT_EQ(dialog.SpinEdit_NumBar->value(), 3);
  EXPECT_EQ(window_.Received.size(), before);

  // The window's update sets the boxes from its flags, or only the size.
  SendWindowMessage(dialog.Handle(), MsgDisplayDialogUpdate, 5, kDisplayAutoSave | kDisplayRestsInBeams);
  EXPECT_TRUE(dialog.CheckBoxAutosave->isChecked());
  EXPECT_TRUE(dialog.CheckBox_SilInBeam->isChecked());
  // Neither the beam bit nor the stems-up bit is in these flags, so Beam is cleared and Down gets
  // checked.
  EXPECT_FALSE(dialog.CheckBox_Beam->isChecked());
  EXPECT_TRUE(dialog.RadioButton_Down->isChecked());
  EXPECT_TRUE(dialog.RadioButtonSmall->isChecked());
  SendWindowMessage(dialog.Handle(), MsgDisplayDialogUpdate, 17, 0x80000);
  // With this flags value the boxes stay as the previous message left them, and only size 17 is
  // taken over.
  EXPECT_TRUE(dialog.CheckBoxAutosave->isChecked());
  EXPECT_TRUE(dialog.RadioButtonGrand->isChecked());
}

TEST_F(RhythmSettingsDialogs, TheSignatureDialogReportsEveryChange) {
  // QPointer turns null once the dialog is destroyed, which the last check of this test relies on.
  QPointer<TForm_SignatureInit> dialog = TForm_SignatureInit::CreateWithChoice(true, false, false, window_.Handle);
  dialog->show();
  Tick(dialog->Radio321Find);
  EXPECT_TRUE(PupilFindsSignature);
  ASSERT_EQ(window_.Of(MsgRhythmNotify).size(), 1u);
  EXPECT_EQ(window_.Of(MsgRhythmNotify)[0].W, 70u);
  // L holds one choice a byte: bit 0 for Radio321Find, bit 8 for Radio322Alone and bit 16 for the
  // check box, which starts checked.
  EXPECT_EQ(window_.Of(MsgRhythmNotify)[0].L, 0x10001);
  // The check box alone still reports both choices.
  Tick(dialog->CheckBox1);
  EXPECT_EQ(window_.Of(MsgRhythmNotify).back().L, 0x00001);
  Tick(dialog->Radio322Alone);
  EXPECT_EQ(window_.Of(MsgRhythmNotify).back().L, 0x00101);
  // Closed from the title bar as from its button: the window forgets it.
  dialog->close();
  EXPECT_EQ(window_.Of(MsgRhythmNotify).back().W, 72u);
  // Deferred deletion waits for an event loop, which the test does not run, so the posted event is
  // delivered here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(dialog.isNull());
}

TEST_F(RhythmSettingsDialogs, ScreenshotsInBothLanguages) {
  QDir().mkpath(testing::ScreenshotFolder());
  TForm_BatucaParam display(nullptr, window_.Handle, 4, true, {5, 9, 17}, canvas_.Handle);
  display.show();
  QPointer<TForm_SignatureInit> signature = TForm_SignatureInit::CreateWithChoice(false, true, true, window_.Handle);
  signature->show();
  // Both dialogs stay open while the language changes, so the texts checked are the ones
  // relabelled in place.
  for (uint8_t language : {uint8_t(0), uint8_t(1)}) {
    SetInterfaceLanguage(language);
    const QString suffix = language ? "_en.png" : "_fr.png";
    EXPECT_TRUE(display.grab().save(testing::ScreenshotFolder() + "/display_settings_dialog" + suffix));
    EXPECT_TRUE(signature->grab().save(testing::ScreenshotFolder() + "/signature_dialog" + suffix));
    testing::ExpectNoFrenchText(&display);
    testing::ExpectNoFrenchText(signature);
    // A label wider than its check box would be cut off, so each text must fit in both languages.
    for (QCheckBox* b : {display.CheckBox_Staff, display.CheckBox_Beam, display.CheckBox_SilInBeam,
                         display.CheckBox_Syncope, display.CheckBox_dbpoint})
      EXPECT_LE(b->sizeHint().width(), b->width()) << b->text().toStdString();
    EXPECT_EQ(display.windowTitle(), language ? QString("Rhythm module settings")
                                              : QString::fromUtf8("Paramètres du module rythmique"));
  }
  // This dialog deletes itself on closing, while display lives on the stack.
  signature->close();
}

}  // namespace
}  // namespace vocaris
