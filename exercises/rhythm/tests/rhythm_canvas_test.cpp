#include <gtest/gtest.h>

#include <QDir>
#include <QWidget>

#include "exercises/rhythm/rhythm_canvas.h"
#include "foundation/numbers.h"
#include "notation/bar.h"
#include "notation/beams.h"
#include "notation/figures.h"
#include "notation/sign_g.h"
#include "notation/tests/notation_test_support.h"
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

// Every row of a rhythm shown whole closes with a bar line across its staff,
// the last with the final bar line (thin, then thick), and no staff line runs
// on past it. While the pupil writes, the row under the pen stays open: a
// bar line only after a full bar, the staff running on to write into.
TEST(RhythmCanvas, RowsCloseWithABarLineAndThePieceWithTheFinalOne) {
  QWidget host;
  host.resize(600, 400);
  TBatucaCadre* c = TBatucaCadre::CreateAt(&host, 0, 0, 200, 600);
  TRhythmList list;
  for (int k = 0; k < 32; ++k) list.Append(192, false);
  list.Append(1536, false);
  c->List = list;
  c->ShowList();
  ASSERT_GE(c->RowCount(), 2);
  const QImage image = c->Picture();
  const int u = c->UnitSize;
  const auto inkAcrossStaff = [&](int x, int top) {
    for (int y = top; y <= top + 4 * u; ++y)
      if (!testing::IsInk(image, x, y)) return false;
    return true;
  };
  for (int r = 1; r <= c->RowCount(); ++r) {
    const TBatucaCadre::TRowEnd end = c->RowEnd(r);
    const int top = c->RowTop(r);
    EXPECT_EQ(end.Kind, r < c->RowCount() ? 2 : 8) << r;
    EXPECT_TRUE(inkAcrossStaff(end.X, top)) << r;
    // Past the line's ink the staff is blank.
    for (int k = 0; k < 5; ++k) EXPECT_FALSE(testing::IsInk(image, end.StaffEnd + 2, top + k * u)) << r << " " << k;
    int lastRight = 0;
    for (int k = 1; k <= c->SignCount(); ++k)
      if (c->Sign(k)->Row == r) lastRight = c->Sign(k)->RightEdge;
    EXPECT_GE(end.X, lastRight - 1) << r;
  }
  // The final bar line: a thick line right of the thin one.
  const TBatucaCadre::TRowEnd last = c->RowEnd(c->RowCount());
  const TInkSpan ink = BarLineInk(8, c->UnitSize);
  EXPECT_GE(ink.To - ink.From, std::max(1, c->UnitSize / 3) + 3);
  EXPECT_TRUE(inkAcrossStaff(last.StaffEnd - 1, c->RowTop(c->RowCount())));

  // Writing: an open bar leaves the row open; a full bar closes with a line.
  TBatucaCadre* w = TBatucaCadre::CreateAt(&host, 0, 0, 200, 600);
  w->ClearList();
  w->WritingValue = {384, false, false};
  for (int k = 0; k < 3; ++k) w->EditSigns(0);
  EXPECT_EQ(w->RowEnd(1).Kind, 0);
  EXPECT_EQ(w->RowEnd(1).StaffEnd, w->width() - 5);
  w->EditSigns(0);
  EXPECT_EQ(w->RowEnd(1).Kind, 2);
  EXPECT_EQ(w->RowEnd(1).StaffEnd, w->width() - 5);
  EXPECT_TRUE(testing::IsInk(w->Picture(), w->RowEnd(1).X, w->RowTop(1) + 2 * w->UnitSize - 1));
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
  // The last bar holds one beat of three: no final bar line closes it, and
  // the staff stops soon after its rest.
  const int u = canvas->UnitSize;
  const TSignG* last = canvas->Sign(7);
  EXPECT_EQ(canvas->RowEnd(1).Kind, 0);
  EXPECT_TRUE(canvas->FinalBarLineRect().isEmpty());
  const QImage open = canvas->Picture();
  EXPECT_EQ(testing::InkCount(open, QRect(last->RightEdge + u + 1, canvas->RowTop(1) - u,
                                          open.width() - last->RightEdge - u - 1, 6 * u)),
            0);
  SaveCanvas(*canvas, "rhythm_canvas_tie");
  // Completed by a half rest, the bar is closed by the final bar line.
  canvas->List = Rhythm({{384, false}, {384, false}, {768, false}, {384, false}, {384, true}, {384, true}, {768, true}});
  canvas->ShowList();
  EXPECT_EQ(canvas->RowEnd(1).Kind, 8);
  const QRect closing = canvas->FinalBarLineRect();
  ASSERT_FALSE(closing.isEmpty());
  EXPECT_GT(testing::InkCount(canvas->Picture(), closing), closing.width() * closing.height() / 2);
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

// ---------------------------------------------------------------- what a rhythm looks like

// A canvas for one row of a given rhythm and time signature, spaced by value.
TBatucaCadre* WrittenCanvas(QWidget& host, int unitSize, uint8_t numerator, uint8_t denominator,
                            std::initializer_list<std::pair<float, bool>> items) {
  host.resize(1000, 200);
  TBatucaCadre* canvas = TBatucaCadre::CreateAt(&host, 0, 0, 200, 1000);
  canvas->UnitSize = static_cast<uint16_t>(unitSize);
  canvas->SpacingBase = 96;
  canvas->SetSignatureSymbol(0);
  canvas->SetNumerator(numerator);
  canvas->SetDenominator(denominator);
  canvas->List = Rhythm(items);
  canvas->ShowList();
  return canvas;
}

// The pixels that make the rhythm readable: every head on its line, every
// beam over its stems, ties, the tuplet number, bar lines, and the time
// signature.
void CheckWrittenRhythm(const TBatucaCadre& c) {
  using testing::InkCount;
  using testing::IsInk;
  const QImage image = c.Picture();
  for (int k = 1; k <= c.SignCount(); ++k) {
    const TSignG* s = c.Sign(k);
    const TGlyphLayout& l = s->Layout();
    if (s->Rest) {
      EXPECT_GT(InkCount(image, s->geometry()), 10) << "rest " << k;
      continue;
    }
    const int headX = s->Left() + l.Margin + l.HeadWidth / 2;
    EXPECT_TRUE(IsInk(image, headX, s->Baseline)) << "head " << k;
    EXPECT_TRUE(IsInk(image, s->StemXCanvas, (s->Baseline + s->StemEndY) / 2)) << "stem " << k;
    if (s->DotCount > 0) {
      EXPECT_TRUE(IsInk(image, s->Left() + l.DotX + l.DotDiameter / 2, s->Top() + l.DotBottom - l.DotDiameter / 2))
          << "dot " << k;
    }
    if (s->Tie != nullptr) {
      const TTie* t = s->Tie;
      EXPECT_GT(InkCount(image, QRect(t->Left() + t->width() / 2 - 1, t->Top(), 3, t->height())), 2) << "tie " << k;
    }
    if (s->IsLastOfTriolet()) {
      const TTriolet* b = s->Triolet;
      EXPECT_GT(InkCount(image, QRect(b->Left() + b->NumberPos.x() - c.UnitSize / 2, b->Top(), c.UnitSize,
                                      b->height())), 8)
          << "tuplet number";
    }
  }
  for (const TBeam* b : c.Beams()) {
    // The first level joins the first and the last beamable stem.
    const TSignG* f = b->Members[static_cast<size_t>(b->FirstBeamable)];
    const TSignG* l = b->Members[static_cast<size_t>(b->LastBeamable)];
    // The beam grows from the stems' ends towards the heads.
    const int inward = f->StemEndY > f->Baseline ? -1 : 1;
    const int mx = (f->StemXCanvas + l->StemXCanvas) / 2;
    const int my = (f->StemEndY + l->StemEndY) / 2 + inward * (b->Thickness / 2);
    EXPECT_TRUE(IsInk(image, mx, my)) << "beam at " << mx;
  }
  for (int n = 1; n <= c.BarCount(); ++n) {
    const TBarG* bar = c.Bar(n);
    if (bar != nullptr && bar->BarLineKind != 0) {
      EXPECT_GT(InkCount(image, QRect(bar->Left(), bar->Top() + c.UnitSize / 2, bar->width(), 1)), 0)
          << "bar line " << n;
    }
  }
  ASSERT_NE(c.Fraction(), nullptr);
  EXPECT_GT(InkCount(image, c.Fraction()->geometry()), 50);
}

// Two bars of 4/4: a dotted quarter and an eighth, a triplet of eighths, a
// dotted quarter tied over the bar line, eighths, four sixteenths, a dotted
// eighth with its sixteenth and a quarter rest.
TEST(RhythmCanvas, TwoBarsInFourFourAreDrawnWhole) {
  QWidget host;
  TBatucaCadre* c = WrittenCanvas(host, 12, 4, 4,
                                  {{576, false}, {192, false}, {128, false}, {128, false}, {128, false},
                                   {576, false}, {192, false}, {96, false}, {96, false}, {96, false},
                                   {96, false}, {288, false}, {96, false}, {384, true}});
  CheckWrittenRhythm(*c);
  // The dotted quarter over the bar line: a quarter tied to an eighth.
  ASSERT_EQ(c->SignCount(), 15);
  EXPECT_EQ(c->Sign(6)->Duration, 384);
  EXPECT_TRUE(c->Sign(7)->Tied);
  EXPECT_EQ(c->Sign(7)->Duration, 192);
  EXPECT_EQ(c->Sign(7)->BarG()->Number, 2);
  EXPECT_EQ(c->Bar(1)->Remaining, 0);
  EXPECT_EQ(c->Bar(2)->Remaining, 0);
  // The triplet shares one bracket and closes its group.
  EXPECT_EQ(c->Sign(3)->Triolet, c->Sign(5)->Triolet);
  EXPECT_TRUE(c->Sign(5)->GroupClosed);
  EXPECT_GE(c->Beams().size(), 3u);
  SaveCanvas(*c, "rhythm_two_bars_4_4");
}

TEST(RhythmCanvas, TwoBarsInSixEightAreDrawnWhole) {
  QWidget host;
  TBatucaCadre* c = WrittenCanvas(host, 16, 6, 8,
                                  {{288, false}, {96, false}, {192, false}, {96, false}, {96, false},
                                   {96, false}, {96, false}, {384, false}, {64, false}, {64, false},
                                   {64, false}, {192, false}, {576, false}});
  CheckWrittenRhythm(*c);
  ASSERT_FALSE(c->Beams().empty());
  // The dotted eighth's sixteenth carries a left stub of the second level.
  const TSignG* sixteenth = c->Sign(2);
  const TBeam* beam = c->Beams()[0];
  const QImage image = c->Picture();
  const int inward = sixteenth->StemEndY > sixteenth->Baseline ? -1 : 1;
  const int level2 = sixteenth->StemEndY + inward * (beam->Thickness + beam->Gap + beam->Thickness / 2);
  EXPECT_TRUE(testing::IsInk(image, sixteenth->StemXCanvas - beam->StubWidth / 2, level2));
  EXPECT_FALSE(testing::IsInk(image, sixteenth->StemXCanvas + beam->StubWidth / 2, level2));
  ASSERT_NE(c->Sign(10)->Triolet, nullptr);
  EXPECT_EQ(c->Sign(10)->Triolet->Text, "3");
  EXPECT_TRUE(c->Sign(9)->Tied);  // the quarter over the bar line
  EXPECT_EQ(c->Sign(c->SignCount())->Duration, 576);
  SaveCanvas(*c, "rhythm_two_bars_6_8");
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

namespace vocaris {
namespace {

// The rhythm window's notation, read across a desk: on a screen W pixels wide
// the middle note-size preset (9/1024 of the screen height) is drawn with
// about 11 pixels per staff space for each 1200 pixels of W; the other presets
// scale alike and none is drawn below its setting.
TEST(RhythmCanvas, TheWindowsNotationIsDrawnAtAReadableSize) {
  for (const QSize screen : {QSize(1200, 800), QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
    SCOPED_TRACE(screen.width());
    const auto middle = static_cast<uint8_t>(std::max<int64_t>(6, Round(screen.height() * 9.0 / 1024)));
    QWidget host;
    TBatucaCadre* c = TBatucaCadre::CreateAt(&host, 0, 0, 300, static_cast<int>(Round(0.99 * screen.width())));
    c->Scale = NotationScale(screen);
    c->SetNoteSize(middle);
    EXPECT_EQ(c->NoteSize(), middle);
    EXPECT_NEAR(c->UnitSize, 11.0 * screen.width() / 1200, 1.5);
    EXPECT_EQ(c->LeftMargin, Round(15 * c->Scale));
    c->Clear();
    for (int k = 0; k < 8; ++k) c->AddSign(false, false, 384);
    // The staff drawn: its five lines one staff space apart.
    const QImage image = c->Picture();
    const int x = c->width() - 20;
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(testing::IsInk(image, x, c->RowTop(1) + k * c->UnitSize)) << k;
    EXPECT_FALSE(testing::IsInk(image, x, c->RowTop(1) + c->UnitSize / 2));
    if (screen == QSize(1200, 800)) {
      SaveCanvas(*c, "rhythm_canvas_readable");
      EXPECT_GE(c->UnitSize, 10);
      EXPECT_LE(c->UnitSize, 12);
      // The big preset stays bigger, the small one smaller, none below its setting.
      const uint16_t drawnMiddle = c->UnitSize;
      c->SetNoteSize(static_cast<uint8_t>(Round(800 * 0.0166015625)));
      EXPECT_GT(c->UnitSize, drawnMiddle);
      c->SetNoteSize(static_cast<uint8_t>(Round(800 * 0.0048828125)));
      EXPECT_LT(c->UnitSize, drawnMiddle);
      EXPECT_GE(c->UnitSize, c->NoteSize());
    }
  }
  // A screen whose middle preset is already large is drawn as set.
  EXPECT_EQ(NotationScale(QSize(640, 1024)), 1.0);
}

// Spaced by value, as the rhythm window spaces its signs: among undotted
// values, each longer value takes more room than the shorter one before it.
TEST(RhythmCanvas, LongerValuesTakeMoreRoom) {
  QWidget host;
  host.resize(1000, 200);
  TBatucaCadre* c = TBatucaCadre::CreateAt(&host, 0, 0, 200, 1000);
  c->UnitSize = 11;
  c->SpacingMode = 1;
  c->List = Rhythm({{96, false}, {96, false}, {96, false}, {96, false}, {192, false}, {192, false},
                    {384, false}, {384, false}, {768, false}, {768, false}, {1536, false}});
  c->ShowList();
  ASSERT_EQ(c->SignCount(), 11);
  const int widths[] = {c->Sign(1)->width(), c->Sign(5)->width(), c->Sign(7)->width(), c->Sign(9)->width(),
                        c->Sign(11)->width()};
  for (int k = 1; k < 5; ++k) EXPECT_GT(widths[k], widths[k - 1]) << k;
}

}  // namespace
}  // namespace vocaris
