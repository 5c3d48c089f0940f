/*
 * Turns judged taps or a corrected dictation into counts, and the counts into marks out of 20 and
 * percentages for the bar graphs. ScoreReading and ScoreDictation are the two ways in; both add to
 * the session counters through AddToSession and, in curriculum mode, move the cycle that may
 * report a success or a failure. The cycle fields are shared but used differently: reading keeps a
 * mark in CycleMark, dictation a streak. NewQuestion and NewSeries have to be called between
 * questions, since the flags they clear stop a question or a series from counting again.
 */
#include "exercises/rhythm/rhythm_scoring.h"

#include <algorithm>

#include "foundation/message_tables.h"
#include "foundation/numbers.h"

namespace vocaris {

TRhythmCounts& TRhythmCounts::operator+=(const TRhythmCounts& o) {
  Missing += o.Missing;
  Late += o.Late;
  Correct += o.Correct;
  Early += o.Early;
  Other += o.Other;
  return *this;
}

// With 10 items, 8 correct, 1 late and 1 missing, the sum is 24 + 1 + 10 - 1 = 34 and the base 34
// x 20 / 40 = 17. One point goes because not all was in time, which leaves 16. All correct gives
// 4t / 4t, so 20. A negative result is raised to 0.
uint8_t RhythmMark(const TRhythmCounts& k, int total) {
  if (total <= 0) return 0;
  const int64_t t = total;
  const int64_t base = Round(static_cast<long double>(3 * k.Correct + k.Early + k.Late + t - 2 * k.Other - k.Missing) *
                             20 / (4 * t));
  // The integer divisions make steps: one point off from 50 % missing and two at 100 %, and one
  // more when early and late together reach 80 %.
  const int64_t p1 = Round(100.0L * k.Missing / t) / 50;
  const int64_t p2 = Round(100.0L * (k.Early + k.Late) / t) / 80;
  const int64_t p3 = k.Early + k.Late + k.Other > 0 ? 1 : 0;
  return static_cast<uint8_t>(std::clamp<int64_t>(base - p1 - p2 - p3, 0, 255));
}

std::array<int, 5> RhythmPercentages(const TRhythmCounts& k, int total) {
  if (total <= 0) return {};
  auto bar = [&](int count) { return static_cast<int>(Round(100.0 * count / total)); };
  return {bar(k.Missing), bar(k.Late), bar(k.Correct), bar(k.Early), bar(k.Other)};
}

TSignCount SignStateCount(uint8_t state) {
  switch (state) {
    case 0: return {TSignCount::Missing, false};
    case 1: return {TSignCount::Correct, false};
    case 2: return {TSignCount::Early, false};
    case 3: return {TSignCount::Late, false};
    case 4: return {TSignCount::NotCounted, false};
    // A sign judged and then tapped once more keeps its judgement; the extra
    // tap is a stray tap of its own.
    case 6: return {TSignCount::Correct, true};
    case 7: return {TSignCount::Early, true};
    case 8: return {TSignCount::Late, true};
    // State 5 and those above 8 come here: the value counts as missing and the tap is counted
    // apart.
    default: return {TSignCount::Missing, true};
  }
}

// Missing items are gathered from before the first copied item and after each one. Items are
// numbered from 1, and the count is held to the capacity, so a longer copy is not read past it.
TRhythmCounts DictationCounts(const TDictationCorrection& result, int copyCount) {
  TRhythmCounts counts;
  counts.Missing = result.MissedBefore;
  const int n = std::clamp(copyCount, 0, TDictationCorrection::Capacity);
  for (int k = 1; k <= n; ++k) {
    const TCorrectedItem& it = result.Items[k];
    counts.Missing += it.MissedAfter;
    if (it.Length == 1 && !it.Mismatch) ++counts.Correct;
    if (it.Mismatch) ++counts.Other;
  }
  counts.Early = result.ShortCount;
  counts.Late = result.LongCount;
  return counts;
}

// The number of signs is given apart from the counts because their sum may differ: in reading the
// stray taps are not among the signs, in dictation it is the length of the model.
void TRhythmScoring::AddToSession(const TRhythmCounts& k, int signs) {
  session_.SignCount = static_cast<uint16_t>(session_.SignCount + signs);
  session_.Missing = static_cast<uint16_t>(session_.Missing + k.Missing);
  session_.Late = static_cast<uint16_t>(session_.Late + k.Late);
  session_.Correct = static_cast<uint16_t>(session_.Correct + k.Correct);
  session_.Early = static_cast<uint16_t>(session_.Early + k.Early);
  session_.Other = static_cast<uint16_t>(session_.Other + k.Other);
}

TReadingScore TRhythmScoring::ScoreReading(std::vector<uint8_t>& states, const std::vector<bool>& signIsRest,
                                           int itemCount) {
  TReadingScore score;
  const int n = itemCount;
  if (n <= 0) return score;
  const int signs = static_cast<int>(states.size()) - 1;  // 1 to S - 1
  auto isRest = [&](int sign) { return sign >= 1 && sign < static_cast<int>(signIsRest.size()) && signIsRest[sign]; };

  // An extra tap on the item before the last, with the last not tapped, was
  // meant for the last item: an early tap on it.
  if (n >= 2 && n <= signs && states[n] == 0 && states[n - 1] >= 5 && !isRest(n - 1)) {
    uint8_t& before = states[n - 1];
    // Taking 5 off removes the extra tap and gives the first judgement back: 7, early and tapped
    // again, becomes 2, early.
    if (before >= 6 && before <= 8) {
      before = static_cast<uint8_t>(before - 5);
      score.Looks.push_back({n - 1, before});
    }
    states[n] = 2;
    score.Looks.push_back({n, 2});
  }

  TRhythmCounts& q = score.Question;
  for (int sign = 1; sign <= signs; ++sign) {
    TSignCount count = SignStateCount(states[sign]);
    // A rest is no value to tap: only a tap on it counts, as a stray tap.
    if (isRest(sign)) count = {TSignCount::NotCounted, states[sign] >= 5};
    switch (count.Value) {
      case TSignCount::Missing: ++q.Missing; break;
      case TSignCount::Late: ++q.Late; break;
      case TSignCount::Correct: ++q.Correct; break;
      case TSignCount::Early: ++q.Early; break;
      case TSignCount::NotCounted: break;
    }
    if (count.StrayTap) ++q.Other;
    // Cleared as it is counted, so the same taps cannot be scored by a second call.
    states[sign] = 0;
  }

  // The values counted are the notes of the series, whatever was tapped
  // (tied continuations are no values of their own); stray taps come on top.
  const int judged = q.Values();
  // A series of rests alone leaves the session untouched and Scored false, though its states are
  // already cleared.
  if (judged == 0) return score;
  AddToSession(q, judged);
  // Computed afresh from the session's totals, not averaged over questions, so a long series
  // weighs more than a short one.
  session_.Mark = RhythmMark(session_.Counts(), session_.SignCount);
  // The bars hold the values and the stray taps beside them.
  score.QuestionBars = RhythmPercentages(q, q.Total());
  score.QuestionMark = RhythmMark(q, judged);
  score.SessionBars = RhythmPercentages(session_.Counts(), session_.Counts().Total());
  score.Scored = true;

  CycleSignCount = static_cast<uint16_t>(CycleSignCount + judged);
  // The first values only warm the cycle up: with three series of 8 the count goes 8, 16, 24, and
  // only the third is added to CycleCounters. A success or failure clears the count, and the
  // warming up starts again.
  if (CurriculumMode && CycleSignCount > 20 && !CycleCountingStopped) {
    CycleCounters += q;
    CycleMark = RhythmMark(CycleCounters, CycleCounters.Values());
    if (CycleMark >= 19) {
      score.Adaptation = TCycleAdaptation::Success;
    } else if (CycleMark <= 10) {
      score.Adaptation = TCycleAdaptation::Failure;
    }
    if (score.Adaptation != TCycleAdaptation::None) ClearCycleCounters();
    score.CaptionChanged = true;
    // After a perfect series the cycle takes no more readings of it; NewSeries lifts this.
    if (q.Correct == judged && q.Other == 0) CycleCountingStopped = true;
  }
  return score;
}

TDictationScore TRhythmScoring::ScoreDictation(const TDictationCorrection& result, int modelCount, int copyCount,
                                               uint8_t dictationMark) {
  TDictationScore score;
  const int n = modelCount;
  if (n <= 0) return score;
  score.Question = DictationCounts(result, copyCount);
  // The session counts a question once, and not at all when its solution was seen before. The bars
  // and the streaks below are still worked out.
  if (!QuestionScored && !SolutionSeen) {
    AddToSession(score.Question, n);
    // A running average, cut to a whole number: a mark of 15 after 3 questions and a new 19 give
    // (45 + 19) / 4 = 16. QuestionCount is raised only afterwards, as the formula needs the old
    // value.
    session_.Mark = static_cast<uint8_t>((static_cast<int64_t>(session_.Mark) * session_.QuestionCount + dictationMark) /
                                         (session_.QuestionCount + 1));
    ++session_.QuestionCount;
    score.CountedInSession = true;
  }
  score.QuestionBars = RhythmPercentages(score.Question, n);
  if (session_.SignCount > 0) {
    score.SessionBarsShown = true;
    score.SessionBars = RhythmPercentages(session_.Counts(), session_.SignCount);
  }
  SolutionSeen = false;
  if (CurriculumMode) {
    // Only a full 20 is a success. Each one also takes a failure back, so after one failure the
    // next 20 brings BadStreak to 0 and CycleMark to at least 1. Six in CycleMark with no failure
    // left means success, five failures left standing mean failure.
    if (dictationMark == 20) {
      ++CycleMark;
      if (BadStreak > 0) --BadStreak;
    } else {
      if (CycleMark > 0) --CycleMark;
      ++BadStreak;
    }
    if (CycleMark >= 6 && BadStreak == 0) {
      score.Adaptation = TCycleAdaptation::Success;
    } else if (BadStreak >= 5) {
      score.Adaptation = TCycleAdaptation::Failure;
    }
    if (score.Adaptation != TCycleAdaptation::None) ClearCycleCounters();
    score.CaptionChanged = true;
  }
  if (dictationMark == 20) SolutionSeen = true;
  QuestionScored = true;
  score.Scored = true;
  return score;
}

void TRhythmScoring::ResetSessionCounters() {
  session_.SignCount = session_.Missing = session_.Early = session_.Correct = session_.Late = session_.Other = 0;
}

void TRhythmScoring::ClearCycleCounters() {
  CycleCounters = {};
  CycleSignCount = 0;
  CycleMark = 0;
  BadStreak = 0;
}

QString TRhythmScoring::CycleCaption(const QString& caption, bool dictation) const {
  // The label in either language, so that a caption written before a change
  // of language still loses its old score.
  static const QString kScoreLabels[2] = {QStringLiteral("Score interne"), QStringLiteral("Internal score")};
  // Everything from an earlier label on is cut before the new score is written, so repeated calls
  // do not pile scores up.
  QString text = caption;
  for (const QString& label : kScoreLabels) {
    const qsizetype at = text.indexOf(label);
    if (at >= 0) text.truncate(at);
  }
  const bool english = InterfaceLanguage == 1;
  text += kScoreLabels[english ? 1 : 0] + (english ? QStringLiteral(": ") : QStringLiteral(" : "));
  // Reading: the cycle's mark; dictation: the perfect dictations in a row
  // against the others.
  if (!dictation) return text + QString::number(CycleMark) + QStringLiteral(" / 20");
  return text + (english ? QStringLiteral("right %1, wrong %2") : QStringLiteral("réussies %1, ratées %2"))
                    .arg(CycleMark)
                    .arg(BadStreak);
}

}  // namespace vocaris
