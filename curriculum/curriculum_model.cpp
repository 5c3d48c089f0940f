/*
 * Converts between the stored texts of a curriculum and the values the program works with, and
 * holds the curriculum while it is edited. An entry is a module digit, a step, '%' and the cycle
 * name; a progress line has the same head and adds its progress after a separator. In
 * TShemaDirecteur the entry list Cadres is the source from which the per-module name lists are
 * rebuilt, and CadreCount must equal its size after each change. The codecs at the end read and
 * write hexadecimal fields, and the decoders answer missing or unreadable fields with defaults
 * instead of failing.
 */
#include "curriculum/curriculum_model.h"

#include <algorithm>

#include "foundation/numbers.h"

namespace vocaris {

namespace {

// Characters [from, from + count) read as hexadecimal; false when missing or not hexadecimal.
bool ReadHex(const QString& text, int from, int count, uint32_t& value) {
  if (text.size() < from + count) return false;
  bool ok = false;
  const uint32_t v = text.mid(from, count).toUInt(&ok, 16);
  if (!ok) return false;
  value = v;
  return true;
}

QString Hex(uint32_t value, int digits) {
  // Pads with zeros but does not cut: a value needing more digits than asked for comes out longer.
  return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

}  // namespace

// ---------------------------------------------------------------- text lists

QStringList SplitListLines(const QString& text) {
  QString t = text;
  // The pair must be replaced first; otherwise its '\r' would become a line end of its own and
  // each line would be followed by an empty one.
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (t.isEmpty()) return {};
  QStringList lines = t.split(QLatin1Char('\n'));
  // A final line end closes the last line and does not open another, so "a\r\nb\r\n" gives two
  // lines. Just one is dropped, so empty lines before it survive.
  if (t.endsWith(QLatin1Char('\n'))) lines.removeLast();
  return lines;
}

QString JoinListLines(const QStringList& lines) {
  QString text;
  for (const QString& line : lines) text += line + QLatin1String("\r\n");
  return text;
}

// Unlike SplitListLines this keeps the empty piece after a final line end: "a\r\n" gives "a" and
// "", which JoinCommentLines turns back into "a\r\n". That way a comment keeps its ending through
// a round trip.
QStringList SplitCommentLines(const QString& text) {
  if (text.isEmpty()) return {};
  QString t = text;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t.split(QLatin1Char('\n'));
}

QString JoinCommentLines(const QStringList& lines) { return lines.join(QLatin1String("\r\n")); }

QString MemoOfComment(const QString& comment) { return SplitListLines(comment).join(QLatin1Char('\n')); }

QString CommentOfMemo(const QString& memoText, const QString& former) {
  if (memoText.isEmpty()) return {};
  const QStringList lines = memoText.split(QLatin1Char('\n'));
  // The memo does not show a final line end, so the former comment decides whether one is written.
  // With "a\nb" in the memo, an empty or ended former text gives "a\r\nb\r\n", any other "a\r\nb".
  const bool ended = former.isEmpty() || former.endsWith(QLatin1Char('\n')) || former.endsWith(QLatin1Char('\r'));
  return ended ? JoinListLines(lines) : JoinCommentLines(lines);
}

// ---------------------------------------------------------------- entries

int ModuleDigitOfEntry(const QString& entry) {
  // isDigit also accepts digits of other scripts, so the second comparison keeps the result within
  // 0 to 9. 0 also stands for an entry without a leading digit.
  if (entry.isEmpty() || !entry[0].isDigit() || entry[0].unicode() > '9') return 0;
  return entry[0].unicode() - '0';
}

QString ModuleNameOfEntry(const QString& entry) {
  static const char* const kNames[] = {"spanivo", "justavo", "cantabo", "pulsaro", "accordivo"};
  const int digit = ModuleDigitOfEntry(entry);
  return digit >= 1 && digit <= 5 ? QLatin1String(kNames[digit - 1]) : QString();
}

int CycleTypeOfEntry(const QString& entry) {
  const int digit = ModuleDigitOfEntry(entry);
  // Types count from 0 while digits count from 1. 5 is the answer for digits outside 1 to 5.
  return digit >= 1 && digit <= 5 ? digit - 1 : 5;
}

QString CycleNameFromEntry(const QString& entry) {
  const int at = entry.indexOf(QLatin1Char('%'));
  return at < 0 ? entry : entry.mid(at + 1);
}

int StepOfEntry(const QString& entry) {
  const int at = entry.indexOf(QLatin1Char('%'));
  // The step is the text between the first character and '%': "212%x" gives 12. With nothing or no
  // number there, toInt fails and the step is 0.
  if (at < 1) return 0;
  bool ok = false;
  const int step = entry.mid(1, at - 1).toInt(&ok);
  return ok ? step : 0;
}

QString ModuleNameOfIndex(int index) {
  static const char* const kNames[] = {"spanivo", "justavo", "cantabo", "pulsaro", "accordivo"};
  // Bit 7 is dropped before the range check, so 0x82 names the same module as 2.
  index &= ~0x80;
  return index >= 0 && index <= 4 ? QLatin1String(kNames[index]) : QString();
}

QString ModuleNameOfDigit(int digit) { return digit >= 1 && digit <= 5 ? ModuleNameOfIndex(digit - 1) : QString(); }

int ModuleIndexFromName(const QString& text) {
  for (int index = 0; index < 5; ++index)
    if (text.contains(ModuleNameOfIndex(index), Qt::CaseInsensitive)) return index;
  return 5;
}

int ModuleDigitFromName(const QString& text) {
  const int index = ModuleIndexFromName(text);
  return index < 5 ? index + 1 : 0;
}

TCadreEntryParts SplitCadreEntry(const QString& entry) {
  TCadreEntryParts parts;
  parts.Digit = ModuleDigitOfEntry(entry);
  // Digits 6 to 9 still deliver the name after '%', as only a digit of 0 counts as an error.
  parts.Name = parts.Digit != 0 ? CycleNameFromEntry(entry) : QStringLiteral("Error type");
  return parts;
}

// The "0" is the step, so digit 3 and the name "x" give "30%x", which StepOfEntry reads as 0.
QString MakeCadreEntry(const QString& cycleName, int digit) { return QString::number(digit) + QLatin1String("0%") + cycleName; }

QString CycleNameOfItem(const QString& item) {
  QString name = item;
  const int percent = name.indexOf(QLatin1Char('%'));
  // The prefix is cut before '=' is searched, so "30%x=y" gives "x" and an '=' inside the prefix
  // has no effect.
  if (percent >= 0) name.remove(0, percent + 1);
  const int equals = name.indexOf(QLatin1Char('='));
  if (equals >= 0) name.truncate(equals);
  return name;
}

int IndexOfCycleInList(const QString& item, const QStringList& list) {
  const QString name = CycleNameOfItem(item);
  for (int i = 0; i < list.size(); ++i) {
    const int mu = list[i].indexOf(kProgressSeparator);
    const QString head = mu < 0 ? QString() : list[i].left(mu);
    // The result counts from 1, leaving 0 for not found. A line without the separator compares as
    // an empty name, so it matches just an item whose name is empty.
    if (head.compare(name, Qt::CaseInsensitive) == 0) return i + 1;
  }
  return 0;
}

// ---------------------------------------------------------------- the curriculum being edited

namespace {

// Lists exist for indexes 0 to 3, that is digits 1 to 4. The check protects the array accesses of
// the methods that take an index, which ignore any other module.
bool ShemaIsModule(int moduleIndex) { return moduleIndex >= 0 && moduleIndex <= 3; }

// String lists of the curriculum compare names ignoring letter case.
bool ShemaListHas(const QStringList& list, const QString& name) { return list.contains(name, Qt::CaseInsensitive); }

}  // namespace

// Name, State, RemovedCount and MergedNames keep their values.
void TShemaDirecteur::Clear() {
  for (QStringList& l : ModuleCycles) l.clear();
  for (QStringList& l : RemovedCycles) l.clear();
  CommentLines.clear();
  Cadres.clear();
  Instruments.clear();
  CadreCount = 0;
}

void TShemaDirecteur::AddCycle(int moduleIndex, const QString& cycleName) {
  if (!ShemaIsModule(moduleIndex)) return;
  ModuleCycles[moduleIndex] << cycleName;
  // The module list and the entry list grow together, since RemoveCycle expects to find the name
  // in both.
  Cadres << MakeCadreEntry(cycleName, moduleIndex + 1);
  CadreCount = static_cast<int16_t>(Cadres.size());
}

void TShemaDirecteur::AddForeignCycle(int moduleIndex, const QString& cycleName) {
  if (!ShemaIsModule(moduleIndex)) return;
  if (!ShemaListHas(RemovedCycles[moduleIndex], cycleName) && !ShemaListHas(ModuleCycles[moduleIndex], cycleName))
    RemovedCycles[moduleIndex] << cycleName;
  // Counts each call for a valid module, including names already listed, so it can exceed the
  // number of names in the lists.
  ++RemovedCount;
}

void TShemaDirecteur::ClearForeignCycles() {
  for (QStringList& l : RemovedCycles) l.clear();
}

void TShemaDirecteur::RemoveCycle(int moduleIndex, const QString& cycleName) {
  if (CadreCount == 0 || !ShemaIsModule(moduleIndex)) return;
  QStringList& names = ModuleCycles[moduleIndex];
  // Exact names on both sides, so the entry list and the module lists stay in step.
  const int at = static_cast<int>(names.indexOf(cycleName));
  if (at >= 0) {
    names.removeAt(at);
    const QChar digit = QChar(u'1' + moduleIndex);
    // Takes out the first entry with this digit and name and stops, so a cycle listed twice loses
    // one occurrence on each side. The break also keeps the index valid after the removal.
    for (int i = 0; i < Cadres.size(); ++i)
      if (Cadres[i].startsWith(digit) && CycleNameFromEntry(Cadres[i]) == cycleName &&
          Cadres[i].contains(QLatin1Char('%'))) {
        Cadres.removeAt(i);
        break;
      }
    CadreCount = static_cast<int16_t>(Cadres.size());
  }
  // Reached even when the name was not found. Other states are left as they are.
  if (State == StateLoaded) State = StateModified;
}

void TShemaDirecteur::RebuildModuleCycles() {
  for (QStringList& l : ModuleCycles) l.clear();
  for (const QString& entry : Cadres) {
    const int digit = ModuleDigitOfEntry(entry);
    // Entries with other digits remain in Cadres and are counted in CadreCount, but appear in none
    // of the module lists.
    if (digit >= 1 && digit <= 4) ModuleCycles[digit - 1] << CycleNameFromEntry(entry);
  }
  CadreCount = static_cast<int16_t>(Cadres.size());
}

void TShemaDirecteur::LoadFromCadres(const QString& name, const QString& cadres, const QString& comment,
                                     const QString& instruments) {
  Cadres = SplitListLines(cadres);
  RebuildModuleCycles();
  CommentLines = SplitCommentLines(comment);
  Instruments = instruments;
  Name = name.left(kCurriculumNameLength);
}

void TShemaDirecteur::Merge(const QString& name2, const QString& cadres2, const QString& comment2,
                            const QString& instruments2) {
  Cadres << SplitListLines(cadres2);
  RebuildModuleCycles();

  // The first comment's lines, an empty one, the merged curriculum's name,
  // then its comment as it was.
  const QString comment = JoinListLines(SplitListLines(GetReport())) + QStringLiteral("\r\n*** schéma fusionné : ") +
                          name2 + QLatin1String("  ***\r\n") + comment2;
  CommentLines = SplitCommentLines(comment);

  QString all = Instruments;
  // Without this line end the last old instrument and the first new one would run together into
  // one line.
  if (!all.isEmpty() && !all.endsWith(QLatin1String("\r\n"))) all += QLatin1String("\r\n");
  all += instruments2;
  QStringList kept;
  for (const QString& line : SplitListLines(all))
    if (!ShemaListHas(kept, line)) kept << line;
  Instruments = JoinListLines(kept);

  MergedNames += name2 + QLatin1String("\r\n");
}

QString TShemaDirecteur::GetReport() const { return JoinCommentLines(CommentLines); }

// ---------------------------------------------------------------- progress lines

TCycleLine ParseCycleLine(const QString& line) {
  TCycleLine out;
  if (line.isEmpty()) return out;
  out.Digit = line.left(1);
  const int percent = line.indexOf(QLatin1Char('%'));
  if (percent < 0) {
    out.Index = line.mid(1);
    return out;
  }
  out.Index = line.mid(1, percent - 1);
  const QString rest = line.mid(percent + 1);
  const int mu = rest.indexOf(kProgressSeparator);
  out.State = mu < 0 ? rest : rest.left(mu);
  // The progress is whatever follows the line's first "µ", wherever it stands.
  const int lineMu = line.indexOf(kProgressSeparator);
  if (lineMu >= 0) out.Progress = line.mid(lineMu + 1);
  return out;
}

QString FormatCycleLine(const TCycleLine& line) {
  // The '%' is written even for a line parsed without one, so "212" comes back as "212%".
  QString text = line.Digit + line.Index + QLatin1Char('%') + line.State;
  if (!line.Progress.isEmpty()) text += kProgressSeparator + line.Progress;
  return text;
}

QStringList CycleIndexesFromProgress(const QString& currentCycle) {
  QStringList out;
  // An empty line gives an empty element here and in the two functions below, so the same position
  // in the three lists refers to the same line.
  for (const QString& line : SplitListLines(currentCycle)) out << ParseCycleLine(line).Index;
  return out;
}

QStringList CycleStatesFromProgress(const QString& currentCycle) {
  QStringList out;
  for (const QString& line : SplitListLines(currentCycle)) out << ParseCycleLine(line).State;
  return out;
}

QStringList CycleProgressFromProgress(const QString& currentCycle) {
  QStringList out;
  for (const QString& line : SplitListLines(currentCycle)) out << ParseCycleLine(line).Progress;
  return out;
}

bool IsCycleValidated(const QString& progress) { return progress.contains(QLatin1Char('@')); }

// ---------------------------------------------------------------- codecs

QString HexByte(uint8_t value) { return Hex(value, 2); }

QString GroupStateToHex(const std::array<uint8_t, 12>& bytes) {
  QString text;
  for (uint8_t b : bytes) text += HexByte(b);
  return text;
}

QString AfterPercent(const QString& text) {
  const int at = text.indexOf(QLatin1Char('%'));
  return at < 0 ? text : text.mid(at + 1);
}

QString AfterMu(const QString& text) {
  const int at = text.indexOf(kProgressSeparator);
  return at < 0 ? text : text.mid(at + 1);
}

uint16_t DecodeIntonCycleState(const QString& state) {
  const QString s = AfterPercent(state);
  uint32_t low = 60, high = 84;
  // The two bytes fall back separately: "30" gives low 48 with the default high 84. "3C54" gives
  // 60 and 84, packed as 84 x 256 + 60 = 21564.
  if (!ReadHex(s, 0, 2, low)) low = 60;
  // 21 is the lowest note TNoteValues holds, stored at index 0.
  if (low <= 20) low = 21;
  if (!ReadHex(s, 2, 2, high)) high = 84;
  return static_cast<uint16_t>(high * 256 + low);
}

QString EncodeIntonNoteProgress(const TNoteValues& notes, uint16_t range) {
  const int low = range & 0xFF, high = range >> 8;
  QString text;
  for (int n = low; n <= high; ++n) {
    // A range reaching past the keyboard gives 0 for the notes outside it.
    const int value = n >= 21 && n <= 108 ? std::min<int>(notes[n - 21], 15) : 0;
    text += QString::number(value, 16).toUpper();
  }
  return text;
}

TNoteValues DecodeIntonNoteProgress(const QString& progress, uint16_t range) {
  TNoteValues notes{};
  const int low = range & 0xFF, high = range >> 8;
  const QString p = AfterMu(progress);
  for (int n = low, k = 0; n <= high; ++n, ++k) {
    // k moves on for skipped notes too, because the encoder wrote a digit for them. For a range
    // from 19 the digit of note 21 is the third.
    if (n < 21 || n > 108) continue;
    uint32_t digit = 0;
    if (!ReadHex(p, k, 1, digit)) digit = 0;
    notes[n - 21] = static_cast<uint8_t>(digit);
  }
  return notes;
}

uint8_t DecodeMeloStartNotes(const QString& state) {
  uint32_t value = 5;
  if (!ReadHex(AfterPercent(state), 0, 2, value)) value = 5;
  // A readable value is limited to 3 to 20, so "02" gives 3 and "FF" gives 20, while an unreadable
  // one gives 5.
  return static_cast<uint8_t>(std::clamp<uint32_t>(value, 3, 20));
}

QString EncodeMeloCycleState(uint8_t first, uint8_t second) { return HexByte(first) + HexByte(second); }
QString EncodeRythmoCycleState(uint8_t first, uint8_t second) { return HexByte(first) + HexByte(second); }

TTwoBytes DecodeMeloCycleProgress(const QString& progress) {
  const QString p = AfterMu(progress);
  TTwoBytes out;
  // Any other length returns the defaults of TTwoBytes. With the right length each pair is read
  // separately, and an unreadable one leaves its own field at the default.
  if (p.size() != 4) return out;
  uint32_t v = 0;
  if (ReadHex(p, 0, 2, v)) out.First = static_cast<uint8_t>(v);
  if (ReadHex(p, 2, 2, v)) out.Second = static_cast<uint8_t>(v);
  return out;
}

TTwoBytes DecodeRythmoCycleProgress(const QString& progress) { return DecodeMeloCycleProgress(progress); }

QString EncodeRythmoCycleProgress(const TRhythmCounters& counters) {
  QString text;
  for (uint8_t c : counters) text += HexByte(c);
  return text;
}

TRhythmProgress RythmoProgressMark(const QString& progress) {
  TRhythmProgress out;
  const QString p = AfterMu(progress);
  // Five counters of two digits each, as EncodeRythmoCycleProgress writes them.
  if (p.size() != 10) return out;
  for (int k = 0; k < 5; ++k) {
    uint32_t v = 0;
    out.Counters[k] = ReadHex(p, 2 * k, 2, v) ? static_cast<uint8_t>(v) : 0;
  }
  const auto& c = out.Counters;
  const uint16_t n = static_cast<uint16_t>(c[0] + c[1] + c[2] + c[3] + c[4]);
  // Without any count there is nothing to divide by, so Mark keeps its default.
  if (n == 0) return out;
  // With n written out the weights are 0, 2, 4, 2 and -1 for the counters 0 to 4. Counters 0, 2,
  // 2, 0, 0 give 12, and 12 x 20 / (4 x 4) = 15. Everything in counter 2 gives 20, everything in
  // counter 4 gives -5, so the mark can be negative.
  const int numerator = 3 * c[2] + c[1] + c[3] + n - 2 * c[4] - c[0];
  out.Mark = static_cast<int>(Round(static_cast<double>(numerator) * 20.0 / (4.0 * n)));
  return out;
}

TRhythmState DecodeRythmoCycleState(const QString& state) {
  const QString s = AfterPercent(state);
  TRhythmState out;
  uint32_t v = 0;
  // The level takes two digits and the tolerance the next eight: "0300000048" gives 3 and 72. With
  // fewer than ten digits the tolerance stays at its default of 72 while the level is still read.
  out.Level = ReadHex(s, 0, 2, v) ? static_cast<uint8_t>(v) : 1;
  out.Tolerance = ReadHex(s, 2, 8, v) ? v : 72;
  return out;
}

}  // namespace vocaris
