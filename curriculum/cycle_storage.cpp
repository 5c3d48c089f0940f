/*
 * Looks up rows of the curriculum base by name and copies their columns into plain structs. Each
 * row reader goes through ReadRow, which asks FindStoredName for the stored spelling, selects the
 * row by it and returns its record; the reader then converts field by field. The four cycle
 * readers share ReadObjective for the name, working time and count. A failed query and an absent
 * name give the same empty result, and no state is kept between calls.
 */
#include "curriculum/cycle_storage.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>

#include "curriculum/curriculum_model.h"
#include "dbstructure/schema.h"
#include "foundation/numbers.h"

namespace vocaris {

namespace {

// The row of the stored name, positioned on it; nothing when it is not there.
std::optional<QSqlRecord> ReadRow(QSqlDatabase db, const QString& table, const QString& name) {
  // The search ignores letter case but the SELECT below compares with `=`, so it has to bind the
  // spelling found in the table, not the one the caller passed.
  const std::optional<QString> stored = FindStoredName(db, table, name);
  if (!stored) return std::nullopt;
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT * FROM %1 WHERE Nom = ?").arg(QuoteIdentifier(table)));
  q.addBindValue(*stored);
  if (!q.exec() || !q.next()) return std::nullopt;
  return q.record();
}

// Numeric fields are read as 32-bit integers and cut to their width.
uint32_t U32(const QSqlRecord& r, const char* field) {
  // Going through 64 bits and then cutting keeps the low 32 bits of a negative value: -1 becomes
  // 4294967295. The field name is decoded as UTF-8 because "Clé" is not plain ASCII.
  return static_cast<uint32_t>(r.value(QString::fromUtf8(field)).toLongLong());
}
// Only the low 8 bits stay: a stored 300 reads as 44.
uint8_t U8(const QSqlRecord& r, const char* field) { return static_cast<uint8_t>(U32(r, field)); }
uint16_t U16(const QSqlRecord& r, const char* field) { return static_cast<uint16_t>(U32(r, field)); }

void ReadObjective(const QSqlRecord& r, TCycleObjectiveFields& out) {
  out.Nom = r.value(QStringLiteral("Nom")).toString();
  const QTime t = QTime::fromString(r.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
  // The time is stored as clock text and kept as a fraction of a day: 00:30:00 is 1800000 ms,
  // about 0.0208. An empty or unreadable text gives 0.
  out.Time = t.isValid() ? t.msecsSinceStartOfDay() / 86400000.0 : 0.0;
  out.Event = static_cast<int>(Round(r.value(QStringLiteral("Event")).toDouble()));
}

}  // namespace

QString CycleTableOfModule(int moduleIndex) {
  // The position in this list is the module index, so the order must not change.
  static const char* const kTables[] = {"ShemInter", "ShemInton", "ShemMelo", "ShemRythmo"};
  return moduleIndex >= 0 && moduleIndex < 4 ? QLatin1String(kTables[moduleIndex]) : QString();
}

std::optional<QString> FindStoredName(QSqlDatabase db, const QString& table, const QString& name) {
  if (table.isEmpty()) return std::nullopt;
  QSqlQuery q(db);
  if (!q.prepare(QStringLiteral("SELECT Nom FROM %1").arg(QuoteIdentifier(table))) || !q.exec()) return std::nullopt;
  // Both sides go through FoldName and are compared here, row by row. The first match wins, and
  // its stored spelling is returned because ReadRow needs it for an exact comparison.
  const QString wanted = FoldName(name);
  while (q.next())
    if (FoldName(q.value(0).toString()) == wanted) return q.value(0).toString();
  return std::nullopt;
}

std::optional<TCurriculumRow> ReadCurriculumRow(QSqlDatabase db, const QString& name) {
  const std::optional<QSqlRecord> r = ReadRow(db, QStringLiteral("ShemasDirector"), name);
  if (!r) return std::nullopt;
  TCurriculumRow row;
  row.Nom = r->value(QStringLiteral("Nom")).toString();
  // Copied as stored; nothing here compares it with the number of lines in Cadres.
  row.CountCadre = r->value(QStringLiteral("Count Cadre")).toInt();
  row.Cadres = SplitListLines(r->value(QStringLiteral("Cadres")).toString());
  row.Instrument = r->value(QStringLiteral("Instrument")).toString();
  row.Comment = r->value(QStringLiteral("Comment")).toString();
  row.Locked = r->value(QStringLiteral("Locked")).toBool();
  row.Users = SplitListLines(r->value(QStringLiteral("Users")).toString());
  return row;
}

std::optional<TInterCycleRow> ReadInterCycle(QSqlDatabase db, const QString& name) {
  const std::optional<QSqlRecord> r = ReadRow(db, QStringLiteral("ShemInter"), name);
  if (!r) return std::nullopt;
  TInterCycleRow row;
  ReadObjective(*r, row);
  row.Sens = r->value(QStringLiteral("Sens")).toBool();
  row.Harmonie = r->value(QStringLiteral("Harmonie")).toBool();
  row.Tempo = U16(*r, "Tempo");
  row.CountGroup = r->value(QStringLiteral("CountGroup")).toInt();
  const QByteArray bytes = r->value(QStringLiteral("DataGroup")).toByteArray();
  // A shorter blob leaves the remaining bytes at 0, a longer one is cut at 18.
  for (int i = 0; i < 18 && i < bytes.size(); ++i) row.DataGroup[i] = static_cast<uint8_t>(bytes[i]);
  return row;
}

std::optional<TIntonCycleRow> ReadIntonCycle(QSqlDatabase db, const QString& name) {
  const std::optional<QSqlRecord> r = ReadRow(db, QStringLiteral("ShemInton"), name);
  if (!r) return std::nullopt;
  TIntonCycleRow row;
  ReadObjective(*r, row);
  row.Activite = U8(*r, "Activite");
  // One byte here, while ReadMeloCycle reads 32 bits from the field of the same name.
  row.Cle = U8(*r, "Clé");
  row.StartNote = U8(*r, "StartNote");
  row.LowNote = U8(*r, "LowNote");
  row.HighNote = U8(*r, "HighNote");
  row.LineUp = U8(*r, "LineUp");
  row.LineDown = U8(*r, "LineDown");
  row.Tempo = U16(*r, "Tempo");
  row.Mode = U8(*r, "Mode");
  row.Tonic = U8(*r, "Tonic");
  row.ISelect = U32(*r, "ISelect");
  return row;
}

std::optional<TMeloCycleRow> ReadMeloCycle(QSqlDatabase db, const QString& name) {
  const std::optional<QSqlRecord> r = ReadRow(db, QStringLiteral("ShemMelo"), name);
  if (!r) return std::nullopt;
  TMeloCycleRow row;
  ReadObjective(*r, row);
  row.Cle = U32(*r, "Clé");
  row.CountStartNotes = U8(*r, "countStartNotes");
  row.CountFinalNotes = U8(*r, "countFinalNotes");
  row.Polyphonie = U8(*r, "polyphonie");
  row.LowNote = U8(*r, "LowNote");
  row.HighNote = U8(*r, "HighNote");
  row.LineUp = U8(*r, "LineUp");
  row.LineDown = U8(*r, "LineDown");
  row.Mode = U8(*r, "Mode");
  row.Tonic = U8(*r, "Tonic");
  row.Overlaps = U32(*r, "Overlaps");
  row.Tempo = U16(*r, "Tempo");
  row.ISelect = U32(*r, "ISelect");
  return row;
}

std::optional<TRythmoCycleRow> ReadRythmoCycle(QSqlDatabase db, const QString& name) {
  const std::optional<QSqlRecord> r = ReadRow(db, QStringLiteral("ShemRythmo"), name);
  if (!r) return std::nullopt;
  TRythmoCycleRow row;
  ReadObjective(*r, row);
  row.WorkParam = U32(*r, "WorkParam");
  row.NumBar = r->value(QStringLiteral("NumBar")).toInt();
  row.CountPattern = r->value(QStringLiteral("CountPattern")).toInt();
  row.StartTolerance = U32(*r, "StartTolerance");
  row.EndTolerance = U32(*r, "EndTolerance");
  row.Dictee = r->value(QStringLiteral("Dictee")).toBool();
  // The cut at 32768 bytes leaves room for the header byte and 381 whole patterns, 1 + 381 * 86 =
  // 32767.
  row.Patterns = r->value(QStringLiteral("Patterns")).toByteArray().left(kMaxPatternBlob);
  row.PatternName = SplitListLines(r->value(QStringLiteral("PatternName")).toString());
  return row;
}

bool CycleExists(QSqlDatabase db, int moduleIndex, const QString& name) {
  const QString table = CycleTableOfModule(moduleIndex);
  // An index outside 0..3 has an empty table name and answers false without a query.
  return !table.isEmpty() && FindStoredName(db, table, name).has_value();
}

std::optional<TCyclePattern> PatternOfCycle(const TRythmoCycleRow& cycle, int number) {
  if (number <= 0) return std::nullopt;
  // The 1 skips the header byte. Pattern 2 starts at 1 + 86 = 87 and needs a blob of at least 173
  // bytes; a last pattern stored only in part is refused whole.
  const qsizetype from = 1 + static_cast<qsizetype>(number - 1) * kPatternRecordSize;
  if (from + kPatternRecordSize > cycle.Patterns.size()) return std::nullopt;
  TCyclePattern out;
  out.Record = cycle.Patterns.mid(from, kPatternRecordSize);
  // There may be fewer names than records; the pattern is then returned with an empty name.
  out.Name = number <= cycle.PatternName.size() ? cycle.PatternName[number - 1] : QString();
  return out;
}

}  // namespace vocaris
