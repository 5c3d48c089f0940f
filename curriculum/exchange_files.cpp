/*
 * Converts cycles and curricula to and from line-based exchange files, and appends them to a set
 * of text lists. Writing turns a TExchangeCycle into lines through ExchangeModuleLines; reading
 * goes through ExchangeLineReader and ExchangeReadModule, which take the same lines in the same
 * order. Both carry a flag for the two variants, the block of a `.shm` file and the one-cycle
 * file. File access is kept apart: the line functions work on string lists, and WriteExchangeFile
 * and ReadExchangeFile do the encoding. Readers refuse a malformed file with a reason instead of
 * returning part of it.
 */
#include "curriculum/exchange_files.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTime>
#include <algorithm>
#include <cmath>

#include "curriculum/curriculum_model.h"
#include "curriculum/cycle_packing.h"
#include "foundation/text_codec.h"

namespace vocaris {

namespace {

// Indexed by module, like the extensions and block lengths below; the three lists must keep the
// same order.
const char* const kExchangeModules[] = {"Spanivo", "Justavo", "Cantabo", "Pulsaro"};
const char* const kExchangeExtensions[] = {"ite", "ito", "mlo", "rit"};

// Lines per `.shm` block, `Nom` included.
constexpr int kShmBlockLines[] = {8, 19, 21, 11};

bool ExchangeIsModule(int m) { return m >= 0 && m <= 3; }

QString Num(long long value) { return QString::number(value); }
QString BoolText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

// The count and time lines of an objective in a one-cycle file: a working
// time writes the count as "0", a count (or none) writes the time as "0".
QString OneCycleCount(const TObjective& o) { return o.Time > 0 ? QStringLiteral("0") : Num(o.Count); }
// With a time of 00:30:00 and a count of 20 the two lines are "0" and "00:30:00"; without a time
// they are "20" and "0". ReadExchangeTime accepts that bare "0".
QString OneCycleTime(const TObjective& o) { return o.Time > 0 ? ExchangeTimeText(o.Time) : QStringLiteral("0"); }

TObjective ObjectiveOf(const TCycleObjectiveFields& f) { return {f.Event, f.Time}; }

QString PatternHex(const TRythmoCycleRow& r) {
  if (r.CountPattern <= 0) return QString();
  // Two patterns make 172 bytes and 344 digits. The count comes from CountPattern, not from the
  // blob, so that the digits agree with the count line the reader checks them against.
  const int size = r.CountPattern * kPatternRecordSize;
  // BytesToHex reads from position 1, so the header byte stays in the buffer and is not written.
  // Records absent from the blob come out as zeros.
  QByteArray buffer = r.Patterns.left(1 + size);
  if (buffer.isEmpty()) buffer.append('\0');
  buffer.resize(1 + size, '\0');
  return BytesToHex(buffer, static_cast<int16_t>(size));
}

// Reads the lines of a block in order; the first failure is kept.
class ExchangeLineReader {
public:
  // The list is held by reference and must outlive the reader.
  ExchangeLineReader(const QStringList& lines, int first) : lines_(lines), next_(first) {}

  // A failure does not stop the reading: later calls go on with fallback values, and the caller
  // must test this before it uses the result.
  bool Failed() const { return !error_.isEmpty(); }
  QString Error() const { return error_; }

  QString Text() {
    // Past the end the position stays where it is and an empty text is returned, so each further
    // read is harmless and the first error remains.
    if (next_ >= lines_.size()) {
      Fail(QStringLiteral("bloc tronqué"));
      return QString();
    }
    return lines_[next_++];
  }
  // A number line; `fallback` when it does not parse.
  long long Int(long long fallback) {
    bool ok = false;
    // A line that is there but is no number takes the fallback without an error; only a missing
    // line fails, through Text().
    const long long v = Text().trimmed().toLongLong(&ok);
    return ok ? v : fallback;
  }
  bool Bool() {
    const QString t = Text().trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    // Any other integer counts as true unless it is 0, so "-1" reads as true.
    const long long v = t.toLongLong(&ok);
    if (!ok) Fail(QStringLiteral("ligne booléenne illisible : ") + t);
    return ok && v != 0;
  }
  // The rhythm `Dictee` line: "1" is true, a longer text follows the Boolean rule.
  bool Dictee() {
    // Looks at the line before consuming it, so that Bool() can still read a longer one. "-1" has
    // two characters and goes to Bool(), which makes it true; a lone "2" is refused here although
    // Bool() would accept it.
    if (next_ < lines_.size() && lines_[next_].trimmed().size() == 1) {
      const QString t = Text().trimmed();
      if (t == QLatin1String("1")) return true;
      if (t == QLatin1String("0")) return false;
      Fail(QStringLiteral("ligne booléenne illisible : ") + t);
      return false;
    }
    return Bool();
  }
  double Time() {
    const QString t = Text();
    const std::optional<double> v = ReadExchangeTime(t);
    // Unlike a number line, an unreadable time has no fallback and fails the whole block.
    if (!v) Fail(QStringLiteral("heure illisible : ") + t);
    return v.value_or(0);
  }
  void Fail(const QString& why) {
    // Later errors are often consequences of the first. An empty reason would count as no failure,
    // since Failed() only looks at the text.
    if (error_.isEmpty()) error_ = why;
  }
  int Position() const { return next_; }

private:
  const QStringList& lines_;
  int next_;
  QString error_;
};

// Writes the module's lines. `oneCycle` selects the one-cycle file variant.
QStringList ExchangeModuleLines(const TExchangeCycle& c, bool oneCycle) {
  QStringList l;
  // The order and number of lines are the format: ExchangeReadModule must consume the same ones,
  // and the `.shm` variant plus the name must add up to kShmBlockLines. For intervals that is 1 +
  // 4 + 2 + 1 = 8.
  switch (c.Module) {
    case 0: {
      const TInterCycleRow& r = c.Inter;
      const TObjective o = ObjectiveOf(r);
      l << BoolText(r.Sens) << BoolText(r.Harmonie) << Num(r.Tempo) << Num(r.CountGroup);
      if (oneCycle)
        l << OneCycleCount(o) << OneCycleTime(o);
      else
        l << Num(r.Event) << ExchangeTimeText(r.Time);
      // With Sens set, a `.shm` block carries a fixed text in place of the groups; the one-cycle
      // file writes the groups in either case.
      if (r.Sens && !oneCycle)
        l << QLatin1String(kNoGroupsLine);
      else
        l << GroupWordsToText(r.CountGroup, UnpackGroupWords(r.DataGroup));
      break;
    }
    case 1: {
      const TIntonCycleRow& r = c.Inton;
      l << Num(r.Cle) << Num(r.Activite) << Num(r.LowNote) << Num(r.HighNote) << Num(r.StartNote) << Num(r.Mode)
        << Num(r.Tonic) << Num(r.ISelect);
      // The row holds a single objective, so a `.shm` block repeats it for the four slots, while a
      // one-cycle file writes each slot's own.
      for (int s = 0; s < 4; ++s) {
        const TObjective o = oneCycle ? c.Slots[s] : ObjectiveOf(r);
        l << (oneCycle ? OneCycleCount(o) : Num(o.Count));
        // The fourth slot has a count but no time line, in both variants: seven lines, not eight.
        // The reader fills that time from the first slot.
        if (s < 3) l << (oneCycle ? OneCycleTime(o) : ExchangeTimeText(o.Time));
      }
      l << Num(r.Tempo) << Num(r.LineUp) << Num(r.LineDown);
      break;
    }
    case 2: {
      const TMeloCycleRow& r = c.Melo;
      l << Num(r.Cle) << Num(r.Polyphonie) << Num(r.LowNote) << Num(r.HighNote) << Num(r.CountStartNotes)
        << Num(r.CountFinalNotes) << Num(r.Mode) << Num(r.Tonic) << Num(r.ISelect);
      for (int s = 0; s < 4; ++s) {
        const TObjective o = oneCycle ? c.Slots[s] : ObjectiveOf(r);
        l << (oneCycle ? OneCycleCount(o) : Num(o.Count));
        // Here the one-cycle file does have a fourth time line, so its slots take eight lines
        // against seven in a `.shm` block.
        if (s < 3 || oneCycle) l << (oneCycle ? OneCycleTime(o) : ExchangeTimeText(o.Time));
      }
      // The one-cycle file has no tempo line for melody; its reader sets 5.
      if (!oneCycle) l << Num(r.Tempo);
      l << Num(r.Overlaps) << Num(r.LineUp) << Num(r.LineDown);
      break;
    }
    case 3: {
      const TRythmoCycleRow& r = c.Rythmo;
      const TObjective o = ObjectiveOf(r);
      // True is "1" in a one-cycle file and "-1" in a `.shm` block; the reader's Dictee() takes
      // both.
      l << (oneCycle ? QString(r.Dictee ? QStringLiteral("1") : QStringLiteral("0"))
                     : QString(r.Dictee ? QStringLiteral("-1") : QStringLiteral("0")))
        << Num(r.StartTolerance) << Num(r.EndTolerance) << Num(r.CountPattern) << Num(r.NumBar);
      if (oneCycle)
        l << OneCycleCount(o) << OneCycleTime(o);
      else
        l << Num(r.Event) << ExchangeTimeText(r.Time);
      // Without patterns the last line is empty but still counts, which is why ReadShmFile must
      // not trim it away.
      l << Num(r.WorkParam) << ToCommaText(r.PatternName) << PatternHex(r);
      break;
    }
    default: break;
  }
  return l;
}

// Reads the module's lines from `reader` into `c` (its Module set).
void ExchangeReadModule(ExchangeLineReader& in, TExchangeCycle& c, bool oneCycle) {
  // Reads count and time in turn for each slot. Without a fourth time line, the last slot takes
  // the time of the first.
  auto slotsFromFile = [&](bool fourthTime) {
    for (int s = 0; s < 4; ++s) {
      c.Slots[s].Count = static_cast<int>(in.Int(0));
      if (s < 3 || fourthTime) c.Slots[s].Time = in.Time();
    }
    if (!fourthTime) c.Slots[3].Time = c.Slots[0].Time;
  };
  // Copies the slot chosen by the code into the row's own Event and Time, the only objective the
  // row can hold. The slots and the code must have been read before.
  auto applySlot = [&](TCycleObjectiveFields& f, int code) {
    const TObjective& o = c.Slots[ObjectiveSlotOfCode(code)];
    f.Event = o.Count;
    f.Time = o.Time;
  };
  // Each case reads strictly from top to bottom; moving a read shifts every line after it. The
  // numbers passed to Int() are the values for a line that does not parse.
  switch (c.Module) {
    case 0: {
      TInterCycleRow& r = c.Inter;
      r.Sens = in.Bool();
      r.Harmonie = in.Bool();
      r.Tempo = static_cast<uint16_t>(in.Int(0));
      const long long groups = in.Int(0);
      // Reading continues after this failure with the bad count in the row; the callers test
      // Failed() and drop the whole cycle.
      if (groups < 0 || groups > 12) in.Fail(QStringLiteral("nombre de groupes faux"));
      r.CountGroup = static_cast<int>(groups);
      r.Event = static_cast<int>(in.Int(0));
      r.Time = in.Time();
      // The decimal words, such as "4095;12;", are packed into the 18 bytes of the table's form,
      // 12 bits per word.
      r.DataGroup = PackGroupWords(TextToGroupWords(in.Text()));
      break;
    }
    case 1: {
      TIntonCycleRow& r = c.Inton;
      // An .ito file has defaults of its own: no activity, the editor's
      // low note and no interval.
      r.Cle = static_cast<uint8_t>(in.Int(2));
      r.Activite = static_cast<uint8_t>(in.Int(oneCycle ? 1 : 2));
      r.LowNote = static_cast<uint8_t>(in.Int(oneCycle ? 57 : 60));
      r.HighNote = static_cast<uint8_t>(in.Int(84));
      r.StartNote = static_cast<uint8_t>(in.Int(72));
      r.Mode = static_cast<uint8_t>(in.Int(1));
      r.Tonic = static_cast<uint8_t>(in.Int(1));
      r.ISelect = static_cast<uint32_t>(in.Int(oneCycle ? 0x1FFFFFF : 348160));
      // Intonation has no fourth time line in either variant.
      slotsFromFile(false);
      r.Tempo = static_cast<uint16_t>(in.Int(20));
      r.LineUp = static_cast<uint8_t>(in.Int(4));
      r.LineDown = static_cast<uint8_t>(in.Int(4));
      // The slot follows the activity code: 64 takes the second slot, and a value other than 64,
      // 32 or 16 the first.
      applySlot(r, r.Activite);
      break;
    }
    case 2: {
      TMeloCycleRow& r = c.Melo;
      r.Cle = static_cast<uint32_t>(in.Int(484657));
      r.Polyphonie = static_cast<uint8_t>(in.Int(224));
      r.LowNote = static_cast<uint8_t>(in.Int(60));
      r.HighNote = static_cast<uint8_t>(in.Int(84));
      r.CountStartNotes = static_cast<uint8_t>(in.Int(3));
      r.CountFinalNotes = static_cast<uint8_t>(in.Int(8));
      r.Mode = static_cast<uint8_t>(in.Int(1));
      r.Tonic = static_cast<uint8_t>(in.Int(1));
      r.ISelect = static_cast<uint32_t>(in.Int(348160));
      // Only the one-cycle file has the fourth time line for melody.
      slotsFromFile(oneCycle);
      // No line is consumed for the one-cycle file, because its writer puts no tempo there.
      r.Tempo = oneCycle ? 5 : static_cast<uint16_t>(in.Int(5));
      r.Overlaps = static_cast<uint32_t>(in.Int(0));
      r.LineUp = static_cast<uint8_t>(in.Int(4));
      r.LineDown = static_cast<uint8_t>(in.Int(4));
      // The whole byte is compared, so the default 224, which combines several bits, takes the
      // first slot.
      applySlot(r, r.Polyphonie);
      break;
    }
    case 3: {
      TRythmoCycleRow& r = c.Rythmo;
      r.Dictee = in.Dictee();
      r.StartTolerance = static_cast<uint32_t>(in.Int(90));
      r.EndTolerance = static_cast<uint32_t>(in.Int(50));
      const long long count = in.Int(0);
      if (count < 0 || count > 255) in.Fail(QStringLiteral("nombre de motifs faux"));
      // The failure above does not end the function, so the clamp keeps the size computed below
      // within 0 and 255 * 86 = 21930 bytes.
      r.CountPattern = static_cast<int>(std::clamp(count, 0LL, 255LL));
      // The defaults of a line that does not parse differ between the two files.
      r.NumBar = static_cast<int>(in.Int(oneCycle ? 3 : 5));
      r.Event = static_cast<int>(in.Int(0));
      r.Time = in.Time();
      r.WorkParam = static_cast<uint32_t>(in.Int(oneCycle ? 0 : 6558035));
      r.PatternName = FromCommaText(in.Text());
      const QString hex = in.Text().trimmed();
      QByteArray records;
      const int size = r.CountPattern * kPatternRecordSize;
      // No patterns: an empty line, or the text older writers put there.
      const bool none = size == 0 && (hex.isEmpty() || hex == QLatin1String("erreur sur count"));
      // The digits must match the count exactly: three patterns need 258 bytes, so 516 digits.
      // After an earlier failure the check is skipped, as the count may then be wrong itself.
      if (!in.Failed() && !none && !HexToBytesExact(hex, size, records))
        in.Fail(QStringLiteral("ligne des motifs de longueur fausse"));
      // The leading zero is the header byte that PatternOfCycle skips, so record 1 starts at
      // position 1. Two patterns give 1 + 172 + 1 = 174 bytes.
      r.Patterns = QByteArray(1, '\0') + records + QByteArray(1, '\0');
      break;
    }
    default: in.Fail(QStringLiteral("module inconnu")); break;
  }
}

}  // namespace

QString ShmBlockHeader(int moduleIndex) {
  // The opening bracket matters: ReadShmFile starts a new block at each line that begins with it.
  return ExchangeIsModule(moduleIndex) ? QLatin1Char('[') + QLatin1String(kExchangeModules[moduleIndex]) + QLatin1Char(']')
                                       : QString();
}

QString OneCycleHeader(int moduleIndex) {
  // Holds the module's name, and ReadOneCycleFile compares the line exactly, so a file of another
  // module is refused.
  return ExchangeIsModule(moduleIndex)
             ? QLatin1String("[Cadre ") + QLatin1String(kExchangeModules[moduleIndex]) + QLatin1Char(']')
             : QString();
}

QString OneCycleExtension(int moduleIndex) {
  return ExchangeIsModule(moduleIndex) ? QLatin1String(kExchangeExtensions[moduleIndex]) : QString();
}

// ---------------------------------------------------------------- text

QString ToCommaText(const QStringList& items) {
  // Items are joined with commas, and one holding a blank, a control character, a comma or a quote
  // is quoted with inner quotes doubled: the items a, b c and x"y become a,"b c","x""y". An empty
  // list gives an empty text, while a list of one empty item gives a pair of quotes, so
  // FromCommaText can tell them apart.
  QStringList out;
  for (const QString& item : items) {
    // An empty last item is quoted: a text ending in a comma reads without it.
    bool quote = item.isEmpty() && &item == &items.last();
    // Blanks and control characters need quotes because FromCommaText ends an unquoted item at
    // them.
    for (QChar ch : item)
      if (ch.unicode() <= ' ' || ch == QLatin1Char(',') || ch == QLatin1Char('"')) quote = true;
    if (quote) {
      QString q = item;
      q.replace(QLatin1Char('"'), QLatin1String("\"\""));
      out << QLatin1Char('"') + q + QLatin1Char('"');
    } else {
      out << item;
    }
  }
  return out.join(QLatin1Char(','));
}

// Commas and runs of blanks both separate items, so the text a b,,c gives four: a, b, an empty one
// and c.
QStringList FromCommaText(const QString& line) {
  QStringList items;
  // A NUL ends the text, as it ends the strings of the files' writers.
  const qsizetype nul = line.indexOf(QChar(u'\0'));
  const qsizetype n = nul < 0 ? line.size() : nul;
  qsizetype i = 0;
  // Below n a character is either a blank or one that the item scan or the comma test consumes, so
  // each round moves on. A NUL is neither, and the loop would stand still on it without the cut
  // above.
  auto blank = [&](qsizetype k) { return k < n && line[k].unicode() >= 1 && line[k].unicode() <= ' '; };
  while (blank(i)) ++i;
  while (i < n) {
    QString item;
    if (line[i] == QLatin1Char('"')) {
      ++i;
      // Inside quotes blanks and commas are kept and a doubled quote stands for one. If the
      // closing quote is absent, the item runs to the end of the text.
      while (i < n) {
        if (line[i] == QLatin1Char('"')) {
          if (i + 1 < n && line[i + 1] == QLatin1Char('"')) {
            item += QLatin1Char('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += line[i++];
      }
      // Anything glued after the closing quote belongs to the item.
      while (i < n && line[i].unicode() > ' ' && line[i] != QLatin1Char(',')) item += line[i++];
    } else {
      while (i < n && line[i].unicode() > ' ' && line[i] != QLatin1Char(',')) item += line[i++];
    }
    items << item;
    while (blank(i)) ++i;
    if (i < n && line[i] == QLatin1Char(',')) {
      ++i;
      while (blank(i)) ++i;
      // A comma at the very end adds no item.
      if (i >= n) break;
    }
  }
  return items;
}

// Every line, the last included, ends in CR LF. The bytes are built even when a character cannot
// be kept, so a caller that cares must pass `lossless` and look at it.
QByteArray EncodeExchangeLines(const QStringList& lines, bool* lossless) {
  bool ok = true;
  QByteArray out;
  for (const QString& line : lines) {
    bool lineOk = true;
    out += ToWindows1252(line, &lineOk);
    out += "\r\n";
    ok = ok && lineOk;
  }
  if (lossless) *lossless = ok;
  return out;
}

QStringList DecodeExchangeLines(const QByteArray& bytes) { return SplitListLines(FromWindows1252(bytes)); }

bool WriteExchangeFile(const QString& path, const QStringList& lines, QString* error) {
  bool lossless = true;
  // Encoding comes before the file is opened, so a refused character leaves the existing file as
  // it was.
  const QByteArray bytes = EncodeExchangeLines(lines, &lossless);
  if (!lossless) {
    if (error) *error = QStringLiteral("Un nom contient un caractère que le fichier ne peut pas garder.");
    return false;
  }
  QSaveFile file(path);
  // QSaveFile writes to a temporary file and puts it in place of the target only at commit(), so a
  // failed or short write keeps the old content. The short-circuit order matters: commit() must
  // not run after an incomplete write.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

std::optional<QStringList> ReadExchangeFile(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return std::nullopt;
  }
  return DecodeExchangeLines(file.readAll());
}

// Returns the first letter that a file line cannot hold, or an empty text when the whole name can
// be kept. Line breaks are refused too, since the name takes exactly one line and a break would
// shift the lines after it.
QString FirstUnkeptLetter(const QString& name) {
  for (qsizetype i = 0; i < name.size(); ++i) {
    // A letter outside the basic plane is two halves; it is refused whole.
    const qsizetype length = name[i].isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
    const QString letter = name.mid(i, length);
    if (letter[0] == QLatin1Char('\r') || letter[0] == QLatin1Char('\n') || !IsWindows1252(letter)) return letter;
    // With the loop's own step this passes both halves of a pair.
    i += length - 1;
  }
  return {};
}

QString UnkeptLetterText(const QString& letter) {
  // Reads the first character, so `letter` must not be empty: call this only with a letter that
  // FirstUnkeptLetter found. A line break is named in words because it would not be visible in the
  // message.
  const QString shown = letter[0] == QLatin1Char('\r') || letter[0] == QLatin1Char('\n') ? QStringLiteral("saut de ligne") : letter;
  return QStringLiteral("Le caractère « %1 » ne peut pas être gardé dans un fichier d'échange (.shm) : "
                        "choisissez-en un autre.")
      .arg(shown);
}

QString ExchangeTimeText(double dayFraction) {
  // Rounds to whole seconds: 0.0208333 of a day gives 1800 and "00:30:00". A negative value
  // becomes 0, and a full day wraps round to "00:00:00".
  long long seconds = std::llround(dayFraction * 86400.0);
  if (seconds < 0) seconds = 0;
  seconds %= 86400;
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
      .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

std::optional<double> ReadExchangeTime(const QString& text) {
  const QString t = text.trimmed();
  // One-cycle files write "0" for no working time; neither clock format would accept it.
  if (t == QLatin1String("0")) return 0.0;
  // The form with seconds is tried first, then the one without: "1:30" fails the first and reads
  // as 90 minutes, 0.0625 of a day.
  for (const char* format : {"H:mm:ss", "H:mm"}) {
    const QTime time = QTime::fromString(t, QLatin1String(format));
    if (time.isValid()) return time.msecsSinceStartOfDay() / 86400000.0;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- one cycle

const TCycleObjectiveFields& TExchangeCycle::Fields() const {
  // Returns the shared part of the row that Module selects, so Module must be set before a field
  // is written through this. Any value other than 1 to 3 gives the interval row.
  switch (Module) {
    case 1: return Inton;
    case 2: return Melo;
    case 3: return Rythmo;
    default: return Inter;
  }
}

TCycleObjectiveFields& TExchangeCycle::Fields() {
  // Uses the const version for the choice of row. Removing const is valid because this overload is
  // called on a non-const object.
  return const_cast<TCycleObjectiveFields&>(static_cast<const TExchangeCycle&>(*this).Fields());
}

int ObjectiveSlotOfCode(int code) {
  // The codes 128, 64, 32 and 16 stand for slots 0 to 3, the order VoicesToPolyphony gives.
  // Combined codes such as 192 match no case and fall to slot 0.
  switch (code) {
    case 64: return 1;
    case 32: return 2;
    case 16: return 3;
    default: return 0;
  }
}

QStringList ShmCycleLines(const TExchangeCycle& cycle) {
  if (!ExchangeIsModule(cycle.Module)) return {};
  // The name comes first and the block header is not included; ShmFileLines adds it.
  return QStringList{cycle.Name()} + ExchangeModuleLines(cycle, false);
}

std::optional<TExchangeCycle> ReadShmCycleLines(int moduleIndex, const QStringList& lines, QString* why) {
  if (!ExchangeIsModule(moduleIndex)) {
    if (why) *why = QStringLiteral("module inconnu");
    return std::nullopt;
  }
  // The exact line count is tested first: a lost or extra line would otherwise move values into
  // the wrong fields, where number lines would quietly take their fallbacks.
  if (lines.size() != kShmBlockLines[moduleIndex]) {
    if (why) *why = QStringLiteral("bloc de %1 lignes au lieu de %2").arg(lines.size()).arg(kShmBlockLines[moduleIndex]);
    return std::nullopt;
  }
  TExchangeCycle c;
  // Set before Fields() is used, which would otherwise store the name in the interval row.
  c.Module = moduleIndex;
  ExchangeLineReader in(lines, 0);
  c.Fields().Nom = in.Text();
  ExchangeReadModule(in, c, false);
  if (!in.Failed() && c.Name().trimmed().isEmpty()) in.Fail(QStringLiteral("cadre sans nom"));
  if (in.Failed()) {
    if (why) *why = in.Error();
    return std::nullopt;
  }
  return c;
}

QStringList OneCycleFileLines(const TExchangeCycle& cycle) {
  if (!ExchangeIsModule(cycle.Module)) return {};
  // Three fixed lines precede the module's own. The description is cut to 100 characters, and the
  // reader applies the same cut.
  QStringList l{OneCycleHeader(cycle.Module), cycle.Name(), cycle.Description.left(100)};
  l << ExchangeModuleLines(cycle, true);
  // The comment section comes last and is left out entirely when empty, as its lines have no count
  // in front of them.
  if (!cycle.Comment.isEmpty()) l << QLatin1String(kCommentHeader) << cycle.Comment;
  return l;
}

std::optional<TExchangeCycle> ReadOneCycleFile(int moduleIndex, const QStringList& lines, QString* why) {
  auto refuse = [&](const QString& reason) {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (!ExchangeIsModule(moduleIndex)) return refuse(QStringLiteral("module inconnu"));
  if (lines.isEmpty() || lines[0] != OneCycleHeader(moduleIndex)) return refuse(QLatin1String(kInvalidExchangeFile));
  TExchangeCycle c;
  c.Module = moduleIndex;
  // Starts after the header line, already checked above.
  ExchangeLineReader in(lines, 1);
  c.Fields().Nom = in.Text();
  c.Description = in.Text().left(100);
  ExchangeReadModule(in, c, true);
  if (!in.Failed() && c.Name().trimmed().isEmpty()) in.Fail(QStringLiteral("cadre sans nom"));
  if (in.Failed()) return refuse(in.Error());
  // The module's lines have no total here as in a `.shm` block, so the reader's position tells
  // where the optional comment may begin.
  int next = in.Position();
  if (next < lines.size()) {
    if (lines[next] != QLatin1String(kCommentHeader)) {
      // Trailing empty lines are harmless; anything else is not this format.
      for (int i = next; i < lines.size(); ++i)
        if (!lines[i].trimmed().isEmpty()) return refuse(QStringLiteral("ligne en trop : ") + lines[i]);
    } else {
      // The comment runs to the first empty line or the end of the file; what follows an empty
      // line is not read.
      for (++next; next < lines.size() && !lines[next].isEmpty(); ++next) c.Comment << lines[next];
    }
  }
  if (moduleIndex == 1 || moduleIndex == 2) {
    TCycleObjectiveFields& f = c.Fields();
    const TObjective& o = c.Slots[ObjectiveSlotOfCode(moduleIndex == 1 ? c.Inton.Activite : c.Melo.Polyphonie)];
    f.Event = o.Count;
    f.Time = o.Time;
  }
  return c;
}

// ---------------------------------------------------------------- curricula

QStringList ShmFileLines(const QString& name, const QStringList& instruments, const QStringList& comment,
                         const QStringList& cadres, const TCycleLookup& lookup) {
  // Six lines form the head: format header, name, instruments, comment, number of entries and the
  // entries. ReadShmFile finds them by position and checks the number against the list.
  QStringList l{QLatin1String(kShmHeader), name, ToCommaText(instruments), ToCommaText(comment),
                Num(cadres.size()), ToCommaText(cadres)};
  for (const QString& entry : cadres) {
    const int digit = ModuleDigitOfEntry(entry);
    // An entry without a module table stays in the list and in the count but gets no block.
    // ReadShmFile skips the same entries when it pairs blocks with them.
    if (digit < 1 || digit > 4) continue;
    l << ShmBlockHeader(digit - 1);
    const std::optional<TExchangeCycle> cycle = lookup ? lookup(digit - 1, CycleNameFromEntry(entry)) : std::nullopt;
    // A cycle that is not found still gets its header and one marker line, because blocks are
    // matched to entries by order alone.
    if (cycle && cycle->Module == digit - 1)
      l << ShmCycleLines(*cycle);
    else
      l << QString::fromUtf8(kMissingCycleLine);
  }
  return l;
}

std::optional<TShmFile> ReadShmFile(const QStringList& input, QString* why) {
  auto refuse = [&](const QString& reason) {
    if (why) *why = reason;
    return std::nullopt;
  };
  const QStringList& lines = input;
  if (lines.isEmpty() || lines[0] != QLatin1String(kShmHeader)) return refuse(QLatin1String(kInvalidExchangeFile));
  if (lines.size() < 6) return refuse(QStringLiteral("en-tête tronqué"));

  TShmFile file;
  file.Name = lines[1];
  file.Instruments = FromCommaText(lines[2]);
  file.Comment = FromCommaText(lines[3]);
  bool ok = false;
  const int count = lines[4].trimmed().toInt(&ok);
  file.Cadres = FromCommaText(lines[5]);
  if (file.Name.trimmed().isEmpty()) return refuse(QStringLiteral("schéma sans nom"));
  // The count is stored beside the list, so a cut or badly split list shows up here.
  if (!ok || count != file.Cadres.size()) return refuse(QStringLiteral("nombre de cadres faux"));

  // The blocks: each from its "[" line to the line before the next one.
  QList<QStringList> blocks;
  for (int i = 6; i < lines.size(); ++i) {
    if (lines[i].startsWith(QLatin1Char('[')))
      blocks.append(QStringList{lines[i]});
    else if (blocks.isEmpty())
      return refuse(QStringLiteral("ligne hors bloc : ") + lines[i]);
    else
      blocks.last() << lines[i];
  }

  // Index of the next unused block. Entries and blocks advance together, so the order of the
  // file's list must be that of its blocks.
  int b = 0;
  for (const QString& entry : file.Cadres) {
    const int digit = ModuleDigitOfEntry(entry);
    if (digit < 1 || digit > 4) continue;
    if (b >= blocks.size()) return refuse(QStringLiteral("bloc manquant pour ") + entry);
    QStringList& block = blocks[b++];
    // Blank lines after the last block are no part of it; its own last line
    // may be empty (no groups, no patterns).
    if (b == blocks.size()) {
      // The wanted length includes the header: 2 for a missing cycle, 9 for an interval cycle.
      // Trimming stops there, so an empty last data line survives while the blanks after it go.
      const int wanted = block.size() > 1 && block[1] == QString::fromUtf8(kMissingCycleLine)
                             ? 2
                             : 1 + (digit >= 1 && digit <= 4 ? kShmBlockLines[digit - 1] : 0);
      while (block.size() > wanted && block.last().trimmed().isEmpty()) block.removeLast();
    }
    TShmBlock out;
    out.Header = block[0];
    out.Module = ModuleIndexFromName(out.Header);
    out.EntryName = CycleNameFromEntry(entry);
    out.Lines = block.mid(1);
    // The header must name the module that the entry's digit stands for; this catches blocks that
    // were swapped or left out.
    if (out.Module != digit - 1) return refuse(QStringLiteral("bloc inattendu : ") + out.Header);
    if (out.Lines == QStringList{QString::fromUtf8(kMissingCycleLine)}) {
      // A missing cycle is accepted: the block is kept with this mark and a default Cycle, so
      // users of the result must test it first.
      out.Missing = true;
    } else {
      QString reason;
      const std::optional<TExchangeCycle> cycle = ReadShmCycleLines(out.Module, out.Lines, &reason);
      if (!cycle) return refuse(out.Header + QLatin1Char(' ') + out.EntryName + QLatin1String(" : ") + reason);
      // Letter case may differ between the list and the block, as names are looked up without
      // regard to it. The cycle keeps the block's own spelling.
      if (cycle->Name().compare(out.EntryName, Qt::CaseInsensitive) != 0)
        return refuse(QStringLiteral("le bloc de ") + out.EntryName + QStringLiteral(" décrit ") + cycle->Name());
      out.Cycle = *cycle;
    }
    file.Blocks.append(out);
  }
  // Blocks left over have no entry, so the list and the blocks do not belong together.
  if (b != blocks.size()) return refuse(QStringLiteral("blocs en trop"));
  if (file.Blocks.isEmpty())
    for (int i = 6; i < lines.size(); ++i)
      if (!lines[i].trimmed().isEmpty()) return refuse(QStringLiteral("ligne en trop : ") + lines[i]);
  return file;
}

// ---------------------------------------------------------------- text export

QString TextExportCycleRow(const TExchangeCycle& c) {
  // Builds one line with the fields in a fixed order for each module. Unlike the exchange files,
  // it leaves out the objective: neither Event nor Time is written.
  QStringList f;
  switch (c.Module) {
    case 0: {
      const TInterCycleRow& r = c.Inter;
      // With Sens set the last field carries the fixed text instead of the groups, so the number
      // of fields stays at six.
      f << r.Nom << BoolText(r.Sens) << BoolText(r.Harmonie) << Num(r.Tempo) << Num(r.CountGroup)
        << (r.Sens ? QLatin1String(kNoGroupsLine) : GroupWordsToText(r.CountGroup, UnpackGroupWords(r.DataGroup)));
      break;
    }
    case 1: {
      const TIntonCycleRow& r = c.Inton;
      f << r.Nom << Num(r.Cle) << Num(r.Activite) << Num(r.LowNote) << Num(r.HighNote) << Num(r.StartNote)
        << Num(r.Mode) << Num(r.Tonic) << Num(r.ISelect) << Num(r.Tempo) << Num(r.LineUp) << Num(r.LineDown);
      break;
    }
    case 2: {
      const TMeloCycleRow& r = c.Melo;
      f << r.Nom << Num(r.Cle) << Num(r.Polyphonie) << Num(r.LowNote) << Num(r.HighNote) << Num(r.CountStartNotes)
        << Num(r.CountFinalNotes) << Num(r.Mode) << Num(r.Tonic) << Num(r.ISelect) << Num(r.Tempo) << Num(r.Overlaps)
        << Num(r.LineUp) << Num(r.LineDown);
      break;
    }
    case 3: {
      const TRythmoCycleRow& r = c.Rythmo;
      f << r.Nom << (r.Dictee ? QStringLiteral("-1") : QStringLiteral("0")) << Num(r.StartTolerance)
        << Num(r.EndTolerance) << Num(r.CountPattern) << Num(r.NumBar) << Num(r.WorkParam) << ToCommaText(r.PatternName)
        << PatternHex(r);
      break;
    }
    default: return QString::fromUtf8(kMissingCycleLine);
  }
  return f.join(kProgressSeparator);
}

bool ExportCurriculumAsText(const QString& folder, const QString& name, const QStringList& instruments,
                            const QStringList& comment, const QStringList& cadres, const TCycleLookup& lookup,
                            QString* error) {
  // In module order, so that `rows[m]` and the entry digit minus 1 refer to the same list.
  static const char* const kFiles[] = {"SchemInter.adb", "SchemInton.adb", "SchemMelo.adb", "SchemRythmo.adb"};
  if (!QDir().mkpath(folder)) {
    if (error) *error = QStringLiteral("Ne peut créer le dossier de sortie");
    return false;
  }
  const QString curriculaFile = folder + QLatin1String("/SchemasDirector.adb");
  std::array<QStringList, 4> rows;
  // The existing lists are read before anything is written, so an unreadable file ends the export
  // with all of them unchanged. A file that does not exist starts as an empty list.
  for (int m = 0; m < 4; ++m) {
    const QString path = folder + QLatin1Char('/') + QLatin1String(kFiles[m]);
    if (QFile::exists(path)) {
      const std::optional<QStringList> lines = ReadExchangeFile(path, error);
      if (!lines) return false;
      rows[m] = *lines;
    }
  }
  QStringList entries;
  for (const QString& entry : cadres) {
    const int digit = ModuleDigitOfEntry(entry);
    int line = 0;
    if (digit >= 1 && digit <= 4) {
      QStringList& list = rows[digit - 1];
      line = IndexOfCycleInList(entry, list);
      if (line == 0) {
        const std::optional<TExchangeCycle> cycle = lookup ? lookup(digit - 1, CycleNameFromEntry(entry)) : std::nullopt;
        // A cycle that cannot be found is appended as the marker line, so the entry still has a
        // line to refer to.
        list << (cycle && cycle->Module == digit - 1 ? TextExportCycleRow(*cycle) : QString::fromUtf8(kMissingCycleLine));
        line = static_cast<int>(list.size());
      }
    }
    // Each entry is written as entry=line; an entry without a module list gets 0.
    entries << entry + QLatin1Char('=') + QString::number(line);
  }
  const QString curriculumRow = QStringList{name, Num(cadres.size()), entries.join(QLatin1Char(',')),
                                            ToCommaText(instruments), ToCommaText(comment)}
                                    .join(kProgressSeparator);
  QStringList curricula;
  if (QFile::exists(curriculaFile)) {
    const std::optional<QStringList> lines = ReadExchangeFile(curriculaFile, error);
    if (!lines) return false;
    curricula = *lines;
  }
  // The cycle lists are written first and the curriculum row last, so the line numbers it holds
  // already exist in the files. Each file is replaced on its own: after a failure, those written
  // before it keep their new lines and the curriculum row is not added.
  for (int m = 0; m < 4; ++m)
    if (!WriteExchangeFile(folder + QLatin1Char('/') + QLatin1String(kFiles[m]), rows[m], error)) return false;
  return WriteExchangeFile(curriculaFile, curricula << curriculumRow, error);
}

}  // namespace vocaris
