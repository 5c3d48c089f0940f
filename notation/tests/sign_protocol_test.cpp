#include <gtest/gtest.h>

#include <algorithm>

#include "notation/bar.h"
#include "notation/beams.h"
#include "notation/note_values.h"
#include "notation/sign_g.h"
#include "notation/tests/notation_test_support.h"
#include "notation/tests/test_batuca.h"

namespace vocaris {
namespace {

using testing::TestBatuca;

std::vector<uint32_t> Numbers(const TestBatuca& c) {
  std::vector<uint32_t> out;
  for (const auto& g : c.got) out.push_back(g.msg);
  return out;
}

TEST(SignProtocol, ASignAsksItsSettingsAndReportsItsPlacement) {
  TestBatuca c;
  c.Begin(4, 4);
  c.BeatRule = true;
  c.DoubleDots = true;
  c.Ink = QColor(20, 40, 60);
  c.StemOption = 2;
  c.got.clear();
  TSignG* s = c.Write(384);
  const std::vector<uint32_t> order = Numbers(c);
  // Beat rule and double dots first, then the previous sign, the display,
  // the ink and the spacing.
  const std::vector<uint32_t> expected = {MsgSignAskBeatRule, MsgSignAskDoubleDots, MsgTiePaint,
                                          MsgSignAskDisplay,  MsgSignAskBackground, MsgSignAskSpacing};
  ASSERT_GE(order.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), order.begin()));
  // The notice comes last, then the canvas asks the placed sign to paint.
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[order.size() - 2], MsgSignRejected);
  EXPECT_EQ(order.back(), MsgSignPaint);
  EXPECT_EQ(c.Of(MsgSignRejected)[0].w, 0u);
  EXPECT_EQ(c.Of(MsgTiePaint)[0].w, 4u);
  EXPECT_EQ(c.Of(MsgSignAskSpacing)[0].l, s->Handle());
  EXPECT_TRUE(s->BeatRule);
  EXPECT_TRUE(s->DoubleDots);
  EXPECT_EQ(s->Ink, QColor(20, 40, 60));
  EXPECT_EQ(s->StemDirection, 1);
  EXPECT_TRUE(s->Beaming);
  EXPECT_EQ(s->SpacingMode, 2);
  EXPECT_EQ(s->SpacingBase, 128);
  // The canvas did its bookkeeping.
  EXPECT_EQ(c.Counter, 2);
  EXPECT_EQ(c.Bars[1]->LastSign, s);
  EXPECT_EQ(c.Bars[1]->Filled, 384);
  ASSERT_EQ(c.Names.size(), 1u);
  EXPECT_EQ(c.Names[0], NoteValueName(384));

  // Options off: the asks go unanswered.
  c.BeatRule = c.DoubleDots = false;
  TSignG* t = c.Write(192);
  EXPECT_FALSE(t->BeatRule);
  EXPECT_FALSE(t->DoubleDots);
  EXPECT_EQ(t->PreviousSign(), s);
  EXPECT_EQ(s->NextSign(), t);
}

TEST(SignProtocol, RefusedAndOverflowingDurations) {
  TestBatuca c;
  c.Begin(4, 4);
  c.got.clear();
  c.Write(1.5f);
  ASSERT_EQ(c.got.size(), 1u);
  EXPECT_EQ(c.got[0].msg, MsgSignRejected);
  EXPECT_EQ(c.got[0].w, 5u);
  EXPECT_EQ(c.Counter, 1);
  EXPECT_EQ(c.Bars[1]->Filled, 0);

  // 2000 ticks in an empty 4/4 bar: 1536 here, 464 tied on into the next bar.
  c.got.clear();
  TSignG* first = c.Write(2000);
  EXPECT_EQ(first->Duration, 1536);
  ASSERT_FALSE(c.Of(MsgSignRemainder).empty());
  EXPECT_EQ(c.Of(MsgSignRemainder)[0].w, 1u);
  ASSERT_GE(c.Counter, 3);
  float tied = 0;
  for (int k = 2; k < c.Counter; ++k) {
    const TSignG* s = c.Signs[static_cast<size_t>(k)];
    EXPECT_TRUE(s->Tied) << k;
    EXPECT_NE(s->Tie, nullptr) << k;
    EXPECT_EQ(s->ChainStart, 1) << k;
    EXPECT_EQ(s->BarG()->Number, 2) << k;
    EXPECT_EQ(s->Baseline, first->Baseline) << k;
    tied += s->Duration;
  }
  EXPECT_EQ(tied, 464);
  EXPECT_EQ(first->TiedFollowers, c.Counter - 2);
  // The tie over the bar line runs from the whole note's head to the next head.
  const TTie* tie = c.Signs[2]->Tie;
  EXPECT_FALSE(tie->Wrapped);
  EXPECT_EQ(tie->Left(), first->Left() + first->Layout().Margin + first->Layout().HeadWidth);
  EXPECT_EQ(tie->Right(), c.Signs[2]->Left() + c.Signs[2]->Layout().Margin);
  EXPECT_EQ(tie->Side, 1);  // below the heads of stems-up notes
  EXPECT_FALSE(c.Of(MsgTiePaint).empty());
}

TEST(SignProtocol, TiedByBaselineZeroOnlyAfterTheFirstSign) {
  TestBatuca c;
  c.Begin(4, 4);
  auto* lone = new TSignG(&c, c.CurrentBar, 1, 384, false, 12, 60, 0);
  c.Signs[1] = lone;
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(lone->Tied);
  TSignG* second = c.Write(384, false, 0);
  EXPECT_EQ(second->Number, 2);
  EXPECT_TRUE(second->Tied);
  EXPECT_EQ(second->Baseline, lone->Baseline);
  EXPECT_NE(second->Tie, nullptr);
}

TEST(SignProtocol, LooksAreAskedOfTheCanvas) {
  TestBatuca c;
  c.Begin(4, 4);
  TSignG* note = c.Write(192);
  TSignG* rest = c.Write(192, true);
  c.got.clear();
  ShowSignColourA(note);
  ShowSignNormal(note);
  ShowSignBlue(note);
  ShowSignColourB(note);
  ShowSignMarked(note);
  ShowSignMarkedOutlined(note);
  ShowSignMarkedOutlined(rest);  // nothing for a rest
  const auto shows = c.Of(MsgSignShow);
  ASSERT_EQ(shows.size(), 6u);
  for (size_t k = 0; k < shows.size(); ++k) {
    EXPECT_EQ(shows[k].w, 3 + k);
    EXPECT_EQ(shows[k].l, note->Handle());
  }
  // The images: the glyph in the five colours, and the background.
  const QImage normal = note->Image(0).convertToFormat(QImage::Format_ARGB32);
  const QPoint head(note->Layout().Margin + note->Layout().HeadWidth / 2, note->Layout().HeadCentreY);
  EXPECT_EQ(QColor::fromRgba(normal.pixel(head)).rgb(), QColor(Qt::black).rgb());
  EXPECT_EQ(QColor::fromRgba(note->Image(2).convertToFormat(QImage::Format_ARGB32).pixel(head)).rgb(),
            QColor(0, 255, 0).rgb());
  EXPECT_EQ(QColor::fromRgba(note->Image(3).convertToFormat(QImage::Format_ARGB32).pixel(head)).rgb(),
            QColor(0, 0, 255).rgb());
  EXPECT_EQ(note->Image(1).pixelColor(head), QColor(Qt::white));
  EXPECT_EQ(qAlpha(normal.pixel(0, 0)), 0);  // the background stays out of the copy
  // The canvas drew image 2 where the note stands.
  ShowSignColourA(note);
  EXPECT_EQ(c.Surface.pixelColor(note->Left() + head.x(), note->Top() + head.y()).rgb(), QColor(0, 255, 0).rgb());
  // Erasing draws the background image once; painting again brings the note back.
  c.got.clear();
  EraseSignUnlessCovered(note);
  EraseSignUnlessCovered(note);
  EXPECT_TRUE(note->Erased);
  EXPECT_FALSE(testing::IsInk(c.Surface, note->Left() + head.x(), note->Top() + head.y() - 4));
  note->RequestPaint();
  EXPECT_FALSE(note->Erased);
  EXPECT_TRUE(testing::IsInk(c.Surface, note->Left() + head.x(), note->Top() + head.y()));
}

TEST(SignProtocol, BeamsOverMixedGroups) {
  {
    // An eighth and two sixteenths on a beat: one beam of three.
    TestBatuca c;
    c.Begin(2, 4);
    for (float d : {192.f, 96.f, 96.f, 384.f}) c.Write(d);
    c.MakeBeams();
    ASSERT_EQ(c.Beams.size(), 1u);
    EXPECT_EQ(c.Beams[0]->Members.size(), 3u);
    EXPECT_EQ(c.Beams[0]->BeamCount, 2);
    for (int k = 1; k <= 3; ++k) EXPECT_TRUE(c.Signs[static_cast<size_t>(k)]->InBeam) << k;
    EXPECT_FALSE(c.Signs[4]->InBeam);
    // The stems end on the beam, level with one another.
    EXPECT_EQ(c.Signs[1]->StemEndY, c.Signs[3]->StemEndY);
    EXPECT_EQ(c.Beams[0]->Top(), c.Signs[1]->StemEndY);
    EXPECT_EQ(c.Of(MsgBeamAskSigns).size(), 1u);
    EXPECT_EQ(c.Beams[0]->Index, 0);
  }
  {
    // A quarter between eighths breaks the group: no beam at all.
    TestBatuca c;
    c.Begin(3, 8);
    for (float d : {192.f, 384.f, 192.f}) c.Write(d);
    c.MakeBeams();
    EXPECT_TRUE(c.Beams.empty());
    EXPECT_GT(c.Signs[1]->height(), c.Signs[1]->Layout().HeadWidth * 2);  // a flagged lone eighth
  }
  {
    // A group ending with a rest: the rest is left out.
    TestBatuca c;
    c.Begin(2, 4);
    for (float d : {96.f, 96.f, 96.f}) c.Write(d);
    c.Write(96, true);
    c.MakeBeams();
    ASSERT_EQ(c.Beams.size(), 1u);
    EXPECT_EQ(c.Beams[0]->Members.size(), 3u);
  }
  {
    // Ends 6 spaces apart: a steep beam, its slope at most 0.7.
    TestBatuca c(720, 260, 10);
    c.Begin(2, 4);
    c.Write(192, false, 200);
    c.Write(192, false, 200 - 60 - 2);
    c.MakeBeams();
    ASSERT_EQ(c.Beams.size(), 1u);
    const TBeam* b = c.Beams[0];
    EXPECT_TRUE(b->Steep);
    const TSignG* f = c.Signs[1];
    const TSignG* l = c.Signs[2];
    const double slope = double(l->StemEndY - f->StemEndY) / double(l->StemXCanvas - f->StemXCanvas);
    EXPECT_LE(std::abs(slope), 0.7 + 0.05);
    EXPECT_LT(slope, 0);  // rising with the notes
  }
}

TEST(SignProtocol, TripletBrackets) {
  TestBatuca c;
  c.Begin(4, 4);
  for (int k = 0; k < 3; ++k) c.Write(128);
  for (int k = 0; k < 6; ++k) c.Write(64);
  TTriolet* three = c.Signs[1]->Triolet;
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->Members.size(), 3u);
  EXPECT_EQ(three->Text, "3");
  EXPECT_TRUE(c.Signs[3]->GroupClosed);
  EXPECT_TRUE(three->HasBracket);
  EXPECT_TRUE(three->Under);  // stems up
  TTriolet* six = c.Signs[4]->Triolet;
  ASSERT_NE(six, nullptr);
  EXPECT_NE(six, three);
  EXPECT_EQ(six->Members.size(), 6u);
  EXPECT_EQ(six->Text, "6");
  EXPECT_FALSE(c.Of(MsgTrioletPaint).empty());
  // A sign that leaves its bracket is dropped from it.
  SendWindowMessage(six->Handle(), MsgTrioletPaint, 2, c.Signs[5]->Handle());
  EXPECT_EQ(six->Members.size(), 5u);
  EXPECT_EQ(c.Signs[5]->Triolet, nullptr);
}

TEST(SignProtocol, MovingBarsAndSigns) {
  TestBatuca c;
  c.Begin(2, 4);
  c.Write(384);
  c.Write(576);  // 384 here, 192 tied into the second bar
  c.Write(192);
  TBarG* second = c.Bars[2];
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->Count, 2);
  TSignG* tied = second->FirstSign();
  ASSERT_TRUE(tied->Tied);
  EXPECT_EQ(second->Extent, second->Signs[2]->RightEdge - second->Left());

  // Moving the bar moves its signs behind it, and the tie follows.
  const int oldTieRight = tied->Tie->Right();
  const int shift = 40;
  MoveBar(second, second->Left() + shift);
  second->Relayout();
  EXPECT_EQ(tied->Left(), second->Left() + second->FirstSignOffset);
  EXPECT_EQ(second->Signs[2]->Left(), tied->RightEdge);
  EXPECT_EQ(tied->StemXCanvas, tied->Left() + tied->Layout().StemX);
  EXPECT_EQ(tied->Tie->Right(), oldTieRight + shift);

  // A bar with one sign moves only that sign.
  TBarG* first = c.Bars[1];
  const int before = c.Signs[2]->Left();
  first->FirstSignOffset = static_cast<uint16_t>(first->FirstSignOffset + 10);
  first->Relayout();
  EXPECT_EQ(c.Signs[1]->Left(), first->Left() + first->FirstSignOffset);
  EXPECT_EQ(c.Signs[2]->Left(), c.Signs[1]->RightEdge);
  EXPECT_EQ(c.Signs[2]->Left() - before, 10);
}

TEST(SignProtocol, StemsFlipAndStretch) {
  TestBatuca c;
  c.Begin(4, 4);
  TSignG* note = c.Write(192);
  ASSERT_EQ(note->StemDirection, 0);
  EXPECT_EQ(note->StemEndY, note->Top());
  note->FlipStem();
  EXPECT_EQ(note->StemDirection, 1);
  EXPECT_EQ(note->Layout().StemX, note->Layout().Margin);
  EXPECT_EQ(note->StemEndY, note->Bottom());
  EXPECT_LT(note->Top(), note->Baseline);
  // A stem end beyond the head on the other side flips the stem back up.
  note->SetStemEnd(note->Baseline - 5 * c.Size);
  EXPECT_EQ(note->StemDirection, 0);
  EXPECT_EQ(note->Top(), note->Baseline - 5 * c.Size);
  EXPECT_EQ(note->StemEndY, note->Baseline - 5 * c.Size);
  // An end inside the head goes to the head's edge.
  note->SetStemEnd(note->Baseline - 2);
  EXPECT_EQ(note->StemEndY, note->Baseline - c.Size / 2);
  // Rests do not flip.
  TSignG* rest = c.Write(192, true);
  const uint8_t direction = rest->StemDirection;
  rest->FlipStem();
  EXPECT_EQ(rest->StemDirection, direction);
}

TEST(SignProtocol, ATieOntoANewRowIsDrawnInTwoHalves) {
  TestBatuca c;
  c.Begin(4, 4);
  TSignG* first = c.Write(2000);
  TSignG* tied = c.Signs[2];
  ASSERT_NE(tied->Tie, nullptr);
  // The canvas starts a new row with the tied sign.
  tied->RowStart = true;
  tied->Row = 1;
  tied->ShiftBy(20 - tied->Left());
  c.got.clear();
  tied->Tie->Update();
  EXPECT_TRUE(tied->Tie->Wrapped);
  EXPECT_EQ(tied->Tie->width(), 2 * tied->Layout().HeadWidth);
  EXPECT_EQ(tied->Tie->Left(), first->Left() + first->Layout().Margin + first->Layout().HeadWidth);
  const auto paints = c.Of(MsgTiePaint);
  ASSERT_EQ(paints.size(), 2u);
  EXPECT_EQ(paints[0].w, 2u);  // the old tie erased
  EXPECT_EQ(paints[1].w, 1u);  // drawn wrapped
  // Its second half ends at the tied head.
  EXPECT_EQ(tied->Tie->SecondHalf.x() + tied->Tie->width() / 2, tied->Left() + tied->Layout().Margin);
}

}  // namespace
}  // namespace vocaris
