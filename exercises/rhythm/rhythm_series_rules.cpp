/*
 * Converts a rhythm series, a pattern and the writing word between their stored or exchanged forms
 * and the values a window works with, without touching a widget. SeriesMetreOf is the shared step:
 * a series row and an imported series text both get their time signature through it. The export
 * functions pack what the import functions unpack, so a change to one side needs the same change
 * on the other. No state is kept between calls.
 */
#include "exercises/rhythm/rhythm_series_rules.h"

#include <algorithm>

#include "foundation/exchange_file.h"
#include "foundation/rhythm_packing.h"
#include "foundation/rhythm_words.h"

namespace vocaris {

TSeriesMetre SeriesMetreOf(int numerator, int denominator) {
  // Clamping comes before the cast because a plain cast would wrap: 260 would become 4, while here
  // it becomes 255, and a negative number becomes 0.
  const auto byte = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
  if (denominator == 0) {
    switch (numerator) {
      case 1: return {3, 4, 4};
      case 2: return {4, 2, 2};
      case 3: return {5, 0, 4};
      default: break;
    }
  }
  return {1, byte(numerator), byte(denominator)};
}

TLoadedSeries LoadedSeriesOf(const TSerieRow& row) {
  TLoadedSeries s;
  s.Name = row.Name;
  s.Tempo = row.Tempo;
  s.Metre = SeriesMetreOf(row.Numera, row.Denomina);
  // Only the cells the blob holds whole are read, and at most 100 of them.
  s.List = UnpackSerieBlob(row.Serie);
  return s;
}

uint32_t WritingWordOf(uint32_t flags, const TWindowWritingChoices& c) {
  uint32_t word = flags;
  SetRhythmFlagBits9to14(word, c.WithoutAssistance, c.AutoSaveResults, c.PupilFindsSignature, c.PlayTest,
                         c.VisualCorrection, false);
  return word;
}

// The braces fill TWindowWritingChoices by position, so this order must follow the struct's
// fields. WritingWordOf passes its first two choices the other way round.
TWindowWritingChoices WritingChoicesOf(uint32_t word) {
  const TRhythmDisplayFlags f = UnpackRhythmDisplayFlags(word);
  return {f.AutoSaveSessions, f.WritingModality, f.FindTimeSignature, f.ShowTestPlayback, f.ShowCorrection};
}

TBarVerdict CheckWrittenBar(int code, float written, int copyBars, uint8_t modelNumerator, uint8_t modelDenominator) {
  if (written == 0 || modelDenominator == 0) return TBarVerdict::None;
  // A whole note counts 1536, so a 3/4 bar is 1536 / 4 * 3 = 1152, and with copyBars at 1 the
  // written total is held against 2304.
  const double bar = 1536.0 / modelDenominator * modelNumerator;
  const double expected = (copyBars + 1) * bar;
  // Code 90 gives no verdict on a total above the expected one; an excess is reported under code
  // 91 only.
  if (code == 90) {
    if (written == expected) return TBarVerdict::PlaceBarMark;
    if (written < expected) return TBarVerdict::TooShort;
  } else if (code == 91 && written > expected) {
    return TBarVerdict::TooLong;
  }
  return TBarVerdict::None;
}

QString SeriesExportText(const TRhythmList& list, uint8_t numerator, uint8_t denominator, int tempo) {
  const TRhythmEventList events = CopyRhythmEventCells(list.Items, list.Count);
  return EncodeRhythmSeriesText(events, numerator, denominator, static_cast<uint16_t>(std::clamp(tempo, 0, 0xFFFF)),
                                events.Count);
}

QString PatternExportText(const TFigureGrid& grid, const TRestPermissions& rests, const TTieFlags& ties) {
  const TPatternGrid compact = CompactPatternGrid(grid);
  bool used = false;
  for (const auto& row : compact)
    for (const TPatternCell& c : row) used = used || c.DevelopMark != 0 || c.KeepMark != 0;
  if (!used) return QString::fromLatin1(kExchangeNotUsed);
  return EncodePatternText(PackPatternValues(compact), PackSilenceFlags(rests), PackTieFlags(ties));
}

TImportedSeries ImportedSeriesOf(const QString& text) {
  TImportedSeries s;
  TRhythmSeriesHeader header;
  TRhythmEventList events;
  s.Valid = DecodeRhythmSeriesText(text, header, events);
  s.Tempo = header.Tempo;
  s.Metre = SeriesMetreOf(header.Numerator, header.Denominator);
  // A text that fails to decode leaves List as constructed, yet Tempo and Metre are still set from
  // the header, so callers must look at Valid first.
  if (s.Valid) s.List.Count = CopyRhythmEventList(events, s.List.Items);
  return s;
}

TImportedPattern ImportedPatternOf(const QString& text) {
  TImportedPattern p;
  // An absent pattern keeps the default catalogue grid and Present false.
  if (text.trimmed().isEmpty() || text == QLatin1String(kExchangeNotUsed)) return p;
  p.Present = true;
  const TPatternBlocks blocks = DecodePatternText(text);
  TPatternGrid compact{};
  UnpackPatternValues(blocks.ValPat, compact);
  ExpandPatternGrid(compact, p.Grid);
  p.Rests = UnpackSilenceFlags(blocks.SilNote);
  p.Ties = UnpackFlagByte(blocks.Tied);
  return p;
}

}  // namespace vocaris
