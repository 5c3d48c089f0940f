/*
 * Reads, checks and rewrites the text file that carries exercise settings, and turns each
 * exercise's settings into its five lines and back. Reading splits the bytes into lines, checks
 * the fixed layout and only then fills a TExchangeFile; the section parsers afterwards judge the
 * values themselves, so a file can be Valid and still hold a section that is refused. Writing one
 * section works on the lines of the existing file, so the other exercises' lines pass through
 * without being parsed. Parsers and file reader alike build or check their values first and touch
 * the caller's result only on success.
 */
#include "foundation/exchange_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "foundation/message_tables.h"
#include "foundation/rhythm_packing.h"
#include "foundation/text_codec.h"
#include "platform/save_file.h"

namespace vocaris {

namespace {

// Indexed by exercise number, so the order must follow TExchangeExercise. The headers are compared
// exactly, case included: changing one makes files already written invalid.
constexpr const char* kHeaders[4] = {"[Spanivo]", "[Justavo]", "[Cantabo]", "[Pulsaro]"};
constexpr const char* kModules[4] = {" Spanivo", " Justavo", " Cantabo", " Pulsaro"};
constexpr const char* kMajorScale = "02040507090B00";

bool ValidExercise(int exercise) { return exercise >= exInterval && exercise <= exRhythm; }

// Lines of a file, CR LF or LF; a final line break does not open a line.
QStringList SplitLines(const QByteArray& bytes) {
  QStringList lines = FromWindows1252(bytes).split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  for (QString& line : lines)
    if (line.endsWith('\r')) line.chop(1);
  return lines;
}

bool LinesAreValid(const QStringList& lines) {
  // The length test must come first: it guarantees 21 lines, which makes every index used below
  // valid. Data lines of the last section may be missing.
  if (lines.size() < ExchangeSectionCode(exRhythm) || lines[0] != kExchangeMagic) return false;
  for (int exercise = exInterval; exercise <= exRhythm; ++exercise)
    if (lines[ExchangeSectionCode(exercise) - 1] != kHeaders[exercise]) return false;
  return true;
}

QByteArray JoinLines(const QStringList& lines) {
  QByteArray bytes;
  for (const QString& line : lines) bytes += ToWindows1252(line) + "\r\n";
  return bytes;
}

std::optional<uint32_t> Decimal(const QString& text, uint32_t max = 0xFFFFFFFFu) {
  bool ok = false;
  const qulonglong value = text.trimmed().toULongLong(&ok, 10);
  // A value above `max` is refused rather than cut, so callers can narrow the result to their own
  // type without losing bits.
  if (!ok || value > max) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// An optional number: empty gives `fallback`, anything else must be a number.
std::optional<uint32_t> DecimalOr(const QString& text, uint32_t fallback, uint32_t max = 0xFFFFFFFFu) {
  if (text.trimmed().isEmpty()) return fallback;
  return Decimal(text, max);
}

bool ReadScale(const QString& text, TScaleRecord& scale) {
  const QString steps = text.isEmpty() ? QString(kMajorScale) : text;
  // Each step takes two hex digits, so an odd length means a cut or damaged text. "0B" (11) is the
  // highest pair accepted; "0C" is refused.
  if (steps.size() % 2 != 0) return false;
  // A step is a number of semitones above the tonic, within the octave:
  // anything more would make notes outside the MIDI range.
  constexpr uint32_t kHighestStep = 11;
  for (int i = 0; i < steps.size(); i += 2) {
    const auto step = ReadHexItem(QStringView(steps).mid(i, 2));
    if (!step || *step > kHighestStep) return false;
  }
  DecodeScaleText(steps, scale);
  return true;
}

}  // namespace

int ExchangeSectionIndex(int code) {
  switch (code) {
    case 3: return 1;
    case 9: return 2;
    case 15: return 3;
    case 21: return 4;
    default: return 0;
  }
}

// A section is six lines, header included, after the two opening lines: melody (2) gives 3 + 12 =
// 15. The code is the header's line counted from 1, and so also the index from 0 of the first data
// line; the readers and the writer use it both ways.
int ExchangeSectionCode(int exercise) { return ValidExercise(exercise) ? 3 + 6 * exercise : 0; }

QString ExchangeSectionHeaderByIndex(int index) {
  return index >= 1 && index <= 4 ? QString(kHeaders[index - 1]) : QStringLiteral("\r\n");
}

QString ExchangeSectionHeaderByCode(int code) { return ExchangeSectionHeaderByIndex(ExchangeSectionIndex(code)); }

QString ExchangeModuleLabel(int exercise) { return ValidExercise(exercise) ? QString(kModules[exercise]) : QString(); }

QByteArray TExchangeFile::Encode() const {
  // The cut to 100 characters happens only here, when a file is built from a TExchangeFile; a
  // description read from an existing file is kept at its full length.
  QStringList lines{kExchangeMagic, Description.left(kExchangeDescriptionMax)};
  for (int exercise = exInterval; exercise <= exRhythm; ++exercise) {
    lines << kHeaders[exercise];
    for (const QString& line : Sections[exercise]) lines << line;
  }
  return JoinLines(lines);
}

TExchangeFileState ParseExchangeFile(const QByteArray& bytes, TExchangeFile& file) {
  const QStringList lines = SplitLines(bytes);
  if (!LinesAreValid(lines)) return TExchangeFileState::Invalid;
  TExchangeFile parsed;
  parsed.Description = lines[1];
  // value() gives an empty string past the end of the list, which is how missing last lines come
  // out empty.
  for (int exercise = exInterval; exercise <= exRhythm; ++exercise)
    for (int i = 0; i < 5; ++i) parsed.Sections[exercise][i] = lines.value(ExchangeSectionCode(exercise) + i);
  file = parsed;
  return TExchangeFileState::Valid;
}

TExchangeFileState ReadExchangeFile(const QString& path, TExchangeFile& file) {
  QFile in(path);
  // A folder at this path counts as Missing, while a file that exists but cannot be opened is
  // reported as Invalid.
  if (!QFileInfo(path).isFile()) return TExchangeFileState::Missing;
  if (!in.open(QIODevice::ReadOnly)) return TExchangeFileState::Invalid;
  return ParseExchangeFile(in.readAll(), file);
}

QString ExchangeFileName(const QString& chosen) {
  QString name = chosen.trimmed();
  if (name.isEmpty()) name = kExchangeNewName;
  // The ending is matched in any case, so "Test.VCP" stays as it is and "Test" becomes "Test.vcp".
  if (!name.endsWith(".vcp", Qt::CaseInsensitive)) name += ".vcp";
  return name;
}

TExchangeWriteResult WriteExchangeSection(const QString& path, int exercise, const TExchangeLines& lines,
                                          const QString& newDescription) {
  if (!ValidExercise(exercise)) return TExchangeWriteResult::Failed;
  QByteArray content;
  if (QFileInfo::exists(path)) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return TExchangeWriteResult::Failed;
    QStringList all = SplitLines(in.readAll());
    if (!LinesAreValid(all)) return TExchangeWriteResult::Invalid;
    // A valid file reaches line 21, so the first three sections are whole;
    // the last one runs to the end of the file, and lines after it go too.
    const int first = ExchangeSectionCode(exercise);  // 0-based index of the first data line
    // For the interval section this removes indexes 3 to 7 and leaves the next header, at index 8,
    // in place. Exactly five lines go back in, so the later headers keep their fixed positions.
    // For rhythm in a file of just 21 lines, first and end are both 21: nothing is removed and the
    // five lines are appended.
    const int end = exercise == exRhythm ? all.size() : first + 5;
    all.erase(all.begin() + first, all.begin() + end);
    for (int i = 0; i < 5; ++i) all.insert(first + i, lines[i]);
    content = JoinLines(all);
  } else {
    TExchangeFile file;
    file.Description = newDescription;
    file.Sections[exercise] = lines;
    content = file.Encode();
  }
  if (!SaveFileWhole(path, content)) return TExchangeWriteResult::Failed;
  return TExchangeWriteResult::Written;
}

TExchangeLines IntervalExportLines(const TIntervalParams& params, uint16_t selection) {
  return {EncodeIntervalParams(params), QString::number(selection), kExchangeNotUsed, kExchangeNotUsed,
          kExchangeNotUsed};
}

TExchangeLines IntonationMelodyExportLines(bool melody, const TIntonationMelodyParams& params,
                                           const std::array<uint8_t, 24>& weights, uint32_t scaleWord,
                                           const std::array<uint8_t, 11>& steps, uint32_t instrument) {
  QString open;
  // Only open or closed is written, not the weight: 70 and 10 both become '1', which the import
  // reads back as 10.
  for (uint8_t weight : weights) open += weight != 0 ? '1' : '0';
  QString scale;
  // Bits 16 to 23 of the scale word are the step count: 0x00070000 writes seven steps. The whole
  // word is also exported as its own line.
  EncodeScaleText(static_cast<uint8_t>((scaleWord >> 16) & 0xFF), steps, scale);
  return {melody ? EncodeMelodyParamsLong(params) : EncodeIntonationParamsLong(params), open,
          QString::number(scaleWord), scale, QString::number(instrument)};
}

TExchangeLines RhythmExportLines(uint32_t options, int tolerance, int barsPerSeries, const QString& pattern,
                                 const QString& series) {
  return {QString::number(options), QString::number(tolerance), QString::number(barsPerSeries),
          pattern.isEmpty() ? QString(kExchangeNotUsed) : pattern, series};
}

bool ExchangeSectionHasData(const TExchangeLines& lines) { return !lines[0].isEmpty(); }

bool ParseIntervalSection(const TExchangeLines& lines, TIntervalImport& result) {
  // Decoding works on a copy, so a failure halfway leaves `result` alone, and parameter bytes that
  // the text does not carry keep the caller's values.
  TIntervalImport parsed = result;
  // The selection has no default: an empty line refuses the section, and so does a value above
  // 65535, which would not fit its 16 bits.
  const auto selection = Decimal(lines[1], 0xFFFF);
  if (!DecodeIntervalParams(lines[0], parsed.Params) || !selection) return false;
  parsed.Selection = static_cast<uint16_t>(*selection);
  result = parsed;
  return true;
}

bool ParseIntonationMelodySection(const TExchangeLines& lines, bool melody, TIntonationMelodyImport& result) {
  TIntonationMelodyImport parsed = result;
  const bool decoded = melody ? DecodeMelodyParamsLong(lines[0], parsed.Params)
                              : DecodeIntonationParamsLong(lines[0], parsed.Params);
  if (!decoded) return false;
  for (int i = 0; i < 24; ++i) {
    // A text shorter than 24 characters leaves the remaining intervals closed; characters after
    // the 24th are ignored.
    if (i >= lines[1].size()) {
      parsed.Weights[i] = 0;
      continue;
    }
    const QChar c = lines[1][i];
    if (c < '0' || c > '9') return false;
    // One digit stands for a weight in tens: '0' is closed, '1' gives 10 and '9' gives 90.
    parsed.Weights[i] = static_cast<uint8_t>(10 * (c.unicode() - '0'));
  }
  const auto scaleWord = DecimalOr(lines[2], 0);
  const auto instrument = DecimalOr(lines[4], 0);
  if (!scaleWord || !instrument || !ReadScale(lines[3], parsed.Scale)) return false;
  parsed.ScaleWord = *scaleWord;
  parsed.Instrument = *instrument;
  result = parsed;
  return true;
}

bool ParseRhythmSection(const TExchangeLines& lines, TRhythmImport& result) {
  const auto options = Decimal(lines[0]);
  // The limit 0x7FFFFFFF is the largest int, so the casts below cannot turn a big number negative.
  // The options have no default and must be present.
  const auto tolerance = DecimalOr(lines[1], 70, 0x7FFFFFFF);
  const auto bars = DecimalOr(lines[2], 5, 0x7FFFFFFF);
  if (!options || !tolerance || !bars) return false;
  // A pattern whose figure develops into itself is damaged: no editor makes one.
  TPatternGrid grid{};
  // The pattern is unpacked only for this check; the import keeps the text itself, as it does for
  // the series, which is not checked here.
  UnpackPatternValues(DecodePatternText(lines[3]).ValPat, grid);
  if (PatternDevelopsInPlace(grid)) return false;
  result.Options = *options;
  result.Tolerance = static_cast<int>(*tolerance);
  result.BarsPerSeries = static_cast<int>(*bars);
  result.Pattern = lines[3];
  result.Series = lines[4];
  return true;
}

QString RhythmSectionNotice(const TExchangeLines& lines) {
  // The event count is the four hex digits at characters 9 to 12 of the series: "0003" there means
  // three events. Digits that cannot be read count as 0, so such a series is reported as lacking.
  const uint32_t events = ReadHexItem(QStringView(lines[4]).mid(8, 4)).value_or(0);
  const bool noPattern = lines[3] == kExchangeNotUsed;
  uint32_t lack = 0;
  if (noPattern && events > 0) lack = 1160;
  else if (!noPattern && events == 0) lack = 1161;
  else if (noPattern && events == 0) lack = 1162;
  return lack == 0 ? QString() : GetMessageText(1159) + GetMessageText(lack);
}

}  // namespace vocaris
