/*
 * Turns one row of VocarData into the record the report shows: a rhythm record unpacked from raw
 * bytes, or a TResultat filled from plain columns and from texts of hexadecimal groups.
 * LoadSessionResult chooses by the stored session name, and for the reading and interval kinds
 * calls the decoders, which can also be called alone. The reading arrays belong to the loader, and
 * the result only points at them. For interval sessions the row does not settle every figure, so
 * ReadIntervalCounts works back from the mark to the ranges that could have given it. Missing or
 * unreadable groups count as 0 rather than stopping the load.
 */
#include "explorer/session_loader.h"

#include <QDate>
#include <QSqlField>
#include <QTime>
#include <QVariant>
#include <algorithm>
#include <cstring>

#include "explorer/attendance_report.h"
#include "explorer/explorer_messages.h"
#include "foundation/general_helpers.h"
#include "platform/dialogs.h"

namespace vocaris {

namespace {

// Array index p stands for staff position p - 29, so the middle position 0 is index 29.
constexpr int kPositions = 59;            // staff positions -29..29
// 59 groups of three digits make 177 characters; with the five alterations a clef takes 885.
constexpr int kBlock = kPositions * 3;    // one clef's block of a note reading
constexpr int kAlterationBlock = kBlock * 5;

// One hexadecimal group of `digits` characters at `index` (0-based); a group
// beyond the end of the text or not hexadecimal reads as 0.
uint16_t GroupAt(const QString& text, int index, int digits = 3) {
  if (index < 0 || index + digits > text.size()) return 0;
  bool ok = false;
  const uint value = QStringView(text).mid(index, digits).toUInt(&ok, 16);
  return ok ? static_cast<uint16_t>(value) : 0;
}

// Codes 2 to 8 give rows 0 to 6. The -1 for any other code must be tested before it is used as an
// index.
int ClefRow(uint8_t code) { return code >= 2 && code <= 8 ? code - 2 : -1; }

// Several column names carry accents, so the names are read as UTF-8 rather than Latin-1.
QString Text(const QSqlRecord& row, const char* field) { return row.value(QString::fromUtf8(field)).toString(); }
int Int(const QSqlRecord& row, const char* field) { return row.value(QString::fromUtf8(field)).toInt(); }

// Takes a real date or a text; only the first ten characters of a text are parsed, so a time after
// "2024-03-05" does no harm. An unreadable date gives 0.
TDateTime DateOf(const QVariant& value) {
  const QDate d = value.typeId() == QMetaType::QDate ? value.toDate()
                                                      : QDate::fromString(value.toString().left(10), Qt::ISODate);
  return d.isValid() ? EncodeDateTime(d.year(), d.month(), d.day()) : 0;
}

// 1899-12-30 is day zero of TDateTime, so the result holds a time of day alone. An unreadable time
// gives 0, the same as midnight.
TDateTime TimeOf(const QVariant& value) {
  QTime t = value.typeId() == QMetaType::QTime ? value.toTime() : QTime::fromString(value.toString(), Qt::ISODateWithMs);
  if (!t.isValid()) t = QTime::fromString(value.toString(), Qt::ISODate);
  return t.isValid() ? EncodeDateTime(1899, 12, 30, t.hour(), t.minute(), t.second(), t.msec()) : 0;
}

}  // namespace

namespace {

// The readings of `questions`, `wrong` and `mark` with `unfound` from
// `fewestUnfound` to `mostUnfound` questions left without an answer, each
// found question perhaps by elimination: with two intervals open or more
// after a wrong try of its own, with one open without any; the row does not
// keep how many intervals were open, so any found question may be one.
TIntervalReading ReadingsOf(uint32_t questions, uint32_t wrong, uint64_t m, bool eliminations, uint32_t fewestUnfound,
                            uint32_t mostUnfound) {
  // Example with eliminations: 10 questions, 3 wrong, mark 13. With none unfound there are 13
  // answers and only 9 right gives 13 (180 div 13); with one unfound, 12 answers and 8 right (160
  // div 12). The reading is then 12 to 13 answers, 8 to 9 right, 1 eliminated. Each figure has its
  // own bounds, so two upper bounds need not belong to the same case: here 1 unfound goes with 12
  // answers, not 13.
  TIntervalReading reading;
  // The cap at `questions` keeps the unsigned subtraction below from wrapping.
  const uint32_t last = std::min(mostUnfound, questions);
  for (uint32_t unfound = fewestUnfound; unfound <= last; ++unfound) {
    const uint64_t found = questions - unfound, answers = found + wrong;
    // Without any answer there is no mark to compare, and `answers - 1` below would wrap. A row
    // with no questions and no wrong answers therefore never fits.
    if (answers == 0) continue;
    // Without eliminations every found question counts right.
    const uint64_t low = std::max<uint64_t>((m * answers + 19) / 20, eliminations ? 0 : found);
    // The mark is right * 20 div answers, so 20 * right lies from m * answers up to, but not
    // including, (m + 1) * answers. `low` rounds the first limit up, `high` rounds the second
    // down, and right answers can't exceed the questions found.
    const uint64_t high = std::min<uint64_t>((m * answers + answers - 1) / 20, found);
    // No whole number of right answers gives the mark with this many unfound.
    if (low > high) continue;
    const auto u32 = [](uint64_t v) { return static_cast<uint32_t>(v); };
    if (!reading.fits) {
      // The values follow the field order of TIntervalReading. Eliminated is found less right, so
      // the highest right gives the lowest eliminated.
      reading = {true, unfound, unfound, u32(answers), u32(answers), u32(low), u32(high), u32(found - high),
                 u32(found - low)};
      continue;
    }
    reading.unfoundHigh = unfound;  // rising with the loop
    // Answers fall as unfound rises, so the latest fit holds the lowest; `answersHigh` and
    // `unfoundLow` stay as the first fit set them.
    reading.answersLow = u32(answers);
    reading.rightLow = std::min(reading.rightLow, u32(low));
    reading.rightHigh = std::max(reading.rightHigh, u32(high));
    reading.eliminatedLow = std::min(reading.eliminatedLow, u32(found - high));
    reading.eliminatedHigh = std::max(reading.eliminatedHigh, u32(found - low));
  }
  return reading;
}

}  // namespace

// The narrow pass allows at most one unfound question. The wide one runs only when that fails, so
// a fit from it has at least two unfound.
TIntervalReading ReadIntervalCounts(uint32_t questions, uint32_t wrong, int mark, bool eliminations) {
  if (mark < 0 || mark > 20) return {};
  // For `unfound` questions with no answer the answers are known; the right
  // answers giving the mark form a range, no wider than the found questions.
  const uint64_t m = static_cast<uint64_t>(mark);
  const TIntervalReading usual = ReadingsOf(questions, wrong, m, eliminations, 0, 1);
  return usual.fits ? usual : ReadingsOf(questions, wrong, m, eliminations, 0, questions);
}

// With fewer than two questions the loop has nothing to try and the answer is false.
bool DroppedQuestionsFit(uint32_t questions, uint32_t wrong, int mark) {
  if (mark < 0 || mark > 20) return false;
  return ReadingsOf(questions, wrong, static_cast<uint64_t>(mark), true, 2, questions).fits;
}

uint8_t SessionKindCode(const QString& name) {
  // The whole name must match, case included, so "Lecture" is not taken for "Lecture instrum".
  // Code 13 is not given to any name.
  static const std::pair<const char*, uint8_t> kKinds[] = {
      {"Inter_Sens", 1},      {"Spanivo", 2},         {"Justavo", 3},         {"Lecture", 4},
      {"Lecture instrum", 5}, {"Lecture chantée", 6}, {"Cantabo 1 voix", 7},  {"Cantabo 2 voix", 8},
      {"Cantabo 3 voix", 9},  {"Cantabo 4 voix", 10}, {"Cantabo vocal", 11},  {"Cantabo instr", 12},
      {"Lecture Ryth", 14},   {"Dictée Ryth", 15}};
  for (const auto& [stored, code] : kKinds)
    if (name == QString::fromUtf8(stored)) return code;
  return 0;
}

bool IsRhythmSession(const QString& name) {
  const uint8_t kind = SessionKindCode(name);
  return kind == 14 || kind == 15;
}

// Interval i starts at character (i - 1) * 3: "00A01F" gives 10 for interval 1, 31 for interval 2
// and 0 for the others.
void DecodeIntervalCounts(const QString& text, std::array<uint16_t, 25>& counts) {
  counts.fill(0);
  for (int i = 1; i <= 24; ++i) counts[static_cast<size_t>(i)] = GroupAt(text, (i - 1) * 3);
}

// A row takes 24 * 3 = 72 characters, so asked 2, answered 3 is read at 72 + 6 = 78.
void DecodeConfusionMatrix(const QString& text, std::array<std::array<uint16_t, 25>, 25>& matrix) {
  for (auto& row : matrix) row.fill(0);
  for (int r = 1; r <= 24; ++r)
    for (int c = 1; c <= 24; ++c)
      matrix[static_cast<size_t>(r)][static_cast<size_t>(c)] = GroupAt(text, (r - 1) * 72 + (c - 1) * 3);
}

namespace {

void ReadHeader(const QString& text, uint8_t& clefCount, TClefCodes& clefs) {
  // Cleared before the empty test, so an empty text leaves no clefs from the session read before.
  clefs.fill(0);
  clefCount = 0;
  if (text.isEmpty()) return;
  clefCount = static_cast<uint8_t>(std::min<int>(GroupAt(text, 7, 1), 7));
  for (int k = 1; k <= clefCount; ++k) clefs[static_cast<size_t>(k)] = static_cast<uint8_t>(GroupAt(text, k - 1, 1));
}

// Block k (1-based) of a text from `start`, into the clef's row.
template <typename Counts>
void ReadBlocks(const QString& text, int start, uint8_t clefCount, const TClefCodes& clefs, Counts& counts,
                bool byAlteration) {
  // Blocks follow the order of the header, while rows follow the clef code. In a plain reading
  // text with `start` 8, the second block begins at 185; if its clef code is 4 it fills row 2. A
  // skipped clef still takes up its block, since `base` depends on k alone.
  const int blockSize = byAlteration ? kAlterationBlock : kBlock;
  for (int k = 1; k <= std::min<int>(clefCount, 7); ++k) {
    const int row = ClefRow(clefs[static_cast<size_t>(k)]);
    if (row < 0) continue;  // a damaged row's clef never indexes the arrays
    const int base = start + (k - 1) * blockSize;
    for (int a = 0; a < (byAlteration ? 5 : 1); ++a)
      for (int p = 0; p < kPositions; ++p) {
        const uint16_t v = GroupAt(text, base + a * kBlock + p * 3);
        // The two array types differ in depth, so the branch must be chosen at compile time; the
        // other one would not compile.
        if constexpr (std::is_same_v<Counts, TReadingCounts>)
          counts[static_cast<size_t>(row)][static_cast<size_t>(p)] = v;
        else
          counts[static_cast<size_t>(row)][static_cast<size_t>(a)][static_cast<size_t>(p)] = v;
      }
  }
}

// Taken by reference, so `sizeof` covers the whole array and not a pointer.
template <typename Counts>
void Clear(Counts& counts) {
  std::memset(&counts, 0, sizeof counts);
}

}  // namespace

// The header takes characters 0 to 7. It must be read before the blocks, which need its count and
// clefs.
void DecodeReadingCounts(const QString& text, uint8_t& clefCount, TClefCodes& clefs, TReadingCounts& counts) {
  Clear(counts);
  ReadHeader(text, clefCount, clefs);
  ReadBlocks(text, 8, clefCount, clefs, counts, false);
}

void DecodeReadingCountsByAlteration(const QString& text, uint8_t& clefCount, TClefCodes& clefs,
                                     TReadingCountsByAccidental& counts) {
  Clear(counts);
  ReadHeader(text, clefCount, clefs);
  ReadBlocks(text, 8, clefCount, clefs, counts, true);
}

// This text has no header and starts at 0, so the clefs must come from the matching right-answer
// text, decoded first. An empty text means no errors.
void DecodeReadingErrors(const QString& text, uint8_t clefCount, const TClefCodes& clefs, TReadingCounts& counts) {
  Clear(counts);
  if (!text.isEmpty()) ReadBlocks(text, 0, clefCount, clefs, counts, false);
}

void DecodeReadingErrorsByAlteration(const QString& text, uint8_t clefCount, const TClefCodes& clefs,
                                     TReadingCountsByAccidental& counts) {
  Clear(counts);
  if (!text.isEmpty()) ReadBlocks(text, 0, clefCount, clefs, counts, true);
}

// A rhythm row returns early and leaves `result_` as it was, so callers need IsRhythm to know
// which record is current.
void TSessionLoader::LoadSessionResult(const QSqlRecord& row) {
  const QString session = Text(row, "Session");
  comment_ = Text(row, "RytMemo");
  rhythmLoaded_ = IsRhythmSession(session);
  if (rhythmLoaded_) {
    // The name is set after unpacking because the assignment replaces the whole record.
    rhythm_ = UnpackRhythmSessionRecord(row.value(QStringLiteral("RytParam")).toByteArray().left(kRytParamSize));
    rhythm_.UserName = Text(row, "Utilisateur");
    return;
  }

  // A fresh record each time: nothing of the session viewed before shows.
  TResultat& r = result_;
  r = TResultat{};
  r.UserName = Text(row, "Utilisateur");
  r.UserCode = static_cast<uint16_t>(Int(row, "User Code"));
  r.SessionName = session;
  r.SessionKind = SessionKindCode(session);
  r.SessionDate = DateOf(row.value(QStringLiteral("DateS")));
  r.SessionStart = TimeOf(row.value(QStringLiteral("TimeS")));
  r.Duration = Text(row, "Duree");
  r.Questions = static_cast<uint16_t>(Int(row, "Questions"));
  r.Mark = static_cast<uint8_t>(Int(row, "Score"));
  r.ScaleName = Text(row, "Gamme");
  r.Saved = true;  // viewing only: never stored again

  if (session == QLatin1String("Inter_Sens")) {
    r.SessionName = AttendanceSessionLabel(session);
    // The row keeps the total and the ascending part; the descending part is the difference. With
    // 20 questions, 12 ascending, and 2 and 3 errors: 8 descending, 5 wrong, 15 right.
    r.AscendingAsked = static_cast<uint16_t>(Int(row, "Ascendant Demandé"));
    r.DescendingAsked = static_cast<uint16_t>(r.Questions - r.AscendingAsked);
    r.AscendingErrors = static_cast<uint16_t>(Int(row, "Erreur sur Ascendant"));
    r.DescendingErrors = static_cast<uint16_t>(Int(row, "Erreur sur Descendant"));
    r.WrongAnswers = static_cast<uint16_t>(r.AscendingErrors + r.DescendingErrors);
    r.Answers = r.Questions;
    r.RightAnswers = static_cast<uint16_t>(r.Questions - r.WrongAnswers);
  } else if (session.startsWith(QLatin1String("Cantabo"))) {
    if (session == QLatin1String("Cantabo vocal") || session == QLatin1String("Cantabo instr"))
      r.SessionName = AttendanceSessionLabel(session);
    // For these sessions the direction columns hold other figures: answers, wrong and right, in
    // that order.
    r.Answers = static_cast<uint16_t>(Int(row, "Ascendant Demandé"));
    r.WrongAnswers = static_cast<uint16_t>(Int(row, "Erreur sur Ascendant"));
    r.RightAnswers = static_cast<uint16_t>(Int(row, "Erreur sur Descendant"));
    // One character per interval, "1" meaning chosen: "101" marks intervals 1 and 3. A shorter
    // text leaves the rest at their defaults.
    const QString used = Text(row, "Demandé non Répondu").left(25);
    for (int i = 1; i <= 24 && i <= used.size(); ++i)
      r.IntervalChoice[static_cast<size_t>(i)] = used.at(i - 1) == QLatin1Char('1');
  } else if (session == QLatin1String("Lecture")) {
    r.SessionName = AttendanceSessionLabel(session);
    // Must come before the errors, as it fills the clef count and `clefs_` they are decoded with.
    DecodeReadingCounts(Text(row, "Lecture exacte"), r.ClefCount, clefs_, exact_);
    DecodeReadingErrors(Text(row, "Lecture inexacte"), r.ClefCount, clefs_, inexact_);
    uint32_t right = 0, wrong = 0;
    for (int k = 1; k <= r.ClefCount; ++k) {
      const int c = ClefRow(clefs_[static_cast<size_t>(k)]);
      if (c < 0) continue;
      for (int p = 0; p < kPositions; ++p) {
        right += exact_[static_cast<size_t>(c)][static_cast<size_t>(p)];
        wrong += inexact_[static_cast<size_t>(c)][static_cast<size_t>(p)];
      }
    }
    r.RightAnswers = static_cast<uint16_t>(right);
    r.WrongAnswers = static_cast<uint16_t>(wrong);
    r.Answers = static_cast<uint16_t>(right + wrong);
    // The result refers to the loader's own arrays, so the next reading session loaded changes
    // what an earlier copy of the result points at.
    r.ClefCodes = &clefs_;
    r.ExactReadings = &exact_;
    r.InexactReadings = &inexact_;
  } else if (session == QLatin1String("Spanivo") || session == QLatin1String("Justavo")) {
    if (session == QLatin1String("Justavo")) r.SessionName = AttendanceSessionLabel(session);
    DecodeIntervalCounts(Text(row, "Demandé"), r.AskedByInterval);
    DecodeIntervalCounts(Text(row, "Demandé non Répondu"), r.ErrorsByInterval);
    DecodeIntervalCounts(Text(row, "Répondu non Demandé"), r.AnsweredNotAsked);
    DecodeConfusionMatrix(Text(row, "Confusion"), r.Confusion);
    uint32_t answers = 0, wrong = 0;
    for (size_t i = 1; i <= 24; ++i) {
      // Each question asked counts as one answer and each wrong try as another: 10 asked with 3
      // errors makes 13, and the error percentage is taken of 13.
      const uint32_t perInterval = r.AskedByInterval[i] + r.ErrorsByInterval[i];
      // Two three-digit groups add up to at most 8190, so the cast loses nothing.
      r.AnswersByInterval[i] = static_cast<uint16_t>(perInterval);
      wrong += r.ErrorsByInterval[i];
      answers += perInterval;
      r.ErrorPercent[i] = static_cast<uint8_t>(
          PercentOf(r.ErrorsByInterval[i], static_cast<uint16_t>(std::min<uint32_t>(perInterval, 0xFFFF))));
    }
    // The row keeps the questions asked and the wrong answers, not which
    // questions got an answer nor which answers counted right: each figure
    // the readings its mark allows do not settle reads as their range.
    const uint32_t questions = answers - wrong;
    const TIntervalReading reading =
        ReadIntervalCounts(questions, wrong, Int(row, "Score"), session == QLatin1String("Spanivo"));
    // Totals over 24 intervals can reach 98280, beyond 16 bits, so they stop at 65535 instead of
    // wrapping.
    const auto figure = [](uint32_t n) { return static_cast<uint16_t>(std::min<uint32_t>(n, 0xFFFF)); };
    r.WrongAnswers = figure(wrong);
    if (!reading.fits) {
      // Read as if every question had been found, and said so.
      r.Answers = figure(answers);
      r.RightAnswers = figure(questions);
      r.CountsNote = OptelLanguage(5085);
    } else {
      // A range is kept as its top and its width: 12 to 13 answers is stored as 13 with 1 unsure.
      r.Answers = figure(reading.answersHigh);
      r.AnswersUnsure = static_cast<uint16_t>(r.Answers - figure(reading.answersLow));
      r.RightAnswers = figure(reading.rightHigh);
      r.RightUnsure = static_cast<uint16_t>(r.RightAnswers - figure(reading.rightLow));
      r.UnfoundLow = reading.unfoundLow;
      r.UnfoundHigh = reading.unfoundHigh;
      bool gridRanges = false;
      for (size_t i = 1; i <= 24; ++i) {
        // UnfoundOnInterval is handed `r`, so the unfound bounds and the counts per interval are
        // set before this loop.
        const auto [fewest, most] = UnfoundOnInterval(r, i);
        gridRanges = gridRanges || fewest != most;
      }
      // The totals may be settled while a single interval is not, and that also calls for the
      // note.
      const bool unfound = reading.answersLow != reading.answersHigh || gridRanges;
      const bool eliminated = reading.eliminatedLow != reading.eliminatedHigh;
      if (unfound || eliminated) r.CountsNote = OptelLanguage(unfound && eliminated ? 5088 : unfound ? 5086 : 5087);
      // Earlier versions of the exercise counted a question dropped before
      // its answer among those asked: where such a session fits the row
      // beside the readings above, which this version's sessions keep to,
      // the row cannot tell which it is.
      if (session == QLatin1String("Spanivo") && reading.unfoundHigh <= 1 &&
          DroppedQuestionsFit(questions, wrong, Int(row, "Score"))) {
        // The second note goes on its own line, after a carriage return.
        if (!r.CountsNote.isEmpty()) r.CountsNote += QLatin1Char('\r');
        r.CountsNote += OptelLanguage(5089);
      }
    }
  } else if (session == QLatin1String("Lecture instrum") || session == QStringLiteral("Lecture chantée")) {
    r.SessionName = AttendanceSessionLabel(session);
    // Same order as for plain reading, with five blocks per clef, one for each alteration.
    DecodeReadingCountsByAlteration(Text(row, "Lecture exacte"), r.ClefCount, clefs_, exactByAlteration_);
    DecodeReadingErrorsByAlteration(Text(row, "Lecture inexacte"), r.ClefCount, clefs_, inexactByAlteration_);
    uint32_t right = 0, wrong = 0;
    for (int k = 1; k <= r.ClefCount; ++k) {
      const int c = ClefRow(clefs_[static_cast<size_t>(k)]);
      if (c < 0) continue;
      for (size_t a = 0; a < 5; ++a)
        for (size_t p = 0; p < kPositions; ++p) {
          right += exactByAlteration_[static_cast<size_t>(c)][a][p];
          wrong += inexactByAlteration_[static_cast<size_t>(c)][a][p];
        }
    }
    r.RightAnswers = static_cast<uint16_t>(right);
    r.WrongAnswers = static_cast<uint16_t>(wrong);
    r.Answers = static_cast<uint16_t>(right + wrong);
    r.ClefCodes = &clefs_;
    r.ExactReadingsByAccidental = &exactByAlteration_;
    r.InexactReadingsByAccidental = &inexactByAlteration_;
    Beep();
  }
}

}  // namespace vocaris
