/*
 * Carries a pupil through one curriculum cycle in the interval window. Opening a cycle reads the
 * group and its parameters from the pupil's cycle line, starts the matching table, and sets the
 * answer limit and the objective. Free functions without state decide from the engine's counters
 * whether to move or validate; the window's methods carry the decision out. Both ways of ending
 * wait until an answer in progress is finished, then write the progress before closing. The
 * Validated and closing_ flags keep a second ending or a late save from touching the line.
 */
#include "exercises/intervals/interval_cycle.h"

#include <QAction>
#include <QTimer>
#include <cmath>

#include "controls/bouton.h"
#include "controls/horloge.h"
#include "curriculum/curriculum_model.h"
#include "dbstructure/user.h"
#include "exercises/intervals/answer_tables.h"
#include "exercises/intervals/interval_engine.h"
#include "exercises/intervals/interval_tables.h"
#include "exercises/intervals/interval_window.h"
#include "shell/curriculum_reading.h"
#include "shell/main_window.h"

namespace vocaris {

// TDateTime counts in days, so the beat is rounded to whole milliseconds and divided by 86400000.
// Tempo 60 gives 1000 ms; tempo 0 gives 12000 ms, and replacing it also avoids a division by zero.
TDateTime CycleAnswerTime(uint16_t tempo) {
  const int ms = static_cast<int>(std::lround(60000.0 / (tempo == 0 ? 5 : tempo)));
  return ms / 86400000.0;
}

TGroupMove GroupMoveAfterAnswer(const std::array<uint8_t, 25>& weights, const std::array<uint8_t, 13>& mastery,
                                const std::array<uint8_t, 13>& errors, uint8_t wrongTries) {
  bool anyOpen = false, allMastered = true, allFailing = true;
  for (size_t i = 1; i <= 12; ++i) {
    if (weights[i] == 0) continue;
    anyOpen = true;
    if (mastery[i] < 3) allMastered = false;
    // Mastery 2 with 3 errors is failing, mastery 3 with 3 errors is not. One open interval that
    // is not failing is enough to keep the group.
    if (!(errors[i] >= 3 && mastery[i] < errors[i])) allFailing = false;
  }
  if (!anyOpen) return TGroupMove::None;
  if (allMastered) return TGroupMove::Next;
  // The engine sets WrongTries back to 0 on a right answer, so going back can only follow a wrong
  // one, even while the error counters are still high.
  if (wrongTries != 0 && allFailing) return TGroupMove::Previous;
  return TGroupMove::None;
}

bool DirectionCycleDone(const std::array<uint8_t, 25>& weights, const std::array<uint8_t, 13>& mastery,
                        uint16_t streak) {
  bool anyOpen = false;
  for (size_t i = 1; i <= 12; ++i) {
    if (weights[i] == 0) continue;
    anyOpen = true;
    if (mastery[i] < 1) return false;
  }
  // The streak must reach 7. In the engine a wrong direction resets it and zeroes the mastery of
  // the interval asked.
  return anyOpen && streak > 6;
}

TGroupStep NextGroupStep(uint8_t group, uint8_t count, bool goBack) {
  // A group beyond the count (a cycle changed or missing in the base) counts
  // as the last one, so that the pupil is never sent past the end.
  if (!goBack && group >= count) return {true, false, group};
  if (goBack) {
    // Moved stays false for group 1, so NextGroup returns before it clears the counters.
    if (group < 2) return {false, false, group};
    return {false, true, static_cast<uint8_t>(group - 1)};
  }
  return {false, true, static_cast<uint8_t>(group + 1)};
}

TForm_Spanivo* OpenIntervalCycle(TUser& user, int cycleNumber, int32_t count, TDateTime time) {
  const int index = cycleNumber - 1;
  if (index < 0 || index >= user.Cycles.size() || index >= user.CycleStates.size() ||
      index >= user.CycleProgress.size())
    return nullptr;
  TForm_Spanivo* w = TForm_Spanivo::CreateCycleMode(nullptr, user, index);
  TIntervalCycle& cycle = w->Cycle();
  bool ok = false;
  // The state is read as hexadecimal: "0A" is group 10. toUInt gives 0 for text it cannot parse.
  cycle.GroupNumber = static_cast<uint8_t>(cycle.State().toUInt(&ok, 16));
  TInterParams params;
  // On a failure (reported by the reader) the window works with what it has.
  GetParamFromDataInter(cycle.Progress(), cycle.Entry, cycle.GroupNumber, params);
  cycle.GroupState = params.Group;
  if (params.Sens) {
    // Without a tempo, CycleAnswerTime below gives a direction cycle a limit of 12 seconds.
    params.Tempo = 0;
    w->StartDirectionMode();
  } else {
    w->StartIntervalMode(params.Select & 0x0FFF);
  }
  w->Relabel();
  // Results are always stored at the end of a cycle's session.
  w->ResAutSave->setChecked(true);
  w->ResAutSave->setEnabled(false);
  if (!params.Sens && params.Harmonic) {
    w->ModeClick();
    w->Bouton_Melo->hide();
    w->Harmonic1->setEnabled(false);
    w->Melodic1->setEnabled(false);
  }
  const TDateTime answerTime = CycleAnswerTime(params.Tempo);
  user.CycleTimeValue = answerTime;
  if (TSpanivo* e = w->Engine()) e->AnswerTimeLimit = answerTime;
  if (count > 0) w->SetCountObjective(count);
  else w->SetTimeObjective(time);
  w->Settings().AutoSaveSettings = false;
  if (w->MaximiseOnStart) w->showMaximized();
  else w->show();
  if (w->Table()) w->Table()->show();
  w->raise();
  w->activateWindow();
  return w;
}

// ---------------------------------------------------------------- the curriculum cycle

void TForm_Spanivo::AfterAnswer(std::function<void()> action) {
  cycleEnding_ = true;
  // The zero timer runs the action from the event loop, once the current answer has returned. The
  // window is its context object, so Qt drops the action if the window is destroyed first.
  QTimer::singleShot(0, this, std::move(action));
}

void TForm_Spanivo::SetTimeObjective(TDateTime time) {
  cycle_.Remaining = 0;
  cycle_.TimeObjective = time > 0 ? time : 0;
  cycle_.ObjectiveKind = time > 0 ? 1 : 0;
  SetClockCountdown(Horloge, cycle_.TimeObjective);
  StartActiveTime();
}

void TForm_Spanivo::SetCountObjective(int32_t count) {
  cycle_.TimeObjective = 0;
  cycle_.Remaining = count;
  cycle_.ObjectiveKind = count > 0 ? 2 : 0;
  SetClockCountdown(Horloge, 0);
  StartActiveTime();
}

void TForm_Spanivo::NextGroup() {
  const TGroupStep step = NextGroupStep(cycle_.GroupNumber, cycle_.GroupCount, cycle_.GoBack);
  if (step.Validate) {
    ValidateCycle();
    return;
  }
  cycle_.GoBack = false;
  if (!step.Moved) return;
  cycle_.GroupNumber = step.Group;
  // State and progress are written before the table is looked up, so the cycle line moves to the
  // new group even without an interval table.
  cycle_.SetState(HexByte(step.Group));
  cycle_.SetProgress(QString(24, QLatin1Char('0')));
  cycle_.GroupState = {};
  TSpanivoTableau* t = IntervalTable();
  if (!t) return;
  TSpanivo& e = *t->Engine;
  for (size_t i = 1; i <= 12; ++i) e.Mastery[i] = e.ErrorCounter[i] = 0;
  const uint16_t mask = GetIESelectfromGroup(cycle_.Entry, step.Group);
  settings_.IESelect = mask;
  // Bits set in the mask are the intervals to close. Opening every closed one first means that
  // each toggle of the second loop closes: mask 0x0FFC leaves only intervals 1 and 2 open.
  for (int i = 1; i <= 12; ++i)
    if (!t->Grid.OpenFlags[static_cast<size_t>(i)]) {
      t->ToggleInterval(i);
      e.IntervalWeights[static_cast<size_t>(i)] = 10;
    }
  for (int i = 0; i < 12; ++i)
    if (mask & (1u << i)) t->ToggleInterval(i + 1);
  // Played when the pupil clears the answer mark.
  NewQuestion();
}

void TForm_Spanivo::PreviousGroup() {
  if (cycle_.GroupNumber == 0) return;
  cycle_.GoBack = true;
  NextGroup();
  cycle_.GoBack = false;
}

void TForm_Spanivo::ValidateCycle() {
  if (cycle_.Validated || closing_) return;
  if (inAnswer_) {
    AfterAnswer([this] { ValidateCycle(); });
    return;
  }
  // Once this is set, KeepCycleProgress returns early and cannot overwrite the progress that ends
  // in "@".
  cycle_.Validated = true;
  StopActiveTime();
  cycle_.SetProgress(cycle_.Progress() + QLatin1Char('@'));
  CloseExercise();
}

void TForm_Spanivo::EndObjective() {
  if (closing_) return;
  if (inAnswer_) {
    AfterAnswer([this] { EndObjective(); });
    return;
  }
  hide();
  if (Form_Vocaris) Form_Vocaris->update();
  // Saved ahead of the close, because KeepCycleProgress writes nothing once closing_ is set.
  KeepCycleProgress();
  CloseExercise();
}

void TForm_Spanivo::KeepCycleProgress() {
  if (!cycleMode_ || closing_ || cycle_.Validated) return;
  StopActiveTime();
  if (TSpanivo* e = Engine()) {
    std::array<uint8_t, 12> mastery{};
    // Interval 1 goes to slot 0 and interval 12 to slot 11. The error counters are not stored.
    for (size_t i = 0; i < 12; ++i) mastery[i] = e->Mastery[i + 1];
    cycle_.SetProgress(GroupStateToHex(mastery));
  }
}

}  // namespace vocaris
