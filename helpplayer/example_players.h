#pragma once
// The example objects of the help example player and the music objects they
// play through: a melody (TMelodie), a chord series (TMultivox), a single
// note (TNote) and an interval (TIntervalle), each sequence on a player
// thread of its own that tells the window given to it about every slot
// (MsgPlayerNote, WParam the slot number, program slots included) and about
// the end (MsgPlayerEnd, 0), with synchronous sends.
//
// The timing and the melody's slots are the suite's player core
// (sound/slot_player.h); the library's own are its notices (each slot told as
// it starts, by its number), a fresh record for each run, and chords with one
// channel per note.
//
// Freeing a music object stops its threads: a thread asleep in a note wakes,
// sends that note's note-off, withdraws its notices and is joined before the
// object's memory goes.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "helpplayer/mid_output.h"
#include "platform/messages.h"
#include "platform/mm_timer.h"
#include "sound/music_objects.h"
#include "sound/slot_player.h"

namespace vocaris::midvoc {

// What one run of a melody's player thread reads; shared with the thread so
// it stays valid until the thread has left.
struct TMelodyRecord {
  static constexpr int kSlots = 48;
  HMidiOut Handle = 0;
  uint8_t SlotCount = 0;
  std::atomic<bool> Running{true};
  std::atomic<bool> Suspended{false};
  std::atomic<bool> Finished{false};
  std::array<uint32_t, kSlots + 1> OnMessages{};
  std::array<uint32_t, kSlots + 1> OffMessages{};
  std::array<uint32_t, kSlots + 1> Durations{};
  WindowHandle NotifyWindow = 0;
  TPauseGate Gate;
  std::atomic<bool> Abandoned{false};
  TSendCancel Cancel = MakeSendCancel();
};

class TMelodie : public TMelodyNotes {
public:
  TMelodie();
  ~TMelodie();
  TMelodie(const TMelodie&) = delete;
  TMelodie& operator=(const TMelodie&) = delete;

  void Play();
  void Stop();
  // Holds the player before its next slot and silences the notes sounding.
  void Suspend();
  void Resume();
  // True once the last started run has ended (or none was started).
  bool Finished() const;
  // The record the next Play fills (handle, notify window) and, once
  // started, the record of the running thread.
  TMelodyRecord& Record() { return *record_; }
  std::shared_ptr<TMelodyRecord> SharedRecord() const { return record_; }

private:
  void BuildSlots(TMelodyRecord& r) const;
  std::shared_ptr<TMelodyRecord> record_;
  std::vector<std::shared_ptr<TMelodyRecord>> started_;
  TPlayerThreads threads_;
  bool played_ = false;
};

struct TChordRecord {
  static constexpr int kChords = 20;
  static constexpr int kNotes = 16;
  HMidiOut Handle = 0;
  uint8_t ChordCount = 0;
  std::atomic<bool> Running{true};
  std::array<std::vector<uint32_t>, kChords + 1> OnMessages{};
  std::array<std::vector<uint32_t>, kChords + 1> OffMessages{};
  std::array<uint32_t, kChords + 1> Durations{};
  WindowHandle NotifyWindow = 0;
  std::atomic<bool> Abandoned{false};
  TSendCancel Cancel = MakeSendCancel();
};

struct TChordNotes {
  uint8_t NoteCount = 0;
  std::array<uint8_t, 17> Notes{};       // 1..16
  std::array<uint8_t, 17> Velocities{};  // 1..16
};

class TMultivox {
public:
  TMultivox();
  ~TMultivox();
  TMultivox(const TMultivox&) = delete;
  TMultivox& operator=(const TMultivox&) = delete;

  void Play();
  void Stop();

  uint8_t ChordCount = 4;
  std::array<TChordNotes, TChordRecord::kChords + 1> Chords{};
  std::array<uint32_t, TChordRecord::kChords + 1> ChordDurations{};
  HMidiOut Handle = 0;
  WindowHandle NotifyWindow = 0;

private:
  std::shared_ptr<TChordRecord> record_;
  std::vector<std::shared_ptr<TChordRecord>> started_;
  TPlayerThreads threads_;
};

class TNote {
public:
  TNote();

  void SetNote(uint8_t note);
  void SetValue(float value);
  void SetTempo(uint16_t tempo);
  void SetHandle(HMidiOut handle) { Melody->Record().Handle = handle; }
  void SetNotifyWindow(WindowHandle window) { NotifyWindow = window; }
  void PrepareMelody();
  void Play();
  void Suspend() { Melody->Suspend(); }
  void Resume() { Melody->Resume(); }

  uint8_t Note = 0;
  float Value = 0;
  uint16_t Tempo = 0;
  uint32_t Duration = 1000;
  uint8_t Velocity = 90;
  uint8_t Instrument = 0;
  WindowHandle NotifyWindow = 0;
  std::unique_ptr<TMelodie> Melody;
};

class TIntervalle {
public:
  TIntervalle();
  ~TIntervalle();

  void SetBase(uint8_t note);
  void SetSize(uint8_t size);
  void SetDirection(int8_t direction);
  void SetTempo(uint16_t tempo);
  void SetGap(uint8_t gap);
  void SetVelocity(uint8_t velocity) { Velocity = velocity; }
  void SetMelodic(bool melodic) { Melodic = melodic; }
  void SetFirstInstrument(uint8_t program) {
    if (program != FirstInstrument) FirstInstrument = program;
  }
  void SetSecondInstrument(uint8_t program) {
    if (program != SecondInstrument) SecondInstrument = program;
  }
  void SetHandle(HMidiOut handle) { Handle = handle; }
  void SetNotifyWindow(WindowHandle window) { NotifyWindow = window; }
  void PrepareMelodic();
  void PrepareHarmonic();
  void Play();
  // Base + direction x size, as a plain number (not guarded).
  int SecondNote() const { return int(BaseNote) + Direction * int(Size & 127); }

  uint8_t BaseNote = 60;
  uint8_t Velocity = 100;
  uint8_t Size = 8;
  int8_t Direction = 1;
  bool Melodic = true;
  uint32_t NoteDuration = 500;
  uint32_t Gap = 0;
  uint8_t GapSetting = 0;
  uint16_t Tempo = 60;
  uint8_t FirstInstrument = 0, SecondInstrument = 0;
  HMidiOut Handle = 0;
  WindowHandle NotifyWindow = 0;
  uint8_t LowestNote = 21, HighestNote = 108;
  std::unique_ptr<TMelodie> Melody;
  std::unique_ptr<TMultivox> Chords;

private:
  bool Outside(int note) const { return note < LowestNote || note > HighestNote; }
};

// A scale record: the number of notes of the scale in one octave and the
// semitones of the notes above the tonic (steps 1..count-1).
struct TScaleRecord {
  uint8_t StepCount = 0;
  std::array<uint8_t, 12> Steps{};  // index 1..11
};

// Every note of the scale on pitch class `pitchClass` from the first one at
// or below 21 to the first one at or above 108; empty for a record without
// steps.
std::vector<uint8_t> BuildScaleOverRange(uint8_t pitchClass, const TScaleRecord& scale);
// The run from `base` up to its octave (count + 1 notes), or down from the
// octave to `base`; empty when there is none.
std::vector<uint8_t> RunNotes(uint8_t base, const TScaleRecord& scale, bool down);

// The interval example.
class TMusicObject1 {
public:
  explicit TMusicObject1(uint8_t device);
  ~TMusicObject1();
  void Play(uint8_t base, uint8_t size, int8_t direction);
  HMidiOut Handle() const { return out_.Handle; }

  TMidiOut& Output() { return out_; }
  TIntervalle Interval;
  uint8_t BaseNote = 0, Size = 0, PreviousBase = 0;
  int8_t Direction = 1;

private:
  TMidiOut out_;  // declared before the interval: freed after its players
};

// The single-note example.
class TNoteOnly {
public:
  explicit TNoteOnly(uint8_t device);
  ~TNoteOnly();
  TMidiOut& Output() { return *out_; }
  TNote& Note() { return *note_; }

private:
  std::unique_ptr<TMidiOut> out_;
  std::unique_ptr<TNote> note_;
};

// The scale-run example and the built-in melody.
class TMusicObject2 {
public:
  explicit TMusicObject2(uint8_t device);
  ~TMusicObject2();
  HMidiOut Handle() const { return out_->Handle; }

  void PlayBuiltInMelody();
  bool PlayRunUp(uint8_t base, const TScaleRecord& scale, WindowHandle window) {
    return PlayRun(base, scale, window, false);
  }
  bool PlayRunDown(uint8_t base, const TScaleRecord& scale, WindowHandle window) {
    return PlayRun(base, scale, window, true);
  }
  std::vector<uint8_t> RunNotesUp(uint8_t base, const TScaleRecord& scale) const { return RunNotes(base, scale, false); }
  std::vector<uint8_t> RunNotesDown(uint8_t base, const TScaleRecord& scale) const {
    return RunNotes(base, scale, true);
  }
  // The window stops a run by clearing its running flag.
  void StopRun();
  void SuspendRun();
  void ResumeRun();
  // Melodies still playing that notify no window (the built-in melody): they
  // are let go to play to their end on this object's output.
  bool HasLoosePlayers() const;

  TNote& Note() { return *note_; }

private:
  bool PlayRun(uint8_t base, const TScaleRecord& scale, WindowHandle window, bool down);
  std::shared_ptr<TMidiOut> out_;
  std::unique_ptr<TNote> note_;
  std::vector<std::unique_ptr<TMelodie>> melodies_;
  TMelodie* lastRun_ = nullptr;
};

// Built-in melodies outlive the object that started them: each is kept here
// with its output until it ends. Reaped at every export; all stopped and
// joined when the library goes.
void KeepLoosePlayer(std::shared_ptr<TMidiOut> out, std::unique_ptr<TMelodie> melody);
void ReapLoosePlayers();
void StopLoosePlayers();
int LoosePlayerCount();

}  // namespace vocaris::midvoc
