#pragma once
// The melody window in a curriculum cycle. The pupil's place in a melody
// cycle is the melody length (state, two hex digits) and two counters,
// Level and Misses (progress, two hex digits each, "@" once validated):
// right answers in time lengthen the melody, repeated misses shorten it,
// and mastering a melody of the cycle's final length validates the cycle.
// The rules are plain functions here; the window's operations that use
// them (StartCycleExercise, LevelUp, LevelDown, ValidateCycle,
// EndObjective) are in melody_cycle.cpp.

#include <QString>
#include <cstdint>

#include "exercises/frame/pupil_cycle_line.h"
#include "foundation/date_time.h"

namespace vocaris {

class TForm_Cantabo;
class TUser;
struct TMeloParams;

// The cycle's configuration of the window, from the cycle row.
struct TMeloCycleConfig {
  int Voices = 1;
  bool DoubleStaff = false;
  uint8_t StaffCount = 1;
  uint8_t Clef1 = 2, Clef2 = 3, Clef3 = 5, Clef4 = 8;
  uint8_t LedgerAbove = 0, LedgerBelow = 0;
  uint16_t RangeWord = 0;
  uint8_t ScaleKind = 1, Tonic = 1;
  uint32_t IntervalMask = 0;
  uint8_t VoiceOverlap = 0;
  uint8_t MinNotes = 3, MaxNotes = 20;
  TDateTime AnswerTime = 0;  // per note
};

// `Polyphonie` as voices: 128 → 1, 64 → 2, 32 → 3, 16 → 4, 1..4 as they
// are; anything else opens a one-voice cycle.
int MeloCycleVoices(uint8_t polyphonie);
// The answer time per note: `Tempo` seconds, 0 counting as 5. A tempo below
// 0 or of an hour or more is no time of day and counts as 0 too.
TDateTime MeloCycleAnswerTime(int16_t tempo);
// `overlap` is the window's voice overlap, kept with one voice.
TMeloCycleConfig MeloCycleConfig(uint8_t polyphonie, const TMeloParams& p, uint32_t intervalMask,
                                 uint8_t overlap);

// A check is in time when it comes at most (answer time per note × notes +
// 2) units of 1/100000 day after the melody was first played.
bool MeloAnswerInTime(TDateTime questionTime, TDateTime checkTime, TDateTime perNote, int notes);

struct TMeloCounters {
  uint8_t Level = 0;
  uint8_t Misses = 0;
};
// One voice's check: in time, a right answer raises Level and clears
// Misses; a wrong one raises Misses and, from the second, lowers Level
// (never below 0). Late checks change nothing.
void CountMeloAnswer(TMeloCounters& c, bool inTime, bool allRight);
enum class TMeloLengthMove { None, Up, Down };
// After the score is shown: Level ≥ 2 → Up, else Misses ≥ 2 → Down.
TMeloLengthMove MeloLengthMove(const TMeloCounters& c);

struct TMeloLengthStep {
  bool Validate = false;  // LevelUp at the final length
  bool Changed = false;   // the melody takes NoteCount notes
  int NoteCount = 0;
};
TMeloLengthStep MeloLevelUp(int notes, int maxNotes);
TMeloLengthStep MeloLevelDown(int notes, int minNotes);

// What the window keeps of its cycle.
struct TMelodyCycle : TPupilCycleLine {
  TMeloCycleConfig Config;
  TMeloCounters Counters;
  TDateTime TimeObjective = 0;
  int32_t CountObjective = 0;
  int32_t Answered = 0;  // melodies checked towards CountObjective
  uint8_t ObjectiveKind = 0;  // 0 none, 1 time, 2 number of answers
  bool CycleValidated = false;
  bool Ended = false;
};

// Opens the melody window for the pupil's cycle `cycleNumber` (1-based) in
// curriculum mode with an objective (a number of answers, or a working
// time). Null when the cycle is not in the pupil's lists or not found in
// the base (the reader has then told the pupil).
TForm_Cantabo* OpenMelodyCycle(TUser& user, int cycleNumber, int32_t count, TDateTime time);

}  // namespace vocaris
