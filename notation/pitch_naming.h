#pragma once
// Going between a MIDI note and its place on a staff, spelling a note in a
// key, and naming notes, accidentals, intervals, scales and General MIDI
// instruments in the interface language.
//
// Terms used throughout:
// - staff position: half-interline steps counted downward from the top of a
//   staff control; 0 means above the staff's range and 60 below it.
// - step within the octave, counted downward: 1 B, 2 A, 3 G, 4 F, 5 E, 6 D, 7 C
//   (0 stands for the C above, 8 for the B below).
// - staff step number: n = 7k + s is step s of the octave k below octave 8
//   (1 is B8 = 119, 7 is C8 = 108).
// - diatonic step: 1 = A0, 2 = B0, 3 = C1, +7 per octave.
// - spelled pitch: 0..20 for Cb, C, C#, Db, D, D#, Eb, E, E#, Fb, F, F#, Gb,
//   G, G#, Ab, A, A#, Bb, B, B#.
// - accidental: -2 double flat .. 2 double sharp.

#include <QString>
#include <cstdint>

namespace vocaris {

class TStaff;
class TArmature;

// The staff step number of each clef's top line, by clef kind (2..8); 0 for
// any other kind.
int ClefReferenceStep(int clefKind);
// Staff steps an octave-shift sign of value v moves the notes by: v - sign(v).
int OctaveShiftSteps(int value);

// The pitch model without a staff control, for every set of staff controls:
// the staff step number at a position is position + the clef's reference
// step - the staff's top-line position - the octave sign's shift.
int StaffStepNumber(int position, int referenceStep, int topLinePosition, int octaveSignValue);
// The note of a staff step number with an accidental added, as a byte (the
// number is taken modulo 256, as the staff routines have always done).
uint8_t StaffStepNumberToNote(int stepNumber, int accidental);
// Step within the octave 1..7 of a staff step number; 0 when not positive.
int StaffStepNumberToStep(int stepNumber);

// ---- Routines that read a staff (its clef, top-line position, octave-shift
// sign, accidental control, key signature and overflow mode).

// The note at a position, with the staff's accidental control's value added;
// 0 without a staff or a clef.
uint8_t StaffPositionToNote(int position, const TStaff* staff);
// Step within the octave 1..7 at a position; 0 without a clef or when the
// step number is not positive.
int StaffPositionStep(int position, const TStaff* staff);
// The staff position of a note spelt in the key of `keySignature` (or its
// default spelling without one): 0 for a note above 108, 60 for a note below
// 21, 62 for a staff without clef, then clipped by the staff's overflow mode.
// `accidental` receives the spelling's accidental only when a position is
// computed.
int8_t NoteToStaffPosition(int note, int8_t& accidental, const TArmature* keySignature, const TStaff* staff);
// The letter name at a position; `text` is left alone without a clef.
void StaffPositionLetterName(int position, const TStaff* staff, QString& text);
// Letter index 1 C .. 7 B at a position; the position itself without a clef.
int StaffPositionLetterIndex(int position, const TStaff* staff);
// -1, 0 or 1: what the staff's key signature gives the letter at the position.
int KeyAccidentalAtPosition(int position, const TStaff* staff);

// ---- Plain routines.

struct TPitchClassOctave {
  uint8_t PitchClass = 255;  // 0..11, 0 = C; 255 for note 0
  int Octaves = 0;           // octaves added to bring the note into 108..119
};
TPitchClassOctave PitchClassAndOctave(int note);
bool IsNaturalNote(int note);

int DiatonicStepToNote(int step);
// 0 outside 21..108; a black key takes the step below (sharp) or above (flat).
int NoteToDiatonicStepSharp(int note);
int NoteToDiatonicStepFlat(int note);

// 255 for an index beyond 20.
uint8_t SpelledPitchToPitchClass(int index);
// `text` is left alone for an index above 20.
void SpelledPitchName(int index, QString& text);
// "inconnu" for anything but 0..11.
QString PitchClassName(int pitchClass);
// 1 C .. 7 B for a white key, `defaultIndex` for a black key.
int NoteLetterIndex(int note, int defaultIndex);
// The letter, two blanks and the octave number (60 is octave 3); a black key
// is named by its pitch class (C sharp, E flat...).
QString NoteNameWithOctave(int note);
QString StepLetterName(int step);
int StepToLetterIndex(int step);

// Key signature of a major (1) or minor (2, 3, 4) scale on a spelled tonic;
// 0 for other scale types and for an unknown tonic.
int KeySignatureOfTonic(int scaleType, int tonic);
// The raised seventh's accidental in harmonic minor (scale type 4); 0 else.
int HarmonicMinorLeadingToneAccidental(int note, int tonic, int scaleType);

struct TClefPosition {
  int Position = 0;       // diatonic steps above the middle line
  int LedgerMeasure = 0;  // 0 on the outer line, 1 on the first ledger line beyond...
};
TClefPosition ClefNotePosition(int clefKind, int note, int ledgerAbove, int ledgerBelow);
TClefPosition TransposedClefNotePosition(int clefKind, int note, int transposition, int ledgerAbove,
                                         int ledgerBelow);
int PositionFromMiddleLine(int topLinePosition, int value);
TClefPosition FoldPositionIntoLedgerRange(int topLinePosition, int position, int ledgerAbove, int ledgerBelow);
uint8_t ReduceWithinTwoOctaves(uint8_t n);

// "" for anything but -2..2.
QString AccidentalName(int accidental);
// "Inconnu" for anything but 1..24 semitones.
QString IntervalName(int semitones);
// `text` is left alone for a type other than 1..10.
void ScaleTypeName(int scaleType, QString& text);
// Program 1..128 (0 counts as 1); `text` is left alone above 128.
void GeneralMidiProgramName(int program, QString& text);

}  // namespace vocaris
