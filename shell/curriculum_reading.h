#pragma once
// Between the curriculum session and the curriculum base: a curriculum's
// cycles, each cycle's parameters read from its module's table, the starting
// state of a cycle that opens, its objective, and the pupil's progress kept
// in the `CurrentCycle` field of the pupil's row (format in
// curriculum/curriculum_model.h). Every routine opens the curriculum data
// module first when it does not exist. Failures are shown in a plain message
// box naming the routine, and the routine returns its failure value.
//
// A "cycle" argument is an entry or a bare cycle name: the part up to and
// including the first "%" is removed when present.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

#include "curriculum/curriculum_model.h"

namespace vocaris {

class TUser;
class TDataModule1;

// ---------------------------------------------------------------- curricula

// The `Cadres` entries at the given 0-based index lines, in their order; an
// index line that is not a number counts as 0, and an index beyond the list
// gives no entry. At most as many entries as `Cadres` holds.
QStringList ShemCadreListfromData(const QString& curriculum, const QStringList& indexLines);

// ---------------------------------------------------------------- cycle parameters

struct TInterParams {
  std::array<uint8_t, 12> Group{};
  uint16_t Tempo = 0;
  bool Harmonic = false;
  bool Sens = false;
  uint16_t Select = 0;  // the selection word of the group
};
// false when the cycle is not found or the group is above `CountGroup`.
bool GetParamFromDataInter(const QString& progress, const QString& cycle, int group, TInterParams& out);
int GetCountGroupFromDataInter(const QString& cycle);
uint16_t GetIESelectfromGroup(const QString& cycle, int group);

uint8_t GetActiviteIntonFromData(const QString& cycle);
struct TIntonParams {
  uint8_t Cle = 0, StartNote = 0, LowNote = 0, HighNote = 0, LineUp = 0, LineDown = 0;
  uint16_t Tempo = 0;
  uint8_t Mode = 0, Tonic = 0;
};
// Result: `ISelect`; 0 when not found.
uint32_t GetParamIntonFromData(const QString& cycle, TIntonParams& out);

uint8_t GetActiviteMeloFromData(const QString& cycle);
struct TMeloParams {
  uint32_t Cle = 0;
  uint8_t CountStartNotes = 0, CountFinalNotes = 0, LowNote = 0, HighNote = 0, LineUp = 0, LineDown = 0;
  uint8_t Mode = 0, Tonic = 0;
  uint32_t Overlaps = 0;
  uint16_t Tempo = 0;
};
uint32_t GetParamMeloFromData(const QString& cycle, TMeloParams& out);

// 2 dictation, 1 reading, 0 not found.
int GetActiviteRythmoFromData(const QString& cycle);
struct TRythmoParams {
  uint16_t WorkHigh = 0;  // bits 16-31 of `WorkParam`
  uint8_t WorkMid = 0;    // bits 8-15
  uint8_t WorkLow = 0;    // bits 0-7
  int NumBar = 0;
  int CountPattern = 0;
  uint32_t StartTolerance = 0, EndTolerance = 0;
  QByteArray Pattern;  // pattern record N (86 bytes), empty for N = 0
  QString PatternName;
};
bool GetParamRythmoFromData(const QString& cycle, int pattern, TRythmoParams& out);
bool GetPatternInCycle(const QString& cycle, int pattern, QByteArray& record, QString& name);

// ---------------------------------------------------------------- opening a cycle

struct TCycleStart {
  QString State;
  QString Progress;
};
// The state and progress of a cycle that opens, by module index 0-4. For
// rhythm the progress is left as `start` passed it.
void BuildInitParamCadreItem(const QString& cycle, int moduleIndex, TCycleStart& start);
TCycleStart BuildCycleStartState(const QString& entry);

struct TCycleObjective {
  int Result = 0;         // 1 a working time, 2 a number of answers, 0 none
  double Duration = 0;    // day fraction
  int Count = 0;
};
TCycleObjective GetCycleObjective(const QString& entry);

// ---------------------------------------------------------------- the pupil's progress

// Fills the pupil's four cycle lists from the login's `CurrentCycle` text:
// the entries are taken again from the curriculum at the stored indexes.
void ReadUserCycles(TUser& user, const QString& currentCycle);
// Opens the step-0 cycles of the pupil's curriculum (the pupil has no
// progress yet). False when the curriculum is not found.
bool LoadUserCycles(TUser& user);
// The `CurrentCycle` text of the pupil's open cycles.
QString CurrentCycleText(const TUser& user);
// Writes `CurrentCycle` into the row of the pupil (name ignoring letter case)
// under the users lock. False, with nothing written, when the row is not there.
bool StoreCurrentCycle(TDataModule1& module, const QString& pupil, const QString& text);
// The pupil's stored `CurrentCycle` (name ignoring letter case); empty when
// the row is not there.
QString ReadCurrentCycle(TDataModule1& module, const QString& pupil);

}  // namespace vocaris
