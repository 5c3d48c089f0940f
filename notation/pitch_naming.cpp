/*
 * Converts between note numbers, staff positions, letters and the texts that name them. Two
 * diatonic scales are in use: staff step numbers grow as the pitch falls, like staff positions,
 * while the diatonic steps behind the clef placement grow as it rises. A position becomes a step
 * number through the clef, the top line and the octave sign, and then a note or a letter;
 * NoteToStaffPosition goes the other way and also chooses the spelling. Lookups that lack a staff
 * or clef return fixed values or leave their output alone.
 */
#include "notation/pitch_naming.h"

#include <array>

#include "foundation/message_tables.h"
#include "notation/alterations.h"
#include "notation/music_control.h"
#include "notation/octave_sign.h"
#include "notation/signs.h"

namespace vocaris {

namespace {

// The step counts down from B = 1 to C = 7. Steps 0 and 8 reach into the next octave, for a C flat
// above or a B sharp below; the accidental is in semitones.
struct Spelling {
  int8_t step;
  int8_t accidental;
};

// One row per pitch class: the key-signature range of the default spelling,
// the bounds beyond which the sharp-side or flat-side spelling is used, and
// the four spellings (default, sharp side, flat side, otherwise).
struct SpellingRow {
  int8_t lo, hi, sharpFrom, flatTo;
  Spelling byDefault, sharpSide, flatSide, otherwise;
};

// Indexed by pitch class from C = 0. For class 3, a signature of 0 gives E flat {5, -1}, one sharp
// or more gives D sharp {6, 1}, and one flat or more gives E flat again.
constexpr std::array<SpellingRow, 12> kSpellings = {{
    {-5, 1, 6, -5, {7, 0}, {8, 1}, {6, -2}, {8, 1}},
    {-1, 0, 4, -4, {7, 1}, {7, 1}, {6, -1}, {7, 1}},
    {-3, 3, 5, -4, {6, 0}, {7, 2}, {5, -2}, {7, 2}},
    {0, 0, 1, -1, {5, -1}, {6, 1}, {5, -1}, {5, -1}},
    {-1, 5, 10, -6, {5, 0}, {6, 2}, {4, -1}, {5, 0}},
    {-6, 0, 3, -11, {4, 0}, {5, 1}, {3, -2}, {4, 0}},
    {0, 0, 3, -3, {4, 1}, {4, 1}, {3, -1}, {4, 1}},
    {-4, 2, 5, -9, {3, 0}, {4, 2}, {2, -2}, {3, 0}},
    {0, 0, 2, -2, {3, 1}, {3, 1}, {2, -1}, {3, 1}},
    {-2, 4, 7, -7, {2, 0}, {3, 2}, {1, -2}, {2, 0}},
    {0, 0, 2, -12, {1, -1}, {2, 1}, {1, -1}, {1, -1}},
    {0, 6, 11, -5, {1, 0}, {2, 2}, {0, -1}, {1, 0}},
}};

// Semitones above C of the step within the octave (index 0 is the C above).
constexpr std::array<int, 8> kStepSemitones = {0, 11, 9, 7, 5, 4, 2, 0};

// The 21 spelled tonics run flat, natural, sharp for each letter from C to B, so index 1 is C and
// 5 is D sharp. Positive entries are sharps and negative ones flats. Tonics that would need more
// than seven take the signature of their enharmonic twin: D sharp major has the -3 of E flat.
constexpr std::array<int8_t, 21> kMajorKeys = {-7, 0, 7, -5, 2, -3, -3, 4, -1, 4, -1,
                                               6,  -6, 1, -4, -4, 3, -2, -2, 5, 0};
constexpr std::array<int8_t, 21> kMinorKeys = {2, -3, 4, 4, -1, 6, -6, 1, -4, 1, -4,
                                               3, 3, -2, 5, -7, 0, 7, -5, 2, -3};
constexpr std::array<uint8_t, 21> kSpelledPitchClasses = {11, 0, 1, 1, 2, 3, 3, 4, 5, 4, 5,
                                                          6,  6, 7, 8, 8, 9, 10, 10, 11, 0};

// Letter index 1 C .. 7 B -> place in the order of sharps and of flats.
constexpr std::array<int, 8> kSharpOrderPlace = {0, 1, 3, 5, 0, 2, 4, 6};
constexpr std::array<int, 8> kFlatOrderPlace = {0, 5, 3, 1, 6, 4, 2, 0};

uint32_t LetterMessage(int letterIndex) { return 870u + static_cast<uint32_t>(letterIndex); }

int OctaveSignValue(const TStaff* staff) { return staff->OctaveSign ? staff->OctaveSign->Value : 0; }

// Only the sign of the accidental counts here; the callers pass -1, 0 or 1.
QString LetterWithAccidental(int letterIndex, int accidental) {
  QString text = GetMessageText(LetterMessage(letterIndex));
  if (accidental < 0) text += QLatin1Char(' ') + GetMessageText(880);
  if (accidental > 0) text += QLatin1Char(' ') + GetMessageText(882);
  return text;
}

}  // namespace

// The step number of the staff's top line: 25 for kind 2, two more for each following kind, up to
// 37 for kind 8. Other kinds give 0.
int ClefReferenceStep(int clefKind) {
  if (clefKind < 2 || clefKind > 8) return 0;
  return 25 + 2 * (clefKind - 2);
}

// The sign's number counts both ends of the interval, so 8 moves by 7 steps and 15 by 14. The
// values 1 and -1 move nothing.
int OctaveShiftSteps(int value) {
  if (value > 0) return value - 1;
  if (value < 0) return value + 1;
  return 0;
}

int StaffStepNumber(int position, int referenceStep, int topLinePosition, int octaveSignValue) {
  return position + referenceStep - topLinePosition - OctaveShiftSteps(octaveSignValue);
}

// Step 25 folds to 4 in three octaves and, without an accidental, gives 5 + 108 - 36 = 77. The
// loop stops at 7, not 0, so a C stays in its own octave: step 14 gives 96.
uint8_t StaffStepNumberToNote(int stepNumber, int accidental) {
  uint8_t n = static_cast<uint8_t>(stepNumber);
  int octaves = 0;
  while (n > 7) {
    n -= 7;
    ++octaves;
  }
  return static_cast<uint8_t>(kStepSemitones[n] + 108 + accidental - 12 * octaves);
}

int StaffStepNumberToStep(int stepNumber) {
  int n = stepNumber;
  while (n > 7) n -= 7;
  return n < 0 ? 0 : n;
}

uint8_t StaffPositionToNote(int position, const TStaff* staff) {
  if (staff == nullptr || !staff->Clef) return 0;
  const int accidental = staff->Accidental ? staff->Accidental->Value : 0;
  return StaffStepNumberToNote(
      StaffStepNumber(position, staff->Clef->ReferenceStep, staff->TopLinePosition, OctaveSignValue(staff)),
      accidental);
}

int StaffPositionStep(int position, const TStaff* staff) {
  if (staff == nullptr || !staff->Clef) return 0;
  return StaffStepNumberToStep(
      StaffStepNumber(position, staff->Clef->ReferenceStep, staff->TopLinePosition, OctaveSignValue(staff)));
}

// Raises the note into 108..119 to find its spelling row, counting the octaves. With reference
// step 25 and no sign or key signature, 77 becomes 113 after three octaves, takes step 4 and lands
// on TopLinePosition + 21 + 4 - 25, the top line. The early returns, 0 for too high, 60 for too
// low and 62 for no staff or clef, leave accidental unset.
int8_t NoteToStaffPosition(int note, int8_t& accidental, const TArmature* keySignature, const TStaff* staff) {
  if (note > 108) return 0;
  if (note < 21) return 60;
  if (staff == nullptr || !staff->Clef) return 62;
  const int shift = OctaveShiftSteps(OctaveSignValue(staff));
  int octaves = 0;
  while (note < 108) {
    note += 12;
    ++octaves;
  }
  const SpellingRow& row = kSpellings[note - 108];
  Spelling spelling = row.byDefault;
  if (keySignature != nullptr) {
    const int ks = keySignature->Count;
    // The default range is tested before the two sides, so it wins wherever a row's bounds
    // overlap, as in the first row at -5.
    if (ks >= row.lo && ks <= row.hi)
      spelling = row.byDefault;
    else if (ks >= row.sharpFrom)
      spelling = row.sharpSide;
    else if (ks <= row.flatTo)
      spelling = row.flatSide;
    else
      spelling = row.otherwise;
  }
  accidental = spelling.accidental;
  const int position = staff->TopLinePosition + 7 * octaves + spelling.step - staff->Clef->ReferenceStep + shift;
  // Positions grow downwards, so 0 stands for overflow at the top and 60 for overflow at the
  // bottom. Mode 0 limits both ends, mode 1 the bottom and mode 2 the top; other modes return the
  // position as computed. The accidental has been set by now in each case.
  switch (staff->OverflowMode) {
    case 0:
      if (position <= 0) return 0;
      if (position >= staff->PositionCount) return 60;
      break;
    case 1:
      if (position >= staff->PositionCount) return 60;
      break;
    case 2:
      if (position <= 0) return 0;
      break;
    default:
      break;
  }
  return static_cast<int8_t>(position);
}

void StaffPositionLetterName(int position, const TStaff* staff, QString& text) {
  if (staff == nullptr || !staff->Clef) return;
  text = StepLetterName(StaffPositionStep(position, staff));
}

int StaffPositionLetterIndex(int position, const TStaff* staff) {
  if (staff == nullptr || !staff->Clef) return position;
  return StepToLetterIndex(StaffPositionStep(position, staff));
}

int KeyAccidentalAtPosition(int position, const TStaff* staff) {
  if (staff == nullptr || !staff->KeySignature) return 0;
  const int letter = StaffPositionLetterIndex(position, staff);
  if (letter < 1 || letter > 7) return 0;
  const int ks = staff->KeySignature->Count;
  // Two sharps alter F (place 0) and C (place 1) but not G (place 2). Flats mirror this: at -1
  // only B, place 0, is below the limit.
  if (ks > kSharpOrderPlace[letter]) return 1;
  if (ks < -kFlatOrderPlace[letter]) return -1;
  return 0;
}

// Octaves counts how many octaves the note lies below the one starting at 108: 60 gives class 0
// and 4 octaves, 120 gives class 0 and -1.
TPitchClassOctave PitchClassAndOctave(int note) {
  TPitchClassOctave result;
  if (note <= 0) return result;
  // Notes above 119 come down instead, so the class stays within 0..11.
  while (note > 119) {
    note -= 12;
    --result.Octaves;
  }
  while (note < 108) {
    note += 12;
    ++result.Octaves;
  }
  result.PitchClass = static_cast<uint8_t>(note - 108);
  return result;
}

bool IsNaturalNote(int note) {
  const uint8_t pc = PitchClassAndOctave(note).PitchClass;
  return pc == 0 || pc == 2 || pc == 4 || pc == 5 || pc == 7 || pc == 9 || pc == 11;
}

// Steps rise through the naturals from 1 = note 21, so 24 folds to 3 in three octaves and gives 24
// + 36 = 60. It undoes the two functions below for natural notes.
int DiatonicStepToNote(int step) {
  static constexpr std::array<int, 8> kFirstOctave = {0, 21, 23, 24, 26, 28, 29, 31};
  if (step <= 0) return 0;
  int octaves = 0;
  while (step > 7) {
    step -= 7;
    ++octaves;
  }
  return kFirstOctave[step] + 12 * octaves;
}

namespace {

int NoteToDiatonicStep(int note, const std::array<int, 13>& steps) {
  if (note < 21 || note > 108) return 0;
  int r = note - 20;
  int octaves = 0;
  while (r > 12) {
    r -= 12;
    ++octaves;
  }
  return steps[r] + 7 * octaves;
}

}  // namespace

// A black key shares the step of the natural below it: 60 and 61 both give 24. The flat variant
// takes the natural above, so 61 gives 25 there.
int NoteToDiatonicStepSharp(int note) {
  static constexpr std::array<int, 13> kSteps = {0, 1, 1, 2, 3, 3, 4, 4, 5, 6, 6, 7, 7};
  return NoteToDiatonicStep(note, kSteps);
}

int NoteToDiatonicStepFlat(int note) {
  // The last entry is 8 because the flat spelling of that key belongs to the A that opens the next
  // octave.
  static constexpr std::array<int, 13> kSteps = {0, 1, 2, 2, 3, 4, 4, 5, 5, 6, 7, 7, 8};
  return NoteToDiatonicStep(note, kSteps);
}

uint8_t SpelledPitchToPitchClass(int index) {
  index &= 0x7F;
  return index <= 20 ? kSpelledPitchClasses[index] : 255;
}

// Index 11 splits into letter 4 and accidental 1, F sharp. An index above 20 leaves the text as it
// was.
void SpelledPitchName(int index, QString& text) {
  index &= 0x7F;
  if (index > 20) return;
  text = LetterWithAccidental(index / 3 + 1, index % 3 - 1);
}

QString PitchClassName(int pitchClass) {
  static constexpr std::array<int, 12> kLetters = {1, 1, 2, 3, 3, 4, 4, 5, 6, 6, 7, 7};
  static constexpr std::array<int, 12> kAccidentals = {0, 1, 0, -1, 0, 0, 1, 0, -1, 0, -1, 0};
  if (pitchClass < 0 || pitchClass > 11) return QStringLiteral("inconnu");
  return LetterWithAccidental(kLetters[pitchClass], kAccidentals[pitchClass]);
}

// Black keys have no letter of their own and return defaultIndex, which lets NoteNameWithOctave
// pass 0 and recognise them.
int NoteLetterIndex(int note, int defaultIndex) {
  int r = (note & 0x7F) - 20;
  while (r < 1) r += 12;
  while (r > 12) r -= 12;
  switch (r) {
    case 1: return 6;
    case 3: return 7;
    case 4: return 1;
    case 6: return 2;
    case 8: return 3;
    case 9: return 4;
    case 11: return 5;
    default: return defaultIndex;
  }
}

QString NoteNameWithOctave(int note) {
  note &= 0x7F;
  const int letter = NoteLetterIndex(note, 0);
  const QString name = letter != 0 ? GetMessageText(LetterMessage(letter)) : PitchClassName(note % 12);
  // French octaves put middle C in octave 3, English ones in octave 4.
  return name + QLatin1Char(' ') + QString::number(note / 12 - (InterfaceLanguage == 1 ? 1 : 2));
}

// Steps fall from B while letters rise from C, hence 8 - step: 1 gives 7 (B) and 6 gives 2 (D).
// Steps 0 and 7 are both C.
int StepToLetterIndex(int step) {
  if (step == 0 || step == 7) return 1;
  if (step >= 1 && step <= 6) return 8 - step;
  return 0;
}

QString StepLetterName(int step) {
  const int letter = StepToLetterIndex(step);
  return letter == 0 ? GetMessageText(878) : GetMessageText(LetterMessage(letter));
}

// Type 1 reads the major table and types 2 to 4 share the minor one. The 0 for other input is also
// the true signature of C major, so it cannot serve as an error mark.
int KeySignatureOfTonic(int scaleType, int tonic) {
  tonic &= 0x7F;
  if (tonic > 20) return 0;
  if (scaleType == 1) return kMajorKeys[tonic];
  if (scaleType >= 2 && scaleType <= 4) return kMinorKeys[tonic];
  return 0;
}

// The note matches in any octave. With tonic 16 (A), pitch class 8 gives 1 for G sharp; with tonic
// 14 (G sharp), class 7 gives 2 for F double sharp.
int HarmonicMinorLeadingToneAccidental(int note, int tonic, int scaleType) {
  if (scaleType != 4) return 0;
  struct LeadingTone {
    int tonic, pitchClass, accidental;
  };
  // Only the minor keys whose raised seventh needs a sharp or double sharp.
  static constexpr std::array<LeadingTone, 10> kLeadingTones = {{
      {2, 0, 1}, {4, 1, 1}, {5, 2, 2}, {7, 3, 1}, {11, 5, 1},
      {13, 6, 1}, {14, 7, 2}, {16, 8, 1}, {17, 9, 2}, {19, 10, 1},
  }};
  const int pc = PitchClassAndOctave(note).PitchClass;
  for (const LeadingTone& t : kLeadingTones)
    if (t.tonic == (tonic & 0x7F) && t.pitchClass == pc) return t.accidental;
  return 0;
}

namespace {

// Folds p steps above the middle line by octaves until its ledger measure
// fits the room above or below the staff.
TClefPosition FoldSteps(int p, int ledgerAbove, int ledgerBelow) {
  // The ledger measure e is 0 on the outer lines, 4 steps from the middle, and 1 at step 6. With
  // room for one ledger line above, step 10 measures 3, so it drops an octave to step 3, measure
  // -1. Step 0 and steps beyond 29 either way pass through unfolded with measure 0.
  int e = 0;
  if (p >= -29 && p <= -1) {
    e = p / 2 + 2;
    while (e < -ledgerBelow) {
      p += 7;
      e = p / 2 + 2;
    }
  } else if (p >= 1 && p <= 29) {
    e = p / 2 - 2;
    while (e > ledgerAbove) {
      p -= 7;
      e = p / 2 - 2;
    }
  }
  return {p, e};
}

}  // namespace

// Kind 2 has 30, note 71, on its middle line, and each further kind has it two steps lower;
// unknown kinds also use 30. Notes are placed by their flat spelling, so 70 shares the middle line
// with 71.
TClefPosition ClefNotePosition(int clefKind, int note, int ledgerAbove, int ledgerBelow) {
  static constexpr std::array<int, 9> kMiddleLineSteps = {30, 30, 30, 28, 26, 24, 22, 20, 18};
  const int middle = clefKind >= 2 && clefKind <= 8 ? kMiddleLineSteps[clefKind] : 30;
  return FoldSteps(NoteToDiatonicStepFlat(note) - middle, ledgerAbove, ledgerBelow);
}

TClefPosition TransposedClefNotePosition(int clefKind, int note, int transposition, int ledgerAbove,
                                         int ledgerBelow) {
  return ClefNotePosition(clefKind, note - transposition, ledgerAbove, ledgerBelow);
}

// The middle line is four positions below the top one, and value counts upwards while positions
// count downwards, hence the subtraction.
int PositionFromMiddleLine(int topLinePosition, int value) { return topLinePosition + 4 - value; }

TClefPosition FoldPositionIntoLedgerRange(int topLinePosition, int position, int ledgerAbove, int ledgerBelow) {
  return FoldSteps(topLinePosition + 4 - position, ledgerAbove, ledgerBelow);
}

// Exactly 24 is kept, so two full octaves are not cut to one: 25 becomes 13.
uint8_t ReduceWithinTwoOctaves(uint8_t n) {
  while (n > 24) n -= 12;
  return n;
}

// Message 881 is the natural, with flats below it and sharps above, which agrees with the 880 and
// 882 used in LetterWithAccidental.
QString AccidentalName(int accidental) {
  if (accidental < -2 || accidental > 2) return QString();
  return GetMessageText(static_cast<uint32_t>(881 + accidental));
}

// Both tables are indexed by semitones - 1 and must keep the same 24 entries in step: 7 semitones
// reads entry 6, "P5" in English.
QString IntervalName(int semitones) {
  struct Parts {
    uint16_t number, ending, quality;
  };
  static constexpr std::array<Parts, 24> kIntervals = {{
      {28, 29, 59}, {28, 29, 60}, {30, 31, 59}, {30, 31, 60}, {32, 33, 61}, {34, 35, 57},
      {34, 35, 61}, {36, 37, 59}, {36, 37, 60}, {38, 39, 59}, {38, 39, 60}, {40, 41, 61},
      {42, 39, 59}, {42, 39, 60}, {43, 39, 59}, {43, 39, 60}, {45, 39, 61}, {46, 39, 57},
      {46, 39, 61}, {47, 39, 59}, {47, 39, 60}, {48, 39, 59}, {48, 39, 60}, {49, 39, 61},
  }};
  if (semitones < 1 || semitones > 24) return QStringLiteral("Inconnu");
  if (InterfaceLanguage == 1) {
    // As an English teacher abbreviates them: quality letter, then the number.
    static constexpr std::array<const char*, 24> kEnglish = {"m2",  "M2",  "m3",  "M3",  "P4",  "d5",
                                                             "P5",  "m6",  "M6",  "m7",  "M7",  "P8",
                                                             "m9",  "M9",  "m10", "M10", "P11", "d12",
                                                             "P12", "m13", "M13", "m14", "M14", "P15"};
    return QString::fromLatin1(kEnglish[static_cast<size_t>(semitones - 1)]);
  }
  const Parts& p = kIntervals[semitones - 1];
  return GetMessageText(p.number) + QLatin1Char(' ') + GetMessageText(p.ending) + QLatin1Char(' ') +
         GetMessageText(p.quality);
}

void ScaleTypeName(int scaleType, QString& text) {
  static constexpr std::array<uint16_t, 10> kMessages = {232, 688, 689, 234, 235, 236, 237, 238, 239, 240};
  if (scaleType < 1 || scaleType > 10) return;
  text = GetMessageText(kMessages[scaleType - 1]);
}

// Programs count from 1, with 0 taken as 1, so 1..128 map to messages 900..1027. Larger numbers
// leave the text unchanged.
void GeneralMidiProgramName(int program, QString& text) {
  program &= 0xFFFF;
  if (program == 0) program = 1;
  if (program > 128) return;
  text = GetMessageText(static_cast<uint32_t>(899 + program));
}

}  // namespace vocaris
