#include <gtest/gtest.h>

#include <QScrollArea>

#include "helpplayer/example_library.h"
#include "helpplayer/rhythm_frame.h"
#include "helpplayer/tests/helpplayer_test_support.h"
#include "notation/bar.h"
#include "notation/sign_g.h"

namespace vocaris::midvoc {
namespace {

TEST(RhythmFrameDebug, Geometry) {
  QScrollArea area;
  area.resize(534, 156);
  auto* frame = new TBatucaCadre2(nullptr, 0, 0, 156, 529, 0, 0);
  area.setWidget(frame);
  const TRhythmExample& x = RhythmExample(9);
  frame->SignSize = 9;
  frame->Store(BuildRhythmRecord(x), static_cast<int>(x.Items.size()));
  frame->BuildSigns();
  frame->Surface().save("/tmp/h39_frame.png");
  fprintf(stderr, "frame %d x %d lines %d bars %d\n", frame->width(), frame->height(), frame->LineCount(), frame->BarCount());
  for (QObject* o : frame->children()) if (auto* b = dynamic_cast<TBarG*>(o)) {
    int ink = 0; for (int y = 0; y < b->Bitmap.height(); ++y) for (int xx = 0; xx < b->Bitmap.width(); ++xx) if (qAlpha(b->Bitmap.pixel(xx, y)) > 0) ++ink;
    fprintf(stderr, "bar %d geo %d,%d %dx%d bitmap %dx%d ink %d kind %d\n", b->Number, b->x(), b->y(), b->width(), b->height(), b->Bitmap.width(), b->Bitmap.height(), ink, b->BarLineKind);
  }
  for (int i = 1; i <= frame->SignCount(); ++i) {
    TSignG* s = frame->Sign(i);
    fprintf(stderr, "sign %d geo %d,%d %dx%d baseline %d\n", i, s->x(), s->y(), s->width(), s->height(), s->Baseline);
  }
}

}  // namespace
}  // namespace vocaris::midvoc
