/*
 * Checks the mapping between staff positions and note numbers (60 is middle C) in both directions,
 * then the arithmetic and naming routines that work on plain numbers. A position is one line or
 * space, counted downwards, and the top line sits at 2 plus two for every ledger line of room
 * above. The staff reads its clef, key signature, accidental and octave sign through linked
 * controls, so the tests change those controls and ask again. Names depend on the current
 * language, so a guard must be in scope before a name is asked for.
 */
#include <gtest/gtest.h>

#include "foundation/tests/language_guard.h"
#include "notation/tests/notation_test_support.h"

namespace vocaris {
namespace {

using testing::BuildRow;
using testing::MessageLog;
using testing::Row;

TEST(StaffPitch, TopLineNoteOfEveryClefAndTheOctaveSign) {
  MessageLog window;
  const struct {
    int kind, topLine;
  } clefs[] = {{2, 77}, {3, 74}, {4, 71}, {5, 67}, {6, 64}, {7, 60}, {8, 57}};
  for (const auto& c : clefs) {
    Row r = BuildRow(&window, c.kind, 0, 0, 100, 0, 0);
    EXPECT_EQ(StaffPositionToNote(2, r.staff), c.topLine) << c.kind;
    r.accidental->Value = -1;  // the accidental control's value is part of the note
    EXPECT_EQ(StaffPositionToNote(2, r.staff), c.topLine - 1) << c.kind;
  }
  Row treble = BuildRow(&window, 2, 0, 0, 300, 0, 0);
  EXPECT_EQ(StaffPositionToNote(10, treble.staff), 64);  // E4 on the bottom line
  EXPECT_EQ(StaffPositionToNote(3, treble.staff), 76);   // E5
  // A sign of 8 moves the note 12 semitones and 15 moves it 24, down when negative: 77 becomes 89
  // for 8 and 53 for -15. A value of 1 leaves it alone.
  for (const auto& [sign, note] : {std::pair{8, 89}, {15, 101}, {-8, 65}, {-15, 53}, {1, 77}}) {
    treble.staff->OctaveSign = new TOctaveTranspose(&window, treble.staff);
    treble.staff->OctaveSign->Value = static_cast<int8_t>(sign);
    EXPECT_EQ(StaffPositionToNote(2, treble.staff), note) << sign;
    delete treble.staff->OctaveSign.data();
  }
}

TEST(StaffPitch, StepLetterAndKeyAccidentalAtAPosition) {
  MessageLog window;
  Row r = BuildRow(&window, 2, 3, 0, 100, 2, 2);  // top line F5 at position 6
  LanguageGuard english(1);
  // Steps run downwards from B = 1 to C = 7 and letters upwards from C = 1 to B = 7, so in these
  // rows the letter is 8 minus the step. Three sharps touch F, C and G; two flats touch B and E.
  const struct {
    int position, step, letter;
    const char* name;
    int sharps3, flats2;
  } cases[] = {
      {6, 4, 4, "F", 1, 0},   {7, 5, 3, "E", 0, -1}, {8, 6, 2, "D", 0, 0},  {9, 7, 1, "C", 1, 0},
      {10, 1, 7, "B", 0, -1}, {12, 3, 5, "G", 1, 0}, {4, 2, 6, "A", 0, 0},  {5, 3, 5, "G", 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StaffPositionStep(c.position, r.staff), c.step) << c.position;
    EXPECT_EQ(StaffPositionLetterIndex(c.position, r.staff), c.letter) << c.position;
    QString name = "x";
    StaffPositionLetterName(c.position, r.staff, name);
    EXPECT_EQ(name, c.name) << c.position;
    r.key->SetKey(3);
    EXPECT_EQ(KeyAccidentalAtPosition(c.position, r.staff), c.sharps3) << c.position;
    r.key->SetKey(-2);
    EXPECT_EQ(KeyAccidentalAtPosition(c.position, r.staff), c.flats2) << c.position;
  }
  // Above B8 the step number is no longer positive: the C above.
  EXPECT_EQ(StaffPositionStep(-19, r.staff), 0);
  // B5 is at position 3 and an octave takes seven positions, so B8 is at -18. Both places tested
  // above it stop at 0 instead of going negative.
  EXPECT_EQ(StaffPositionStep(-20, r.staff), 0);
  EXPECT_EQ(StaffPositionLetterIndex(-20, r.staff), 1);
  {
    LanguageGuard french(0);
    QString name;
    StaffPositionLetterName(6, r.staff, name);
    EXPECT_EQ(name, "Fa");
  }

  // Without a clef nothing is known: note 0, no step, the text untouched.
  TStaff bare(&window, nullptr, nullptr, nullptr, 0, 400, 40, 8, 2, 0, 0);
  EXPECT_EQ(StaffPositionToNote(4, &bare), 0);
  EXPECT_EQ(StaffPositionStep(4, &bare), 0);
  EXPECT_EQ(StaffPositionLetterIndex(4, &bare), 4);
  QString kept = "kept";
  StaffPositionLetterName(4, &bare, kept);
  EXPECT_EQ(kept, "kept");
  EXPECT_EQ(StaffPositionToNote(4, nullptr), 0);
}

TEST(StaffPitch, NoteToStaffPositionSpellsInTheKey) {
  MessageLog window;
  Row r = BuildRow(&window, 2, 0, 0, 100, 4, 4);  // top line at position 10
  const int c4 = 10 + 10;                          // C4 lies ten steps below F5
  // Higher places have smaller numbers, so a flat, written on the letter above, lies one less than
  // the matching sharp: 61 is C# at c4 or Db at c4 - 1. The key at which the spelling flips
  // differs by note: 63 becomes D# from one sharp, 68 is G# already with one flat.
  const struct {
    int note, key, position, accidental;
  } cases[] = {
      {61, -5, c4 - 1, -1},  // Db
      {61, 0, c4, 1},        // C#
      {60, 2, c4 + 1, 1},    // B#
      {60, 0, c4, 0},
      {66, 1, c4 - 3, 1},    // F#
      {66, -6, c4 - 4, -1},  // Gb
      {64, -7, c4 - 3, -1},  // Fb
      {70, 0, c4 - 6, -1},   // Bb by default
      {70, 7, c4 - 5, 1},    // A#
      {77, 0, 10, 0},
      {63, 1, c4 - 1, 1},    // D#: the sharp side begins at its bound
      {63, 0, c4 - 2, -1},   // Eb
      {68, -2, c4 - 5, -1},  // Ab: the flat side begins at its bound
      {68, -1, c4 - 4, 1},   // G#
  };
  for (const auto& c : cases) {
    r.key->SetKey(c.key);
    // 9 is no real accidental, so the 0 expected for a natural shows that the call wrote it.
    int8_t accidental = 9;
    EXPECT_EQ(NoteToStaffPosition(c.note, accidental, r.key, r.staff), c.position) << c.note << " in " << c.key;
    EXPECT_EQ(accidental, c.accidental) << c.note << " in " << c.key;
  }
  // Out of range: fixed answers, the accidental left alone.
  int8_t untouched = 7;
  EXPECT_EQ(NoteToStaffPosition(109, untouched, r.key, r.staff), 0);
  EXPECT_EQ(NoteToStaffPosition(20, untouched, r.key, r.staff), 60);
  TStaff bare(&window, nullptr, nullptr, nullptr, 0, 400, 40, 8, 2, 0, 0);
  EXPECT_EQ(NoteToStaffPosition(60, untouched, nullptr, &bare), 62);
  EXPECT_EQ(untouched, 7);
}

TEST(StaffPitch, OverflowModeClipsTheSidesItDoesNotAllow) {
  MessageLog window;
  Row r = BuildRow(&window, 2, 0, 0, 100, 2, 3);  // top line 6, 21 positions
  // Five lines make 9 positions, each of the five ledger lines of room adds 2, and 2 more remain:
  // 9 + 10 + 2 = 21, numbered 0 to 20.
  ASSERT_EQ(r.staff->PositionCount, 21);
  int8_t a = 0;
  const int high = 96;  // C7, five positions above the staff's range
  const int low = 40;   // E2
  const struct {
    int mode, high, low;
  } cases[] = {{0, 0, 60}, {1, -5, 60}, {2, 0, 28}, {3, -5, 28}};
  // Mode 1 lets notes run past the top, 2 past the bottom, and 3 allows both. A side not allowed
  // gives 0 or 60, an allowed one the true place: E2 is 22 steps below F5, so 6 + 22 = 28.
  for (const auto& c : cases) {
    r.staff->OverflowMode = static_cast<uint8_t>(c.mode);
    EXPECT_EQ(NoteToStaffPosition(high, a, nullptr, r.staff), c.high) << c.mode;
    EXPECT_EQ(NoteToStaffPosition(low, a, nullptr, r.staff), c.low) << c.mode;
  }
}

// Every note, in every key and clef, comes back from its place on the staff
// with the accidental it was spelt with.
TEST(StaffPitch, EveryNoteComesBackFromItsPosition) {
  MessageLog window;
  for (int kind = 2; kind <= 8; ++kind) {
    Row r = BuildRow(&window, kind, 0, 0, 200, 12, 12);
    // With a lower mode, some notes beyond the staff would come back as 0 or 60 and not as their
    // own place.
    r.staff->OverflowMode = 3;
    int checked = 0;
    for (int key = -7; key <= 7; ++key) {
      r.key->SetKey(key);
      for (int note = 21; note <= 108; ++note) {
        int8_t accidental = 0;
        const int position = NoteToStaffPosition(note, accidental, r.key, r.staff);
        if (position <= 0 || position >= r.staff->PositionCount) continue;
        r.accidental->Value = accidental;
        ASSERT_EQ(StaffPositionToNote(position, r.staff), note) << "clef " << kind << " key " << key;
        ++checked;
      }
    }
    // Keeps the skip above from emptying the test: of 15 keys x 88 notes, more than 600 must have
    // been compared for each clef.
    EXPECT_GT(checked, 15 * 40) << kind;
  }
}

TEST(PitchRoutines, PitchClassOctaveAndWhiteKeys) {
  // Octaves counts down as 9 - note / 12: 60 gives 4, 108 gives 0, 120 gives -1. Note 0 is
  // special, with class 255 and not natural.
  const struct {
    int note, pc, octaves;
    bool natural;
  } cases[] = {{0, 255, 0, false}, {1, 1, 9, false}, {60, 0, 4, true},   {61, 1, 4, false}, {108, 0, 0, true},
               {119, 11, 0, true}, {21, 9, 8, true},  {127, 7, -1, true}, {120, 0, -1, true}};
  for (const auto& c : cases) {
    const TPitchClassOctave r = PitchClassAndOctave(c.note);
    EXPECT_EQ(r.PitchClass, c.pc) << c.note;
    EXPECT_EQ(r.Octaves, c.octaves) << c.note;
    EXPECT_EQ(IsNaturalNote(c.note), c.natural) << c.note;
  }
}

TEST(PitchRoutines, DiatonicStepsAndLetters) {
  // Step 1 is note 21 and each octave adds 7 steps and 12 semitones, so step 8 is 33.
  const struct {
    int step, note;
  } steps[] = {{0, 0}, {1, 21}, {2, 23}, {3, 24}, {7, 31}, {8, 33}, {24, 60}, {52, 108}};
  for (const auto& s : steps) EXPECT_EQ(DiatonicStepToNote(s.step), s.note) << s.step;
  for (int note = 21; note <= 108; ++note) {
    if (IsNaturalNote(note)) {
      EXPECT_EQ(DiatonicStepToNote(NoteToDiatonicStepSharp(note)), note);
      EXPECT_EQ(NoteToDiatonicStepSharp(note), NoteToDiatonicStepFlat(note));
    } else {
      // A black key takes the white key below it in the sharp version and the one above it in the
      // flat version: 61 goes to 60 or 62.
      EXPECT_EQ(DiatonicStepToNote(NoteToDiatonicStepSharp(note)), note - 1);
      EXPECT_EQ(DiatonicStepToNote(NoteToDiatonicStepFlat(note)), note + 1);
    }
  }
  EXPECT_EQ(NoteToDiatonicStepSharp(20), 0);
  EXPECT_EQ(NoteToDiatonicStepFlat(109), 0);

  const int letters[] = {1, 0, 2, 0, 3, 4, 0, 5, 0, 6, 0, 7};  // C..B, 0 = black key
  for (int note = 0; note < 128; ++note) EXPECT_EQ(NoteLetterIndex(note, 0), letters[note % 12]) << note;
  // The second argument is the answer for a black key, and 68 is one.
  EXPECT_EQ(NoteLetterIndex(68, 9), 9);

  const int stepLetters[] = {1, 7, 6, 5, 4, 3, 2, 1, 0, 0};
  for (int step = 0; step <= 9; ++step) EXPECT_EQ(StepToLetterIndex(step), stepLetters[step]) << step;

  // Neighbouring indices may share a class, as 2 and 3 both give 1: the index keeps the spelling,
  // which the class loses.
  const uint8_t classes[] = {11, 0, 1, 1, 2, 3, 3, 4, 5, 4, 5, 6, 6, 7, 8, 8, 9, 10, 10, 11, 0};
  for (int i = 0; i <= 20; ++i) EXPECT_EQ(SpelledPitchToPitchClass(i), classes[i]) << i;
  EXPECT_EQ(SpelledPitchToPitchClass(21), 255);       // beyond the table
  EXPECT_EQ(SpelledPitchToPitchClass(128 + 4), 2);    // only the low seven bits count
}

TEST(PitchRoutines, KeysOfTonicsAndTheLeadingTone) {
  // Tonics use the spelled-pitch index, where 2 is C sharp, with 7 sharps in scale 1. Scales 0 and
  // 5 and tonic 21 give 0, the same as C major, so a 0 does not prove valid input.
  const struct {
    int scale, tonic, key;
  } keys[] = {{1, 1, 0},  {1, 0, -7}, {1, 2, 7},  {1, 19, 5}, {2, 16, 0}, {3, 4, -1}, {4, 6, -6},
              {4, 15, -7}, {5, 4, 0}, {0, 4, 0},  {1, 21, 0}, {2, 21, 0}, {4, 17, 7}};
  for (const auto& k : keys) EXPECT_EQ(KeySignatureOfTonic(k.scale, k.tonic), k.key) << k.scale << "/" << k.tonic;

  // In these rows only scale 4 with a note one semitone under the tonic gives an accidental, in
  // whatever octave: tonic 16 has class 9, so 68 and 80 both give 1. A 0 means either a natural
  // leading tone (71 under tonic 1) or no leading tone at all (67 under tonic 16).
  const struct {
    int note, tonic, scale, accidental;
  } tones[] = {
      {60, 2, 4, 1},  {61, 4, 4, 1},  {62, 5, 4, 2},  {63, 7, 4, 1},  {65, 11, 4, 1}, {66, 13, 4, 1},
      {67, 14, 4, 2}, {68, 16, 4, 1}, {69, 17, 4, 2}, {70, 19, 4, 1}, {68, 16, 1, 0}, {67, 16, 4, 0},
      {71, 1, 4, 0},  {62, 6, 4, 0},  {67, 15, 4, 0}, {80, 16, 4, 1}, {68, 16 + 128, 4, 1},
  };
  for (const auto& t : tones)
    EXPECT_EQ(HarmonicMinorLeadingToneAccidental(t.note, t.tonic, t.scale), t.accidental) << t.note << "/" << t.tonic;
}

TEST(PitchRoutines, ClefPositionsFoldIntoTheLedgerRoom) {
  // Positions here count upwards from the middle line, unlike staff positions. A note beyond the
  // ledger room moves by octaves of 7: 93 lies at 13 and becomes 6 with one ledger line above; 60
  // lies at -6 and becomes 1 with none below.
  const struct {
    int kind, note, above, below, position, measure;
  } cases[] = {
      {2, 71, 3, 3, 0, 0},   {2, 72, 3, 3, 1, -2},  {2, 77, 3, 3, 4, 0},  {2, 81, 3, 3, 6, 1},
      {2, 93, 1, 3, 6, 1},   {2, 64, 3, 3, -4, 0},  {2, 60, 3, 3, -6, -1}, {2, 60, 3, 0, 1, 2},
      {8, 50, 2, 2, 0, 0},   {5, 60, 0, 0, 0, 0},   {7, 53, 2, 2, 0, 0},   {2, 0, 2, 2, -30, 0},
  };
  for (const auto& c : cases) {
    const TClefPosition p = ClefNotePosition(c.kind, c.note, c.above, c.below);
    EXPECT_EQ(p.Position, c.position) << c.kind << "/" << c.note;
    if (c.position != 0 && std::abs(c.position) <= 29) {
      EXPECT_EQ(p.LedgerMeasure, c.measure) << c.kind << "/" << c.note;
    }
  }
  EXPECT_EQ(TransposedClefNotePosition(2, 83, 12, 3, 3).Position, 0);
  EXPECT_EQ(PositionFromMiddleLine(6, 3), 7);
  // With the top line at 6 the middle line is at 10, so place 2 is 10 - 2 = 8 above it. With room
  // for only one ledger line that is too high and drops an octave to 1.
  EXPECT_EQ(FoldPositionIntoLedgerRange(6, 10, 3, 3).Position, 0);
  EXPECT_EQ(FoldPositionIntoLedgerRange(6, 2, 3, 3).Position, 8);
  EXPECT_EQ(FoldPositionIntoLedgerRange(6, 2, 1, 3).Position, 1);
  EXPECT_EQ(ReduceWithinTwoOctaves(30), 18);
  EXPECT_EQ(ReduceWithinTwoOctaves(24), 24);
  // Octaves are taken off until 24 or less is left: 255 - 20 x 12 = 15.
  EXPECT_EQ(ReduceWithinTwoOctaves(255), 15);
}

TEST(PitchNames, BothLanguages) {
  const struct {
    uint8_t lang;
    const char *cSharp, *eFlat, *c4, *cSharp4, *natural, *doubleFlat, *minorSecond, *fifth, *error, *scale3,
        *program0, *program128;
  } langs[] = {
      {0, "Do dièse", "Mi bémol", "Do 3", "Do dièse 3", "bécarre", "double bémol", "2 nde min ", "5 nte J",
       "erreur de lecture", "Mineur mélodique descendant", "Piano1", "Gun Shot"},
      {1, "C sharp", "E flat", "C 4", "C sharp 4", "natural", "double flat", "m2", "P5",
       "error of reading", "Descending Melodic Minor", "Acoustic Grand Piano", "Gunshot"},
  };
  for (const auto& l : langs) {
    LanguageGuard guard(l.lang);
    QString text;
    SpelledPitchName(2, text);
    EXPECT_EQ(text, l.cSharp);
    SpelledPitchName(6, text);
    EXPECT_EQ(text, l.eFlat);
    // Two numberings meet here: C sharp is 2 as a spelled pitch but 1 as a pitch class, and E flat
    // is 6 but 3.
    EXPECT_EQ(PitchClassName(1), l.cSharp);
    EXPECT_EQ(PitchClassName(3), l.eFlat);
    EXPECT_EQ(NoteNameWithOctave(60), l.c4);
    EXPECT_EQ(NoteNameWithOctave(61), l.cSharp4);
    EXPECT_EQ(AccidentalName(0), l.natural);
    EXPECT_EQ(AccidentalName(-2), l.doubleFlat);
    EXPECT_EQ(IntervalName(1), l.minorSecond);
    EXPECT_EQ(IntervalName(7), l.fifth);
    EXPECT_EQ(StepLetterName(8), l.error);
    ScaleTypeName(3, text);
    EXPECT_EQ(text, l.scale3);
    GeneralMidiProgramName(0, text);
    EXPECT_EQ(text, l.program0);
    GeneralMidiProgramName(128, text);
    EXPECT_EQ(text, l.program128);
  }
  LanguageGuard french(0);
  // French octave numbers are one lower than the English ones, note / 12 - 2: note 0 gives -2 and
  // 21 gives -1.
  EXPECT_EQ(NoteNameWithOctave(0), "Do -2");
  EXPECT_EQ(NoteNameWithOctave(21), "La -1");
  EXPECT_EQ(IntervalName(18), "12 ème dim");
  EXPECT_EQ(IntervalName(24), "15 ème J");
  // Out-of-range numbers give a word for unknown here, while the routines that fill a QString
  // leave it untouched.
  EXPECT_EQ(PitchClassName(12), "inconnu");
  EXPECT_EQ(IntervalName(0), "Inconnu");
  EXPECT_EQ(IntervalName(25), "Inconnu");
  {
    // English: scientific octaves (middle C is C4) and a teacher's abbreviations.
    LanguageGuard english(1);
    EXPECT_EQ(NoteNameWithOctave(21), "A 0");
    EXPECT_EQ(NoteNameWithOctave(108), "C 8");
    const std::pair<int, const char*> intervals[] = {{3, "m3"}, {4, "M3"}, {5, "P4"}, {6, "d5"},
                                                      {12, "P8"}, {18, "d12"}, {24, "P15"}};
    for (const auto& [semitones, name] : intervals) EXPECT_EQ(IntervalName(semitones), name) << semitones;
  }
  EXPECT_EQ(AccidentalName(3), "");
  // Out-of-range arguments leave the text as it was.
  QString text = "kept";
  SpelledPitchName(21, text);
  ScaleTypeName(11, text);
  ScaleTypeName(0, text);
  GeneralMidiProgramName(129, text);
  EXPECT_EQ(text, "kept");
}

}  // namespace
}  // namespace vocaris
