#pragma once
// The rules of a curriculum session, without a window: after a login in
// curriculum mode the main window gives each open cycle of the pupil one
// exercise window, one after the other; when the last has closed, validated
// cycles give way to their follow-ups in the curriculum and the progress is
// stored. The main window (shell/main_window.h) runs the sequence with this
// class and opens the windows through the cycle openers registered here by
// the exercise modules.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "dbstructure/user.h"
#include "foundation/date_time.h"
#include "shell/curriculum_reading.h"
#include "shell/routing.h"

namespace vocaris {

// Opens the window of the pupil's cycle number `cycleNumber` (1-based, the
// lines of `user`'s cycle lists) in curriculum mode with an objective: a
// number of answers or a working time (at most one is positive). The window
// keeps `user` and writes the cycle's state and progress lines into it.
// Null when no window could open.
using TCycleOpener =
    std::function<std::unique_ptr<TExerciseWindowLink>(TUser& user, int cycleNumber, int32_t count, TDateTime time)>;
void RegisterCycleOpener(TModule module, TCycleOpener opener);
TCycleOpener CycleOpener(TModule module);

// The window of a cycle type (CycleTypeOfEntry): 0 intervals, 1 intonation,
// 2 melody, 3 rhythm, 4 harmony (run in the interval window); none otherwise.
std::optional<TModule> ModuleOfCycleType(int cycleType);

// The 0-based positions in `cadres` of the follow-ups of the entry at `p`:
// its children in the tree written in pre-order with the step as depth, or
// the entry just after it when that one skips step numbers.
QList<int> FollowUpsOf(const QStringList& cadres, int p);

struct TCycleWindowObjective {
  int32_t Count = 0;
  TDateTime Time = 0;
};

class TCurriculumSession {
public:
  explicit TCurriculumSession(TUser& user) : user_(user) {}

  // The session starts with the pupil's open cycles; a time limit (a time of
  // day) is shared equally between them. False when no cycle is open.
  bool Begin(bool timeLimited, TDateTime timeLimit);
  int OpenCycleCount() const { return static_cast<int>(user_.Cycles.size()); }

  // The curriculum entry of the current cycle (CycleNumber, 1-based).
  QString CurrentEntry() const;
  // The objective the current cycle's window gets: the cycle's own, unless
  // the pupil asked for a time limit, in which case every cycle gets its
  // share of that time and no count.
  TCycleWindowObjective ObjectiveOf(const TCycleObjective& own) const;
  // The next cycle's turn; false when every open cycle has had its window.
  bool Next();

  // Validated cycles ("@" in their progress) give way to their follow-ups in
  // `cadres`, at their place in the lists, with the start state of each;
  // validated cycles without follow-ups are removed. True when a cycle
  // remains open.
  bool AdvanceValidated(const QStringList& cadres);
  bool AnyValidated() const;

  int CycleNumber = 0;
  bool SessionTimeLimited = false;
  TDateTime CycleTime = 0;
  bool CurriculumFinished = false;
  // The state and progress of a cycle that opens (tests replace it).
  std::function<TCycleStart(const QString& entry)> StartState = [](const QString& e) {
    return BuildCycleStartState(e);
  };

private:
  TUser& user_;
};

}  // namespace vocaris
