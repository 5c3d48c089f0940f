/*
 * Turns numbers, dates, names and note values into the texts and codes that windows and the rhythm
 * arithmetic use. The functions keep no state of their own, but message texts come from
 * GetMessageText and some layouts branch on InterfaceLanguage, so the same call can answer
 * differently after a language change. NameInText wraps a name in direction marks,
 * QuotedNameInText and BeforeName build on it, and PortableFileName takes such marks out again.
 * Durations count 1536ths of a whole note: DurationFromFraction makes them, the LargestValue
 * searches split them into coded values, and ValueCodeDuration turns codes of the 18 scale back
 * into lengths.
 */
#include "foundation/general_helpers.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <cmath>

#include "foundation/message_tables.h"
#include "foundation/numbers.h"

namespace vocaris {

int PercentOf(uint16_t part, uint16_t whole) {
  if (whole == 0) return 0;
  // The factor 100.0 keeps the division in floating point: 2 of 3 is 66.67 and gives 67. A part
  // larger than the whole gives more than 100.
  return static_cast<int>(Round(part * 100.0 / whole));
}

TNoteName TonicIndexFromName(const TNoteName& note) {
  // The position in this list gives the index, so the order matters: a match with 1333, the third
  // entry, gives 3. The texts are those of the current language.
  static constexpr uint32_t kNames[12] = {1330, 1331, 1333, 1334, 1336, 1337,
                                          1338, 1340, 1342, 1343, 1345, 1346};
  TNoteName result = note;
  for (int i = 0; i < 12; ++i) {
    if (note.Name == GetMessageText(kNames[i])) {
      result.Index = static_cast<uint8_t>(i + 1);
      break;
    }
  }
  return result;
}

// The remainder by 7 sends a dayOfWeek of 7 to text 21, just as 0 does.
QString FormatDayDate(TDateTime value) {
  const DecodedDateTime d = DecodeDateTime(value);
  // Weekday texts run Sunday first: 21 Sunday .. 27 Saturday.
  const uint32_t weekday = 21 + static_cast<uint32_t>(d.dayOfWeek % 7);
  return GetMessageText(weekday) + QString::number(d.day) + QLatin1String("  ") + GetMonthName(d.month) +
         QLatin1Char(' ') + QString::number(d.year);
}

QString FormatHourMinute(TDateTime value) {
  const DecodedDateTime d = DecodeDateTime(value);
  const QString minutes = QStringLiteral("%1").arg(d.minute, 2, 10, QLatin1Char('0'));
  if (InterfaceLanguage == 1) return QString::number(d.hour) + QLatin1Char(':') + minutes;
  return QString::number(d.hour) + QLatin1String(" h ") + minutes + QLatin1String(" mn");
}

QString NameInText(const QString& name) {
  const QString trimmed = name.trimmed();
  // Returning before the marks are added keeps the result truly empty, which QuotedNameInText
  // tests for.
  if (trimmed.isEmpty()) return QString();
  return QString(QChar(0x200E)) + QChar(0x2068) + trimmed + QChar(0x2069);
}

// toNextBoundary gives -1 once the end has been passed, which stops the count; an empty text
// counts 0.
int LetterCount(const QString& text) {
  QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (letters.toNextBoundary() > 0) ++count;
  return count;
}

QString LeftLetters(const QString& text, int letters) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  // Counts UTF-16 units, not letters: it holds the last boundary reached, so the cut falls between
  // two letters. A count of 0 or less leaves it at 0 and gives an empty text.
  qsizetype end = 0;
  for (int i = 0; i < letters; ++i) {
    const qsizetype next = finder.toNextBoundary();
    // The text has fewer letters than asked for, so it is returned whole.
    if (next < 0) return text;
    end = next;
  }
  return text.left(end);
}

QString PortableFileName(const QString& title) {
  QString name;
  for (const QChar c : title) {
    const char16_t u = c.unicode();
    // The joiners belong to the words of some scripts; other format
    // characters are marks nobody sees.
    if (c.category() == QChar::Other_Format && u != 0x200C && u != 0x200D) continue;
    // The dash brings its own blanks and simplified() below merges doubled ones: "Report: Anna"
    // becomes "Report -  Anna" here and "Report - Anna" in the end.
    if (u == u':')
      name += QStringLiteral(" - ");
    else if (u < 0x20 || u == 0x7F || c.isSpace() || QStringView(u"\"*/<>?\\|").contains(c))
      name += QLatin1Char(' ');
    else
      name += c;
  }
  // Trimming the end comes after the blanks are merged, and takes off hyphens too, so that a title
  // ending in a colon leaves no dangling dash. A title made only of such characters gives an empty
  // name, which the caller must expect.
  name = name.simplified();
  while (!name.isEmpty() && QStringView(u" .-").contains(name.back())) name.chop(1);
  return name;
}

QString QuotedNameInText(const QString& name) {
  const QString set = NameInText(name);
  if (set.isEmpty()) return set;
  if (InterfaceLanguage == 1) return QChar(0x201C) + set + QChar(0x201D);
  // The no-break spaces keep each quotation mark on the same line as the name.
  return QStringLiteral("\u00AB\u00A0") + set + QStringLiteral("\u00A0\u00BB");
}

QString BeforeName(const QString& lead, const QString& name) {
  // Decomposing splits an accented letter into its base and its accent, and the second left(1)
  // keeps the base: "É" becomes "E" plus an accent, then "e".
  const QString first = name.trimmed().left(1).normalized(QString::NormalizationForm_D).left(1).toLower();
  // The test for an empty text is needed because contains() finds an empty string in every string,
  // which would make a missing name count as a vowel.
  const bool vowel = !first.isEmpty() && QStringLiteral("aeiouy").contains(first);
  // Dropping two characters removes the "e" and the blank: "Le dossier de " becomes "Le dossier
  // d", then the apostrophe and the name follow. A lead with another ending is joined unchanged.
  if (vowel && lead.endsWith(QLatin1String(" de ")))
    return lead.left(lead.size() - 2) + QLatin1Char('\'') + NameInText(name);
  return lead + NameInText(name);
}

// Subtracts clock fields from right to left, borrowing 60 where a field goes negative. It allows
// for a single midnight, so the session must last less than a day.
QString FormatSessionDuration(TDateTime start, TDateTime finish) {
  if (finish == start || start == 0) return QStringLiteral("Session non commencée ");
  const DecodedDateTime s = DecodeDateTime(start);
  const DecodedDateTime e = DecodeDateTime(finish);
  if (s.hour == e.hour && s.minute == e.minute)
    return QString::number(e.second - s.second) + QLatin1String("  ") + GetMessageText(20);

  // The end is on the next day when its day of month is the next one, or
  // smaller at a change of month.
  const int endHour = e.hour + ((e.day == s.day + 1 || e.day < s.day) ? 24 : 0);
  // From 23:50:40 on the 31st to 00:05:10 on the 1st, endHour is 24. Seconds are 10 - 40 = -30, so
  // 30 with a borrow; minutes are 5 - 50 - 1 = -46, so 14 with a borrow; hours are 24 - 23 - 1 =
  // 0. The result is 0 h, 14 mn, 30 s.
  int seconds = e.second - s.second;
  int borrow = 0;
  if (seconds < 0) {
    seconds += 60;
    borrow = 1;
  }
  int minutes = e.minute - s.minute - borrow;
  borrow = 0;
  if (minutes < 0) {
    minutes += 60;
    borrow = 1;
  }
  const int hours = endHour - s.hour - borrow;
  return QString::number(hours) + QLatin1Char(' ') + GetMessageText(18) + QLatin1String("  ") +
         QString::number(minutes) + QLatin1Char(' ') + GetMessageText(19) + QLatin1String("  ") +
         QString::number(seconds) + QLatin1Char(' ') + GetMessageText(20);
}

// Each table row holds message numbers, and the row index is the number of semitones. The suffix
// is used only outside English, where the ordinal's ending is worked out from its number instead.
void GetIntervalName(int interval, QString& text) {
  struct Parts {
    uint16_t ordinal, suffix, quality;
  };
  static constexpr Parts kIntervals[25] = {
      {0, 0, 0},
      {28, 29, 52}, {28, 29, 53}, {30, 31, 52}, {30, 31, 53}, {32, 33, 54}, {32, 33, 51},
      {34, 35, 54}, {36, 37, 52}, {36, 37, 53}, {38, 39, 52}, {38, 39, 53}, {40, 41, 54},
      {42, 39, 52}, {42, 39, 53}, {43, 39, 52}, {43, 39, 53}, {45, 39, 54}, {45, 39, 51},
      {46, 39, 54}, {47, 39, 52}, {47, 39, 53}, {48, 39, 52}, {48, 39, 53}, {49, 39, 54},
  };
  // Higher bits are dropped before the range check: 132 (0x84) is read as 4.
  const int i = interval & 0x7F;
  if (i < 1 || i > 24) return;
  const auto name = [](const Parts& p) {
    if (InterfaceLanguage == 1) {
      // As an English-speaking teacher writes them: the quality first, then
      // the ordinal ("minor 2nd", "augmented 4th", "perfect octave").
      const QString number = GetMessageText(p.ordinal);
      const int n = number.toInt();
      const QString ordinal = n == 8    ? QStringLiteral("octave")
                              : n == 2  ? number + QLatin1String("nd")
                              : n == 3  ? number + QLatin1String("rd")
                                        : number + QLatin1String("th");
      return GetMessageText(p.quality) + QLatin1Char(' ') + ordinal;
    }
    return GetMessageText(p.ordinal) + GetMessageText(p.suffix) + QLatin1Char(' ') + GetMessageText(p.quality);
  };
  // The lambda reads the message tables at each call, so the name follows the current language.
  // The second spelling is appended below and needs this text in place first.
  text = name(kIntervals[i]);
  // The tritones sound the same however they are written: the pupil may have
  // heard, and answered, the diminished fifth (twelfth).
  static constexpr Parts kDiminished5th{34, 35, 50}, kDiminished12th{46, 39, 50};
  if (i == 6) text += QLatin1String(" / ") + name(kDiminished5th);
  if (i == 18) text += QLatin1String(" / ") + name(kDiminished12th);
}

// Rows may be shorter than ColCount, or missing altogether; such cells read as empty and
// PrintStringGrid draws no text for them.
QString TStringGridData::Cell(int col, int row) const {
  if (row < 0 || row >= Cells.size() || col < 0 || col >= Cells[row].size()) return QString();
  return Cells[row][col];
}

// Sizes are scaled first, then the frame, the inner lines and the texts are drawn. The frame comes
// from Width and Height, not from the sum of columns and rows, so the caller must keep these in
// agreement.
void PrintStringGrid(QPainter& canvas, const TStringGridData& grid, int x, int y, int hNumerator,
                     int vNumerator, int denominator) {
  const int w = MulDiv(grid.Width, hNumerator, denominator);
  const int cw = MulDiv(grid.DefaultColWidth, hNumerator, denominator);
  const int h = MulDiv(grid.Height, vNumerator, denominator);
  const int rh = MulDiv(grid.DefaultRowHeight, vNumerator, denominator);

  const QFont saved = canvas.font();
  QFont font = saved;
  const int fontHeight = QFontMetrics(saved, canvas.device()).height();
  // A font too tall for the scaled row is replaced: with rows of 20 the limit is 16, and a font 18
  // high gives way to one of 14 pixels. The minimum of 1 is there because setPixelSize refuses 0.
  if (fontHeight > Round(0.8 * rh)) {
    font.setPixelSize(static_cast<int>(std::max<int64_t>(1, Round(0.7 * rh))));
    canvas.setFont(font);
  }

  // Column c starts at x + left[c].
  const bool ownWidths = grid.ColWidths.size() == grid.ColCount;
  // With own widths the unscaled sum is scaled at each column, so rounding errors do not add up
  // from column to column. The list has ColCount + 1 entries, the last being the right edge.
  QList<int> left;
  for (int c = 0, at = 0; c <= grid.ColCount; ++c) {
    left << (ownWidths ? MulDiv(at, hNumerator, denominator) : cw * c);
    if (ownWidths && c < grid.ColCount) at += grid.ColWidths[c];
  }
  canvas.drawRect(x, y, w, h);
  for (int i = 1; i < grid.ColCount; ++i) canvas.drawLine(x + left[i], y, x + left[i], y + h);
  for (int j = 1; j < grid.RowCount; ++j) canvas.drawLine(x, y + rh * j, x + w, y + rh * j);

  // Texts are placed by their top-left corner.
  const int ascent = QFontMetrics(canvas.font(), canvas.device()).ascent();
  // drawText takes the baseline, hence the ascent added to each y below. The margins grow with the
  // default cell: 64 by 24 gives 1 and 1.
  const int dx = static_cast<int>(Round(0.0203 * cw));
  const int dy = static_cast<int>(Round(0.029 * rh));
  for (int r = 0; r < grid.RowCount; ++r)
    for (int c = 0; c < grid.ColCount; ++c) {
      const QString text = grid.Cell(c, r);
      if (!text.isEmpty()) canvas.drawText(x + dx + left[c], y + dy + rh * r + ascent, text);
    }
  canvas.setFont(saved);
}

void ShowMessageBox(const QString& text, DialogType type, DialogButtons buttons) {
  MessageDlg(text, type, buttons);
}

QString IntToBinaryText(int64_t value) {
  QString out;
  // Prepending puts the lowest bit last: 6 yields 0, 1, 1 and reads "110". Testing for > 0 rather
  // than != 0 matters, since a negative number shifted right settles at -1 and would loop forever.
  for (; value > 0; value >>= 1) out.prepend(QLatin1Char((value & 1) ? '1' : '0'));
  return out;
}

float DurationFromFraction(uint8_t numerator, uint8_t denominator) {
  if (denominator == 0) return 0;
  // Multiplying first keeps the precision, and the division then drops any fraction: 3/8 gives
  // 576, 1/7 gives 219. The product is computed as int, so even 255 x 1536 fits.
  return static_cast<float>(numerator * 1536 / denominator);
}

// Irregular numerators are reduced to a simpler metre and the beats left over become
// extraDuration. For 7/8, reduced is 4, the extra is 3/8 = 576, and 80 / 4 = 20 gives kind 2.
uint8_t TimeSignatureBeatKind(uint8_t numerator, uint8_t denominator, float& extraDuration) {
  uint8_t n = numerator;
  uint8_t d = denominator;
  uint8_t reduced = n;
  switch (n) {
    case 5: reduced = 3; break;
    case 7: reduced = 4; break;
    case 9: case 10: reduced = 6; break;
    case 11: reduced = 8; break;
    case 13: case 14: case 15: reduced = 12; break;
    case 17: case 18: case 19: case 20: case 21: case 22: case 23: case 25:
      n = d = reduced = 4;  // counted as plain 4/4
      break;
  }
  extraDuration = DurationFromFraction(static_cast<uint8_t>(n - reduced), d);
  // A numerator of 0 stays 0 and must leave here, before the division below.
  if (reduced == 0) return 1;
  // The factor 10 keeps ratios with thirds apart in integer division: 3/4 gives 40 / 3 = 13 and
  // kind 8, 3/8 gives 80 / 3 = 26 and kind 9. Ratios not listed fall through to 1.
  switch (d * 10 / reduced) {
    case 10: return 1;
    case 20: return 2;
    case 40: return 3;
    case 80: return 4;
    case 160: return 5;
    case 320: return 6;
    case 6: return 7;
    case 13: return 8;
    case 26: return 9;
    case 53: return 10;
    case 106: return 11;
    case 213: return 12;
  }
  return 1;
}

namespace {

struct ValueStep {
  uint16_t ticks;
  uint8_t code;
};

// Ascending note values and their codes; a double-dotted value takes the code
// of the dotted value of the same note.
constexpr ValueStep kValues18[] = {
    {32, 18},  {48, 6},   {64, 17},  {72, 12},  {84, 12},   {96, 5},    {128, 16},  {144, 11},
    {168, 11}, {192, 4},  {256, 15}, {288, 10}, {336, 10},  {384, 3},   {512, 14},  {576, 9},
    {672, 9},  {768, 2},  {1024, 13}, {1152, 8}, {1344, 8}, {1536, 1},  {2304, 7},  {2688, 7},
};
// These codes agree with the 18 scale only from 1 to 6. Code 7 means 24 ticks here but 2304 in
// ValueCodeDuration, so codes of this scale must not be passed to ValueCodeDuration or
// ValueCodeGroup.
constexpr ValueStep kValues24[] = {
    {8, 24},    {12, 8},   {16, 23},  {18, 16},   {24, 7},    {32, 22},  {36, 15},   {48, 6},
    {64, 21},   {72, 14},  {84, 14},  {96, 5},    {128, 20},  {144, 13}, {168, 13},  {192, 4},
    {256, 19},  {288, 12}, {336, 12}, {384, 3},   {512, 18},  {576, 11}, {672, 11},  {768, 2},
    {1024, 17}, {1152, 10}, {1344, 10}, {1536, 1}, {2304, 9}, {2688, 9},
};

// Keeps the last entry that fits, so the tables must stay ascending. On the 18 scale 700 gives
// code 9 with remainder 28, because 672 fits. The length taken is duration minus remainder;
// ValueCodeDuration(9) would say 576, the single-dotted value.
template <size_t N>
uint8_t LargestValue(const ValueStep (&values)[N], float duration, float& remainder) {
  // Written as a negated >= so that NaN, which fails every comparison, is refused too.
  if (!(duration >= values[0].ticks) || duration != std::floor(duration)) return 0;
  const ValueStep* best = &values[0];
  for (const ValueStep& v : values)
    if (v.ticks <= duration) best = &v;
  remainder = duration - best->ticks;
  return best->code;
}

}  // namespace

uint8_t LargestValueInDuration(float duration, float& remainder) {
  return LargestValue(kValues18, duration, remainder);
}

uint8_t LargestValueInShortDuration(float duration, float& remainder) {
  return LargestValue(kValues24, duration, remainder);
}

// Each run of six codes halves from its first value: code 3 gives 1536 / 4 = 384, code 8 gives
// 2304 / 2 = 1152, code 14 gives 512. These lengths must match the codes in kValues18.
float ValueCodeDuration(uint8_t code) {
  if (code >= 1 && code <= 6) return 1536.0f / float(1 << (code - 1));
  if (code >= 7 && code <= 12) return 2304.0f / float(1 << (code - 7));
  if (code >= 13 && code <= 18) return 1024.0f / float(1 << (code - 13));
  return 0;
}

uint8_t ValueCodeGroup(uint8_t code) {
  if (code >= 1 && code <= 6) return 1;
  if (code >= 7 && code <= 12) return 2;
  if (code >= 13 && code <= 18) return 3;
  return 0;
}

bool IsWindowsBefore2000() { return false; }

// The two lookups are independent: a scale type out of range leaves scale alone while pitchClass
// is still set, and the reverse. Count includes the tonic but the steps do not, so a row with
// Count 4 lists three steps.
void GetScaleDefinition(uint8_t scaleType, uint8_t tonicKind, uint8_t& pitchClass, TScaleRecord& scale) {
  static constexpr TScaleRecord kScales[12] = {
      {},
      {7, {2, 4, 5, 7, 9, 11}},
      {7, {2, 3, 5, 7, 9, 11}},
      {7, {2, 3, 5, 7, 8, 10}},
      {7, {2, 3, 5, 7, 8, 11}},
      {12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {6, {2, 4, 6, 8, 10}},
      {8, {1, 3, 4, 6, 7, 9, 10}},
      {8, {2, 3, 5, 6, 8, 9, 11}},
      {5, {2, 5, 7, 9}},
      {5, {1, 5, 7, 8}},
      {4, {3, 6, 9}},
  };
  static constexpr uint8_t kTonicPitch[21] = {11, 0, 1, 1, 2, 3, 3, 4, 5, 4, 5,
                                              6, 6, 7, 8, 8, 9, 10, 10, 11, 0};
  // Row 0 of kScales only keeps the index equal to the type; it is not reached, because 0 becomes
  // 1 here.
  const uint8_t type = scaleType == 0 ? 1 : scaleType;
  if (type <= 11) scale = kScales[type];
  if (tonicKind <= 20) pitchClass = kTonicPitch[tonicKind];
}

void DeleteChars(QString& text, uint16_t index, uint16_t count) {
  if (index < 1 || index > text.size()) return;
  // The index is turned from 1-based to 0-based, and a count past the end stops at the end: index
  // 2 and count 3 turn "abcdef" into "aef".
  text.remove(index - 1, count);
}

}  // namespace vocaris
