#pragma once
// The rhythm window's rules about its series and its writing settings that
// need no widget: the time signature a stored series carries, a stored series
// read back, the writing word rebuilt from the display dialog's flags, the
// checks of a bar the pupil writes without a time signature, and the rhythm
// section of the exercise-parameter exchange file.

#include <QString>
#include <cstdint>

#include "exercises/patterns/rhythm_data.h"
#include "exercises/patterns/rhythm_pattern.h"
#include "exercises/patterns/rhythm_series.h"

namespace vocaris {

// The signature of a series as the canvas and the chooser take it: kind 1 a
// fraction, 3 common time (4/4), 4 alla breve (2/2), 5 no metre (0/4). A
// stored denominator of 0 names a symbol by the numerator (1, 2, 3); any
// other numerator with it stays a fraction of the stored numbers.
struct TSeriesMetre {
  int Kind = 1;
  uint8_t Numerator = 4;
  uint8_t Denominator = 4;
  bool operator==(const TSeriesMetre&) const = default;
  // numerator x 65536 + denominator, as MsgTimeSignature carries it.
  int64_t Word() const { return static_cast<int64_t>(Numerator) * 65536 + Denominator; }
};
TSeriesMetre SeriesMetreOf(int numerator, int denominator);

// A `SerieRyt` row read for the canvas. The blob gives at most 100 events and
// never more than it holds whole cells for, whatever its count byte says.
struct TLoadedSeries {
  QString Name;
  int Tempo = 70;
  TSeriesMetre Metre;
  TRhythmList List;
};
TLoadedSeries LoadedSeriesOf(const TSerieRow& row);

// The writing word after the display dialog applied `flags` (its bits 0-7):
// bits 8-13 come from the window's own controls, bit 13 always clear.
struct TWindowWritingChoices {
  bool AutoSaveResults = false;  // bit 8
  bool WithoutAssistance = false;  // bit 9, the pupil writes the bar lines
  bool PupilFindsSignature = false;  // bit 10
  bool PlayTest = false;  // bit 11
  bool VisualCorrection = false;  // bit 12
};
uint32_t WritingWordOf(uint32_t flags, const TWindowWritingChoices& choices);
TWindowWritingChoices WritingChoicesOf(uint32_t word);

// A bar written without a time signature, checked against the model's bar:
// code 90 when the pupil placed a bar line, 91 when a value was written.
enum class TBarVerdict { None, PlaceBarMark, TooShort, TooLong };
TBarVerdict CheckWrittenBar(int code, float written, int copyBars, uint8_t modelNumerator,
                            uint8_t modelDenominator);

// The rhythm section's series and pattern texts.
QString SeriesExportText(const TRhythmList& list, uint8_t numerator, uint8_t denominator, int tempo);
// "no used" when no cell of the grid carries a mark.
QString PatternExportText(const TFigureGrid& grid, const TRestPermissions& rests, const TTieFlags& ties);

struct TImportedSeries {
  bool Valid = false;  // a text whose count matches its length
  TSeriesMetre Metre;
  int Tempo = 70;
  TRhythmList List;
};
TImportedSeries ImportedSeriesOf(const QString& text);

struct TImportedPattern {
  bool Present = false;  // neither empty nor "no used"
  TFigureGrid Grid = FigureCatalogue();
  TRestPermissions Rests{};
  TTieFlags Ties{};
};
TImportedPattern ImportedPatternOf(const QString& text);

}  // namespace vocaris
