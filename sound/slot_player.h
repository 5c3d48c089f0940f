#pragma once
// The timed core of every note, melody and chord player of the suite (the
// music objects here and the help example player's): numbered slots sounded
// one after the other on a fixed schedule, each told to a window, on the
// player's own thread.

#include <QChar>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/mm_timer.h"

namespace vocaris {

// Notes start on a fixed schedule, each one when the previous one ends, so a
// late wake-up delays one note and the notes after it keep their times. Only
// when the player was held up for longer (the window took its time over a
// message, or the player was paused) does the schedule move on to now, so
// that the next note still sounds for its full length. Called after such a
// hold, with the time the next slot is due.
void CatchUpSchedule(int64_t& due);

// What a player thread plays: slots 1 to `count` with their durations,
// sounded on the output and told to the window.
struct TSlotSequence {
  // When the window hears of a slot: a little before it sounds (the slots
  // that start when one ends are told ahead of its end), or just as it starts.
  enum class TAnnounce { Ahead, AtStart };
  TAnnounce when = TAnnounce::Ahead;
  int count = 0;
  std::function<uint32_t(int)> durationMs;
  std::function<bool()> go;           // neither stopped nor abandoned
  std::function<void(int)> announce;  // tells the window of a slot; none: nothing is told
  std::function<void(int)> soundOn, soundOff;
  TPauseGate* gate = nullptr;  // none: the player is not paused
  const std::atomic<bool>* abandoned = nullptr;
};

void PlaySlots(const TSlotSequence& q);

// A melody as player slots (numbered from 1): before each run of notes of one
// program a silent slot that changes the program, then one slot per note, on
// `channel` ('0' to 'F'). Notes and their values are indexed 1 to `count`.
// Returns the number of slots.
constexpr int kMelodyNotes = 20;
constexpr int kMelodySlots = 48;
using TMelodyBytes = std::array<uint8_t, kMelodyNotes + 1>;
using TMelodyDurations = std::array<uint32_t, kMelodyNotes + 1>;
using TSlotWords = std::array<uint32_t, kMelodySlots + 1>;
int FillMelodySlots(int count, const TMelodyBytes& notes, const TMelodyBytes& velocities, const TMelodyBytes& programs,
                    const TMelodyDurations& durations, QChar channel, TSlotWords& onMessages, TSlotWords& offMessages,
                    TSlotWords& slotDurations);

// The notes of a melody player (the suite's and the help example player's),
// indexed 1 to NoteCount; a new melody holds one C4 of half a second.
struct TMelodyNotes {
  static constexpr int kMaxNotes = kMelodyNotes;

  TMelodyNotes();

  void SetAllDurations(uint32_t ms);
  void SetAllVelocities(uint8_t velocity);
  // The melody becomes that one note.
  void SetSingleNote(uint8_t note, uint8_t velocity, uint8_t program, uint32_t durationMs);
  // The notes as player slots on `channel`; returns the number of slots.
  int FillSlots(QChar channel, TSlotWords& onMessages, TSlotWords& offMessages, TSlotWords& slotDurations) const;

  uint8_t NoteCount = 1;
  TMelodyBytes Notes{};
  TMelodyBytes Velocities{};
  TMelodyBytes Programs{};
  TMelodyDurations Durations{};
};

// Lets every thread of a play block go: stops it, marks it abandoned,
// withdraws its pending messages and wakes it from its sleep and its pause.
template <class TBlock>
void AbandonPlayBlock(TBlock& b) {
  b.Running = false;
  b.Abandoned = true;
  *b.Cancel = true;
  if constexpr (requires { b.Gate.Open(); }) b.Gate.Open();
}

}  // namespace vocaris
