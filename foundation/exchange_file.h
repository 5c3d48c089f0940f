#pragma once
// The exercise-parameter exchange file (.vcp): a magic line, a description,
// then four sections (interval, intonation, melody, rhythm), each a header at
// a fixed line followed by five lines. Windows-1252 with CR LF; read tolerant
// of LF. A file that breaks this layout, or a section whose values are not
// numbers, is refused whole: nothing is imported and nothing is written.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

#include "foundation/general_helpers.h"
#include "foundation/param_records.h"

namespace vocaris {

inline constexpr const char* kExchangeMagic = "vocarisexport";
inline constexpr const char* kExchangeNotUsed = "no used";
inline constexpr const char* kExchangeNewName = "Nouveau";
inline constexpr const char* kExchangeFolder = "Export";
inline constexpr const char* kExchangeReceivedFolder = "Reçus";
inline constexpr int kExchangeDescriptionMax = 100;
inline constexpr int kExchangeLineCount = 26;

// Exercises in section order.
enum TExchangeExercise : int { exInterval = 0, exIntonation = 1, exMelody = 2, exRhythm = 3 };

// 1 to 4 for the section codes 3, 9, 15, 21 (the header's line number); 0 otherwise.
int ExchangeSectionIndex(int code);
// The code of an exercise's section (3, 9, 15 or 21).
int ExchangeSectionCode(int exercise);
// "[Spanivo]", "[Justavo]", "[Cantabo]", "[Pulsaro]"; any other value gives CR LF.
QString ExchangeSectionHeaderByIndex(int index);
QString ExchangeSectionHeaderByCode(int code);
// " Spanivo" ... " Pulsaro", as the windows append it to their texts.
QString ExchangeModuleLabel(int exercise);

using TExchangeLines = std::array<QString, 5>;

struct TExchangeFile {
  QString Description;
  std::array<TExchangeLines, 4> Sections;  // by exercise
  // The 26 lines, CR LF, Windows-1252.
  QByteArray Encode() const;
};

enum class TExchangeFileState { Missing, Invalid, Valid };

// Valid when line 1 is the magic line and the four headers stand at lines 3,
// 9, 15 and 21; data lines missing at the end of the file count as empty.
TExchangeFileState ParseExchangeFile(const QByteArray& bytes, TExchangeFile& file);
TExchangeFileState ReadExchangeFile(const QString& path, TExchangeFile& file);

// The file a chosen name stands for: "Nouveau" when it is blank, ".vcp"
// appended when it lacks it.
QString ExchangeFileName(const QString& chosen);

enum class TExchangeWriteResult { Written, Invalid, Failed };

// Writes one exercise's section. An existing file keeps every other line (a
// rhythm export replaces everything from its header to the end); a missing one
// is created with `newDescription` (cut to 100 characters) and empty sections.
// An invalid existing file is left untouched. The file is replaced only once
// the new content is complete on disk.
TExchangeWriteResult WriteExchangeSection(const QString& path, int exercise, const TExchangeLines& lines,
                                          const QString& newDescription = QString());

// The five lines each exercise exports.
TExchangeLines IntervalExportLines(const TIntervalParams& params, uint16_t selection);
// `weights`: interval 1 to 24 is open when its weight is not 0; the scale
// word's bits 16-23 give how many steps are written.
TExchangeLines IntonationMelodyExportLines(bool melody, const TIntonationMelodyParams& params,
                                           const std::array<uint8_t, 24>& weights, uint32_t scaleWord,
                                           const std::array<uint8_t, 11>& steps, uint32_t instrument);
// An empty pattern is written "no used".
TExchangeLines RhythmExportLines(uint32_t options, int tolerance, int barsPerSeries, const QString& pattern,
                                 const QString& series);

// Import results.
struct TIntervalImport {
  TIntervalParams Params;
  uint16_t Selection = 0;
};
struct TIntonationMelodyImport {
  TIntonationMelodyParams Params;  // bytes the text does not carry keep their values
  std::array<uint8_t, 24> Weights{};
  uint32_t ScaleWord = 0;
  TScaleRecord Scale;
  uint32_t Instrument = 0;
};
struct TRhythmImport {
  uint32_t Options = 0;
  int Tolerance = 70;
  int BarsPerSeries = 5;
  QString Pattern;
  QString Series;
};

// Whether a section holds exported settings (its first line is not empty).
bool ExchangeSectionHasData(const TExchangeLines& lines);
// Each reads a section into `result`; false, with `result` unchanged, when a
// value is damaged. Empty optional values take their defaults (scale word and
// instrument 0, the major scale, tolerance 70, 5 bars per series).
bool ParseIntervalSection(const TExchangeLines& lines, TIntervalImport& result);
bool ParseIntonationMelodySection(const TExchangeLines& lines, bool melody, TIntonationMelodyImport& result);
bool ParseRhythmSection(const TExchangeLines& lines, TRhythmImport& result);

// What a rhythm section lacks, for the import window: message 1159 followed by
// 1160 (no pattern), 1161 (no series) or 1162 (neither); empty when both are there.
QString RhythmSectionNotice(const TExchangeLines& lines);

}  // namespace vocaris
