#pragma once
// The exercise-engine frame: the plain (non-visual) engines the exercise
// modules build their questions on.
//   TTransivo       the root: a note range, the engine's own MIDI output,
//                   a start note and the answer timing fields.
//   TJustavo        a note-sequence engine over a scale laid across the
//                   keyboard: note choice at an open-interval distance,
//                   judging, per-interval statistics, adaptive weights.
//   TCustomJustavo  adds a range setter and the melody operations that the
//                   melody generators implement.
// Everything runs on the interface thread; only the scale and two-note
// melodies play on player threads of the sound layer.
//
// An interval is a number of semitones 0..24 and indexes every per-interval
// table; "random k" is a draw 0..k-1 of the engine's random source, which
// tests replace to script the draws.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/general_helpers.h"
#include "platform/messages.h"

namespace vocaris {

class TMidiOut;
class TNote;
class TMelodie;

// Draws an integer 0..k-1 (0 when k <= 0).
using TRandomSource = std::function<int(int k)>;
// The process-wide generator, seeded once from the clock.
TRandomSource DefaultRandomSource();

// A mode: notes per octave (5..12; 0 = no mode) and the offsets of degrees
// 2..Count above the tonic. The same record as the foundation's scale record.
using TScaleSteps = TScaleRecord;

// Kinds 1..10 (major, melodic minor, natural minor, harmonic minor,
// chromatic, whole tone, 1-2, 2-1, Chinese pentatonic, five-note); any other
// kind leaves `mode` as it was.
void GetScaleSteps(uint8_t kind, TScaleSteps& mode);

// Pitch class of a key index 0..20 (Cb, C, C#, Db ... B#); 255 beyond 20.
uint8_t KeyIndexPitchClass(uint8_t keyIndex);

// Two octaves at most: 12 taken off while the interval is above 24.
inline int ReduceIntervalWithinTwoOctaves(int interval) {
  while (interval > 24) interval -= 12;
  return interval;
}

// Attempts of the note choice in progress, shared by every NextNote.
extern uint16_t AttemptCount;

class TTransivo {
public:
  TTransivo();
  virtual ~TTransivo();
  TTransivo(const TTransivo&) = delete;
  TTransivo& operator=(const TTransivo&) = delete;

  void SetStartNote(uint8_t note) { StartNote = note; }
  // Every sounding note of the engine's output off.
  void ResetMidiOut();
  uint8_t GetLowNote() const { return LowNote; }
  uint8_t GetHighNote() const { return HighNote; }
  void SetLowNote(uint8_t note) { LowNote = LowLimit = note; }
  void SetHighNote(uint8_t note) { HighNote = HighLimit = note; }

  void SetRandomSource(TRandomSource source);
  int Random(int k);

  uint8_t StartNote = 0;
  uint8_t SecondStartNote = 0;  // the MIDI set-up dialog's; the frame does not use it
  uint8_t LowNote = 0, HighNote = 0;
  uint8_t LowLimit = 0, HighLimit = 0;
  std::unique_ptr<TMidiOut> MidiOut;
  // Day fractions: a right answer within the limit counts for mastery (0:
  // never); the date-time at which the current question was asked.
  TDateTime AnswerTimeLimit = 0;
  TDateTime QuestionTime = 0;
  uint16_t DirectionStreak = 0;

private:
  TRandomSource random_;
};

class TJustavo : public TTransivo {
public:
  static constexpr int kScalePositions = 127;
  static constexpr int kExclusionRoom = 48;

  // Lays C major over 21..108 and opens every interval 1..24 with weight 10.
  TJustavo();
  ~TJustavo() override;

  // The overridable operations, in the order descendants know them by.
  virtual void RestoreExcludedIntervals();
  virtual void SetCurrentNote(uint8_t note);
  virtual void TryTargetNote(uint8_t note);
  virtual void NextNote();
  virtual void PlayCurrentNote();
  virtual void PlayReferenceNote();
  virtual void GetLastPitchIOK();
  virtual void SetScale(uint8_t tonic, const TScaleSteps& mode);
  virtual void SetNotePitch(uint8_t note);
  virtual void PlayScale(uint8_t tonic, const TScaleSteps& mode, WindowHandle notifyWindow);
  virtual void CurrentNoteAsReference() { ReferenceNote = CurrentNote; }
  virtual void SetTempoOverride(uint16_t tempo);
  virtual void RestoreTempo();

  void ChooseNextNote();
  void ChooseIntervalWeighted();
  void ChooseDirection();
  void CheckAnswer(uint8_t answeredNote);
  void PlayPitch(uint8_t note);
  void SetReferenceNote(uint8_t note) { ReferenceNote = note == 0 ? 69 : note; }
  void SetIntervalWeight(uint8_t interval, uint8_t weight);
  void SetDirection(int8_t direction) { Direction = direction; }
  void ExcludeInterval(uint8_t interval);
  void WeightIntervalsFromScale();
  void SaveAndClipWeights();
  void RestoreSavedWeights();
  void OpenAllIntervalsInRange();
  void CountSelectedIntervals();
  void BuildIntervalList();
  void EnsureCurrentInScale();
  bool IsScaleNote(int note) const;
  bool IsNoteReachable(int note) const;
  void ComputeReachableNotes();
  void ComputeTonicPitchClass();
  void AdaptReferenceToTonic(uint8_t fallbackClass);
  void PlayReferenceAndNote();
  void PlayScaleMelody(TNote& note, uint8_t tonic, WindowHandle notifyWindow, const TScaleSteps& mode);
  void PlayScaleWithInstrument(uint8_t tonic, const TScaleSteps& mode, uint8_t program, WindowHandle notifyWindow);
  struct TScaleNoteList {
    std::array<uint8_t, kScalePositions + 1> Notes{};  // positions 1..Count
    int Count = 0;
  };
  static TScaleNoteList BuildScaleNotes(int tonic, const TScaleSteps& mode);
  void AdaptIntervalWeights();
  void UpdateConfusionPercent(uint8_t interval);
  void ResetStatistics();
  // A new session begins while the note asked is still to be answered: it
  // is the new session's first question, asked now.
  void AskCurrentNoteAgain();
  int SnapDown(int note) const;
  int SnapUp(int note) const;
  int SnapToScale(int note, int move) const;

  // The player of the last scale, for the scale dialog's pause and resume;
  // null before the first scale.
  TMelodie* ScaleMelody() const { return scaleMelody_.get(); }

  uint8_t LastNote = 69;
  uint8_t PreviousNote = 69;
  uint8_t AnsweredNote = 0;
  bool AnswerRight = false;
  bool Found = false;
  // Entries 1..ExcludedCount: (interval, its weight before it was excluded).
  std::array<std::pair<uint8_t, uint8_t>, kExclusionRoom + 1> ExcludedIntervals{};
  TDateTime SessionDate = 0, SessionTime = 0;
  uint8_t CurrentNote = 69;
  uint8_t ReferenceNote = 69;
  int8_t Direction = 1;
  uint8_t ExcludedCount = 0;
  uint8_t ScaleNoteCount = 0;
  std::array<uint8_t, kScalePositions + 1> ScaleNotes{};  // positions 1..127
  uint8_t CurrentInterval = 0;
  bool TempoOverridden = false;
  uint16_t SavedTempo = 0;
  std::vector<bool> Reachable;  // index 0 = RangeLow
  int RangeNoteCount = 0;
  std::vector<uint8_t> Candidates;
  std::unique_ptr<TNote> Note;
  std::array<bool, 25> SelectedIntervals{};
  uint8_t SelectedCount = 0;
  std::array<uint8_t, 25> OpenIntervals{};  // positions 1..24, ascending
  uint8_t OpenIntervalCount = 0;
  std::array<uint8_t, 25> IntervalWeights{};
  std::array<uint8_t, 25> SavedWeights{};
  TScaleSteps Mode;
  uint8_t TonicPitchClass = 0;
  uint8_t KeyIndex = 1;
  uint8_t ScaleKind = 1;
  uint8_t RangeLow = 21, RangeHigh = 108;
  uint16_t QuestionCount = 0;
  uint16_t AnswerCount = 0, WrongCount = 0, RightCount = 0;
  bool CountersShown = false;
  uint8_t Score = 0;
  std::array<uint16_t, 25> Asked{}, Answered{}, Wrong{}, AnsweredAs{};
  std::array<std::array<uint16_t, 25>, 25> Confusion{};  // [asked][answered instead]
  std::array<uint8_t, 25> ErrorPercent{};
  std::array<std::array<uint16_t, 25>, 25> ConfusionPercent{};
  uint8_t DirectionLevel = 3;
  bool AdaptReference = false;
  // The running flag of the last scale's player; the scale dialog clears it
  // to stop the scale. Null before the first scale.
  std::atomic<bool>* ScaleRunning = nullptr;
  bool Adaptator = false;
  uint8_t AdaptCounter = 0;
  uint8_t ScaleInstrument = 1;
  int32_t DiatonicTolerance = 0;

private:
  void ShowStartNoteFailure(uint32_t secondLine);
  std::unique_ptr<TMelodie> scaleMelody_;
  std::unique_ptr<TMelodie> pairMelody_;
};

class TCustomJustavo : public TJustavo {
public:
  // Low byte: lowest note, high byte: highest note. The overlap is the
  // polyphonic generator's.
  virtual void SetRange(uint16_t range, uint8_t overlap);
  virtual void ClearAnswerMarks() = 0;
  virtual void StopMelody() = 0;
  virtual void GenerateMelody() = 0;
  virtual void PlayMelody() = 0;
  virtual void Reserved() = 0;
  virtual void PlayRange(int firstPosition, int lastPosition) = 0;
  virtual void PauseMelody() = 0;
  virtual void ResumeMelody() = 0;
  virtual void SetInstrument(uint8_t program, uint8_t channel);

  // The note of a degree counted from the tonic next to middle C; 60 when
  // the tonic or the degree is not in the scale list.
  uint8_t DegreeNote(int degree);
};

}  // namespace vocaris
