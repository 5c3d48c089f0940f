#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QScrollArea>

#include "helpplayer/example_library.h"
#include "helpplayer/rhythm_frame.h"
#include "helpplayer/tests/helpplayer_test_support.h"
#include "notation/beams.h"
#include "notation/sign_g.h"
#include "platform/testing/test_env.h"

namespace vocaris::midvoc {
namespace {

using ::vocaris::testing::NotesOf;
using ::vocaris::testing::Recorder;
using ::vocaris::testing::RecordingWindow;
using ::vocaris::testing::RunUntil;
using ::vocaris::testing::TimedMessages;
using ::vocaris::testing::TimedMsgs;

// A frame in its scroll box, as the player window holds it.
class RhythmFrame : public ::testing::Test {
protected:
  void SetUp() override {
    Recorder(0)->Clear();
    area_.resize(534, 156);
    frame_ = new TBatucaCadre2(nullptr, 0, 0, 156, width_, window_.handle, 0);
    area_.setWidget(frame_);
  }
  void Write(int example) {
    const TRhythmExample& x = RhythmExample(example);
    if (x.Tempo > 0) frame_->SetTempo(x.Tempo);
    frame_->SignSize = 9;
    frame_->Fitted = x.Fitted;
    if (x.Beat != 384) frame_->SetBeatValue(x.Beat);
    frame_->Beaming = x.Beams;
    frame_->DoubleDots = x.DoubleDots;
    frame_->SetNumerator(x.Numerator);
    frame_->SetDenominator(x.Denominator);
    frame_->Store(BuildRhythmRecord(x), static_cast<int>(x.Items.size()));
    frame_->BuildSigns();
  }
  std::vector<uint8_t> Velocities() const {
    std::vector<uint8_t> v;
    for (const TRhythmEvent& e : frame_->Events()) v.push_back(e.Velocity);
    return v;
  }
  TVirtualClock clock_;
  RecordingWindow window_;
  QScrollArea area_;
  TBatucaCadre2* frame_ = nullptr;
  int width_ = 529;
};

TEST_F(RhythmFrame, AWholeNoteAndAWholeRestPlayWithTheMetronome) {
  Write(1);
  ASSERT_EQ(frame_->SignCount(), 2);
  EXPECT_EQ(frame_->BarCount(), 3);  // two bars and the closing bar line
  EXPECT_TRUE(frame_->Sign(2)->Rest);
  ASSERT_TRUE(frame_->Play(true));
  EXPECT_EQ(frame_->HighlightedSign(), 1);
  RunUntil(clock_, [&] { return window_.Has(MsgPlayerEnd); });
  EXPECT_EQ(Velocities(), (std::vector<uint8_t>{125, 0}));
  // Tempo 60 on quarter beats: the whole note lasts 4 s, a click each second.
  TimedMsgs notes, clicks;
  for (auto m : TimedMessages(*Recorder(0))) {
    if (m.first == 0x7D3C90 || m.first == 0x403C80) notes.push_back(m);
    if (m.first == 0x784091) clicks.push_back(m);
  }
  const int64_t start = notes.front().second;
  EXPECT_EQ(notes, (TimedMsgs{{0x7D3C90, start}, {0x403C80, start + 4000}}));
  ASSERT_GE(clicks.size(), 8u);
  for (size_t k = 0; k < 8; ++k) EXPECT_EQ(clicks[k].second, start + 1000 * int64_t(k)) << k;
  EXPECT_EQ(frame_->HighlightedSign(), 0);
  EXPECT_FALSE(frame_->Playing);
  EXPECT_FALSE(frame_->MetronomeRunning);
}

TEST_F(RhythmFrame, StrongBeatsSoundLouderThanWeakOnes) {
  struct Case {
    int example;
    std::vector<uint8_t> velocities;
    bool metronome;
  };
  const Case cases[] = {
      {21, {125, 70, 125, 70, 125, 70, 125}, false},
      {22, {125, 70, 70, 125, 70, 70, 125, 70, 70, 125}, false},
      {23, {125, 70, 125, 70, 125}, false},
      {24, {125, 125, 125, 125, 0, 125, 0, 125, 125}, true},  // every quarter of 4/4 on a beat
  };
  for (const Case& c : cases) {
    Write(c.example);
    ASSERT_TRUE(frame_->Play(c.metronome));
    EXPECT_EQ(Velocities(), c.velocities) << c.example;
    EXPECT_EQ(frame_->MetronomeRunning, c.metronome) << c.example;
    frame_->StopPlayer();
  }
}

TEST_F(RhythmFrame, TempoZeroKeepsThePreviousExamplesTempo) {
  Write(24);  // tempo 80 counted in quarters, then the beat becomes a half note
  const double msPerTick = frame_->MsPerTick;
  EXPECT_NEAR(msPerTick, 60000.0 / 80 / 384, 1e-9);
  EXPECT_EQ(frame_->MsPerBeat, 1500);
  Write(3);  // tempo 0, beat 384: both as they were
  EXPECT_EQ(frame_->MsPerTick, msPerTick);
  ASSERT_TRUE(frame_->Play(false));
  EXPECT_EQ(frame_->Events()[1].StartMs, 750u);
}

TEST_F(RhythmFrame, SignsFollowThePlayAndLateNoticesOfAnEarlierPlayAreDropped) {
  Write(3);
  ASSERT_TRUE(frame_->Play(false));
  RunUntil(clock_, [&] { return frame_->HighlightedSign() == 2; });
  // A notice of the play before, arriving late, names the fourth sign.
  PostWindowMessage(frame_->Handle(), MsgPlayerNote, 4, 0);
  PostWindowMessage(frame_->Handle(), MsgPlayerNote, 250, 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(frame_->HighlightedSign(), 2);
  // Rebuilt for another example while the first one plays: the old player's
  // notices find nothing.
  Write(1);
  EXPECT_FALSE(frame_->Playing);
  EXPECT_EQ(clock_.Sleepers(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(frame_->HighlightedSign(), 0);
  EXPECT_EQ(frame_->SignCount(), 2);
}

TEST_F(RhythmFrame, PausingHoldsTheRhythmAndResumingGoesOn) {
  Write(3);
  ASSERT_TRUE(frame_->Play(true));
  RunUntil(clock_, [&] { return frame_->HighlightedSign() == 2; });
  frame_->Pause();
  EXPECT_TRUE(frame_->MetronomeMute);
  RunUntil(clock_, [&] { return clock_.Sleepers() == 0; }, 3000);
  const size_t played = Recorder(0)->Messages().size();
  clock_.AdvanceMs(10000);
  QCoreApplication::processEvents();
  EXPECT_EQ(Recorder(0)->Messages().size(), played);  // no note, no click
  EXPECT_EQ(frame_->HighlightedSign(), 2);
  frame_->Resume();
  RunUntil(clock_, [&] { return window_.Has(MsgPlayerEnd); });
  EXPECT_FALSE(frame_->Playing);
}

TEST_F(RhythmFrame, ANarrowFrameWritesLongRhythmsOnSeveralLines) {
  area_.takeWidget();
  delete frame_;
  width_ = 200;
  frame_ = new TBatucaCadre2(nullptr, 0, 0, 156, width_, window_.handle, 0);
  area_.setWidget(frame_);
  Write(10);
  EXPECT_EQ(frame_->SignCount(), 12);
  EXPECT_GE(frame_->LineCount(), 2);
  EXPECT_EQ(frame_->LineOfSign(1), 1);
  EXPECT_EQ(frame_->LineOfSign(12), frame_->LineCount());
  for (int k = 1; k <= frame_->SignCount(); ++k) EXPECT_LE(frame_->Sign(k)->RightEdge, frame_->width()) << k;
  QDir().mkpath(::vocaris::testing::ScreenshotFolder());
  frame_->Surface().save(::vocaris::testing::ScreenshotFolder() + "/vocarmid_rhythm_lines.png");
}

// Every example is written as on a one-line staff: each line of signs on a
// rhythm line, stems up, the notes of a tuplet under one beam, and a line
// that a new bar starts at the left. The examples side by side go to a
// picture for a person to look at.
TEST_F(RhythmFrame, EveryExampleStandsOnARhythmLineItsTupletsBeamed) {
  QImage sheet(2 * width_, 13 * 160, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::white);
  QPainter ink(&sheet);
  for (int example = 1; example <= 26; ++example) {
    Write(example);
    ASSERT_GT(frame_->SignCount(), 0) << example;
    const QImage surface = frame_->Surface();
    for (int k = 1; k <= frame_->SignCount(); ++k) {
      TSignG* sign = frame_->Sign(k);
      if (!sign->Rest) EXPECT_EQ(sign->StemDirection, 0) << example << " sign " << k;
      if (sign->Triolet != nullptr && sign->FlagCount > 0 && !sign->Rest) {
        int flagged = 0;
        for (TSignG* m : sign->Triolet->Members) flagged += m->FlagCount > 0 && !m->Rest ? 1 : 0;
        if (flagged >= 2) EXPECT_NE(sign->Beam, nullptr) << example << " sign " << k;
      }
    }
    for (int line = 1; line <= frame_->LineCount(); ++line) {
      TSignG* first = nullptr;
      TSignG* last = nullptr;
      for (int k = 1; k <= frame_->SignCount(); ++k)
        if (frame_->LineOfSign(k) == line) {
          if (first == nullptr) first = frame_->Sign(k);
          last = frame_->Sign(k);
        }
      ASSERT_NE(first, nullptr) << example << " line " << line;
      if (line > 1) EXPECT_LT(first->Left(), 60) << example << " line " << line;
      // Dark under the signs of the line, but inside hollow note heads.
      int dark = 0;
      for (int x = first->Left(); x < last->RightEdge; ++x)
        if (qGray(surface.pixel(x, first->Baseline)) < 128) ++dark;
      EXPECT_GT(dark * 10, (last->RightEdge - first->Left()) * 8) << example << " line " << line;
    }
    ink.drawImage(((example - 1) % 2) * width_, ((example - 1) / 2) * 160, surface.copy(0, 0, width_, 160));
  }
  ink.end();
  QDir().mkpath(::vocaris::testing::ScreenshotFolder());
  sheet.save(::vocaris::testing::ScreenshotFolder() + "/vocarmid_rhythm_examples.png");
}

// On a rhythm line every note head stands on the line: every tuplet bracket
// runs level under its notes, however its values are mixed (a quarter and two
// sixteenths of a triplet, in example 10).
TEST_F(RhythmFrame, EveryTupletBracketRunsLevelUnderItsNotes) {
  for (int example = 1; example <= 26; ++example) {
    Write(example);
    for (int k = 1; k <= frame_->SignCount(); ++k) {
      const TTriolet* bracket = frame_->Sign(k)->Triolet;
      if (bracket == nullptr || bracket->Members.front() != frame_->Sign(k) || !bracket->HasBracket) continue;
      SCOPED_TRACE(::testing::Message() << "example " << example << " sign " << k);
      EXPECT_LE(std::abs(bracket->LeftEnd.y() - bracket->RightEnd.y()), 2);
      int lowest = 0;
      for (const TSignG* m : bracket->Members) lowest = std::max(lowest, m->BottomEdge);
      const int y = bracket->Top() + bracket->LeftEnd.y();
      EXPECT_GT(y, lowest);
      EXPECT_LE(y, lowest + 3 * bracket->ReferenceSize);
    }
  }
}

TEST_F(RhythmFrame, ValuesCrossingABarAreTiedAndDoNotStrikeAgain) {
  Write(25);  // quarter, then half notes across the bar lines
  bool tied = false;
  for (int k = 1; k <= frame_->SignCount(); ++k)
    if (frame_->Sign(k)->Tied) tied = true;
  ASSERT_TRUE(frame_->Play(false));
  RunUntil(clock_, [&] { return window_.Has(MsgPlayerEnd); });
  int strikes = 0;
  for (auto [m, t] : NotesOf(*Recorder(0)))
    if ((m & 0xF0) == 0x90 && (m >> 16) != 0) ++strikes;
  EXPECT_EQ(strikes, 6);  // six values, whatever the signs
  EXPECT_EQ(tied, frame_->SignCount() > 6);
}

}  // namespace
}  // namespace vocaris::midvoc
