/*
 * Walks through the pupil's open cycles by number, then renews the list. `Begin` comes first: it
 * sets the position to 1 and works out the time share; `CurrentEntry` and `ObjectiveOf` then serve
 * the current cycle until `Next` returns false. `AdvanceValidated` rewrites the four parallel
 * lists of `user_`, which the session shares by reference with its owner. Window openers sit
 * apart, in one process-wide table indexed by module.
 */
#include "shell/curriculum_session.h"

#include <array>
#include <cmath>

#include "curriculum/curriculum_model.h"

namespace vocaris {

namespace {
// Built at the first call, so a registration made during another file's static initialisation
// finds it ready. A module without a registration yields an empty function.
std::array<TCycleOpener, kModuleCount>& Openers() {
  static std::array<TCycleOpener, kModuleCount> openers;
  return openers;
}
}  // namespace

void RegisterCycleOpener(TModule module, TCycleOpener opener) {
  Openers()[static_cast<size_t>(module)] = std::move(opener);
}

TCycleOpener CycleOpener(TModule module) { return Openers()[static_cast<size_t>(module)]; }

std::optional<TModule> ModuleOfCycleType(int cycleType) {
  switch (cycleType) {
    case 0:
    case 4: return TModule::Intervals;
    case 1: return TModule::Intonation;
    case 2: return TModule::Melody;
    case 3: return TModule::Rhythm;
    default: return std::nullopt;
  }
}

// With steps 0, 1, 2, 1, 0 and `p` = 0, positions 1 and 3 are taken, the grandchild at 2 is passed
// over and the last step 0 ends the walk. With steps 0, 2, 2, position 1 alone is taken.
QList<int> FollowUpsOf(const QStringList& cadres, int p) {
  QList<int> out;
  if (p < 0 || p >= cadres.size()) return out;
  const int wanted = StepOfEntry(cadres[p]) + 1;
  for (int j = p + 1; j < cadres.size(); ++j) {
    const int s = StepOfEntry(cadres[j]);
    if (s < wanted) break;
    if (s == wanted || (j == p + 1 && s > wanted)) out << j;
  }
  return out;
}

// A limit of 0.0625 day (90 minutes) over three cycles gives 30 minutes each. The count is tested
// before it divides.
bool TCurriculumSession::Begin(bool timeLimited, TDateTime timeLimit) {
  SessionTimeLimited = timeLimited;
  CycleNumber = 0;
  CycleTime = 0;
  if (OpenCycleCount() == 0) return false;
  // The picker holds a time of day: its date part never counts.
  CycleTime = (timeLimit - std::floor(timeLimit)) / OpenCycleCount();
  CycleNumber = 1;
  return true;
}

QString TCurriculumSession::CurrentEntry() const {
  if (CycleNumber < 1 || CycleNumber > OpenCycleCount()) return QString();
  return user_.Cycles[CycleNumber - 1];
}

TCycleWindowObjective TCurriculumSession::ObjectiveOf(const TCycleObjective& own) const {
  if (SessionTimeLimited) return {0, CycleTime};
  if (own.Result != 0) return {own.Count, own.Duration};
  return {};
}

bool TCurriculumSession::Next() {
  ++CycleNumber;
  return CycleNumber <= OpenCycleCount();
}

bool TCurriculumSession::AnyValidated() const {
  for (const QString& progress : user_.CycleProgress)
    if (IsCycleValidated(progress)) return true;
  return false;
}

bool TCurriculumSession::AdvanceValidated(const QStringList& cadres) {
  QStringList cycles, indexes, states, progress;
  // Lines beyond the shortest list have no full set of values and drop out when the lists are
  // written back.
  const qsizetype n = std::min({user_.Cycles.size(), user_.CycleIndexes.size(), user_.CycleStates.size(),
                                user_.CycleProgress.size()});
  for (qsizetype i = 0; i < n; ++i) {
    if (!IsCycleValidated(user_.CycleProgress[i])) {
      cycles << user_.Cycles[i];
      indexes << user_.CycleIndexes[i];
      states << user_.CycleStates[i];
      progress << user_.CycleProgress[i];
      continue;
    }
    bool ok = false;
    // An index that is not a number becomes -1, which has no follow-ups, so the validated cycle is
    // simply removed.
    const int p = user_.CycleIndexes[i].trimmed().toInt(&ok);
    // The follow-ups keep their whole entry, so that their windows find
    // their cycle names in a later session of the same run.
    for (int j : FollowUpsOf(cadres, ok ? p : -1)) {
      const TCycleStart start = StartState(cadres[j]);
      cycles << cadres[j];
      indexes << QString::number(j);
      states << start.State;
      progress << start.Progress;
    }
  }
  user_.Cycles = cycles;
  user_.CycleIndexes = indexes;
  user_.CycleStates = states;
  user_.CycleProgress = progress;
  return !cycles.isEmpty();
}

}  // namespace vocaris
