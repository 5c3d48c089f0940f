/*
 * Plays numbered slots against the clock and turns a melody into such slots. PlaySlots picks one
 * of two loops, which differ in whether a slot is announced before the previous one ends or just
 * as it starts. Both keep a due time that advances by the durations, and CatchUpSchedule moves it
 * to now after a long hold.
 */
#include "sound/slot_player.h"

#include <algorithm>

#include "sound/midi_out.h"

namespace vocaris {

namespace {

// The window hears of a note this long before it sounds, so that its
// handling of MsgPlayerNote falls before the note rather than on the
// schedule.
constexpr int64_t kAnnounceLeadMicros = 20000;

void PlaySlotsAhead(const TSlotSequence& q) {
  auto held = [&] { return q.gate && q.gate->IsClosed(); };
  // The highest slot told so far, which keeps a slot from being announced twice.
  int announced = 0;
  int64_t due = ClockMicros();
  for (int slot = 1; slot <= q.count && q.go(); ++slot) {
    if (held()) {
      q.gate->Wait();
      CatchUpSchedule(due);
    }
    // Tested again because a stop may have come during the pause.
    if (!q.go()) break;
    if (announced < slot) {  // the first slots, or after a pause
      q.announce(slot);
      announced = slot;
      CatchUpSchedule(due);
    }
    SleepUntilMicros(due, *q.abandoned);
    if (!q.go()) break;
    q.soundOn(slot);
    int64_t end = due + int64_t(q.durationMs(slot)) * 1000;
    // The slots that start when this one ends are told ahead of time.
    for (int next = announced + 1; next <= q.count; ++next) {
      bool startsAtEnd = true;
      // A slot starts at this end only if those between have no length. With durations 500, 0,
      // 500, 500, slots 2 and 3 are both told during slot 1, and slot 4 is not.
      for (int k = slot + 1; k < next; ++k) startsAtEnd = startsAtEnd && q.durationMs(k) == 0;
      if (!startsAtEnd) break;
      SleepUntilMicros(end - kAnnounceLeadMicros, *q.abandoned);
      // Leaves only the inner loop, so the sounding slot still gets its soundOff. A slot left
      // untold by a pause is announced when the outer loop reaches it.
      if (!q.go() || held()) break;
      q.announce(next);
      announced = next;
      // If telling the window ran well past the end, the end moves too, and the next note keeps
      // its full length.
      CatchUpSchedule(end);
    }
    SleepUntilMicros(end, *q.abandoned);
    q.soundOff(slot);
    due = end;
  }
}

void PlaySlotsAtStart(const TSlotSequence& q) {
  int64_t due = ClockMicros();
  for (int slot = 1; slot <= q.count && q.go(); ++slot) {
    if (q.gate) q.gate->Wait();
    if (!q.go()) break;
    if (q.announce) q.announce(slot);
    CatchUpSchedule(due);
    q.soundOn(slot);
    // Added to the due time and not to the current time, so small delays do not add up.
    due += int64_t(q.durationMs(slot)) * 1000;
    SleepUntilMicros(due, *q.abandoned);
    q.soundOff(slot);
  }
}

}  // namespace

void CatchUpSchedule(int64_t& due) {
  constexpr int64_t kHeldUpMicros = 10000;
  const int64_t now = ClockMicros();
  // With due at 500 ms, a clock at 505 ms changes nothing, while 515 ms moves due to 515 ms.
  if (now - due > kHeldUpMicros) due = now;
}

// Blocks until the slots are played or go returns false. The abandoned pointer must be set, as
// both loops dereference it.
void PlaySlots(const TSlotSequence& q) {
  if (q.when == TSlotSequence::TAnnounce::Ahead)
    PlaySlotsAhead(q);
  else
    PlaySlotsAtStart(q);
}

int FillMelodySlots(int count, const TMelodyBytes& notes, const TMelodyBytes& velocities, const TMelodyBytes& programs,
                    const TMelodyDurations& durations, QChar channel, TSlotWords& onMessages, TSlotWords& offMessages,
                    TSlotWords& slotDurations) {
  // At worst each of 20 notes needs its own program slot, which makes 40 and fits the 48
  // available.
  count = std::min(count, kMelodyNotes);
  int slot = 0;
  for (int k = 1; k <= count; ++k) {
    // Programs 0, 0, 5 give five slots: change, note, note, change, note.
    if (k == 1 || programs[k] != programs[k - 1]) {  // a new run of one program
      ++slot;
      onMessages[slot] = BuildShortMsgOnChannel(0, 0, 0, channel);
      slotDurations[slot] = 0;
      // The change sits in the off message; as the slot lasts 0 ms, its soundOff comes before the
      // next note's soundOn.
      offMessages[slot] = BuildShortMsgOnChannel(programs[k], 0, 1, channel);
    }
    ++slot;
    onMessages[slot] = BuildShortMsgOnChannel(notes[k], velocities[k], 2, channel);
    slotDurations[slot] = durations[k];
    offMessages[slot] = BuildShortMsgOnChannel(notes[k], 0, 3, channel);
  }
  return slot;
}

TMelodyNotes::TMelodyNotes() {
  Notes[1] = 60;
  Velocities[1] = 120;
  Programs[1] = 0;
  Durations[1] = 500;
}

void TMelodyNotes::SetAllDurations(uint32_t ms) {
  // NoteCount is a public byte that can exceed 20, so the limit keeps the index inside the array.
  for (int k = 1; k <= std::min<int>(NoteCount, kMaxNotes); ++k) Durations[k] = ms;
}

void TMelodyNotes::SetAllVelocities(uint8_t velocity) {
  for (int k = 1; k <= std::min<int>(NoteCount, kMaxNotes); ++k) Velocities[k] = velocity;
}

void TMelodyNotes::SetSingleNote(uint8_t note, uint8_t velocity, uint8_t program, uint32_t durationMs) {
  // Entries from 2 on keep their old values and count again if NoteCount is raised.
  NoteCount = 1;
  Notes[1] = note;
  Velocities[1] = velocity;
  Programs[1] = program;
  Durations[1] = durationMs;
}

int TMelodyNotes::FillSlots(QChar channel, TSlotWords& onMessages, TSlotWords& offMessages,
                            TSlotWords& slotDurations) const {
  return FillMelodySlots(NoteCount, Notes, Velocities, Programs, Durations, channel, onMessages, offMessages,
                         slotDurations);
}

}  // namespace vocaris
