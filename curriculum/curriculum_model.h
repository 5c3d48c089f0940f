#pragma once
// The curriculum as the training program sees it: the entries of a
// curriculum's `Cadres` list and the pupil's progress text `CurrentCycle`,
// with the codecs the exercise windows use to keep their place in a cycle.
//
// An entry is <module digit><step>%<cycle name>; the entries form a tree in
// pre-order with the step as depth. Module digits: 1 intervals, 2 intonation
// and reading, 3 melody, 4 rhythm, 5 harmony (run in the interval window).
//
// A progress line is <module digit><index in Cadres>%<state>[µ<progress>],
// one per open cycle, each ending with CR LF; "µ" is the byte 0xB5 of the
// single-byte code page, and the part after it is written only when the
// progress is not empty. A "@" in the progress marks a validated cycle.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace vocaris {

constexpr QChar kProgressSeparator = QChar(0x00B5);  // "µ"

// ---------------------------------------------------------------- text lists

// The lines of a list field (CR LF, CR or LF); a final line end adds no line.
QStringList SplitListLines(const QString& text);
// Every line followed by CR LF, the last one included.
QString JoinListLines(const QStringList& lines);

// A comment's lines exactly: its text split at each line break (CR LF, CR
// or LF), so that a break at its end gives an empty last line; and those
// lines joined by CR LF. A comment goes through them, and through the
// exchange files that carry them, as it was, with or without a break at
// its end.
QStringList SplitCommentLines(const QString& text);
QString JoinCommentLines(const QStringList& lines);
// What a memo shows of a comment: its lines, without the empty one a break
// at its end gives.
QString MemoOfComment(const QString& comment);
// The comment a memo's text makes, in place of `former`: every line ended by
// CR LF when `former` was so or was empty (the editor's own form), else with
// no break after the last line, as `former` had none.
QString CommentOfMemo(const QString& memoText, const QString& former);

// ---------------------------------------------------------------- entries

// The first character as a digit; 0 when it is not one.
int ModuleDigitOfEntry(const QString& entry);
// "spanivo", "justavo", "cantabo", "pulsaro", "accordivo" for digits 1-5; else empty.
QString ModuleNameOfEntry(const QString& entry);
// Module index 0-4 for digits 1-5; 5 for anything else.
int CycleTypeOfEntry(const QString& entry);
// The text after the first "%" (the whole text when there is none).
QString CycleNameFromEntry(const QString& entry);
// The number between the first character and the first "%"; 0 when it is not one.
int StepOfEntry(const QString& entry);

// Type names by module index 0-4 (bit 7 of the index cleared first) and by
// digit 1-5; empty for any other.
QString ModuleNameOfIndex(int index);
QString ModuleNameOfDigit(int digit);
// The first module, in digit order, whose type name the text contains
// (letter case ignored): index 0-4 (5 when none) or digit 1-5 (0 when none).
// "[Spanivo]" gives digit 1.
int ModuleIndexFromName(const QString& text);
int ModuleDigitFromName(const QString& text);

struct TCadreEntryParts {
  int Digit = 0;
  QString Name;  // "Error type" when the digit is 0
};
TCadreEntryParts SplitCadreEntry(const QString& entry);
// <digit>0%<name>: a cycle entry at step 0.
QString MakeCadreEntry(const QString& cycleName, int digit);
// The text after the first "%", cut at its first "=".
QString CycleNameOfItem(const QString& item);
// The 1-based line of `list` whose text before its first "µ" equals the
// item's cycle name, letter case ignored; 0 when none. A line without "µ"
// compares as empty.
int IndexOfCycleInList(const QString& item, const QStringList& list);

// ---------------------------------------------------------------- the curriculum being edited

// A curriculum held in memory: its ordered entries, the cycle names of each
// module (a cycle listed as often as it occurs), and the cycles taken out
// since the last save, whose `Client` lists must lose the curriculum's name.
// Operations taking a module index act on 0-3 only.
class TShemaDirecteur {
public:
  enum : uint8_t { StateNew = 0, StateLoaded = 1, StateModified = 2 };

  void Clear();
  void AddCycle(int moduleIndex, const QString& cycleName);
  void AddForeignCycle(int moduleIndex, const QString& cycleName);
  void ClearForeignCycles();
  void RemoveCycle(int moduleIndex, const QString& cycleName);
  void LoadFromCadres(const QString& name, const QString& cadres, const QString& comment, const QString& instruments);
  void Merge(const QString& name2, const QString& cadres2, const QString& comment2, const QString& instruments2);
  // The comment as the base keeps it (its lines are CommentLines).
  QString GetReport() const;
  // The entries as the `Cadres` field keeps them.
  QString CadresText() const { return JoinListLines(Cadres); }

  int16_t CadreCount = 0;
  int16_t RemovedCount = 0;
  std::array<QStringList, 4> ModuleCycles;
  QStringList CommentLines;
  std::array<QStringList, 4> RemovedCycles;
  QString Name;
  QStringList Cadres;
  QString Instruments;
  uint8_t State = StateNew;
  bool Locked = false;
  QString MergedNames;

private:
  void RebuildModuleCycles();
};

constexpr int kCurriculumNameLength = 25;

// ---------------------------------------------------------------- progress lines

struct TCycleLine {
  QString Digit;  // the module digit, as a one-character text
  QString Index;  // the entry's position in Cadres, decimal
  QString State;
  QString Progress;
};

TCycleLine ParseCycleLine(const QString& line);
// Without the line end.
QString FormatCycleLine(const TCycleLine& line);
// For each line of a `CurrentCycle` text, the text between its first
// character and its first "%".
QStringList CycleIndexesFromProgress(const QString& currentCycle);
// The state (after the first "%", up to the first "µ") and the progress
// (after the first "µ") of every line.
QStringList CycleStatesFromProgress(const QString& currentCycle);
QStringList CycleProgressFromProgress(const QString& currentCycle);
bool IsCycleValidated(const QString& progress);

// ---------------------------------------------------------------- codecs

// Two upper-case hexadecimal digits per byte.
QString HexByte(uint8_t value);
QString GroupStateToHex(const std::array<uint8_t, 12>& bytes);

// The state and progress parts the codecs read: the text after the first
// "%" (state) or "µ" (progress) when that character is there.
QString AfterPercent(const QString& text);
QString AfterMu(const QString& text);

// Intonation: state = low and high note in two hex digits each; result
// high * 256 + low (low 60 when unreadable, at least 21; high 84 when unreadable).
uint16_t DecodeIntonCycleState(const QString& state);
using TNoteValues = std::array<uint8_t, 88>;  // MIDI notes 21 to 108
QString EncodeIntonNoteProgress(const TNoteValues& notes, uint16_t range);
TNoteValues DecodeIntonNoteProgress(const QString& progress, uint16_t range);

// Melody: starting notes from the state, 5 when unreadable, held within 3..20.
uint8_t DecodeMeloStartNotes(const QString& state);

struct TTwoBytes {
  uint8_t First = 0;
  uint8_t Second = 0;
};
QString EncodeMeloCycleState(uint8_t first, uint8_t second);
QString EncodeRythmoCycleState(uint8_t first, uint8_t second);
// Exactly four characters, else both 0.
TTwoBytes DecodeMeloCycleProgress(const QString& progress);
TTwoBytes DecodeRythmoCycleProgress(const QString& progress);

// Rhythm reading: five counters, two hex digits each.
using TRhythmCounters = std::array<uint8_t, 5>;
QString EncodeRythmoCycleProgress(const TRhythmCounters& counters);
struct TRhythmProgress {
  TRhythmCounters Counters{};
  int Mark = 0;
};
TRhythmProgress RythmoProgressMark(const QString& progress);

struct TRhythmState {
  uint8_t Level = 1;
  uint32_t Tolerance = 72;
};
TRhythmState DecodeRythmoCycleState(const QString& state);

}  // namespace vocaris
