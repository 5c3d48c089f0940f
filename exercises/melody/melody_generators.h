#pragma once
// The melody generators of the melody dictation, both built on the
// exercise-engine frame:
//   TCantabo      one voice; the frame's own note choice, one note per
//                 melody position, played through the frame's note object.
//   TPolyCantabo  one to four voices sounding together, each with its own
//                 slice of the range, its own note and its own player.
// Both also judge the pupil's answers and keep the session counts.
//
// Arrays are indexed as the melody window counts: notes 1..20, voices 1..4,
// pitches 21..108 (index 0 and the pitches below 21 are unused). A note is
// a MIDI note number; an answer outside 21..108 (0 in particular) is no
// answer.

#include <array>
#include <cstdint>
#include <memory>

#include "exercises/engine/exercise_engine.h"
#include "platform/messages.h"

namespace vocaris {

class TNote;

// What both generators share: the melody counters of the last check and the
// session's per-note bookkeeping.
class TMelodyGenerator : public TCustomJustavo {
public:
  static constexpr int kMaxNotes = 20;
  static constexpr int kMaxVoices = 4;
  static constexpr int kLowPitch = 21;
  static constexpr int kHighPitch = 108;
  using TPitchCounts = std::array<uint16_t, kHighPitch + 1>;

  static bool IsAnswer(int note) { return note >= kLowPitch && note <= kHighPitch; }

  void Reserved() override {}

  uint8_t NoteCount = 8;  // notes per voice, 1..20
  uint8_t MelodyWrongCount = 0;
  uint8_t MelodyRightCount = 0;
  uint8_t MelodyIntervalErrors = 0;
  bool AllRight = false;

  WindowHandle NotifyWindow = 0;
  uint16_t SessionWrongNotes = 0;
  uint16_t SessionIntervalErrors = 0;
  TPitchCounts AnsweredPerPitch{};  // indexed by the expected note
  TPitchCounts WrongPerPitch{};
  bool Scored = false;
  uint16_t UpCount = 0, DownCount = 0;  // steps of the polyphonic note choice by direction

protected:
  int ClampedCount() const { return NoteCount < 1 ? 1 : (NoteCount > kMaxNotes ? kMaxNotes : NoteCount); }
  // One interval of a check: the expected and the given size.
  void RecordInterval(int expected, int given);
  // Session score out of 20 once anything was counted; AllRight against the
  // number of notes that had to be right.
  void FinishScore(int notesToBeRight);
};

class TCantabo : public TMelodyGenerator {
public:
  using TNoteFlags = std::array<bool, kMaxNotes + 1>;
  using TNoteBytes = std::array<uint8_t, kMaxNotes + 1>;

  TCantabo();
  ~TCantabo() override;

  void SetNotifyWindow(WindowHandle handle);

  void ClearAnswerMarks() override;
  void StopMelody() override;
  void GenerateMelody() override;
  void PlayMelody() override;
  void PlayRange(int firstPosition, int lastPosition) override;
  void PauseMelody() override;
  void ResumeMelody() override;
  void SetInstrument(uint8_t program, uint8_t channel) override;

  void ScoreAnswer();
  void ScoreIntervals();
  void ClearCounted();

  uint8_t MelodyProgram = 0;
  TNoteBytes MelodyNotes{};
  TNoteFlags Silenced{};
  TNoteBytes Answers{};
  TNoteBytes ScoredAnswers{};
  TNoteFlags NoteRight{};
  TNoteFlags IntervalRight{};
  TNoteFlags Entered{};
  TNoteFlags Revealed{};
  std::array<std::array<bool, kHighPitch + 1>, kMaxNotes + 1> Counted{};
  int8_t Transposition = 0;
};

class TPolyCantabo : public TMelodyGenerator {
public:
  template <typename T>
  using TVoiceNotes = std::array<std::array<T, kMaxNotes + 1>, kMaxVoices + 1>;
  using TVoiceBytes = std::array<uint8_t, kMaxVoices + 1>;

  // voices 1..4 (clamped).
  explicit TPolyCantabo(int voices);
  ~TPolyCantabo() override;

  void SetNotifyWindow(WindowHandle handle);

  // The frame's operations, for the voices.
  void SetCurrentNote(uint8_t note) override { SetVoiceNote(1, note); }
  void TryTargetNote(uint8_t note) override { SetVoiceNote(1, note); }
  void NextNote() override;
  void PlayCurrentNote() override;
  void PlayReferenceNote() override;
  void GetLastPitchIOK() override { StartNoteForVoice(1); }
  void SetScale(uint8_t tonic, const TScaleSteps& mode) override;
  void SetNotePitch(uint8_t note) override;
  void PlayScale(uint8_t tonic, const TScaleSteps& mode, WindowHandle notifyWindow) override;
  void CurrentNoteAsReference() override { ReferenceNote = VoiceCurrentNote[1]; }
  void SetTempoOverride(uint16_t tempo) override;
  void RestoreTempo() override;
  void SetRange(uint16_t range, uint8_t overlap) override;
  void ClearAnswerMarks() override;
  void StopMelody() override;
  void GenerateMelody() override;
  void PlayMelody() override;
  void PlayRange(int firstPosition, int lastPosition) override;
  void PauseMelody() override;
  void ResumeMelody() override;
  // The channel is the voice 1..4.
  void SetInstrument(uint8_t program, uint8_t voice) override;

  void TryVoiceNote(int voice, int note);
  void SetVoiceNote(int voice, int note);
  void StartNoteForVoice(int voice);
  void FitVoicesToScale();
  void CenterVoiceNotes();
  void ReapplyRange(uint8_t overlap);

  void ScoreAnswer();
  void ScoreIntervals();
  void ClearCounted();

  TVoiceBytes VoiceLastNote{};
  TVoiceBytes VoicePreviousNote{};
  TVoiceBytes VoiceCurrentNote{};
  std::array<bool, kMaxVoices + 1> VoiceFound{};
  TVoiceBytes VoiceLow{}, VoiceHigh{};
  std::array<std::unique_ptr<TNote>, kMaxVoices + 1> VoiceNoteObjects;
  uint8_t VoiceCount = 1;
  uint8_t ReferenceInstrument = 1;
  TVoiceNotes<uint8_t> MelodyNotes{};
  TVoiceNotes<bool> Silenced{};
  TVoiceNotes<uint8_t> Answers{};
  TVoiceNotes<uint8_t> ScoredAnswers{};
  TVoiceNotes<bool> NoteRight{};
  TVoiceNotes<bool> IntervalRight{};
  TVoiceNotes<bool> Entered{};
  TVoiceNotes<bool> Revealed{};
  std::array<std::array<std::array<bool, kHighPitch + 1>, kMaxNotes + 1>, kMaxVoices + 1> Counted{};
  TVoiceBytes VoiceVelocity{};
  uint8_t Overlap = 0;

private:
  void StartVoices(int first, int last, bool asRange);
  bool InVoice(int voice) const { return voice >= 1 && voice <= VoiceCount; }
};

}  // namespace vocaris
