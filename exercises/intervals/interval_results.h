#pragma once
// What the interval window leaves behind: its session result from the
// engine's statistics, and its answers from a MIDI keyboard.

#include <cstdint>
#include <optional>
#include <utility>

namespace vocaris {

class TSpanivo;
struct TResultat;

// "Spanivo" (interval names) or "Inter_Sens" (direction only) with the
// engine's date, counts and statistics. The window adds the user and the
// duration. A session without an answer has nothing to store (Saved).
void FillIntervalResult(TResultat& r, const TSpanivo& engine, bool directionMode);

// A MIDI input message (status in bits 0-7, note in 8-15, velocity in 16-23)
// as an answering key: the note of a note-on with a velocity above 0.
// Releases, whether note-offs or note-ons of velocity 0, and every other
// message give nothing, so that letting go of a key never answers.
std::optional<uint8_t> MidiAnswerNote(uint32_t message);

// The interval cell (column, row) of a pitch class 0..11 above the reference
// note: 0 is the octave, 1 the minor second ... 11 the major seventh.
std::pair<int, int> CellOfPitchClass(int pitchClass);

}  // namespace vocaris
