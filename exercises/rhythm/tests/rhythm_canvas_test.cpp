#include <gtest/gtest.h>

#include <QDir>
#include <QWidget>

#include "exercises/rhythm/rhythm_canvas.h"
#include "notation/bar.h"
#include "notation/sign_g.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"

namespace vocaris {
namespace {

void SaveCanvas(const TBatucaCadre& canvas, const char* name) {
  const QString folder = testing::ScreenshotFolder();
  QDir().mkpath(folder);
  canvas.Picture().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

TRhythmList Rhythm(std::initializer_list<std::pair<float, bool>> items) {
  TRhythmList list;
  for (const auto& [value, rest] : items) list.Append(value, rest);
  return list;
}

TEST(RhythmCanvas, LaysARhythmOutOverRows) {
  QWidget host;
  host.resize(600, 400);
  TBatucaCadre* canvas = TBatucaCadre::CreateAt(&host, 0, 0, 200, 600);
  TRhythmList list;
  for (int bar = 0; bar < 8; ++bar) {
    for (const float v : {384.0f, 192.0f, 192.0f, 384.0f}) list.Append(v, false);
    list.Append(384, bar % 2 == 1);
  }
  // 8 bars of 4/4 with 5 items each... the last item of each bar is a quarter:
  // 4 + 1 quarter = 5 beats: the rest of every bar spills into the next.
  canvas->List = list;
  canvas->ShowList();
  EXPECT_GE(canvas->RowCount(), 2);
  EXPECT_GT(canvas->SignCount(), 0);
  // Every sign lies within the canvas, on its bar's row, below the one before.
  for (int k = 1; k <= canvas->SignCount(); ++k) {
    const TSignG* s = canvas->Sign(k);
    ASSERT_NE(s, nullptr);
    EXPECT_LE(s->RightEdge, canvas->width()) << k;
    EXPECT_GE(s->Row, 1);
    EXPECT_LE(s->Row, canvas->RowCount());
    if (k > 1) {
      EXPECT_GE(s->Row, canvas->Sign(k - 1)->Row);
    }
  }
  // The bars of a row follow each other; a row's first bar starts at the margin.
  for (int b = 2; b <= canvas->BarCount(); ++b) {
    const TBarG* bar = canvas->Bar(b);
    const TBarG* before = canvas->Bar(b - 1);
    if (bar->Top() == before->Top()) {
      EXPECT_GE(bar->Left(), before->Left()) << b;
    } else {
      EXPECT_GT(bar->Top(), before->Top()) << b;
      EXPECT_EQ(bar->Left(), canvas->LeftMargin) << b;
    }
  }
  // The list keeps what was drawn for each item.
  int signs = 0;
  for (int i = 1; i <= canvas->List.Count; ++i) {
    EXPECT_GE(canvas->List.Items[i].SignCount, 1) << i;
    signs += canvas->List.Items[i].SignCount;
  }
  EXPECT_EQ(signs, canvas->SignCount());
  SaveCanvas(*canvas, "rhythm_canvas_rows");
}

TEST(RhythmCanvas, AValueOverABarLineIsTiedSigns) {
  QWidget host;
  host.resize(700, 300);
  TBatucaCadre* canvas = TBatucaCadre::CreateAt(&host, 0, 0, 200, 700);
  canvas->SetNumerator(3);
  canvas->SetDenominator(4);
  canvas->List = Rhythm({{384, false}, {384, false}, {768, false}, {384, false}, {384, true}, {384, true}});
  canvas->ShowList();
  // q q q~ | q q r | r: the half crosses the bar line as two tied quarters.
  ASSERT_EQ(canvas->SignCount(), 7);
  EXPECT_TRUE(canvas->Sign(4)->Tied);
  EXPECT_EQ(canvas->List.Items[3].SignCount, 2);
  EXPECT_EQ(canvas->List.Items[4].FirstSign, 5u);
  EXPECT_EQ(canvas->BarCount(), 3);
  SaveCanvas(*canvas, "rhythm_canvas_tie");
}

TEST(RhythmCanvas, WritingSignByStepRecordsTheList) {
  QWidget host;
  host.resize(700, 300);
  TBatucaCadre* canvas = TBatucaCadre::CreateAt(&host, 0, 0, 200, 700);
  canvas->ClearList();
  canvas->AddSign(false, false, 768);
  canvas->AddSign(false, true, 384);
  canvas->AddSign(false, true, 384);  // two rests in a row: one item
  canvas->AddSign(false, false, 1536);
  ASSERT_EQ(canvas->List.Count, 3);
  EXPECT_EQ(canvas->List.Items[2].Value, 768);
  EXPECT_EQ(canvas->List.Items[2].Flag, 1);
  EXPECT_EQ(canvas->List.Items[2].SignCount, 2);
  EXPECT_EQ(canvas->BarCount(), 2);
  // 101 signs at most.
  for (int i = 0; i < 120; ++i) canvas->AddSign(false, false, 96);
  EXPECT_EQ(canvas->SignCount(), TBatucaCadre::kMaxSigns);
}

}  // namespace
}  // namespace vocaris

namespace vocaris {
namespace {

TEST(RhythmCanvas, EditingByHandKeepsTheListInStep) {
  QWidget host;
  host.resize(700, 300);
  TBatucaCadre* canvas = TBatucaCadre::CreateAt(&host, 0, 0, 200, 700);
  canvas->ClearList();
  auto write = [&](float duration, bool rest) {
    canvas->WritingValue = {duration, rest, false};
    SendWindowMessage(canvas->Handle(), MsgEditSigns, 0, 0);
  };
  write(1152, false);
  write(768, false);  // over the bar line: a quarter tied to a quarter
  ASSERT_EQ(canvas->SignCount(), 3);
  ASSERT_EQ(canvas->List.Count, 2);
  EXPECT_EQ(canvas->List.Items[2].SignCount, 2);
  SendWindowMessage(canvas->Handle(), MsgEditSigns, 1, 0);  // remove the tied quarter
  EXPECT_EQ(canvas->SignCount(), 2);
  ASSERT_EQ(canvas->List.Count, 2);
  EXPECT_EQ(canvas->List.Items[2].Value, 384);
  EXPECT_EQ(canvas->List.Items[2].SignCount, 1);
  EXPECT_EQ(canvas->BarCount(), 1);
  // Two rests in a row are one item; removing the second gives the first back.
  write(384, true);
  write(192, true);
  ASSERT_EQ(canvas->List.Count, 3);
  EXPECT_EQ(canvas->List.Items[3].Value, 576);
  SendWindowMessage(canvas->Handle(), MsgEditSigns, 1, 0);
  EXPECT_EQ(canvas->List.Items[3].Value, 384);
  EXPECT_EQ(canvas->List.Items[3].SignCount, 1);
  canvas->PlaceBarMark();
  EXPECT_EQ(canvas->BarMarkCount(), 1);
  canvas->RemoveBarMark();
  EXPECT_EQ(canvas->BarMarkCount(), 0);
  SendWindowMessage(canvas->Handle(), MsgEditSigns, 2, 0);  // erase all
  EXPECT_EQ(canvas->SignCount(), 0);
  EXPECT_EQ(canvas->List.Count, 0);
  EXPECT_EQ(canvas->BarCount(), 0);
  SendWindowMessage(canvas->Handle(), MsgEditSigns, 1, 0);  // nothing left to remove
  EXPECT_EQ(canvas->SignCount(), 0);
}

TEST(RhythmCanvas, TimeSignatureMessages) {
  QWidget host;
  host.resize(700, 300);
  TBatucaCadre* canvas = TBatucaCadre::CreateAt(&host, 0, 0, 200, 700);
  SendWindowMessage(canvas->Handle(), MsgTimeSignature, 1, (6 << 16) | 8);
  EXPECT_EQ(canvas->Numerator, 6);
  EXPECT_EQ(canvas->Denominator, 8);
  EXPECT_EQ(canvas->SignatureKind, 0);
  SendWindowMessage(canvas->Handle(), MsgTimeSignature, 4, 0);
  EXPECT_EQ(canvas->Numerator, 2);
  EXPECT_EQ(canvas->SignatureKind, 2);
  SendWindowMessage(canvas->Handle(), MsgTimeSignature, 5, 0);
  EXPECT_EQ(canvas->Denominator, 0);
}

}  // namespace
}  // namespace vocaris
