// Context help of the melody dialogs through real keys and clicks: Shift+F1
// enters the help mode (no window manager here draws a title-bar help
// button), the next click shows the popup help of the control clicked, and F1
// keeps what each dialog does with it (a popup or the dialog's topic).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QWhatsThis>
#include <algorithm>
#include <functional>

#include "controls/tests/control_test_support.h"
#include "exercises/engine/exercise_engine.h"
#include "exercises/melody/interval_selection_dialog.h"
#include "exercises/melody/ledger_lines_dialog.h"
#include "exercises/melody/melody_range_dialog.h"
#include "exercises/melody/reference_note_dialog.h"
#include "exercises/melody/scale_dialog.h"
#include "exercises/melody/vocal_range.h"
#include "foundation/language.h"
#include "platform/audio_in.h"
#include "platform/help.h"
#include "platform/messages.h"
#include "sound/dx_sound.h"
#include "sound/frequency.h"
#include "sound/wave_to_midi.h"

namespace vocaris {
namespace {

class HelpRangeOwner : public TMelodyRangeOwner {
public:
  WindowHandle Handle() const override { return window.handle; }
  void SetRangeWord(uint16_t) override {}
  void SetInstrumentalRange(uint8_t, uint8_t) override {}
  testing::TTestWindow window;
};

class HelpVocalOwner : public TVocalRangeOwner {
public:
  WindowHandle Handle() const override { return window.handle; }
  uint8_t CurrentNote() const override { return 62; }
  uint16_t VocalRangeWord() const override { return 48 | (79 << 8); }
  void SetVocalRange(uint16_t) override {}
  testing::TTestWindow window;
};

THelpRequest Popup(int context) { return {THelpRequest::Popup, QString::number(context)}; }
THelpRequest Page(int topic) { return {THelpRequest::Page, HelpTopicPage(CurrentHelpFileName(), topic)}; }

class MelodyDialogHelp : public ::testing::Test {
protected:
  void SetUp() override {
    // The vocal range dialog listens through the shared detector.
    SetMainWindow(mainWindow.handle);
    SetTuningSystem(0);
    SetCaptureSource([](float* out, int count, int) { std::fill(out, out + count, 0.0f); }, 1.0, true);
    engine.RangeLow = 48;
    engine.RangeHigh = 79;
    engine.CurrentNote = 64;
    // Each popup's text is its context, so that the test sees which one came.
    const QString folder = HelpFolder(CurrentHelpFileName());
    ASSERT_TRUE(QDir().mkpath(folder + "/popup"));
    for (int context : {2098, 2100, 2103, 2104, 2111, 2115, 2116, 2119, 2091}) {
      QFile f(folder + QStringLiteral("/popup/%1.txt").arg(context));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QByteArray::number(context));
    }
    for (int topic : {42, 65, 510}) {
      QFile f(folder + QStringLiteral("/%1.html").arg(topic));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("help");
    }
  }
  void TearDown() override {
    while (SharedWaveToMidi()) ReleaseWaveToMidi();
    FreeKeptCaptureObjects();
    SetTuningSystem(2);
    SetMainWindow(0);
  }
  testing::TTestWindow mainWindow, window;
  TJustavo engine;
  HelpRangeOwner rangeOwner;
  HelpVocalOwner vocalOwner;
};

// One dialog as the case needs it: the control clicked in the help mode and
// what that shows, the control F1 goes to and what that does, and the
// dialog's "help is open" flag (none when it keeps none).
struct TOpenedDialog {
  QPointer<QDialog> dialog;
  QWidget* clicked;
  THelpRequest onClick;
  QWidget* f1Target;
  THelpRequest onF1;
  const bool* helpFlag = nullptr;
  bool clickSetsFlag = false;
};

TEST_F(MelodyDialogHelp, ShiftF1ThenAClickShowsTheControlsPopupAndF1KeepsItsOwnAnswer) {
  const struct {
    const char* dialog;
    std::function<TOpenedDialog()> open;
  } cases[] = {
      {"ledger lines: F1 answers for the focused entry",
       [&] {
         TForm_Lines* d = OpenLedgerLinesDialog(window.handle, 2, 3);
         return TOpenedDialog{d, d->LineInf->Edit, Popup(2116), d->LineSup->Edit, Popup(2115)};
       }},
      {"reference note: F1 shows the dialog's popup",
       [&] {
         auto* d = new TForm_SetNote(window.handle, &engine);
         return TOpenedDialog{d, d->Panel2, Popup(2100), d->BitBtnAppliquer, Popup(2104)};
       }},
      {"melody range: F1 opens its topic",
       [&] {
         auto* d = new TForm_Ambitus(&rangeOwner, &engine);
         return TOpenedDialog{d, d->Panel3, Popup(2098), d, Page(510), &d->HelpShown, false};
       }},
      {"vocal range: a label of the categories' panel answers for the panel",
       [&] {
         auto* d = new TForm_Vocal_Ambitus(&vocalOwner, nullptr);
         return TOpenedDialog{d, d->CategoryLabels[0], Popup(2119), d, Page(510), &d->HelpShown, true};
       }},
      {"scale: F1 opens the theory topic",
       [&] {
         auto* d = new TForm_Gamme(window.handle, &engine);
         d->SetInstrument(0);
         return TOpenedDialog{d, d->ComboBox1, Popup(2091), d->ComboBox1, Page(42), &d->HelpOpen, true};
       }},
      {"interval selection: F1 shows the dialog's popup",
       [&] {
         auto* d = new TForm_Inter_Select(window.handle, &engine);
         return TOpenedDialog{d, d->Panel1, Popup(2111), d->BitBtn2, Popup(2103), &d->HelpShown, true};
       }},
      {"interval selection: the grid opens its whole topic",
       [&] {
         auto* d = new TForm_Inter_Select(window.handle, &engine);
         return TOpenedDialog{d, d->Table, Page(65), d, Popup(2103), &d->HelpShown, true};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    THelpRecorder help;
    const TOpenedDialog o = c.open();
    ASSERT_TRUE(o.dialog);
    o.dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(o.dialog));
    if (o.helpFlag) EXPECT_FALSE(*o.helpFlag);

    QTest::keyClick(o.dialog, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
    EXPECT_TRUE(help.Requests().isEmpty());
    QTest::mouseClick(o.clicked, Qt::LeftButton, {}, o.clicked->rect().center());
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
    QCoreApplication::processEvents();
    EXPECT_EQ(help.Requests(), QList<THelpRequest>{o.onClick});
    if (o.helpFlag) EXPECT_EQ(*o.helpFlag, o.clickSetsFlag);

    help.Clear();
    QTest::keyClick(o.f1Target, Qt::Key_F1);
    EXPECT_EQ(help.Requests(), QList<THelpRequest>{o.onF1});
    if (o.helpFlag) EXPECT_TRUE(*o.helpFlag);
    ASSERT_TRUE(o.dialog) << "the help closed the dialog";
    delete o.dialog.data();
  }
}

}  // namespace
}  // namespace vocaris
