#pragma once
// Repair of rhythm cycles stored by older editions with patterns whose time
// signature was never set: a numerator or denominator of 0 becomes 4, in the
// curriculum base or in an exchange file (.shm, .rit). The repair never reads
// or writes outside a pattern blob or a patterns line: a block whose data fall
// short of its pattern count is left alone and counted as not repairable.

#include <QSqlDatabase>
#include <QString>

namespace vocaris {

struct TRepairCount {
  int Repaired = 0;       // cycles corrected
  int NotRepairable = 0;  // cycles whose patterns are truncated
  bool Valid = true;      // false: not a curriculum or rhythm file, nothing written
};

struct TRepairedHex {
  QString Text;
  bool Changed = false;
};

// Every complete record of 172 hexadecimal digits: a numerator or
// denominator "00" becomes "04".
TRepairedHex RepairPatternHexText(const QString& hex);
TRepairCount RepairRythmoCyclesInBase(QSqlDatabase schema);
// The file is rewritten through a temporary file.
TRepairCount RepairRythmoFile(const QString& path);
// What the editor says of a count: "Aucune erreur détectée", "1 cadre Pulsaro
// a été rectifié", "N cadres Pulsaro ont été rectifiés".
QString RepairReportText(int count);

}  // namespace vocaris
