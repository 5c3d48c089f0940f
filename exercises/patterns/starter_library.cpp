/*
 * Turns a line-based text into patterns, series, cycles and curricula, then stores them through
 * the data module and the curriculum store. `TReader::Read` gathers the fields of one block at a
 * time and interprets them when its `end` line arrives, handing the block to the reader for its
 * kind. Definitions must come before their use: categories before the patterns and series that
 * name them, patterns before cycles, cycles before curricula. Reading stops at the first error,
 * which is reported with a line number. Writing is a separate step that follows the same order of
 * dependence, so a library is complete in memory before a base is touched.
 */
#include "exercises/patterns/starter_library.h"

#include <QFile>
#include <QRegularExpression>
#include <cmath>

#include "curriculum/curriculum_model.h"
#include "curriculum/curriculum_store.h"
#include "curriculum/exchange_files.h"
#include "foundation/general_helpers.h"

namespace vocaris {

namespace {

constexpr int kStarterNameLength = 15;
// The error text in `TReader::Read` spells out this 12, so the two have to change together.
constexpr int kStarterCategoryLength = 12;
// The rhythm cycle's display word as the editor's panel starts it: the
// value size 9 and every display flag.
constexpr uint32_t kStarterCycleDisplay = 9u * 256u + 127u;

// The position in this string carries meaning twice: `RowOfValue` uses it as an offset within a
// family of six rows, and `ReadStarterValue` as the number of times 1536 is halved. Reordering the
// letters would change both. An unlisted letter gives -1, which a caller must exclude before
// shifting by it.
int BaseValueIndex(QChar letter) {
  static const QString kLetters = QStringLiteral("whqest");
  return static_cast<int>(kLetters.indexOf(letter));
}

// One signature in the three forms its users need: the fraction played, the pair stored in a
// pattern row and the pair stored in a series row. The stored pairs equal the fraction except for
// C and C|, where a zero denominator marks a code and the two rows use different code numbers.
struct TTime {
  int BarTicks = 0;
  uint8_t Numerator = 4, Denominator = 4;  // the fraction played
  uint8_t PatternNumera = 4, PatternDenomina = 4;
  uint8_t SerieNumera = 4, SerieDenomina = 4;
};

// Gives the bar length and all three forms of a signature, or nothing when the text is not one.
std::optional<TTime> ReadTime(const QString& text) {
  TTime t;
  if (text == QLatin1String("C")) {
    // Both signs last 1536 ticks. C is played as 4/4 and stored as 3/0 in a pattern but 1/0 in a
    // series; C| is played as 2/2 and stored as 4/0 and 2/0.
    t = {1536, 4, 4, 3, 0, 1, 0};
  } else if (text == QLatin1String("C|")) {
    t = {1536, 2, 2, 4, 0, 2, 0};
  } else {
    static const QRegularExpression fraction(QStringLiteral("^(\\d{1,2})/(\\d{1,2})$"));
    const QRegularExpressionMatch m = fraction.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const int n = m.captured(1).toInt();
    const int d = m.captured(2).toInt();
    // `d & (d - 1)` is zero just for powers of two, so 1, 2, 4, 8, 16 and 32 pass. Each of them
    // divides 1536, which keeps the bar length below a whole number: 3/4 gives 3 * 1536 / 4 = 1152
    // ticks.
    if (n < 1 || n > 24 || d < 1 || d > 32 || (d & (d - 1)) != 0) return std::nullopt;
    const auto un = static_cast<uint8_t>(n);
    const auto ud = static_cast<uint8_t>(d);
    t = {n * 1536 / d, un, ud, un, ud, un, ud};
  }
  return t;
}

// "q" -> 3, "h." -> 8, "3q" -> 15: the pattern row of a beat value.
int RowOfValue(const QString& token) {
  // Rows run in three families of six: plain 1 to 6, dotted 7 to 12, triplet 13 to 18. Zero means
  // no row, which is also the answer for a double dot or a dotted triplet, as the grid has no row
  // for them.
  QString t = token;
  int family = 0;
  if (t.startsWith(QLatin1Char('3'))) {
    family = 2;
    t.remove(0, 1);
  }
  if (t.endsWith(QLatin1Char('.'))) {
    if (family != 0 || t.endsWith(QLatin1String(".."))) return 0;
    family = 1;
    t.chop(1);
  }
  if (t.size() != 1) return 0;
  const int index = BaseValueIndex(t.at(0));
  return index < 0 ? 0 : family * 6 + index + 1;
}

// Holds the state that lasts across blocks: the current date and the categories declared so far.
// One reader serves one text, because neither is reset by `Read`.
class TReader {
public:
  explicit TReader(QString* error) : error_(error) {}

  // Returns false so that a caller can report and leave in one statement. The error pointer may be
  // null, in which case the reason is dropped.
  bool Fail(int line, const QString& why) {
    if (error_) *error_ = QStringLiteral("line %1: %2").arg(line).arg(why);
    return false;
  }

  bool Read(const QString& text, TStarterLibrary& out);

private:
  // A block as collected, before its meaning is checked. Each field keeps its own line number so
  // that an error found at `end` still points to the line that caused it.
  struct TBlock {
    QString Kind, Name;
    int FirstLine = 0;
    QList<std::pair<int, std::pair<QString, QString>>> Fields;  // line, keyword, value
  };

  bool CheckName(const TBlock& b, int limit) {
    if (b.Name.isEmpty() || b.Name.size() > limit)
      return Fail(b.FirstLine, QStringLiteral("a name of 1 to %1 characters is needed").arg(limit));
    return true;
  }
  bool ReadCommon(const TBlock& b, int line, const QString& key, const QString& value, int& level,
                  QString& category, QString& comment, bool& handled);
  bool ReadPattern(const TBlock& b, TStarterPattern& p);
  bool ReadSeries(const TBlock& b, TStarterSeries& s);
  bool ReadCycle(const TBlock& b, const TStarterLibrary& lib, TStarterCycle& c);
  bool ReadCurriculum(const TBlock& b, const TStarterLibrary& lib, TStarterCurriculum& c);

  QString* error_;
  // Today's date applies until a `date` line replaces it. That line affects the patterns and
  // series that follow, not those already read.
  QDate date_ = QDate::currentDate();
  QStringList categories_;
};

// Handles the three keywords patterns and series share. The result and `handled` say different
// things: false means an error was reported, while true with `handled` false means the caller must
// interpret the keyword itself. Callers therefore test the result first.
bool TReader::ReadCommon(const TBlock& b, int line, const QString& key, const QString& value, int& level,
                         QString& category, QString& comment, bool& handled) {
  handled = true;
  if (key == QLatin1String("level")) {
    bool ok = false;
    level = value.toInt(&ok);
    if (!ok || level < -1 || level > 200) return Fail(line, QStringLiteral("a level is -1 to 200"));
  } else if (key == QLatin1String("category")) {
    if (!categories_.contains(value)) return Fail(line, QStringLiteral("unknown category ") + value);
    category = value;
  } else if (key == QLatin1String("comment")) {
    // Repeated comment lines build one text, joined by CR LF.
    comment = comment.isEmpty() ? value : comment + QStringLiteral("\r\n") + value;
  } else {
    handled = false;
  }
  Q_UNUSED(b);
  return true;
}

// Fills both forms of a pattern: the grid in `p.Pattern`, which cycles pack again later, and the
// row with its blobs, which goes into the base.
bool TReader::ReadPattern(const TBlock& b, TStarterPattern& p) {
  if (!CheckName(b, kStarterNameLength)) return false;
  p.Row.Name = b.Name;
  p.Row.Date = QDateTime(date_, QTime(12, 0));
  bool timed = false;
  bool marked = false;
  for (const auto& [line, field] : b.Fields) {
    const auto& [key, value] = field;
    bool handled = false;
    if (!ReadCommon(b, line, key, value, p.Row.Niveau, p.Row.Categorie, p.Row.Commentaire, handled)) return false;
    if (handled) continue;
    const QStringList words = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (key == QLatin1String("time")) {
      const std::optional<TTime> t = ReadTime(value);
      if (!t) return Fail(line, QStringLiteral("no time signature: ") + value);
      p.Pattern.Numerator = t->Numerator;
      p.Pattern.Denominator = t->Denominator;
      p.Row.Numera = t->PatternNumera;
      p.Row.Denomina = t->PatternDenomina;
      timed = true;
    } else if (key == QLatin1String("keep") || key == QLatin1String("develop")) {
      const bool develop = key == QLatin1String("develop");
      for (const QString& w : words) {
        // A figure is written value/column. For example "3q/2" gives row 15 and column 2, hence
        // `Grid[14][1]`. A missing slash or one in first place leaves the row at 0, which the test
        // below refuses.
        const int slash = static_cast<int>(w.indexOf(QLatin1Char('/')));
        const int row = slash > 0 ? RowOfValue(w.left(slash)) : 0;
        bool ok = false;
        const int column = slash > 0 ? w.mid(slash + 1).toInt(&ok) : 0;
        // Triplet rows, those above 12, accept columns 1 and 2; the other rows accept 1 to 9.
        if (row == 0 || !ok || column < 1 || column > 9 || (row > 12 && column > 2))
          return Fail(line, QStringLiteral("no figure ") + w);
        TFigureCell& cell = p.Pattern.Grid[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)];
        // The editor refuses the same marks.
        if (develop && (column == 1 || cell.NoDevelop)) return Fail(line, QStringLiteral("cannot develop ") + w);
        (develop ? cell.DevelopMark : cell.KeepMark) = 1;
        // Some triplet cells have a partner in another row that must carry the same mark. If the
        // partner cannot be developed it is skipped quietly, whereas the cell named in the text
        // would have been refused.
        if (const int linked = LinkedTripletRow(row, column)) {
          TFigureCell& other = p.Pattern.Grid[static_cast<size_t>(linked - 1)][static_cast<size_t>(column - 1)];
          if (!develop || !other.NoDevelop) (develop ? other.DevelopMark : other.KeepMark) = 1;
        }
        marked = true;
      }
    } else if (key == QLatin1String("rests")) {
      for (const QString& w : words) {
        const QStringList parts = w.split(QLatin1Char(':'));
        const std::optional<TStarterValue> v = parts.size() == 2 ? ReadStarterValue(parts[0]) : std::nullopt;
        const int rule = parts.size() == 2 ? parts[1].toInt() : 0;
        float remainder = 0;
        // The value must match a single duration code exactly, so a remainder is refused. Rests
        // such as "rq" get code 0 here, because the rule is written with the plain value, as in
        // "q:2". A rule that is not a number reads as 0 and fails the range test.
        const int code = v && !v->Rest ? LargestValueInShortDuration(v->Ticks, remainder) : 0;
        if (code < 1 || code > 24 || remainder != 0 || rule < 1 || rule > 2)
          return Fail(line, QStringLiteral("no rest rule ") + w);
        p.Pattern.Rests[static_cast<size_t>(code - 1)] = static_cast<uint8_t>(rule);
      }
    } else if (key == QLatin1String("ties")) {
      for (const QString& w : words) {
        if (w == QLatin1String("all")) {
          // This sets the whole array, including index 0, which a column number cannot reach
          // because those start at 2.
          p.Pattern.Ties.fill(1);
          continue;
        }
        bool ok = false;
        const int column = w.toInt(&ok);
        if (!ok || column < 2 || column > 9) return Fail(line, QStringLiteral("no tie column ") + w);
        p.Pattern.Ties[static_cast<size_t>(column - 1)] = 1;
      }
    } else {
      return Fail(line, QStringLiteral("unknown keyword ") + key);
    }
  }
  // These checks wait until the fields are done because their order in the block is free.
  if (!timed) return Fail(b.FirstLine, QStringLiteral("the pattern has no time signature"));
  if (!marked || PatternDepths(p.Pattern.Grid).Keep == TFamilyDepths{})
    return Fail(b.FirstLine, QStringLiteral("the pattern keeps no figure"));
  // Packing comes last so that the blobs reflect the finished grid, rests and ties.
  const TPatternRowBlobs blobs = PackPatternBlobs(p.Pattern);
  p.Row.ValPat = blobs.ValPat;
  p.Row.SilNote = blobs.SilNote;
  p.Row.Tied = blobs.Tied;
  return true;
}

// Reads a series and proves that each bar is exactly full. The time signature must precede the
// bars, since its tick count is what they are measured against.
bool TReader::ReadSeries(const TBlock& b, TStarterSeries& s) {
  if (!CheckName(b, kStarterNameLength)) return false;
  s.Row.Name = b.Name;
  s.Row.Date = date_;
  std::optional<TTime> time;
  for (const auto& [line, field] : b.Fields) {
    const auto& [key, value] = field;
    bool handled = false;
    if (!ReadCommon(b, line, key, value, s.Row.Niveau, s.Row.Categorie, s.Row.Commentaire, handled)) return false;
    if (handled) continue;
    if (key == QLatin1String("time")) {
      time = ReadTime(value);
      if (!time) return Fail(line, QStringLiteral("no time signature: ") + value);
      s.Row.Numera = time->SerieNumera;
      s.Row.Denomina = time->SerieDenomina;
      s.BarTicks = time->BarTicks;
    } else if (key == QLatin1String("tempo")) {
      bool ok = false;
      s.Row.Tempo = value.toInt(&ok);
      if (!ok || s.Row.Tempo < 20 || s.Row.Tempo > 255) return Fail(line, QStringLiteral("a tempo is 20 to 255"));
    } else if (key == QLatin1String("bars")) {
      if (!time) return Fail(line, QStringLiteral("the time signature comes before the bars"));
      // Empty parts are kept on purpose: a doubled or trailing bar line yields a bar of 0 ticks
      // and is refused below. In 3/4, "q q q" adds up to 3 * 384 = 1152 and passes. Several `bars`
      // lines continue the same series.
      for (const QString& bar : value.split(QLatin1Char('|'))) {
        double filled = 0;
        for (const QString& w : bar.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
          const std::optional<TStarterValue> v = ReadStarterValue(w);
          // The list counts its items from 1, so the item at `Count` is the last one appended. The
          // rest test below therefore also catches a rest that ends one bar followed by a rest
          // that starts the next.
          if (!v) return Fail(line, QStringLiteral("no value ") + w);
          // Two rests in a row would be stored as they are but played as one.
          if (v->Rest && s.List.Count > 0 && s.List.Items[s.List.Count].Flag != 0)
            return Fail(line, QStringLiteral("write two rests in a row as one: ") + w);
          if (!s.List.Append(v->Ticks, v->Rest)) return Fail(line, QStringLiteral("too many values"));
          filled += v->Ticks;
        }
        if (std::abs(filled - s.BarTicks) > 0.01)
          return Fail(line, QStringLiteral("bar %1 holds %2 ticks, not %3").arg(s.Bars + 1).arg(filled).arg(s.BarTicks));
        ++s.Bars;
      }
    } else {
      return Fail(line, QStringLiteral("unknown keyword ") + key);
    }
  }
  if (s.Bars == 0) return Fail(b.FirstLine, QStringLiteral("the series has no bar"));
  // This limit belongs to the stored form and is separate from the one `Append` enforces while the
  // list grows.
  if (s.List.Count > 100) return Fail(b.FirstLine, QStringLiteral("a stored series holds at most 100 values"));
  s.Row.Serie = PackSerieBlob(s.List);
  s.Row.Size = SerieBlobSize(s.Row.Serie);
  return true;
}

// Builds a cycle row from patterns already in `lib`. Keywords left out keep the values set at the
// start: 3 bars, tolerances of 100 and a tempo of 70.
bool TReader::ReadCycle(const TBlock& b, const TStarterLibrary& lib, TStarterCycle& c) {
  if (!CheckName(b, kStarterNameLength)) return false;
  TRythmoCycleRow& r = c.Row;
  r.Nom = b.Name;
  r.NumBar = 3;
  r.StartTolerance = r.EndTolerance = 100;
  uint32_t tempo = 70;
  std::vector<TPatternPack> records;
  for (const auto& [line, field] : b.Fields) {
    const auto& [key, value] = field;
    // Each branch with a number clears this on a bad value, and the shared test after the chain
    // reports it. Name and keyword errors return directly with their own text.
    bool ok = true;
    if (key == QLatin1String("activity")) {
      if (value != QLatin1String("reading") && value != QLatin1String("dictation"))
        return Fail(line, QStringLiteral("the activity is reading or dictation"));
      r.Dictee = value == QLatin1String("dictation");
    } else if (key == QLatin1String("tempo")) {
      tempo = value.toUInt(&ok);
      ok = ok && tempo >= 20 && tempo <= 255;
    } else if (key == QLatin1String("bars")) {
      r.NumBar = value.toInt(&ok);
      ok = ok && r.NumBar >= 1 && r.NumBar <= 12;
    } else if (key == QLatin1String("series")) {
      // A number kept in `Event`, not the name of a series block; nothing is looked up.
      r.Event = value.toInt(&ok);
      ok = ok && r.Event >= 1;
    } else if (key == QLatin1String("tolerance")) {
      const QStringList w = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
      bool ok2 = false;
      r.StartTolerance = w.value(0).toUInt(&ok);
      r.EndTolerance = w.value(1).toUInt(&ok2);
      // The end of a cycle is never more lenient than its start.
      ok = ok && ok2 && w.size() == 2 && r.EndTolerance <= r.StartTolerance;
    } else if (key == QLatin1String("patterns")) {
      for (const QString& raw : value.split(QLatin1Char(','))) {
        const QString name = raw.trimmed();
        // The comparison respects case, so the name must be written as in the pattern's block.
        // Record and name are appended together, which keeps the two lists in the same order and
        // of equal length; a pattern named twice is packed twice.
        const auto found = std::find_if(lib.Patterns.begin(), lib.Patterns.end(),
                                        [&](const TStarterPattern& p) { return p.Row.Name == name; });
        if (found == lib.Patterns.end()) return Fail(line, QStringLiteral("unknown pattern ") + name);
        records.push_back(PackPatternRecord(found->Pattern));
        r.PatternName << name;
      }
    } else {
      return Fail(line, QStringLiteral("unknown keyword ") + key);
    }
    if (!ok) return Fail(line, QStringLiteral("wrong value for ") + key);
  }
  if (records.empty()) return Fail(b.FirstLine, QStringLiteral("the cycle has no pattern"));
  r.CountPattern = static_cast<int>(records.size());
  r.Patterns = PackCyclePatterns(records);
  // The tempo sits above the low 16 bits, which hold the display word. At tempo 70 this is 70 *
  // 65536 + 2431 = 4589951. The limit of 255 keeps the tempo within one byte.
  r.WorkParam = tempo * 65536u + kStarterCycleDisplay;
  return true;
}

// Collects cycle names in the order given, repeats included. Each must match a cycle already read,
// because the curriculum refers to its cycles by name alone.
bool TReader::ReadCurriculum(const TBlock& b, const TStarterLibrary& lib, TStarterCurriculum& c) {
  if (!CheckName(b, kCurriculumNameLength)) return false;
  c.Name = b.Name;
  for (const auto& [line, field] : b.Fields) {
    const auto& [key, value] = field;
    if (key == QLatin1String("comment")) {
      c.Comment = c.Comment.isEmpty() ? value : c.Comment + QStringLiteral("\r\n") + value;
    } else if (key == QLatin1String("cycles")) {
      for (const QString& raw : value.split(QLatin1Char(','))) {
        const QString name = raw.trimmed();
        if (std::none_of(lib.Cycles.begin(), lib.Cycles.end(),
                         [&](const TStarterCycle& cycle) { return cycle.Row.Nom == name; }))
          return Fail(line, QStringLiteral("unknown cycle ") + name);
        c.Cycles << name;
      }
    } else {
      return Fail(line, QStringLiteral("unknown keyword ") + key);
    }
  }
  if (c.Cycles.isEmpty()) return Fail(b.FirstLine, QStringLiteral("the curriculum has no cycle"));
  return true;
}

// Works in two states, outside a block and inside one. `out` grows block by block, so after a
// failure it holds a partial library that the caller has to discard.
bool TReader::Read(const QString& text, TStarterLibrary& out) {
  const QStringList lines = text.split(QLatin1Char('\n'));
  std::optional<TBlock> block;
  QStringList names;
  for (int i = 0; i < lines.size(); ++i) {
    const int number = i + 1;
    QString line = lines[i];
    // A hash starts a comment anywhere in a line, so names and values cannot contain one. The trim
    // that follows also removes the carriage return of CR LF files.
    if (const qsizetype hash = line.indexOf(QLatin1Char('#')); hash >= 0) line.truncate(hash);
    line = line.trimmed();
    if (line.isEmpty()) continue;
    // The keyword ends at the first blank; a tab does not separate it from its value.
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    const QString key = space < 0 ? line : line.left(space);
    const QString value = space < 0 ? QString() : line.mid(space + 1).trimmed();
    if (!block) {
      if (key == QLatin1String("category")) {
        if (value.isEmpty() || value.size() > kStarterCategoryLength || categories_.contains(value))
          return Fail(number, QStringLiteral("a new category of 1 to 12 characters is needed"));
        categories_ << value;
        out.Categories << value;
      } else if (key == QLatin1String("date")) {
        date_ = QDate::fromString(value, Qt::ISODate);
        if (!date_.isValid()) return Fail(number, QStringLiteral("a date is written YYYY-MM-DD"));
      } else if (key == QLatin1String("pattern") || key == QLatin1String("series") || key == QLatin1String("cycle") ||
                 key == QLatin1String("curriculum")) {
        // The kind is part of the tag, so a pattern and a series may share a name, but two
        // patterns whose names differ just in case may not.
        const QString tag = key + QLatin1Char(':') + value.toLower();
        if (names.contains(tag)) return Fail(number, QStringLiteral("a second %1 named %2").arg(key, value));
        names << tag;
        block = TBlock{key, value, number, {}};
      } else {
        return Fail(number, QStringLiteral("unknown keyword ") + key);
      }
      continue;
    }
    // Inside a block anything but `end` is stored unchecked. If an `end` is forgotten, the next
    // block's heading becomes a field and is refused as an unknown keyword once an `end` arrives.
    if (key != QLatin1String("end")) {
      block->Fields.append({number, {key, value}});
      continue;
    }
    bool ok = false;
    if (block->Kind == QLatin1String("pattern")) {
      TStarterPattern p;
      ok = ReadPattern(*block, p);
      if (ok) out.Patterns.push_back(std::move(p));
    } else if (block->Kind == QLatin1String("series")) {
      TStarterSeries s;
      ok = ReadSeries(*block, s);
      if (ok) out.Series.push_back(std::move(s));
    } else if (block->Kind == QLatin1String("cycle")) {
      TStarterCycle c;
      // Passing `out` itself is what limits cycles and curricula to names defined earlier in the
      // text.
      ok = ReadCycle(*block, out, c);
      if (ok) out.Cycles.push_back(std::move(c));
    } else {
      TStarterCurriculum c;
      ok = ReadCurriculum(*block, out, c);
      if (ok) out.Curricula.push_back(std::move(c));
    }
    if (!ok) return false;
    block.reset();
  }
  if (block) return Fail(block->FirstLine, QStringLiteral("the block has no end"));
  return true;
}

}  // namespace

std::optional<int> StarterBarTicks(const QString& time) {
  const std::optional<TTime> t = ReadTime(time);
  return t ? std::optional<int>(t->BarTicks) : std::nullopt;
}

// The order within a token is fixed: rest, triplet, letter, dots. Ticks start from 1536 for "w"
// and halve with each letter, so "q" is 384, "e." is 192 * 1.5 = 288 and "3e" is 192 * 2 / 3 =
// 128. A triplet with dots is refused.
std::optional<TStarterValue> ReadStarterValue(const QString& token) {
  static const QRegularExpression value(QStringLiteral("^(r?)(3?)([whqest])(\\.{0,2})$"));
  const QRegularExpressionMatch m = value.match(token);
  if (!m.hasMatch()) return std::nullopt;
  TStarterValue v;
  v.Rest = !m.captured(1).isEmpty();
  v.Ticks = static_cast<float>(1536 >> BaseValueIndex(m.captured(3).at(0)));
  const qsizetype dots = m.captured(4).size();
  if (dots == 1) v.Ticks *= 1.5f;
  if (dots == 2) v.Ticks *= 1.75f;
  if (!m.captured(2).isEmpty()) {
    if (dots != 0) return std::nullopt;
    v.Ticks = v.Ticks * 2 / 3;
  }
  // Later sums and code lookups count on whole ticks. The present letters all meet this, the
  // shortest being "3t" with 48 * 2 / 3 = 32; the test guards a change to the letters or factors.
  if (v.Ticks < 8 || v.Ticks != std::floor(v.Ticks)) return std::nullopt;
  return v;
}

// The library is handed out only after a full read, so a caller does not see a partial one.
std::optional<TStarterLibrary> ReadStarterLibrary(const QString& text, QString* error) {
  TStarterLibrary library;
  TReader reader(error);
  if (!reader.Read(text, library)) return std::nullopt;
  return library;
}

std::optional<TStarterLibrary> ReadStarterLibraryFile(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("cannot read ") + path;
    return std::nullopt;
  }
  return ReadStarterLibrary(QString::fromUtf8(file.readAll()), error);
}

// Stops at the first row that fails and names it in the error; rows written before that are not
// taken back here. Categories that exist already are accepted, while a pattern, series, cycle or
// curriculum has to be newly stored under its own name.
bool WriteStarterLibrary(const TStarterLibrary& library, TDataModule2& data, TCurriculumStore& store,
                         QString* error) {
  auto fail = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  for (const QString& category : library.Categories)
    if (!data.CategoryExists(category) && !data.AddCategory(category)) return fail(QStringLiteral("category ") + category);
  for (const TStarterPattern& p : library.Patterns)
    if (data.InsertPattern(p.Row) != TPostResult::Posted) return fail(QStringLiteral("pattern ") + p.Row.Name);
  for (const TStarterSeries& s : library.Series)
    if (data.InsertSerie(s.Row) != TPostResult::Posted) return fail(QStringLiteral("series ") + s.Row.Name);
  for (const TStarterCycle& c : library.Cycles) {
    TExchangeCycle cycle;
    // The same module number is given to `AddCycle` below, so that the curriculum entries and the
    // stored cycles agree.
    cycle.Module = 3;
    cycle.Rythmo = c.Row;
    TCycleExtras extras;
    extras.Category.clear();
    QString stored;
    // The store reports the name it used. A different one counts as failure, because the curricula
    // written next refer to cycles by the name in the text.
    if (store.StoreCycle(cycle, c.Row.Nom, extras, &stored) != TStoreResult::Stored || stored != c.Row.Nom)
      return fail(QStringLiteral("cycle ") + c.Row.Nom);
  }
  for (const TStarterCurriculum& c : library.Curricula) {
    TShemaDirecteur curriculum;
    for (const QString& cycle : c.Cycles) curriculum.AddCycle(3, cycle);
    QString saved;
    if (store.SaveSchema(curriculum, c.Name, {}, c.Comment, false, &saved) != TStoreResult::Stored || saved != c.Name)
      return fail(QStringLiteral("curriculum ") + c.Name);
  }
  return true;
}

}  // namespace vocaris
