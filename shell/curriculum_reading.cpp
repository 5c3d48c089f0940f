/*
 * Reads curricula and their cycles from the curriculum base and converts a pupil's progress
 * between stored text and the four parallel lists of `TUser`. The cycle getters look their row up
 * afresh on each call and, when it is missing, show a message box and return 0 or false.
 * `LoadUserCycles` opens the first cycles of a curriculum with the start states built here,
 * `CurrentCycleText` turns the lists into lines, and `ReadUserCycles` rebuilds the lists from such
 * lines. Both list builders find the curriculum through `user.Schema`, which must be set
 * beforehand. Progress text is read and written in the user base through `TDataModule1`, under the
 * pupil's stored name.
 */
#include "shell/curriculum_reading.h"

#include <QSqlQuery>
#include <algorithm>

#include "curriculum/cycle_packing.h"
#include "curriculum/cycle_storage.h"
#include "dbstructure/schema.h"
#include "dbstructure/user.h"
#include "platform/dialogs.h"
#include "shell/curriculum_data.h"
#include "shell/data_module.h"
#include "shell/login_rules.h"

namespace vocaris {

namespace {

// The routine's failure box: a first line, then the routine's name.
void Fail(const QString& first, const char* routine, bool twoBlanks = false) {
  // The carriage return splits the box into two lines; `twoBlanks` only changes the spacing before
  // the quoted routine name.
  ShowMessage(first + QLatin1Char('\r') + QStringLiteral("Message de débogage : fonction") +
              (twoBlanks ? QLatin1String("  ") : QLatin1String(" ")) + QLatin1Char('"') + QLatin1String(routine) +
              QLatin1String("\" "));
}

const QString kGroupTooHigh =
    QStringLiteral("le numéro de ISelect demandé est supérieur au nombre existant dans le cadre inter ");

QSqlDatabase Schema() { return OpenCurriculumData().SchemaBase(); }

QString CycleName(const QString& cycle) { return AfterPercent(cycle); }

// The curriculum's entries, or nothing (with the routine's message) when it is not there.
std::optional<QStringList> CadresOf(const QString& curriculum) {
  // A missing curriculum gives nullopt after the message, which callers can tell apart from a
  // curriculum that exists with no entries.
  const std::optional<TCurriculumRow> row = ReadCurriculumRow(Schema(), curriculum);
  if (!row) {
    Fail(QStringLiteral("Schema directeur non trouvé dans la base locale"), "ShemCadreListfromData");
    return std::nullopt;
  }
  return row->Cadres;
}

// Text that is not a number counts as 0, the first entry, while a negative number passes through.
// Callers therefore check both bounds before indexing.
int IndexOfLine(const QString& line) {
  bool ok = false;
  const int index = line.trimmed().toInt(&ok);
  return ok ? index : 0;
}

}  // namespace

// ---------------------------------------------------------------- curricula

QStringList ShemCadreListfromData(const QString& curriculum, const QStringList& indexLines) {
  // Returning before the lookup means an empty list never raises the missing curriculum message.
  if (indexLines.isEmpty()) return {};
  const std::optional<QStringList> cadres = CadresOf(curriculum);
  if (!cadres) return {};
  QStringList out;
  // At most as many lines are read as the curriculum has entries: with 3 entries, the fourth line
  // and later ones are ignored. Repeated indexes give repeated entries.
  const qsizetype k = std::min(indexLines.size(), cadres->size());
  for (qsizetype i = 0; i < k; ++i) {
    const int index = IndexOfLine(indexLines[i]);
    // An index past the end names no entry (the stored data never holds one).
    if (index >= 0 && index < cadres->size()) out << (*cadres)[index];
  }
  return out;
}

// ---------------------------------------------------------------- cycle parameters

bool GetParamFromDataInter(const QString& progress, const QString& cycle, int group, TInterParams& out) {
  // The progress always holds 24 digits; missing or unreadable ones read as 0.
  for (int k = 0; k < 12; ++k) {
    bool ok = false;
    // Two hex digits per group: "0A03" followed by zeros gives `Group[0]` = 10 and `Group[1]` = 3.
    // The size check below refuses a lone last digit, which would otherwise parse as a value. This
    // runs before the lookup, so `Group` is filled even when the call fails.
    const uint v = progress.mid(2 * k, 2).toUInt(&ok, 16);
    out.Group[k] = ok && progress.size() >= 2 * k + 2 ? static_cast<uint8_t>(v) : 0;
  }
  const std::optional<TInterCycleRow> row = ReadInterCycle(Schema(), CycleName(cycle));
  if (!row) {
    Fail(QStringLiteral("Cadre Inter non trouvé dans la base locale"), "GetParamFromDataInter");
    return false;
  }
  out.Sens = row->Sens;
  // With `Sens` set the call succeeds here, leaving `Harmonic`, `Tempo` and `Select` as the caller
  // passed them and `group` unchecked.
  if (row->Sens) return true;
  out.Harmonic = row->Harmonie;
  out.Tempo = row->Tempo;
  if (group > row->CountGroup) {
    Fail(kGroupTooHigh, "GetParamFromDataInter");
    return false;
  }
  // Groups count from 1, the unpacked words from 0. A group outside 1 to 12 that passed the check
  // above leaves `Select` unchanged, and the call still returns true.
  if (group >= 1 && group <= 12) out.Select = UnpackGroupWords(row->DataGroup)[group - 1];
  return true;
}

int GetCountGroupFromDataInter(const QString& cycle) {
  const std::optional<TInterCycleRow> row = ReadInterCycle(Schema(), CycleName(cycle));
  if (!row) {
    Fail(QStringLiteral("Cadre spanivo non trouvé dans la base locale"), "GetIESelectfromGroup", true);
    return 0;
  }
  return row->CountGroup;
}

// The result 0 covers a missing cycle, a group above the cycle's count and a group outside 1 to
// 12; only the first two show a message.
uint16_t GetIESelectfromGroup(const QString& cycle, int group) {
  const std::optional<TInterCycleRow> row = ReadInterCycle(Schema(), CycleName(cycle));
  if (!row) {
    Fail(QStringLiteral("Cadre spanivo non trouvé dans la base locale"), "GetIESelectfromGroup", true);
    return 0;
  }
  if (group > row->CountGroup) {
    Fail(kGroupTooHigh, "GetIESelectfromGroup");
    return 0;
  }
  if (group < 1 || group > 12) return 0;
  // Only the low 12 bits are kept, so 0x3085 gives 0x0085. `GetParamFromDataInter` hands out the
  // same word unmasked.
  return UnpackGroupWords(row->DataGroup)[group - 1] & 0x0FFF;
}

uint8_t GetActiviteIntonFromData(const QString& cycle) {
  const std::optional<TIntonCycleRow> row = ReadIntonCycle(Schema(), CycleName(cycle));
  if (!row) {
    Fail(QStringLiteral("Cadre justavo non trouvé dans la base locale"), "GetActiviteIntonFromData", true);
    return 0;
  }
  return row->Activite;
}

// The selection mask is the return value and the other settings go to `out`, which stays untouched
// when the cycle is missing.
uint32_t GetParamIntonFromData(const QString& cycle, TIntonParams& out) {
  const std::optional<TIntonCycleRow> row = ReadIntonCycle(Schema(), CycleName(cycle));
  if (!row) {
    Fail(QStringLiteral("Cadre justavo non trouvé dans la base locale"), "GetActiviteIntonFromData", true);
    return 0;
  }
  // The values are matched by position, so their order must follow the field order of
  // `TIntonParams`.
  out = {row->Cle, row->StartNote, row->LowNote, row->HighNote, row->LineUp, row->LineDown,
         row->Tempo, row->Mode, row->Tonic};
  return row->ISelect;
}

uint8_t GetActiviteMeloFromData(const QString& cycle) {
  const std::optional<TMeloCycleRow> row = ReadMeloCycle(Schema(), CycleName(cycle));
  if (!row) {
    Fail(QStringLiteral("Cadre cantabo non trouvé dans la base locale"), "GetActiviteMeloFromData", true);
    return 0;
  }
  return row->Polyphonie;
}

uint32_t GetParamMeloFromData(const QString& cycle, TMeloParams& out) {
  const std::optional<TMeloCycleRow> row = ReadMeloCycle(Schema(), CycleName(cycle));
  if (!row) {
    Fail(QStringLiteral("Cadre cantabo non trouvé dans la base locale"), "GetParamMeloFromData", true);
    return 0;
  }
  // Matched by position as well: a field added to or moved in `TMeloParams` needs the same change
  // here.
  out = {row->Cle,    row->CountStartNotes, row->CountFinalNotes, row->LowNote, row->HighNote, row->LineUp,
         row->LineDown, row->Mode,          row->Tonic,           row->Overlaps, row->Tempo};
  return row->ISelect;
}

int GetActiviteRythmoFromData(const QString& cycle) {
  const std::optional<TRythmoCycleRow> row = ReadRythmoCycle(Schema(), CycleName(cycle));
  if (!row) {
    Fail(QStringLiteral("Cadre pulsaro non trouvé dans la base locale"), "GetActiviteRythmoFromData", true);
    return 0;
  }
  // Dictation gives 2 and the other activity 1, which leaves 0 to mean a missing cycle.
  return row->Dictee ? 2 : 1;
}

bool GetParamRythmoFromData(const QString& cycle, int pattern, TRythmoParams& out) {
  const std::optional<TRythmoCycleRow> row = ReadRythmoCycle(Schema(), CycleName(cycle));
  if (!row) {
    Fail(QStringLiteral("Cadre pulsaro non trouvé dans la base locale"), "GetParamRythmoFromData", true);
    return false;
  }
  // `WorkParam` packs three values: 0x00120304 splits into `WorkHigh` 0x0012, `WorkMid` 0x03 and
  // `WorkLow` 0x04.
  out.WorkHigh = static_cast<uint16_t>(row->WorkParam >> 16);
  out.WorkMid = static_cast<uint8_t>(row->WorkParam >> 8);
  out.WorkLow = static_cast<uint8_t>(row->WorkParam);
  out.NumBar = row->NumBar;
  out.CountPattern = row->CountPattern;
  out.StartTolerance = row->StartTolerance;
  out.EndTolerance = row->EndTolerance;
  // Cleared first so that a reused `out` does not keep the pattern of an earlier call. An absent
  // pattern leaves both empty and still returns true.
  out.Pattern.clear();
  out.PatternName.clear();
  if (const std::optional<TCyclePattern> p = PatternOfCycle(*row, pattern)) {
    out.Pattern = p->Record;
    out.PatternName = p->Name;
  }
  return true;
}

// False means that the cycle is missing, with `record` and `name` untouched. An absent pattern
// returns true with both emptied.
bool GetPatternInCycle(const QString& cycle, int pattern, QByteArray& record, QString& name) {
  const std::optional<TRythmoCycleRow> row = ReadRythmoCycle(Schema(), CycleName(cycle));
  if (!row) {
    Fail(QStringLiteral("Cadre pulsaro non trouvé dans la base locale"), "GetPatternInCycle", true);
    return false;
  }
  const std::optional<TCyclePattern> p = PatternOfCycle(*row, pattern);
  record = p ? p->Record : QByteArray();
  name = p ? p->Name : QString();
  return true;
}

// ---------------------------------------------------------------- opening a cycle

void BuildInitParamCadreItem(const QString& cycle, int moduleIndex, TCycleStart& start) {
  // Clearing the state first means a cycle that is not found ends with an empty state; `Progress`
  // then keeps what the caller passed.
  start.State.clear();
  const QString name = CycleName(cycle);
  switch (moduleIndex) {
    case 0:
      start.State = QStringLiteral("01");
      // These are the 24 digits that `GetParamFromDataInter` reads back as twelve groups at 0.
      start.Progress = QString(24, QLatin1Char('0'));
      return;
    case 1: {
      const std::optional<TIntonCycleRow> row = ReadIntonCycle(Schema(), name);
      if (!row) {
        Fail(QStringLiteral("Cadre Inton non trouvé dans la base locale"), "BuildInitParamCadreItem");
        return;
      }
      // The range starts at the start note ± 2 and widens until it holds the
      // second smallest interval of the cycle.
      int allowed[2] = {0, 0}, found = 0;
      // A clear bit marks an interval in use, bit 0 standing for interval 1. The scan goes upwards
      // and stops at the second one found; with fewer than two, the width is 0 and the range stays
      // at ± 2.
      for (int i = 1; i <= 24 && found < 2; ++i)
        if ((row->ISelect & (1u << (i - 1))) == 0) allowed[found++] = i;
      const int width = found == 2 ? allowed[1] : 0;
      int low = row->StartNote - 2, high = row->StartNote + 2;
      // Example: start note 60 and intervals 3 and 7 give a width of 7, so 58–62 grows to 57–63
      // and then 56–64, which spans 8.
      while (high - low < width) {
        --low;
        ++high;
      }
      // The cycle's own limits are applied after the widening and may narrow the range again. The
      // clamp to 0..255 makes each bound fit the single byte written to the state.
      low = std::clamp(std::max(low, static_cast<int>(row->LowNote)), 0, 255);
      high = std::clamp(std::min(high, static_cast<int>(row->HighNote)), 0, 255);
      start.State = HexByte(static_cast<uint8_t>(low)) + HexByte(static_cast<uint8_t>(high));
      start.Progress = QStringLiteral("00");
      return;
    }
    case 2: {
      const std::optional<TMeloCycleRow> row = ReadMeloCycle(Schema(), name);
      if (!row) {
        Fail(QStringLiteral("Cadre Melo non trouvé dans la base locale"), "BuildInitParamCadreItem");
        return;
      }
      start.State = HexByte(row->CountStartNotes);
      start.Progress = QStringLiteral("0000");
      return;
    }
    case 3: {
      const std::optional<TRythmoCycleRow> row = ReadRythmoCycle(Schema(), name);
      if (!row) {
        Fail(QStringLiteral("Cadre Rythmo non trouvé dans la base locale"), "BuildInitParamCadreItem");
        return;
      }
      // The tolerance is padded to eight hex digits to give the state a fixed width: 300 becomes
      // "010000012C".
      start.State = QStringLiteral("01") + QString::number(row->StartTolerance, 16).toUpper().rightJustified(8, QLatin1Char('0'));
      return;
    }
    case 4:
      start.Progress = QStringLiteral("00000");
      return;
    default:
      ShowMessage(QStringLiteral("Type de cycle indéfini, ne peut construire les paramètres d'initialisation\r"
                                 "Message de débogage en \"BuildInitParamCadreItem\""));
  }
}

TCycleStart BuildCycleStartState(const QString& entry) {
  TCycleStart start;
  BuildInitParamCadreItem(CycleNameFromEntry(entry), CycleTypeOfEntry(entry), start);
  return start;
}

// Unlike the getters above, this shows no message: a missing cycle or a module digit outside 1 to
// 4 returns the default objective.
TCycleObjective GetCycleObjective(const QString& entry) {
  TCycleObjective objective;
  const QString name = CycleNameFromEntry(entry);
  std::optional<TCycleObjectiveFields> fields;
  switch (ModuleDigitOfEntry(entry)) {
    case 1: if (auto r = ReadInterCycle(Schema(), name)) fields = *r; break;
    case 2: if (auto r = ReadIntonCycle(Schema(), name)) fields = *r; break;
    case 3: if (auto r = ReadMeloCycle(Schema(), name)) fields = *r; break;
    case 4: if (auto r = ReadRythmoCycle(Schema(), name)) fields = *r; break;
    default: return objective;
  }
  if (!fields) return objective;
  objective.Duration = fields->Time;
  objective.Count = fields->Event;
  // A duration takes precedence over a count: time 10 with 3 events gives 1, time 0 with 3 events
  // gives 2, and neither gives 0.
  objective.Result = objective.Duration > 0 ? 1 : objective.Count >= 1 ? 2 : 0;
  return objective;
}

// ---------------------------------------------------------------- the pupil's progress

void ReadUserCycles(TUser& user, const QString& currentCycle) {
  // The lists are emptied before anything can fail, so empty text or a missing curriculum leaves
  // the pupil with no cycles rather than old ones.
  user.Cycles.clear();
  user.CycleIndexes.clear();
  user.CycleStates.clear();
  user.CycleProgress.clear();
  const QStringList lines = SplitListLines(currentCycle);
  if (lines.isEmpty()) return;
  const std::optional<QStringList> cadres = CadresOf(user.Schema);
  if (!cadres) return;
  // A line whose index names no entry is dropped whole, so that the four
  // lists stay parallel.
  for (const QString& text : lines) {
    const TCycleLine line = ParseCycleLine(text);
    const int index = IndexOfLine(line.Index);
    if (index < 0 || index >= cadres->size()) continue;
    user.Cycles << (*cadres)[index];
    user.CycleIndexes << line.Index;
    user.CycleStates << line.State;
    user.CycleProgress << line.Progress;
  }
}

// Entries are appended without clearing, so the four lists should be empty on entry. Returns false
// only when the curriculum is missing.
bool LoadUserCycles(TUser& user) {
  const std::optional<TCurriculumRow> row = ReadCurriculumRow(Schema(), user.Schema);
  if (!row) {
    ShowMessage(QStringLiteral("Schema directeur non trouvé dans la base locale"));
    return false;
  }
  for (int j = 0; j < row->Cadres.size(); ++j) {
    const QString& entry = row->Cadres[j];
    // Only entries whose second character is '0', those of step 0, are opened at the start.
    if (entry.size() < 2 || entry[1] != QLatin1Char('0')) continue;
    const TCycleStart start = BuildCycleStartState(entry);
    user.Cycles << entry;
    // The position in the whole curriculum is stored, not the rank among opened cycles, because
    // `ReadUserCycles` uses it to index `Cadres`.
    user.CycleIndexes << QString::number(j);
    user.CycleStates << start.State;
    user.CycleProgress << start.Progress;
  }
  return true;
}

QString CurrentCycleText(const TUser& user) {
  QStringList lines;
  // Stopping at the shortest list keeps the indexing below in range if the lists differ in length;
  // the surplus items are not written.
  const qsizetype n = std::min({user.Cycles.size(), user.CycleIndexes.size(), user.CycleStates.size(),
                                user.CycleProgress.size()});
  for (qsizetype i = 0; i < n; ++i)
    lines << FormatCycleLine({user.Cycles[i].left(1), user.CycleIndexes[i], user.CycleStates[i], user.CycleProgress[i]});
  return JoinListLines(lines);
}

namespace {
// Names are compared in folded form, but the spelling found in the base is returned for use as the
// key. The first match wins, and an empty string means no such pupil.
QString StoredPupilName(TDataModule1& module, const QString& pupil) {
  for (const QString& name : UserNames(module.Base()))
    if (FoldName(name) == FoldName(pupil)) return name;
  return QString();
}
}  // namespace

// Returns false without writing when the pupil is unknown; otherwise the result is that of the
// write.
bool StoreCurrentCycle(TDataModule1& module, const QString& pupil, const QString& text) {
  const QString stored = StoredPupilName(module, pupil);
  if (stored.isEmpty()) return false;
  return WriteUserFields(module, stored, 0, {{QStringLiteral("CurrentCycle"), text}});
}

// An empty result can mean an unknown pupil, an unreadable row or no progress yet; callers cannot
// tell these apart.
QString ReadCurrentCycle(TDataModule1& module, const QString& pupil) {
  const QString stored = StoredPupilName(module, pupil);
  if (stored.isEmpty()) return QString();
  const std::optional<TUserRow> row = ReadUserRow(module.Base(), stored);
  return row ? row->CurrentCycle : QString();
}

}  // namespace vocaris
