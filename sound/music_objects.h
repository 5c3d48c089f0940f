#pragma once
// Notes, melodies, chords and intervals turned into timed MIDI output on
// player threads, without blocking the interface thread. A player tells the
// window given to it about each note (MsgPlayerNote, a little before it sounds)
// and about the end (MsgPlayerEnd), with synchronous sends.
//
// Player threads and their play blocks: a block is shared by its owner and
// every thread playing it, so it lives as long as the last of them. Freeing
// an owner stops its threads, withdraws their pending messages, wakes them
// from their sleeps and joins them; nothing is used after it is freed.

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/messages.h"
#include "platform/midi_out.h"
#include "platform/mm_timer.h"
#include "sound/slot_player.h"

namespace vocaris {

// The threads one owner started; finished ones are joined as new ones start.
class TPlayerThreads {
public:
  ~TPlayerThreads();
  void Start(std::function<void()> body);
  void JoinAll();
  bool AnyRunning() const;

private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void ReapFinished();
  std::vector<Entry> threads_;
};

// What a melody's player thread reads. Slots are numbered from 1.
struct TMelodyPlayBlock {
  static constexpr int kSlots = 48;
  std::atomic<HMidiOut> MidiHandle{0};
  uint8_t SlotCount = 0;
  std::atomic<bool> Running{false};
  std::atomic<bool> Paused{false};
  std::atomic<bool> Busy{false};
  std::array<uint32_t, kSlots + 1> NoteOnMsgs{};
  std::array<uint32_t, kSlots + 1> NoteOffMsgs{};
  std::array<uint32_t, kSlots + 1> Durations{};
  std::atomic<WindowHandle> NotifyWindow{0};

  TPauseGate Gate;                           // closed while paused or not yet started
  std::atomic<bool> Abandoned{false};        // the owner is gone: end at once
  TSendCancel Cancel = MakeSendCancel();     // withdraws the thread's messages
};

class TMelodie : public TMelodyNotes {
public:
  TMelodie();
  ~TMelodie();
  TMelodie(const TMelodie&) = delete;
  TMelodie& operator=(const TMelodie&) = delete;

  void BuildPlayBlock();
  void BuildPlayBlockOnChannel(uint8_t channel);
  void Play();
  // Builds the block on a channel and readies a player that waits for Start.
  void PrepareOnChannel(uint8_t channel);
  void Start();  // lets a prepared player go
  void Stop();
  // Pausing holds the player before its next note and silences the output.
  void Pause();
  void Resume();

  TMelodyPlayBlock& PlayBlock() { return *block_; }

private:
  void Fill(QChar channel);
  void Launch(bool waitForStart);
  std::shared_ptr<TMelodyPlayBlock> block_;
  TPlayerThreads threads_;
};

// The chord player's block, one for the whole program.
struct TChordPlayBlock {
  static constexpr int kChords = 20;
  static constexpr int kNotes = 16;
  std::atomic<HMidiOut> MidiHandle{0};
  uint8_t ChordCount = 0;
  std::atomic<bool> Running{false};
  std::array<std::array<uint32_t, kNotes + 1>, kChords + 1> NoteOnMsgs{};
  std::array<std::array<uint32_t, kNotes + 1>, kChords + 1> NoteOffMsgs{};
  std::array<uint8_t, kChords + 1> NoteCounts{};
  std::array<uint32_t, kChords + 1> Durations{};
  std::atomic<WindowHandle> NotifyWindow{0};
};

// The main window allocates the chord block when it is created and releases
// it when it is destroyed; players keep it alive while they play.
void AllocateChordPlayBlock();
void ReleaseChordPlayBlock();
std::shared_ptr<TChordPlayBlock> ChordPlayBlock();

struct TChord {
  uint8_t NoteCount = 0;
  std::array<uint8_t, 16> Notes{};
  std::array<uint8_t, 16> Velocities{};
  std::array<uint8_t, 16> Programs{};  // kept, not played: all notes sound on channel 0
};

class TMultivox {
public:
  TMultivox();
  ~TMultivox();
  TMultivox(const TMultivox&) = delete;
  TMultivox& operator=(const TMultivox&) = delete;

  void BuildPlayBlock();
  void Play();
  void Stop();
  TChordPlayBlock& PlayBlock() { return *block_; }

  // Index 1 to 20.
  std::array<TChord, TChordPlayBlock::kChords + 1> Chords{};
  std::array<uint32_t, TChordPlayBlock::kChords + 1> ChordDurations{};

private:
  std::shared_ptr<TChordPlayBlock> block_;
  std::shared_ptr<std::atomic<bool>> abandoned_ = std::make_shared<std::atomic<bool>>(false);
  TSendCancel cancel_ = MakeSendCancel();
  TPlayerThreads threads_;
};

// How long a note of `value` lasts at `tempo` beats per minute (24 is one
// beat), in milliseconds. `tempo` is not 0.
uint32_t NoteDurationMs(float value, int tempo);

// A single named note that plays through its own melody.
class TNote {
public:
  TNote();

  void SetPitch(uint8_t note);
  void SetTempo(uint16_t tempo);
  void SetInstrument(uint8_t program);
  void SetMidiHandle(HMidiOut handle);
  void CopyToMelody();
  void Play();

  QString Name;            // the pitch class's name, at most 9 characters
  uint8_t PitchClass = 0;  // 1 = C .. 12 = B
  uint8_t Pitch = 0;       // 21 to 108
  float Value = 24.0f;     // 24 is one beat
  uint16_t Tempo = 0;      // beats per minute
  uint32_t DurationMs = 0;
  uint8_t Velocity = 90;
  uint8_t Program = 0;
  std::unique_ptr<TMelodie> Melody;
};

// Two notes, melodic (one after the other) or harmonic (together).
class TIntervalle {
public:
  TIntervalle();
  ~TIntervalle();

  void SetSize(uint8_t semitones);
  // +1 up, 255 (-1) down.
  void SetDirection(uint8_t direction);
  void SetBaseNote(uint8_t note);
  void SetTempo(uint16_t tempo);
  void SetArticulation(uint8_t articulation);
  void SetVelocity(uint8_t velocity) { Velocity = velocity; }
  void SetMelodic(bool melodic) { Melodic = melodic; }
  void SetFirstInstrument(uint8_t program) { FirstProgram = program; }
  void SetSecondInstrument(uint8_t program) { SecondProgram = program; }
  void SetInstruments(uint8_t program) { FirstProgram = SecondProgram = program; }
  void Play();
  void PlayNote(uint8_t note);
  void PlayTransposed(int8_t delta);
  void PrepareMelodic();
  void PrepareHarmonic();
  void SetMidiHandle(HMidiOut handle);
  // BaseNote + Direction x Size, in 8 bits.
  uint8_t SecondNote() const;

  uint8_t BaseNote = 0;
  uint8_t Velocity = 0;
  uint8_t Size = 0;
  int8_t Direction = 1;
  bool Melodic = true;
  uint32_t NoteDuration = 0;
  uint32_t Gap = 0;
  uint8_t Articulation = 0;
  uint16_t Tempo = 0;
  uint8_t FirstProgram = 0;
  uint8_t SecondProgram = 0;
  uint8_t LowNote = 21;
  uint8_t HighNote = 108;
  std::unique_ptr<TMelodie> Melody;
  std::unique_ptr<TMultivox> Chords;

private:
  bool OutOfRange(uint8_t note) const { return note < LowNote || note > HighNote; }
};

}  // namespace vocaris
