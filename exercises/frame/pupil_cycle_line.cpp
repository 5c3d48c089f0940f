/*
 * Looks up one cycle's texts by Index in the pupil's CycleStates and CycleProgress, checking each
 * list's own length because the two may differ.
 */
#include "exercises/frame/pupil_cycle_line.h"

#include "curriculum/curriculum_model.h"
#include "dbstructure/user.h"

namespace vocaris {

QString TPupilCycleLine::CycleName() const { return CycleNameFromEntry(Entry); }

QString TPupilCycleLine::State() const {
  return User && Index >= 0 && Index < User->CycleStates.size() ? User->CycleStates[Index] : QString();
}

QString TPupilCycleLine::Progress() const {
  return User && Index >= 0 && Index < User->CycleProgress.size() ? User->CycleProgress[Index] : QString();
}

// Never grows the list: with two states, Index 2 changes nothing, and the caller gets no sign of
// it.
void TPupilCycleLine::SetState(const QString& state) {
  if (User && Index >= 0 && Index < User->CycleStates.size()) User->CycleStates[Index] = state;
}

void TPupilCycleLine::SetProgress(const QString& progress) {
  if (User && Index >= 0 && Index < User->CycleProgress.size()) User->CycleProgress[Index] = progress;
}

}  // namespace vocaris
