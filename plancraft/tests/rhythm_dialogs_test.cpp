// The tolerance box and its dialog, and the rhythm display dialog, driven
// through their widgets.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include "plancraft/rhythm_display_dialog.h"
#include "plancraft/tolerance_box.h"
#include "plancraft/testing/editor_driver.h"
#include "foundation/language.h"
#include "platform/help.h"
#include "platform/messages.h"
#include "platform/window_messages.h"

namespace vocaris::plancraft {
namespace {

namespace vt = vocaris::testing;

// The parent a tolerance box reports to.
class ToleranceParent : public QWidget, public TMessageReceiver {
public:
  // Registration pairs with the destructor's UnregisterWindow: the handle must stop leading here
  // before the object is gone.
  ToleranceParent() {
    RegisterWindow(this);
    resize(400, 100);
  }
  ~ToleranceParent() override { UnregisterWindow(HandleOf(this)); }
  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override {
    // Other messages are dropped but still answered with 0, so Received holds nothing but change
    // reports.
    if (msg == MsgToleranceBoxChanged) Received.push_back({wParam, lParam});
    return 0;
  }
  // In order of arrival: the kind of report first, the box's value second.
  std::vector<std::pair<WParam, LParam>> Received;
};

// Check boxes and radio buttons take clicks on their mark and text only.
void ClickMark(QAbstractButton* b) {
  // A failed ASSERT leaves this helper only. The calling test runs on, so its later checks may
  // fail as a consequence.
  ASSERT_TRUE(b->isVisible() && b->isEnabled()) << b->text().toStdString();
  // 8 pixels from the left edge falls on the mark. The centre of a wide button could lie beyond
  // its text and change nothing.
  QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(8, b->height() / 2));
}

void RhythmDialogShot(QWidget* w, const QString& name) {
  QDir().mkpath(vt::ScreenshotFolder());
  EXPECT_TRUE(w->grab().save(vt::ScreenshotFolder() + "/" + name + ".png"));
}

// The texts are hexadecimal with blue first and red last: $009600FF is blue 150, green 0, red 255.
// The rows take values from both ends of the scale, 20 and 120, and the first value outside on
// each side, 19 and 121.
TEST(ToleranceScale, ColourTextsOfTheBandsAndOutsideThem) {
  const struct {
    int value;
    const char* text;
    QColor colour;
  } cases[] = {
      {20, "$000000FF", QColor(255, 0, 0)},     {40, "$000000FF", QColor(255, 0, 0)},
      {41, "$009600FF", QColor(255, 0, 150)},   {60, "$00FC00FC", QColor(252, 0, 252)},
      {80, "$00FF0000", QColor(0, 0, 255)},     {95, "$00CACA00", QColor(0, 202, 202)},
      {101, "$0096FF00", QColor(0, 255, 150)},  {120, "$0000FF00", QColor(0, 255, 0)},
      {19, "", QColor(1, 2, 3)},                {121, "", QColor(1, 2, 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToleranceColourText(c.value), QLatin1String(c.text)) << c.value;
    // The fallback colour belongs to no band, so getting it back for 19 and 121 proves that the
    // caller's default was returned.
    EXPECT_EQ(ToleranceColour(c.value, QColor(1, 2, 3)), c.colour) << c.value;
  }
}

TEST(ToleranceBox, BarWidthAndColoursFollowTheValue) {
  ToleranceParent parent;
  auto* box = new TBoxTolerence(&parent);
  box->move(0, 0);
  box->SetValue(80);
  EXPECT_EQ(box->width(), 180);
  // The bar takes 1.5 pixels per ms. In a box 180 wide the middle is 90, so at 80 ms it runs from
  // about 30 to 150; the pixels sampled below at 35, 25 and 160 depend on this.
  EXPECT_EQ(box->BarHalfWidth(), 60);  // 120 pixels for 80 ms
  EXPECT_EQ(box->CaptionLabel->text(), "Tolérance de frappe = 80 ms");
  box->SetCaptionText("Tolérance initiale ");
  // The caption's own trailing space is kept and " = 80 ms" is appended, hence the two spaces.
  EXPECT_EQ(box->CaptionLabel->text(), "Tolérance initiale  = 80 ms");
  const QImage image = box->grab().toImage();
  const int barY = box->CaptionLabel->geometry().bottom() + 6;
  EXPECT_EQ(image.pixelColor(35, barY), QColor(0, 0, 255));  // inside the bar: the 71-80 ms colour
  EXPECT_EQ(image.pixelColor(25, barY), QColor(0, 255, 0));  // beyond it: the box's green
  EXPECT_EQ(image.pixelColor(160, barY), QColor(0, 255, 0));
  EXPECT_EQ(image.pixelColor(90, box->height() - 1), QColor(0, 0, 0));  // the middle line
  // Outside the scale the bar is green too.
  box->SetValue(130);
  // At x = 35 the pixel was blue for 80. 130 lies above the scale's upper end of 120, so no band
  // colour applies.
  EXPECT_EQ(box->grab().toImage().pixelColor(35, barY), QColor(0, 255, 0));
}

TEST(ToleranceBox, TheDialogReportsWhatItChangedOrNothingWhenCancelled) {
  ToleranceParent parent;
  auto* box = new TBoxTolerence(&parent);
  box->Kind = TBoxTolerence::KindFinal;
  box->SetValue(50);
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  vt::TEditorDialogs dialogs;
  // The rows share one box, so their order matters: each starts from the value the previous one
  // left, 50, 61, 61, 120, then 20. PageUp moves by 10 and Up by 1, which takes 50 to 61.
  const struct {
    std::vector<Qt::Key> keys;
    bool ok;
    bool onCaption;
    int value;                                   // the box's value afterwards
    std::vector<std::pair<WParam, LParam>> sent;  // to the parent
  } cases[] = {
      {{}, true, false, 50, {{2, 50}}},                                   // OK unchanged: the kind
      {{Qt::Key_PageUp, Qt::Key_Up}, true, true, 61, {{4, 61}}},          // changed: the kind + 2
      {{Qt::Key_PageDown, Qt::Key_PageDown}, false, false, 61, {}},       // cancelled
      {{Qt::Key_End, Qt::Key_PageUp}, true, false, 120, {{4, 120}}},      // no further than 120
      {{Qt::Key_Home, Qt::Key_PageDown}, true, true, 20, {{4, 20}}},      // nor below 20
  };
  for (const auto& c : cases) {
    // Without this a row would also see the reports of the rows before it.
    parent.Received.clear();
    // The handler has to be queued before the click below, because the click opens the dialog and
    // the checks after it expect the dialog to be finished.
    dialogs.Then([&c](QDialog& d) {
      auto& dialog = static_cast<TForm_Tolerance&>(d);
      for (Qt::Key k : c.keys) QTest::keyClick(dialog.TrackBar1, k);
      // Both labels must follow the slider while the dialog is open, before either button is
      // pressed.
      EXPECT_EQ(dialog.Label2->text(), QString::number(dialog.TrackBar1->value()) + " ms");
      EXPECT_EQ(dialog.Label3->text(), dialog.Label2->text());
      vt::ClickButton(c.ok ? dialog.BitBtn_Ok : dialog.BitBtn_No);
    });
    // The caption is a widget of its own lying on the box, so a click on it must open the dialog
    // just as one on the box does.
    QTest::mouseClick(c.onCaption ? static_cast<QWidget*>(box->CaptionLabel) : box, Qt::LeftButton);
    EXPECT_EQ(box->Value, c.value);
    EXPECT_EQ(parent.Received, c.sent);
  }
  // A read-only box shows the value with neither slider nor OK, and keeps nothing.
  box->ReadOnly = true;
  parent.Received.clear();
  dialogs.Then([](QDialog& d) {
    auto& dialog = static_cast<TForm_Tolerance&>(d);
    EXPECT_FALSE(dialog.TrackBar1->isVisible());
    EXPECT_FALSE(dialog.BitBtn_Ok->isVisible());
    vt::ClickButton(dialog.BitBtn_No);
  });
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_TRUE(parent.Received.empty());
  // The expectations inside a handler count only if it ran. This catches a click that opened no
  // dialog.
  EXPECT_TRUE(dialogs.AllUsed());
}

TEST(ToleranceDialog, TheFormFollowsTheScaleAndTheBarItsValue) {
  TForm_Tolerance dialog(nullptr, 95);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.windowTitle(), "Tolérance");
  EXPECT_EQ(dialog.size(), QSize(244, 251));
  EXPECT_EQ(dialog.palette().color(QPalette::Window), QColor(0, 202, 202));
  // The dialog draws 2 pixels per ms, against 1.5 in the box: 95 gives 190 here and 75 gives 150
  // below.
  EXPECT_EQ(dialog.BarRect().width(), 190);
  // An even width has no middle pixel and QRect::center rounds down: 190 centred in 244 covers 27
  // to 216, whose centre is 121.
  EXPECT_EQ(dialog.BarRect().center().x(), dialog.width() / 2 - 1);
  QTest::keyClick(dialog.TrackBar1, Qt::Key_PageDown);
  QTest::keyClick(dialog.TrackBar1, Qt::Key_PageDown);
  EXPECT_EQ(dialog.TrackBar1->value(), 75);
  EXPECT_EQ(dialog.palette().color(QPalette::Window), QColor(0, 0, 255));
  EXPECT_EQ(dialog.BarRect().width(), 150);
  // Help: the body opens the dialog's topic; after the title bar's help
  // button a control shows its own popup help.
  const QString helpFolder = vt::TestProgramFolder() + "/help/Vocaris";
  QDir().mkpath(helpFolder + "/popup");
  // QFile::copy does not overwrite, so the help folder must not hold an index.html yet.
  ASSERT_TRUE(QFile::copy(vt::BuildBinFolder() + "/help/Vocaris/index.html", helpFolder + "/index.html"));
  QFile popup(helpFolder + "/popup/5323.txt");
  ASSERT_TRUE(popup.open(QIODevice::WriteOnly));
  popup.write("Glissez pour choisir la tolérance");
  // Closing flushes the text to disk before the dialog looks for it.
  popup.close();
  THelpRecorder help;
  QTest::mouseClick(&dialog, Qt::LeftButton, Qt::NoModifier, QPoint(20, 200));
  ASSERT_EQ(help.Requests().size(), 1);
  EXPECT_EQ(help.Requests()[0].kind, THelpRequest::Page);
  // Stands in for a press on the title bar's help button, which Qt announces with this event.
  QEvent enter(QEvent::EnterWhatsThisMode);
  QCoreApplication::sendEvent(&dialog, &enter);
  // The key goes to the dialog, so the focus decides whose popup F1 shows.
  dialog.TrackBar1->setFocus();
  QTest::keyClick(&dialog, Qt::Key_F1);
  ASSERT_EQ(help.Requests().size(), 2);
  EXPECT_EQ(help.Requests()[1].kind, THelpRequest::Popup);
  EXPECT_EQ(help.Requests()[1].target, "Glissez pour choisir la tolérance");
  // Without the help button F1 opens the dialog's topic again.
  QTest::keyClick(&dialog, Qt::Key_F1);
  // The help mode served for one request only. value(2) yields a default entry if the third
  // request is absent, where an index would be out of range.
  EXPECT_EQ(help.Requests().value(2).kind, THelpRequest::Page);
  // Cancel puts the slider back.
  vt::ClickButton(dialog.BitBtn_No);
  // The slider stood at 75 after the two PageDown keys; 95 is the value given to the constructor.
  EXPECT_EQ(dialog.TrackBar1->value(), 95);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(RhythmDisplayDialog, FlagsSetTheChoicesAndConfirmingGivesThemBack) {
  // 127: everything but automatic saving, stems up.
  TForm_BatucaParam dialog(nullptr, 127, 9, 3);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.windowTitle(), "Paramètres du module rythmique");
  for (QCheckBox* b : {dialog.CheckBox_Staff, dialog.CheckBox_Beam, dialog.CheckBox_SilInBeam, dialog.CheckBox_Syncope,
                       dialog.CheckBox_dbpoint})
    EXPECT_TRUE(b->isChecked()) << b->text().toStdString();
  EXPECT_FALSE(dialog.CheckBoxAutosave->isChecked());
  EXPECT_FALSE(dialog.CheckBoxAutosave->isVisible());
  EXPECT_TRUE(dialog.RadioButton_Up->isChecked());
  EXPECT_TRUE(dialog.RadioButtonMiddle->isChecked());
  EXPECT_EQ(dialog.SpinEdit_NumBar->value(), 3);
  // No staff, stems down, two more bars, the large notes.
  ClickMark(dialog.CheckBox_Staff);
  ClickMark(dialog.RadioButton_Down);
  QTest::keyClick(dialog.SpinEdit_NumBar, Qt::Key_Up);
  QTest::keyClick(dialog.SpinEdit_NumBar, Qt::Key_Up);
  ClickMark(dialog.RadioButtonGrand);
  // Choosing a preset also writes its size into the size box.
  EXPECT_EQ(dialog.ComboBox_Size->currentText(), "17");
  EXPECT_FALSE(dialog.RadioButtonMiddle->isChecked());
  // A click on the checked preset leaves it checked.
  ClickMark(dialog.RadioButtonGrand);
  // The presets can all be unchecked, as a typed size shows in the next test, so a second click
  // must not simply toggle the button.
  EXPECT_TRUE(dialog.RadioButtonGrand->isChecked());
  vt::ClickButton(dialog.BitBtn1);
  EXPECT_EQ(dialog.result(), TForm_BatucaParam::kConfirmed);
  EXPECT_EQ(dialog.NumBar, 5);
  EXPECT_EQ(dialog.NoteSize, 17);
  // The sum is 117: of the opening 127, bits 2 and 8 are gone with the staff and the upward stems.
  // Bit 16 stands because the size went from 9 to 17.
  EXPECT_EQ(dialog.DisplayFlags, 1 | 4 | 16 | 32 | 64);  // beams, rests in beams, size changed, syncopes, double dots

  // From 524288 on the dialog keeps its own choices.
  TForm_BatucaParam fresh(nullptr, 0x80000, 9, 3);
  // The low bits of 0x80000 are all zero, so the checked boxes here cannot come from the flags.
  EXPECT_TRUE(fresh.CheckBox_Syncope->isChecked());
  EXPECT_TRUE(fresh.CheckBox_dbpoint->isChecked());
  EXPECT_TRUE(fresh.RadioButton_Down->isChecked());
  EXPECT_FALSE(fresh.CheckBox_Staff->isChecked() || fresh.CheckBox_Beam->isChecked() ||
               fresh.CheckBox_SilInBeam->isChecked());
}

TEST(RhythmDisplayDialog, TheSizeBoxAndThePresets) {
  const struct {
    int opened;
    QString typed;
    int size;
    // A pointer to member lets the table name a button before the row's dialog exists.
    QRadioButton* TForm_BatucaParam::*preset;  // null: none of the three
    bool sizeFlag;
  } cases[] = {
      {9, "12", 12, nullptr, true},
      {9, "", 9, &TForm_BatucaParam::RadioButtonMiddle, false},
      {12, "5", 5, &TForm_BatucaParam::RadioButtonSmall, true},
      {17, "17", 17, &TForm_BatucaParam::RadioButtonGrand, false},
  };
  for (const auto& c : cases) {
    // Opened with flags 0, so a bit 16 found afterwards was set by the dialog itself.
    TForm_BatucaParam dialog(nullptr, 0, c.opened, 2);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    vt::EditorRetype(dialog.ComboBox_Size->lineEdit(), c.typed);
    // Typing no characters does not remove the old text, so the empty row needs a key that
    // deletes. Confirming an empty box then gives back the opening size, 9.
    if (c.typed.isEmpty()) QTest::keyClick(dialog.ComboBox_Size->lineEdit(), Qt::Key_Backspace);
    vt::ClickButton(dialog.BitBtn1);
    EXPECT_EQ(dialog.NoteSize, c.size) << c.typed.toStdString();
    // The null test comes first because a null member pointer must not be applied to the dialog.
    for (QRadioButton* r : {dialog.RadioButtonSmall, dialog.RadioButtonMiddle, dialog.RadioButtonGrand})
      EXPECT_EQ(r->isChecked(), c.preset && r == dialog.*(c.preset)) << c.typed.toStdString();
    // Bit 16 compares the final size with the opening one: 12 to 5 sets it, while 17 typed over 17
    // does not.
    EXPECT_EQ((dialog.DisplayFlags & 16) != 0, c.sizeFlag) << c.typed.toStdString();
  }
  // Help, by its button or F1; cancel gives result 1.
  TForm_BatucaParam dialog(nullptr, 0, 9, 2);
  dialog.show();
  const QString helpFolder = vt::TestProgramFolder() + "/help/Vocaris";
  QDir().mkpath(helpFolder);
  ASSERT_TRUE(QFile::copy(vt::BuildBinFolder() + "/help/Vocaris/index.html", helpFolder + "/index.html"));
  THelpRecorder help;
  vt::ClickButton(dialog.BitBtn3);
  QTest::keyClick(&dialog, Qt::Key_F1);
  EXPECT_EQ(help.Requests().size(), 2);
  vt::ClickButton(dialog.BitBtn2);
  // 1 is also the value of QDialog::Accepted, so a caller must compare the result with kConfirmed
  // and not test for acceptance.
  EXPECT_EQ(dialog.result(), 1);
}

TEST(RhythmDialogs, Screenshots) {
  for (const char* lang : {"fr", "en"}) {
    // Set before the dialogs are built, so that they are created in this language.
    SetInterfaceLanguage(QString::fromLatin1(lang) == "en" ? uint8_t(1) : uint8_t(0));
    TForm_Tolerance tolerance(nullptr, 65);
    tolerance.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tolerance));
    RhythmDialogShot(&tolerance, QString("plancraft_tolerance_%1").arg(lang));
    TForm_BatucaParam display(nullptr, 127, 9, 3);
    display.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&display));
    RhythmDialogShot(&display, QString("plancraft_rhythm_display_%1").arg(lang));
  }
  // The language outlives this test, and other tests here expect the French texts.
  SetInterfaceLanguage(0);
}

}  // namespace
}  // namespace vocaris::plancraft
