#pragma once
// The curriculum base's rows as the training program reads them: one
// curriculum (`ShemasDirector`) and one cycle of each module's table
// (`ShemInter`, `ShemInton`, `ShemMelo`, `ShemRythmo`), found by `Nom` with
// letter case ignored. Every statement is bound; a row that is not there
// gives nothing, never another row.

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "curriculum/cycle_packing.h"

namespace vocaris {

struct TCurriculumRow {
  QString Nom;
  int CountCadre = 0;
  QStringList Cadres;
  QString Instrument;
  QString Comment;
  bool Locked = false;
  QStringList Users;
};

// Fields every cycle shares: the objective (a working time as a day fraction,
// and a number of answers).
struct TCycleObjectiveFields {
  QString Nom;
  double Time = 0;
  int Event = 0;
};

struct TInterCycleRow : TCycleObjectiveFields {
  bool Sens = false;
  bool Harmonie = false;
  uint16_t Tempo = 0;
  int CountGroup = 0;
  TGroupBytes DataGroup{};  // a null field reads as 18 zero bytes
};

struct TIntonCycleRow : TCycleObjectiveFields {
  uint8_t Activite = 0;
  uint8_t Cle = 0;
  uint8_t StartNote = 0, LowNote = 0, HighNote = 0;
  uint8_t LineUp = 0, LineDown = 0;
  uint16_t Tempo = 0;
  uint8_t Mode = 0, Tonic = 0;
  uint32_t ISelect = 0;
};

struct TMeloCycleRow : TCycleObjectiveFields {
  uint32_t Cle = 0;
  uint8_t CountStartNotes = 0, CountFinalNotes = 0;
  uint8_t Polyphonie = 0;
  uint8_t LowNote = 0, HighNote = 0, LineUp = 0, LineDown = 0;
  uint8_t Mode = 0, Tonic = 0;
  uint32_t Overlaps = 0;
  uint16_t Tempo = 0;
  uint32_t ISelect = 0;
};

struct TRythmoCycleRow : TCycleObjectiveFields {
  uint32_t WorkParam = 0;
  int NumBar = 0;
  int CountPattern = 0;
  uint32_t StartTolerance = 0, EndTolerance = 0;
  bool Dictee = false;
  QByteArray Patterns;  // header byte, then 86 bytes per pattern
  QStringList PatternName;
};

constexpr int kPatternRecordSize = 86;
constexpr int kMaxPatternBlob = 32 * 1024;

// The table of a module index (0 intervals .. 3 rhythm); empty for others.
QString CycleTableOfModule(int moduleIndex);
// The stored `Nom` of the row whose name equals `name` ignoring letter case.
std::optional<QString> FindStoredName(QSqlDatabase db, const QString& table, const QString& name);

std::optional<TCurriculumRow> ReadCurriculumRow(QSqlDatabase db, const QString& name);
std::optional<TInterCycleRow> ReadInterCycle(QSqlDatabase db, const QString& name);
std::optional<TIntonCycleRow> ReadIntonCycle(QSqlDatabase db, const QString& name);
std::optional<TMeloCycleRow> ReadMeloCycle(QSqlDatabase db, const QString& name);
std::optional<TRythmoCycleRow> ReadRythmoCycle(QSqlDatabase db, const QString& name);
// Whether the cycle of an entry's module is in its table; false for digits
// without a table.
bool CycleExists(QSqlDatabase db, int moduleIndex, const QString& name);

// Pattern N (1-based) of a rhythm cycle: the 86 bytes at blob positions
// 1 + (N-1)*86 .. N*86 and line N of the names; nothing for N = 0 or a
// pattern beyond the blob.
struct TCyclePattern {
  QByteArray Record;
  QString Name;
};
std::optional<TCyclePattern> PatternOfCycle(const TRythmoCycleRow& cycle, int number);

}  // namespace vocaris
