#pragma once
// The question engine of the interval exercise. For each question it draws
// an interval from weighted choices, a first note from a bell-shaped
// weighting of the keyboard and a direction, and hands them to its interval
// player. It judges answers given as an interval or as a direction, keeps
// the session statistics of the result row, the per-interval mastery of the
// curriculum cycle, and adapts the interval weights every 20 answers.
//
// Owned by the interval window's answer table (or the range dialog); the
// window and the curriculum cycle write Mastery, ErrorCounter,
// IntervalWeights, Adaptator, AnswerTimeLimit and Solved directly.

#include <array>
#include <cstdint>
#include <memory>

#include "exercises/engine/exercise_engine.h"

namespace vocaris {

class TIntervalle;

class TSpanivo : public TTransivo {
public:
  // The range of the first note, as the interval window holds it.
  explicit TSpanivo(uint8_t rangeLowNote = 40, uint8_t rangeHighNote = 84);
  ~TSpanivo() override;

  // Draws and counts a new question. The one it replaces, unless it got its
  // answer, is taken out of the questions asked.
  void NewQuestion();
  // An interval answer 0..24; ignored before the first question.
  void CheckAnswer(uint8_t answeredInterval);
  // A direction answer: 1 and 2 mean downward, 3 and 4 upward.
  void CheckDirection(uint8_t code);
  void PlayQuestion();
  // From the second question on: plays the previous question, then puts the
  // current one back on the player.
  void ReplayPrevious();

  void SetCurrentInterval(uint8_t interval);
  void SetBaseNote(uint8_t note);        // the player clamps it to its range
  void SetBaseNoteDirect(uint8_t note);  // without clamping
  void SetQuestionDirection(int8_t direction);
  void ChooseInterval();
  void ChooseBaseNote();
  void ChooseDirection();
  void CountOpenIntervals();
  void UpdateConfusionPercent(uint8_t asked);
  void AdaptWeights();
  // Clears the session statistics; mastery, errors in a row, the weights and
  // the adaptation count are kept.
  void ResetStatistics();

  // The fixed weights of the first notes 21..108 (index: note - 21).
  static const std::array<uint16_t, 88>& StartNoteWeights();

  TDateTime SessionDate = 0, SessionTime = 0;
  uint8_t BaseNote = 0;
  uint8_t CurrentInterval = 0;
  int8_t Direction = 1;
  uint8_t PreviousInterval = 0;
  uint8_t PreviousBaseNote = 60;
  int8_t PreviousDirection = 1;
  uint8_t AnsweredInterval = 0;
  bool AnswerRight = false;
  uint8_t OpenIntervalCount = 0;
  uint8_t WrongTries = 0;
  std::unique_ptr<TIntervalle> Interval;
  std::array<uint8_t, 25> IntervalWeights{};  // 0..24; 0 = closed
  std::array<uint16_t, 88> NoteWeights{};     // notes 21..108
  uint16_t QuestionCount = 0, AnswerCount = 0, WrongCount = 0, RightCount = 0;
  uint16_t UpCount = 0, DownCount = 0, UpWrong = 0, DownWrong = 0;
  bool Solved = false;
  // Whether the question drawn last was played or answered, and whether it
  // got the answer that ends it (its right answer; any direction answer).
  // One replaced before that is not counted among those asked: a question
  // never put to the pupil (a curriculum's new group), or one she heard or
  // answered wrong and dropped (its interval closed, the range changed).
  bool QuestionPut = false;
  bool QuestionFound = false;
  uint8_t Score = 0;
  // Indexed by interval 1..24 (index 0 unused).
  std::array<uint16_t, 25> Asked{}, Answered{}, Wrong{}, AnsweredAs{};
  // Indexed by interval 1..12 (index 0 unused).
  std::array<uint8_t, 13> Mastery{};       // 0..3
  std::array<uint8_t, 13> ErrorCounter{};  // 0..4
  std::array<std::array<uint16_t, 25>, 25> Confusion{};         // [asked 1..24][answered 0..24]
  std::array<uint8_t, 25> ErrorPercent{};                       // 1..24
  std::array<std::array<uint16_t, 25>, 25> ConfusionPercent{};  // [asked][answered]
  uint8_t DirectionLevel = 1;
  bool Adaptator = false;
  uint8_t AdaptCounter = 0;

private:
  bool AnsweredInTime() const;
  // A question of this session was played or answered.
  bool sessionHeard_ = false;
};

}  // namespace vocaris
