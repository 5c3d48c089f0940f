#include "exercises/intervals/interval_engine.h"

#include <cmath>

#include "sound/midi_out.h"
#include "sound/music_objects.h"

namespace vocaris {

namespace {

// The player's direction byte: 1 up, 255 down.
uint8_t PlayerDirection(int8_t direction) { return direction < 0 ? 255 : 1; }

bool IsMasteryInterval(int interval) { return interval >= 1 && interval <= 12; }

}  // namespace

const std::array<uint16_t, 88>& TSpanivo::StartNoteWeights() {
  static const std::array<uint16_t, 88> kWeights = {
      10,  24,  38,  47,  55,  63,  71,  79,  86,  93,  100, 107,  // 21..32
      113, 120, 126, 132, 138, 143, 148, 153, 158, 162, 167, 171,  // 33..44
      176, 180, 184, 186, 189, 192, 193, 194, 195, 196, 197, 198,  // 45..56
      199, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200,  // 57..68
      200, 200, 199, 198, 197, 196, 195, 194, 193, 192, 189, 186,  // 69..80
      184, 180, 176, 171, 167, 162, 158, 153, 148, 143, 138, 132,  // 81..92
      126, 120, 113, 107, 90,  83,  86,  79,  71,  63,  55,  47,   // 93..104
      38,  24,  20,  10,                                           // 105..108
  };
  return kWeights;
}

TSpanivo::TSpanivo(uint8_t rangeLowNote, uint8_t rangeHighNote) : Interval(std::make_unique<TIntervalle>()) {
  Interval->SetMidiHandle(MidiOut->Handle);
  CurrentInterval = Interval->Size;
  BaseNote = Interval->BaseNote;
  Direction = Interval->Direction;
  PreviousBaseNote = 60;
  SetLowNote(rangeLowNote);
  SetHighNote(rangeHighNote);
  for (int i = 1; i <= 12; ++i) IntervalWeights[i] = 10;
  NoteWeights = StartNoteWeights();
  DirectionLevel = 1;
}

TSpanivo::~TSpanivo() {
  Interval.reset();  // its players stop before the output closes
}

// Free practice has no time limit (0): there mastery never rises, even for
// an answer given within the clock's resolution.
bool TSpanivo::AnsweredInTime() const {
  return AnswerTimeLimit > 0 && Now() - QuestionTime <= AnswerTimeLimit;
}

void TSpanivo::CountOpenIntervals() {
  OpenIntervalCount = 0;
  for (int i = 1; i <= 24; ++i)
    if (IntervalWeights[i] > 0) ++OpenIntervalCount;
}

void TSpanivo::ChooseInterval() {
  // The default source is seeded once; re-seeding it from the clock at each
  // question would only make draws repeat within one clock tick.
  int sum = 0;
  for (int i = 1; i <= 24; ++i) sum += IntervalWeights[i];
  const int r = Random(sum);
  int total = 0, i = 0;
  // The walk starts at the unison; it stops at 24 so that no weight table
  // is read beyond its end, even with every interval closed.
  while (i < 24 && total + IntervalWeights[i] <= r) {
    total += IntervalWeights[i];
    ++i;
  }
  Interval->SetSize(static_cast<uint8_t>(i));
}

void TSpanivo::ChooseBaseNote() {
  const int low = std::max<int>(LowNote, 21), high = std::min<int>(HighNote, 108);
  int sum = 0;
  for (int n = low; n <= high; ++n) sum += NoteWeights[static_cast<size_t>(n - 21)];
  const int r = 1 + Random(sum - 1);
  int total = 0, chosen = low;
  for (int n = low; n <= high; ++n) {
    total += NoteWeights[static_cast<size_t>(n - 21)];
    chosen = n;
    if (total >= r) break;
  }
  Interval->SetBaseNote(static_cast<uint8_t>(low <= high ? chosen : LowNote));
}

void TSpanivo::ChooseDirection() {
  // DirectionLevel is 1 for this engine: down with probability 19/40.
  const bool down = Random(40) < 19;
  Interval->SetDirection(down ? 255 : 1);
}

void TSpanivo::SetCurrentInterval(uint8_t interval) {
  PreviousInterval = CurrentInterval;
  CurrentInterval = interval;
  Interval->SetSize(interval);
}

void TSpanivo::SetBaseNote(uint8_t note) {
  PreviousBaseNote = BaseNote;
  Interval->SetBaseNote(note);
  BaseNote = Interval->BaseNote;
}

void TSpanivo::SetBaseNoteDirect(uint8_t note) {
  PreviousBaseNote = BaseNote;
  BaseNote = note;
  Interval->BaseNote = note;
}

void TSpanivo::SetQuestionDirection(int8_t direction) {
  PreviousDirection = Direction;
  Direction = direction;
  Interval->SetDirection(PlayerDirection(direction));
}

void TSpanivo::NewQuestion() {
  if (QuestionCount > 0 && !QuestionFound) {
    // Replaced before it got its answer (its interval closed, the range or
    // the group changed, skipped): not counted among those asked, so that
    // each question counted got its right answer but perhaps the last. The
    // wrong answers given to it stay counted, as the pupil's screen showed.
    --QuestionCount;
    --Asked[CurrentInterval];
    --(Direction > 0 ? UpCount : DownCount);
    if (!QuestionPut) {
      // Never heard: the question before it stays the previous one.
      CurrentInterval = PreviousInterval;
      BaseNote = PreviousBaseNote;
      Direction = PreviousDirection;
    }
  }
  QuestionPut = QuestionFound = false;
  WrongTries = 0;
  CountOpenIntervals();
  ChooseInterval();
  ChooseBaseNote();
  ChooseDirection();
  SetCurrentInterval(Interval->Size);
  SetBaseNote(Interval->BaseNote);
  SetQuestionDirection(Interval->Direction);
  ++QuestionCount;
  ++Asked[CurrentInterval];
  if (Direction > 0)
    ++UpCount;
  else
    ++DownCount;
  // The session began with the first question the pupil heard, even when
  // that one was dropped.
  if (QuestionCount == 1 && !sessionHeard_) {
    const TDateTime now = Now();
    SessionDate = std::floor(now);
    SessionTime = now - SessionDate;
    PreviousBaseNote = BaseNote;
  }
  QuestionTime = Now();
}

void TSpanivo::CheckAnswer(uint8_t answeredInterval) {
  if (QuestionCount == 0 || answeredInterval > 24) return;
  QuestionPut = sessionHeard_ = true;
  const uint8_t asked = CurrentInterval;
  AnsweredInterval = answeredInterval;
  ++AnswerCount;
  ++Answered[asked];
  if (answeredInterval == asked) {
    AnswerRight = true;
    QuestionFound = true;
    // An answer found by elimination of every other open interval is not
    // counted right.
    if (WrongTries < OpenIntervalCount - 1) {
      ++RightCount;
      if (AnsweredInTime() && IsMasteryInterval(asked) && Mastery[asked] < 3) ++Mastery[asked];
    }
    WrongTries = 0;
  } else {
    AnswerRight = false;
    ++WrongCount;
    if (WrongTries < 255) ++WrongTries;
    ++Wrong[asked];
    ++AnsweredAs[answeredInterval];
    ++Confusion[asked][answeredInterval];
    UpdateConfusionPercent(asked);
    if (IsMasteryInterval(asked)) {
      uint8_t& mastery = Mastery[asked];
      uint8_t& errors = ErrorCounter[asked];
      if (mastery > 0) --mastery;
      if (errors <= 3) ++errors;
      if (mastery > 0 && errors < 2)
        --mastery;
      else
        mastery = 0;
    }
    if (Direction > 0)
      ++UpWrong;
    else
      ++DownWrong;
  }
  ErrorPercent[asked] = static_cast<uint8_t>(PercentOf(Wrong[asked], Answered[asked]));
  Score = static_cast<uint8_t>(RightCount * 20 / AnswerCount);
  if (Adaptator && ++AdaptCounter >= 20) AdaptWeights();
}

void TSpanivo::CheckDirection(uint8_t code) {
  // Any direction answer ends its question.
  QuestionPut = QuestionFound = sessionHeard_ = true;
  ++AnswerCount;
  if (code == Direction + 2 || code == Direction + 3) {
    AnswerRight = true;
    ++RightCount;
    if (AnsweredInTime()) {
      if (IsMasteryInterval(CurrentInterval) && Mastery[CurrentInterval] < 3) ++Mastery[CurrentInterval];
      ++DirectionStreak;
    }
  } else {
    AnswerRight = false;
    ++WrongCount;
    if (IsMasteryInterval(CurrentInterval)) Mastery[CurrentInterval] = 0;
    DirectionStreak = 0;
    if (Direction > 0)
      ++UpWrong;
    else
      ++DownWrong;
  }
  Score = static_cast<uint8_t>(RightCount * 20 / AnswerCount);
}

void TSpanivo::UpdateConfusionPercent(uint8_t asked) {
  if (asked > 24 || Wrong[asked] == 0) return;
  for (int j = 1; j <= 24; ++j)
    if (Confusion[asked][j] > 0)
      ConfusionPercent[asked][j] = static_cast<uint16_t>(PercentOf(Confusion[asked][j], Wrong[asked]));
}

void TSpanivo::AdaptWeights() {
  AdaptCounter = 0;
  for (int i = 1; i <= 24; ++i)
    if (ErrorPercent[i] > 10) IntervalWeights[i] = ErrorPercent[i];
}

void TSpanivo::PlayQuestion() {
  QuestionPut = sessionHeard_ = true;
  if (CurrentInterval != 0)
    Interval->Play();
  else
    Interval->PlayNote(BaseNote);
}

void TSpanivo::ReplayPrevious() {
  if (QuestionCount < 2) return;
  TIntervalle& player = *Interval;
  const uint8_t size = player.Size, base = player.BaseNote;
  const int8_t direction = player.Direction;
  player.SetSize(PreviousInterval);
  player.SetBaseNote(PreviousBaseNote);
  player.SetDirection(PlayerDirection(PreviousDirection));
  if (player.Size != 0)
    player.Play();
  else
    player.PlayNote(player.BaseNote);
  // Put back as they were, without the setters' turns at the range ends.
  player.Size = size;
  player.BaseNote = base;
  player.Direction = direction;
}

void TSpanivo::ResetStatistics() {
  SessionDate = SessionTime = 0;
  sessionHeard_ = false;
  QuestionCount = AnswerCount = WrongCount = RightCount = 0;
  Score = 0;
  UpCount = DownCount = UpWrong = DownWrong = 0;
  Asked.fill(0);
  Answered.fill(0);
  Wrong.fill(0);
  AnsweredAs.fill(0);
  ErrorPercent.fill(0);
  for (auto& row : Confusion) row.fill(0);
  for (auto& row : ConfusionPercent) row.fill(0);
}

}  // namespace vocaris
