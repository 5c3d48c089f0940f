#include <gtest/gtest.h>

#include <QDir>

#include "notation/bar.h"
#include "notation/beams.h"
#include "notation/note_values.h"
#include "notation/sign_g.h"
#include "notation/tests/notation_test_support.h"
#include "notation/tests/test_batuca.h"

namespace vocaris {
namespace {

using testing::TestBatuca;

void SaveScreenshot(const QImage& image, const QString& name) {
  QDir().mkpath(QString(VOCARIS_SCREENSHOT_DIR));
  image.save(QString(VOCARIS_SCREENSHOT_DIR) + "/" + name);
}

// Two bars of 4/4: a dotted quarter and an eighth, a triplet of eighths, a
// dotted quarter tied over the bar line, then eighths, four sixteenths, a
// dotted eighth with its sixteenth and a quarter rest.
void WriteFourFour(TestBatuca& c) {
  c.Begin(4, 4);
  for (float d : {576.f, 192.f, 128.f, 128.f, 128.f, 576.f, 192.f, 96.f, 96.f, 96.f, 96.f, 288.f, 96.f})
    c.Write(d);
  c.Write(384, true);
  c.MakeBeams();
  c.Relayout();
  c.End();
}

void WriteSixEight(TestBatuca& c) {
  c.Begin(6, 8);
  for (float d : {288.f, 96.f, 192.f, 96.f, 96.f, 96.f, 96.f, 384.f, 64.f, 64.f, 64.f, 192.f, 576.f}) c.Write(d);
  c.MakeBeams();
  c.Relayout();
  c.End();
}

TEST(RhythmCanvas, TwoBarsInFourFour) {
  TestBatuca c(1000, 150, 12);
  c.SpacingBase = 96;
  WriteFourFour(c);
  c.Redraw();
  SaveScreenshot(c.Surface.copy(0, 0, c.StaffEnd + 10, c.Surface.height()), "rhythm_two_bars_4_4.png");
}

TEST(RhythmCanvas, TwoBarsInSixEight) {
  TestBatuca c(1000, 170, 16);
  c.SpacingBase = 96;
  WriteSixEight(c);
  c.Redraw();
  SaveScreenshot(c.Surface.copy(0, 0, c.StaffEnd + 10, c.Surface.height()), "rhythm_two_bars_6_8.png");
}

}  // namespace
}  // namespace vocaris
