// The rhythm tempo box with the notation's note-value glyph that the program
// installs: the beat unit drawn as a note, and a click on it showing the
// box's panel.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "controls/ctrl_tempo.h"
#include "controls/tests/control_test_support.h"
#include "notation/val_draw.h"
#include "platform/testing/test_env.h"
#include "shell/beat_glyph.h"

namespace vocaris {
namespace {

TEST(BeatGlyph, TheRhythmTempoBoxDrawsItsBeatAsANoteValue) {
  InstallBeatGlyph();
  {
    QWidget window;
    window.resize(300, 200);
    auto* box = new TRytmBoxTempo(&window);
    box->move(10, 10);
    auto* panel = new QWidget(&window);
    panel->resize(60, 30);
    panel->hide();
    box->AttachedPanel = panel;
    window.show();
    testing::Settle();

    auto* glyph = dynamic_cast<TValDraw*>(box->Glyph());
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->Duration, 384);  // a quarter note
    EXPECT_FALSE(glyph->Rest);
    EXPECT_EQ(glyph->Dots, 0);
    EXPECT_EQ(glyph->cursor().shape(), Qt::PointingHandCursor);
    // Drawn: head and stem in the title colour on the box.
    const QImage shown = glyph->ShownImage();
    int inked = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (QColor(shown.pixel(x, y)).blue() > 100 && QColor(shown.pixel(x, y)).red() < 60) ++inked;
    EXPECT_GT(inked, 10);

    // A dotted quarter as the beat.
    box->SetBeatUnit(576);
    glyph = dynamic_cast<TValDraw*>(box->Glyph());
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->Duration, 576);
    EXPECT_EQ(glyph->Dots, 1);

    // The pupil clicks the glyph: the panel shows under the box, then hides.
    testing::Click(glyph);
    EXPECT_TRUE(panel->isVisibleTo(&window));
    EXPECT_EQ(panel->pos(), QPoint(10 + 12, 10 + box->height()));
    testing::Click(glyph);
    EXPECT_FALSE(panel->isVisibleTo(&window));

    QDir().mkpath(::vocaris::testing::ScreenshotFolder());
    box->grab().save(::vocaris::testing::ScreenshotFolder() + "/rhythm_tempo_box.png");
  }
  SetBeatGlyphFactory({});
}

}  // namespace
}  // namespace vocaris
