/*
 * Drives the shared filter window with a fake detector and checks both directions: what the window
 * reads from the detector on opening, and what its bars, check box and booster buttons send back.
 * There is one window for all users, kept by a use count: each ShowFilterForm adds a use, each
 * ReleaseFilterForm drops one, and the last release frees it. Showing it for another detector
 * moves the binding, so the former one must lose its canvas first. Keys, activation and closing
 * are checked through the messages an owner window records.
 */
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QScreen>
#include <QGuiApplication>

#include "controls/tests/control_test_support.h"
#include "foundation/message_tables.h"
#include "platform/window_messages.h"
#include "shell/filter_window.h"
#include "sound/dx_sound.h"
#include "sound/wave_to_midi.h"

namespace vocaris {
namespace {

using testing::TRecordedMessage;
using testing::TTestWindow;

// Records what the window asks of the detector.
class FakeDetector : public TFilterDetector {
public:
  void SetFilterOn(bool on) override { filterOn.push_back(on); }
  void SetFilterLowCut(double hz) override { low = hz; }
  void SetFilterHighCut(double hz) override { high = hz; }
  double GetFilterLowCut() const override { return low; }
  double GetFilterHighCut() const override { return high; }
  void SetBoosterCoef(uint8_t level) override { booster = level; }
  void SetWaveformArea(QPainter* c, const QRect& a) override {
    canvas = c;
    area = a;
  }
  // Showing takes effect only once a canvas has been given, so a window that switched the waveform
  // on before calling SetWaveformArea would leave this false.
  void SetShowWaveform(bool s) override { show = s && canvas; }
  // Keeps every call in order, so a test can tell "never called" from "called with false".
  std::vector<bool> filterOn;
  double low = 90, high = 3000;
  // No uint8_t level can be -1, so this value means the booster was never set.
  int booster = -1;
  QPainter* canvas = nullptr;
  QRect area;
  bool show = false;
};

// The window, its use count and the two settings reset below outlive a single test, so TearDown
// releases until the count is zero and puts the settings back for the next one.
class FilterWindow : public ::testing::Test {
protected:
  // The releases below still speak to the window's detector: the detectors
  // belong to the fixture, so that they outlive them.
  void TearDown() override {
    while (FilterFormUseCount() > 0) ReleaseFilterForm();
    InterfaceLanguage = 0;
    FilterOnSetting = false;
  }
  FakeDetector d, first, second;
};

TEST_F(FilterWindow, OpensWithTheDetectorsCutOffsAndWaveformArea) {
  ShowFilterForm(&d, true);
  TForm_Filter* f = FilterForm();
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->isVisible());  // showing is the owner's business
  // The low cut bar runs backwards, position = 200 - Hz, so the detector's 90 Hz gives 110. The
  // other bar counts down from 3000 Hz, which puts 3000 at position 0.
  EXPECT_EQ(f->TrackBar1->value(), 110);
  EXPECT_EQ(f->TrackBar2->value(), 0);
  EXPECT_EQ(f->StaticText_LowPAss->text(), "90 Hz");
  EXPECT_EQ(f->StaticText_HiPass->text(), "3000 Hz");
  EXPECT_TRUE(f->CheckBox1->isChecked());
  EXPECT_EQ(d.canvas != nullptr, true);
  // Both corners belong to a QRect built from two points, so the area is 235 pixels wide and 97
  // high.
  EXPECT_EQ(d.area, QRect(QPoint(1, 275), QPoint(235, 371)));
  EXPECT_TRUE(d.filterOn.empty());  // opening does not touch the detector's filter
  EXPECT_EQ(d.booster, -1);
  for (QRadioButton* b : f->BoosterItems) EXPECT_FALSE(b->isChecked());
  const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
  // The window opens at the lower left: 10 pixels from the left edge, and its own height plus 10
  // above the bottom of the screen.
  EXPECT_EQ(f->pos(), QPoint(10, screenHeight - f->height() - 10));
}

TEST_F(FilterWindow, TrackBarPositionsGiveCutOffs) {
  ShowFilterForm(&d, false);
  TForm_Filter* f = FilterForm();
  // Position to cut-off is 200 - position for the first bar and 3000 - position for the second:
  // 120 gives 80 Hz, 1000 gives 2000 Hz.
  struct Case {
    QSlider* bar;
    int position;
    double* got;
    QLabel* label;
    int hz;
  } cases[] = {
      {f->TrackBar1, 0, &d.low, f->StaticText_LowPAss, 200},
      {f->TrackBar1, 200, &d.low, f->StaticText_LowPAss, 0},
      {f->TrackBar1, 120, &d.low, f->StaticText_LowPAss, 80},
      {f->TrackBar2, 2000, &d.high, f->StaticText_HiPass, 1000},
      {f->TrackBar2, 0, &d.high, f->StaticText_HiPass, 3000},
      {f->TrackBar2, 1000, &d.high, f->StaticText_HiPass, 2000},
  };
  for (const Case& c : cases) {
    // A slider signals only a real change of value. The second bar opens at 0, so its 0 case comes
    // after 2000; placed first, it would move nothing.
    c.bar->setValue(c.position);
    EXPECT_EQ(*c.got, c.hz) << c.position;
    EXPECT_EQ(c.label->text(), QString::number(c.hz) + " Hz");
  }
}

TEST_F(FilterWindow, CheckBoxAndBoosterDriveTheDetectorAndTheSharedSetting) {
  ShowFilterForm(&d, false);
  TForm_Filter* f = FilterForm();
  f->CheckBox1->click();
  EXPECT_TRUE(FilterOnSetting);
  f->CheckBox1->click();
  EXPECT_FALSE(FilterOnSetting);
  // One call for each click and none besides, in the order of the clicks.
  EXPECT_EQ(d.filterOn, (std::vector<bool>{true, false}));
  // The button's index is the level sent. The mixed order makes every click select a button that
  // wasn't already chosen.
  for (int i : {2, 0, 3, 1}) {
    f->BoosterItems[static_cast<size_t>(i)]->click();
    EXPECT_EQ(d.booster, i);
  }
}

TEST_F(FilterWindow, ExerciseKeysActivationAndClosingReachTheOwner) {
  TTestWindow owner;
  ShowFilterFormFor(owner.handle, &d, false);
  TForm_Filter* f = FilterForm();
  EXPECT_EQ(f->OwnerWindow(), owner.handle);
  // Space, F, G and V are passed on to the owner with their key codes 32, 70, 71 and 86; A and B
  // are sent as well to show that other keys are not.
  for (int key : {int(Qt::Key_A), int(Qt::Key_Space), int(Qt::Key_F), int(Qt::Key_G), int(Qt::Key_V), int(Qt::Key_B)})
    testing::Key(f, key);
  EXPECT_EQ(owner.Take(), (std::vector<TRecordedMessage>{
                              {WM_KEYDOWN, 32, 0}, {WM_KEYDOWN, 70, 0}, {WM_KEYDOWN, 71, 0}, {WM_KEYDOWN, 86, 0}}));

  QEvent activate(QEvent::WindowActivate);
  QCoreApplication::sendEvent(f, &activate);
  EXPECT_EQ(owner.Take(), (std::vector<TRecordedMessage>{{MsgChildClosed, 32, 1}}));

  f->show();
  EXPECT_TRUE(d.show);
  // Empties the record of whatever showing the window sent, so that the comparison below sees the
  // message of closing alone.
  owner.Take();
  f->close();
  EXPECT_FALSE(d.show);
  // Closing reaches the owner as the same message as pressing F in the window, key code 70.
  EXPECT_EQ(owner.Take(), (std::vector<TRecordedMessage>{{WM_KEYDOWN, 70, 0}}));
  EXPECT_NE(FilterForm(), nullptr);  // closing only hides the shared window
}

TEST_F(FilterWindow, UseCountKeepsTheWindowUntilTheLastRelease) {
  ShowFilterForm(&first, false);
  TForm_Filter* f = FilterForm();
  f->show();
  // The second call reuses the window and counts a second use, but moves the binding and the check
  // box to the new caller's values.
  ShowFilterForm(&second, true);
  EXPECT_EQ(FilterForm(), f);
  EXPECT_EQ(FilterFormUseCount(), 2);
  EXPECT_EQ(f->Detector(), &second);
  EXPECT_TRUE(f->CheckBox1->isChecked());
  EXPECT_FALSE(first.show);  // the first detector no longer draws on the window
  EXPECT_EQ(first.canvas, nullptr);
  // The window was already visible, so the new detector must start drawing at the change of
  // binding, without waiting for another show.
  EXPECT_TRUE(second.show);

  ReleaseFilterForm();
  EXPECT_EQ(FilterForm(), f);
  EXPECT_EQ(FilterFormUseCount(), 1);
  // A release unbinds the detector even while another use keeps the window alive, so the remaining
  // user has to attach its own again.
  EXPECT_EQ(f->Detector(), nullptr);
  f->TrackBar1->setValue(10);  // unbound: moving a bar touches no detector
  EXPECT_EQ(second.low, 90);

  // Attaching binds a detector without adding a use: the count is still 1, and the single release
  // below frees the window.
  AttachFilterForm(&first);
  EXPECT_EQ(f->Detector(), &first);
  ReleaseFilterForm();
  EXPECT_EQ(FilterForm(), nullptr);
  EXPECT_EQ(FilterFormUseCount(), 0);
  EXPECT_EQ(first.canvas, nullptr);  // the freed window's canvas is taken back
}

TEST_F(FilterWindow, WithoutADetectorNothingIsCreated) {
  ShowFilterForm(nullptr, true);
  EXPECT_EQ(FilterForm(), nullptr);
  // The call counts as a use even though no window was made, so it still needs its matching
  // release.
  EXPECT_EQ(FilterFormUseCount(), 1);
}

TEST_F(FilterWindow, PlaceNearRoundsHalvesToEven) {
  ShowFilterForm(&d, false);
  TForm_Filter* f = FilterForm();
  // The offsets here are 0.39 of the third argument and 0.9 of the fourth, added to the first two:
  // 100 + 20 and 50 + 4. Rounding halves up would give 55 instead of 54, and 59 instead of 58 in
  // the next case.
  f->PlaceNear(100, 50, 50, 5);  // 19.5 -> 20, 4.5 -> 4
  EXPECT_EQ(f->pos(), QPoint(120, 54));
  f->PlaceNear(0, 0, 150, 15);  // 58.5 -> 58, 13.5 -> 14
  EXPECT_EQ(f->pos(), QPoint(58, 14));
}

TEST_F(FilterWindow, TextsFitInBothLanguages) {
  for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
    // Set before the window is created, and the window is released at the end of each pass, so the
    // second pass builds a new one with the other language's texts.
    InterfaceLanguage = lang;
    ShowFilterForm(&d, true);
    TForm_Filter* f = FilterForm();
    EXPECT_EQ(f->windowTitle(), GetMessageText(809));
    EXPECT_EQ(f->CheckBox1->text(), GetMessageText(801));
    EXPECT_TRUE(f->RadioGroup_Booster->toolTip().contains('\n'));
    for (QWidget* w : f->findChildren<QWidget*>()) {
      if (auto* l = qobject_cast<QLabel*>(w)) {
        // Takes the right end of the width the text needs, in window coordinates, so a label that
        // starts far to the right has less room. The check box below is held to its own width
        // instead.
        EXPECT_LE(l->mapTo(f, QPoint(l->sizeHint().width(), 0)).x(), f->width()) << l->text().toStdString();
      }
      if (auto* c = qobject_cast<QCheckBox*>(w)) {
        EXPECT_LE(c->sizeHint().width(), c->width()) << c->text().toStdString();
      }
    }
    f->show();
    f->grab().save(testing::ScreenshotPath(QString("filter_window_%1.png").arg(lang == 1 ? "en" : "fr")));
    ReleaseFilterForm();
  }
}

}  // namespace
}  // namespace vocaris
