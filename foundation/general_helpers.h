#pragma once
// Small routines many windows share: percentages, note-name, date and duration
// texts, interval names, printing a grid of texts, the standard message box,
// the note-value arithmetic of the rhythm generator (durations in 1536ths of a
// whole note and value codes) and the scale tables.

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

#include "foundation/date_time.h"
#include "platform/dialogs.h"

class QPainter;

namespace vocaris {

// part x 100 / whole, rounded halves to even; 0 when whole is 0.
int PercentOf(uint16_t part, uint16_t whole);

// A note's name in the current language and its pitch-class index 1..12.
struct TNoteName {
  QString Name;
  uint8_t Index = 0;
};
// A copy whose index matches the name (compared exactly with messages 1330,
// 1331, 1333, 1334, 1336, 1337, 1338, 1340, 1342, 1343, 1345, 1346); the index
// is kept when no name matches.
TNoteName TonicIndexFromName(const TNoteName& note);

// "lundi 3  mars 2003": weekday (ends with a blank), day, two blanks, month, blank, year.
QString FormatDayDate(TDateTime value);
// "9 h 05 mn" in French, "9:05" in English.
QString FormatHourMinute(TDateTime value);

// A person's name as it enters a sentence or caption of the interface: set
// apart in its own direction (between FIRST STRONG ISOLATE U+2068 and POP
// DIRECTIONAL ISOLATE U+2069), so that a name written right to left neither
// turns the French or English sentence around it nor is turned by it. A
// LEFT-TO-RIGHT MARK goes before it: a sentence that begins with the name
// stays left to right even where the isolate is not looked through when the
// direction of a paragraph is chosen. The name is trimmed; an empty name
// gives an empty text.
QString NameInText(const QString& name);
// The letters a reader sees in `text` (a letter with its accents, a letter
// outside the basic plane, a flag: one each), as a name's length is counted.
int LetterCount(const QString& text);
// `text` cut to its first `letters` letters, never inside one.
QString LeftLetters(const QString& text, int letters);
// A title (a report's, with a pupil's name set apart by NameInText) as the
// name of a file a parent can type, find and copy to any stick: no
// invisible direction marks, ordinary spaces, none of the characters FAT and
// exFAT refuse (a colon becomes a dash), no dot or blank at the end.
QString PortableFileName(const QString& title);
// A stored name (a pattern's, a series') inside a sentence, between the
// interface language's quotation marks and set apart as NameInText sets it:
// a name in another language than the sentence's reads as a name.
QString QuotedNameInText(const QString& name);
// `lead` followed by a person's name (as NameInText sets it), with French
// elision: "Le dossier de " before "Élodie" gives "Le dossier d'Élodie".
QString BeforeName(const QString& lead, const QString& name);
// Length of a session: "1 h  0 mn  30 s", "42  s" within one minute, or
// "Session non commencée " when it has not started.
QString FormatSessionDuration(TDateTime start, TDateTime finish);

// Name of an interval of 1..24 semitones (low 7 bits of `interval` count),
// such as "4rte augmentée" (the tritones with both spellings); `text` is left
// as it was for any other interval.
void GetIntervalName(int interval, QString& text);

// The cells of a string grid, as printed by PrintStringGrid. All columns have
// the default width and all rows the default height.
struct TStringGridData {
  int ColCount = 0;
  int RowCount = 0;
  int DefaultColWidth = 64;
  int DefaultRowHeight = 24;
  int Width = 0;   // on screen, in pixels
  int Height = 0;
  QList<QStringList> Cells;  // Cells[row][col]
  QList<int> ColWidths;      // each column's width when set for every column, else DefaultColWidth
  QString Cell(int col, int row) const;
};
// Draws the grid's frame, lines and texts at (x, y), scaled by
// hNumerator/denominator across and vNumerator/denominator down.
void PrintStringGrid(QPainter& canvas, const TStringGridData& grid, int x, int y, int hNumerator,
                     int vNumerator, int denominator);

// The standard modal message box; the answer is not used.
void ShowMessageBox(const QString& text, DialogType type, DialogButtons buttons);

// Binary digits of a positive number, most significant first; "" for 0 and below.
QString IntToBinaryText(int64_t value);

// numerator x 1536 / denominator in integers; 0 when denominator is 0.
float DurationFromFraction(uint8_t numerator, uint8_t denominator);

// Beat kind 1..12 of a time signature; `extraDuration` receives the length of
// the beats beyond the reduced metre of an irregular numerator.
uint8_t TimeSignatureBeatKind(uint8_t numerator, uint8_t denominator, float& extraDuration);

// Code (scale of 18) of the largest note value not longer than `duration`;
// `remainder` receives the rest. 0 (remainder untouched) below 32 or for a
// duration that is not a whole number.
uint8_t LargestValueInDuration(float duration, float& remainder);
float ValueCodeDuration(uint8_t code);
// The same on the scale of 24 (down to the 128th note), from 8 ticks.
uint8_t LargestValueInShortDuration(float duration, float& remainder);
// 1 plain, 2 dotted, 3 triplet, 0 no value.
uint8_t ValueCodeGroup(uint8_t code);

// The suite runs on no such old system: always false here.
bool IsWindowsBefore2000();

// A scale: number of notes (tonic included) and the steps above the tonic.
struct TScaleRecord {
  uint8_t Count = 0;
  std::array<uint8_t, 11> Steps{};
  bool operator==(const TScaleRecord&) const = default;
};
// Type 0 counts as 1; types 1..11 fill `scale`, others leave it. Tonic kinds
// 0..20 set `pitchClass`, others leave it.
void GetScaleDefinition(uint8_t scaleType, uint8_t tonicKind, uint8_t& pitchClass, TScaleRecord& scale);

inline bool ByteToBool(uint8_t value) { return value != 0; }

// Removes `count` characters from the 1-based `index` on; nothing when the
// index is outside the text.
void DeleteChars(QString& text, uint16_t index, uint16_t count);

}  // namespace vocaris
