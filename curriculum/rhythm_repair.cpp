/*
 * Replaces zero time-signature bytes with 4 in rhythm patterns, either in the ShemRythmo table or
 * in an exchange file's hexadecimal text. The table path edits blobs directly inside one
 * transaction. The file path finds each rhythm block, checks its pattern count against its
 * patterns line, patches the text and writes all the lines back. Both paths report through the
 * same counters, which count cycles rather than patterns.
 */
#include "curriculum/rhythm_repair.h"

#include <QSqlQuery>

#include "curriculum/cycle_storage.h"
#include "curriculum/exchange_files.h"
#include "platform/dialogs.h"

namespace vocaris {

namespace {

constexpr int kRepairHexRecord = 2 * kPatternRecordSize;  // 172 digits

// The patterns line of a rhythm block when the block is whole: its pattern
// count line parses and the line holds exactly that many records.
bool RepairLineIsWhole(const QString& countLine, const QString& hex) {
  // A count of 0 has no records, so an empty line or the "erreur sur count" text also passes; both
  // are shorter than one record, so the repair leaves them unchanged.
  bool ok = false;
  const int count = countLine.trimmed().toInt(&ok);
  if (!ok || count < 0 || count > 255) return false;
  QByteArray bytes;
  return HexToBytesExact(hex.trimmed(), count * kPatternRecordSize, bytes) ||
         (count == 0 && (hex.trimmed().isEmpty() || hex.trimmed() == QLatin1String("erreur sur count")));
}

}  // namespace

TRepairedHex RepairPatternHexText(const QString& hex) {
  TRepairedHex out{hex, false};
  // The signature is the last two bytes of a record, digits 168-171. Replacing two digits with two
  // keeps later offsets valid, and a trailing partial record is never entered.
  for (qsizetype record = 0; record + kRepairHexRecord <= out.Text.size(); record += kRepairHexRecord)
    for (qsizetype at : {record + 168, record + 170})
      if (out.Text.mid(at, 2) == QLatin1String("00")) {
        out.Text.replace(at, 2, QStringLiteral("04"));
        out.Changed = true;
      }
  return out;
}

TRepairCount RepairRythmoCyclesInBase(QSqlDatabase schema) {
  TRepairCount count;
  struct Row {
    QString Nom;
    int CountPattern;
    QByteArray Patterns;
  };
  // Rows are copied out first, so the updates do not run while the SELECT is still being stepped
  // through.
  QList<Row> rows;
  QSqlQuery q(schema);
  if (!q.exec(QStringLiteral("SELECT Nom, CountPattern, Patterns FROM ShemRythmo ORDER BY rowid"))) {
    count.Valid = false;
    return count;
  }
  while (q.next()) rows.append({q.value(0).toString(), q.value(1).toInt(), q.value(2).toByteArray()});
  if (!schema.transaction()) {
    count.Valid = false;
    return count;
  }
  for (Row& row : rows) {
    if (row.CountPattern <= 0) continue;
    // Pattern k's signature is at blob offsets 86k - 1 and 86k.
    if (static_cast<qsizetype>(row.CountPattern) * kPatternRecordSize >= row.Patterns.size()) {
      // The last byte touched is at 86 * count, so the blob must be longer than that: for 2
      // patterns, 172 bytes are too few and 173 enough.
      ++count.NotRepairable;
      continue;
    }
    bool changed = false;
    for (int k = 1; k <= row.CountPattern; ++k)
      for (int at : {kPatternRecordSize * k - 1, kPatternRecordSize * k})
        if (row.Patterns[at] == 0) {
          row.Patterns[at] = 4;
          changed = true;
        }
    if (!changed) continue;
    QSqlQuery update(schema);
    update.prepare(QStringLiteral("UPDATE ShemRythmo SET Patterns = ? WHERE Nom = ?"));
    update.addBindValue(row.Patterns);
    update.addBindValue(row.Nom);
    if (!update.exec()) {
      // One failed update undoes the earlier ones, hence the zero counts returned.
      schema.rollback();
      return {0, 0, false};
    }
    ++count.Repaired;
  }
  if (!schema.commit()) return {0, 0, false};
  return count;
}

TRepairCount RepairRythmoFile(const QString& path) {
  TRepairCount count;
  std::optional<QStringList> read = ReadExchangeFile(path);
  // An unreadable file becomes an empty list and ends in the "fichier non valide" branch.
  QStringList lines = read.value_or(QStringList());
  auto repairAt = [&](int countLine, int hexLine) {
    if (hexLine >= lines.size() || !RepairLineIsWhole(lines[countLine], lines[hexLine])) {
      ++count.NotRepairable;
      return;
    }
    const TRepairedHex fixed = RepairPatternHexText(lines[hexLine].trimmed());
    if (!fixed.Changed) return;
    lines[hexLine] = fixed.Text;
    ++count.Repaired;
  };
  if (!lines.isEmpty() && lines[0] == QLatin1String(kShmHeader)) {
    for (int i = 1; i + 1 < lines.size(); ++i) {
      if (lines[i] != QLatin1String("[Pulsaro]")) continue;
      // The block's eleven lines, none of them the next block's header.
      bool whole = i + 11 < lines.size();
      for (int k = i + 1; whole && k <= i + 11; ++k) whole = !lines[k].startsWith(QLatin1Char('['));
      if (!whole) {
        // A cycle noted as missing has no patterns and is not counted. The scan resumes on the
        // next line, so a header that cut this block short is still found.
        if (lines.value(i + 1) != QString::fromUtf8(kMissingCycleLine)) ++count.NotRepairable;
        continue;
      }
      repairAt(i + 5, i + 11);
      i += 11;
    }
  } else if (!lines.isEmpty() && lines[0] == OneCycleHeader(3)) {
    repairAt(6, 12);
  } else {
    ShowMessage(QStringLiteral("fichier non valide"));
    count.Valid = false;
    return count;
  }
  if (!WriteExchangeFile(path, lines)) count.Valid = false;
  return count;
}

QString RepairReportText(int count) {
  if (count <= 0) return QStringLiteral("Aucune erreur détectée");
  if (count == 1) return QStringLiteral("1 cadre Pulsaro a été rectifié");
  return QString::number(count) + QStringLiteral(" cadres Pulsaro ont été rectifiés");
}

}  // namespace vocaris
