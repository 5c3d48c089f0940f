// The interval window's two activities, the interval table and the direction
// table: their start, the command button's states, the question played and
// replayed, and the answers checked with their marks and scores.
#include "exercises/intervals/interval_window.h"

#include <QAction>
#include <QApplication>
#include <QLabel>

#include "controls/bouton.h"
#include "controls/ctrl_tempo.h"
#include "controls/horloge.h"
#include "curriculum/curriculum_model.h"
#include "exercises/intervals/answer_tables.h"
#include "exercises/intervals/interval_cycle.h"
#include "exercises/intervals/interval_engine.h"
#include "exercises/intervals/interval_window_parts.h"
#include "foundation/dial_vocar.h"
#include "notation/pitch_naming.h"
#include "platform/window_messages.h"
#include "shell/curriculum_reading.h"
#include "shell/midi_setup.h"
#include "sound/midi_out.h"
#include "sound/music_objects.h"

namespace vocaris {

// ---------------------------------------------------------------- modes

TSpanivoTableau* TForm_Spanivo::IntervalTable() const { return dynamic_cast<TSpanivoTableau*>(table_); }
// The casts double as the test of the running activity: each gives null for the other table and
// when there is no table.
TSensTableau* TForm_Spanivo::DirectionTable() const { return dynamic_cast<TSensTableau*>(table_); }
TSpanivo* TForm_Spanivo::Engine() const { return table_ ? table_->Engine.get() : nullptr; }

// Starts the interval table, replacing a direction table if one is up. Bit i of mask toggles
// interval i + 1 from the grid's starting layout: a mask of 5 toggles intervals 1 and 3, and 0
// leaves the layout alone.
void TForm_Spanivo::StartIntervalMode(uint16_t mask) {
  // Qt stacks override cursors, so this needs the matching restore at the end; an early return
  // added between them would leave the wait cursor up.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (cycleMode_) cycle_.GroupCount = static_cast<uint8_t>(GetCountGroupFromDataInter(cycle_.Entry));
  if (DirectionTable()) DestroyTables();
  // Comes after DestroyTables, which frees the MIDI inputs along with the old table.
  if (midiInputsFreed_ || midiInputs_.empty()) CreateMidiInputs();
  LabelPitREf->setText(SpanivoMsg(1174) + PitchClassName(ReferencePitchClass));
  LabelPitREf->show();
  for (QWidget* w : std::initializer_list<QWidget*>{Edit_1, Edit_Juste, Edit_Total, Edit_Note, Edit_Melodic,
                                                    Label_Juste, Label_Total, Label_Note, Label_Melodic})
    w->show();
  for (QAction* a : {Change, SetUp, DeviceInfo, Resultat1, Resultat2, Tessiture1, Adaptor1, PitchRefer})
    a->setEnabled(true);
  SetPrompt(SpanivoMsg(86));
  if (!cycleMode_) Bouton_Retour->show();
  SetCommand(1, 181);
  Bouton_Command->show();
  melodic_ = true;
  // The button shows the message of the mode a click switches to, the field that of the current
  // mode; ApplyMelodic keeps the same pairing.
  Bouton_Melo->SetCaption(SpanivoMsg(72));
  Edit_Melodic->setText(SpanivoMsg(71));
  Bouton_Melo->show();
  CTempo1->show();
  Horloge->Stop();
  Horloge->Reset();
  Horloge->setVisible(HorlogeItem->isChecked());

  // The pointer is not stored here: the table's constructor registers itself through
  // SetActiveTable, and DestroyTables deletes it.
  auto* table = new TSpanivoTableau(Panel321, this);
  table->setGeometry(0, 0, Panel321->width(), Panel321->height() - Panel322->height());
  // The reference size must be set before Relayout, which works from it.
  table->Grid.RefWidth = Panel321->width();
  table->Grid.RefHeight = Panel321->height();
  table->Relayout();
  table->setMouseTracking(true);
  // A new child widget is stacked above its older siblings, so the bottom panel is brought back to
  // the front.
  Panel322->raise();
  SendMain(MsgExerciseRegister, 0, handle_);
  TSpanivo& e = *table->Engine;
  e.Interval->SetInstruments(settings_.Instrument);
  e.Interval->SetMidiHandle(e.MidiOut->Handle);
  e.Interval->Melody->PlayBlock().NotifyWindow = handle_;
  e.Interval->Chords->PlayBlock().NotifyWindow = handle_;
  CTempo1->ShowTempo(e.Interval->Tempo);
  // A cycle goes on from its group's mastery; free practice starts at zero.
  for (size_t i = 1; i <= 12; ++i) {
    // Mastery counts intervals from 1 and GroupState from 0, hence the shift.
    e.Mastery[i] = cycleMode_ ? cycle_.GroupState[i - 1] : 0;
    e.ErrorCounter[i] = 0;
  }
  for (QLabel* l : {Label_aide1, Label_Aide2, Label_Aide3, Label_Aide4, Label_Aide5}) l->hide();
  for (QLabel* l : {Label_Aide2, Label_Aide3, Label_Aide4, Label_Aide5}) l->show();
  e.Adaptator = Adaptor1->isChecked();
  if (mask != 0)
    for (int i = 0; i < 12; ++i)
      if (mask & (1u << i)) table->ToggleInterval(i + 1);
  settings_.IESelect = mask;
  if (MaximiseOnStart) showMaximized();
  LayoutBottomPanel();
  LayoutButtons();
  QApplication::restoreOverrideCursor();
}

// Follows the steps of StartIntervalMode, but hides the reference pitch and the melodic switch and
// disables the menu items that go with the interval table. The table gets no geometry here,
// because its own Relayout places it.
void TForm_Spanivo::StartDirectionMode() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (IntervalTable()) DestroyTables();
  if (midiInputsFreed_ || midiInputs_.empty()) CreateMidiInputs();
  for (QWidget* w : std::initializer_list<QWidget*>{Edit_1, Edit_Juste, Edit_Total, Edit_Note, Label_Juste,
                                                    Label_Total, Label_Note})
    w->show();
  LabelPitREf->hide();
  Edit_Melodic->hide();
  Label_Melodic->hide();
  Bouton_Melo->hide();
  for (QAction* a : {Change, SetUp, DeviceInfo, Resultat1, Tessiture1}) a->setEnabled(true);
  for (QAction* a : {Resultat2, Adaptor1, PitchRefer}) a->setEnabled(false);
  SetPrompt(SpanivoMsg(85));
  SetCommand(1, 181);
  Bouton_Command->show();
  CTempo1->show();
  Horloge->Stop();
  Horloge->Reset();
  Horloge->setVisible(HorlogeItem->isChecked());

  auto* table = new TSensTableau(Panel321, this);
  table->Grid.RefWidth = Panel321->width();
  table->Grid.RefHeight = Panel321->height();
  table->Relayout();
  table->setMouseTracking(true);
  SendMain(MsgExerciseRegister, 0, handle_);
  TSpanivo& e = *table->Engine;
  e.Interval->SetInstruments(settings_.Instrument);
  e.Interval->SetMidiHandle(e.MidiOut->Handle);
  e.Interval->Melody->PlayBlock().NotifyWindow = handle_;
  CTempo1->ShowTempo(e.Interval->Tempo);
  for (QLabel* l : {Label_aide1, Label_Aide2, Label_Aide3}) l->hide();
  for (QLabel* l : {Label_Aide4, Label_Aide5}) l->show();
  if (MaximiseOnStart) showMaximized();
  LayoutBottomPanel();
  LayoutButtons();
  QApplication::restoreOverrideCursor();
}

// Closes whatever uses the engine before deleting the table that owns it, and frees the MIDI
// inputs last. Both start methods create the inputs again.
void TForm_Spanivo::DestroyTables() {
  // The set-up window plays on the engine's output, which goes with the table.
  if (midiSetup_) {
    midiSetup_->close();
    delete midiSetup_.data();
  }
  if (TSpanivoTableau* t = IntervalTable()) t->StopExample();
  TTableau3D* table = table_;
  // Cleared before the delete: the destructor calls back into the window, where IntervalTable,
  // DirectionTable and Engine must not reach a table half destroyed.
  table_ = nullptr;
  delete table;  // its destructor tells SetActiveTable(nullptr)
  table_ = nullptr;
  FreeMidiInputs();
}

// The state decides what CommandClick does: 1 starts the clock and asks the first question, 2
// plays the current question again, 3 asks the next one.
void TForm_Spanivo::SetCommand(uint8_t state, uint32_t caption) {
  commandState_ = state;
  Bouton_Command->SetCaption(SpanivoMsg(caption));
  Bouton_Command->ButtonColor = kCommandColour;
  Bouton_Command->update();
}

// Needs a table, as Engine() is used without a test. The return and exit buttons are hidden while
// the question plays.
void TForm_Spanivo::PlayCurrent() {
  SetPrompt(SpanivoMsg(86));
  if (TSensTableau* t = DirectionTable()) {
    Q_UNUSED(t);
    SetPrompt(SpanivoMsg(85));
  }
  Bouton_Retour->hide();
  Bouton_Exit->hide();
  playing_ = true;
  Engine()->PlayQuestion();
}

void TForm_Spanivo::CommandClick() {
  if (paused_ || !table_) return;
  TSpanivo& e = *Engine();
  if (TSpanivoTableau* t = IntervalTable()) t->StopExample();
  EnsureDeviceBeforeSound();
  // Tested a second time because the device check can leave the window without a table.
  if (!table_) return;
  if (commandState_ == 1) Horloge->Start();
  if (commandState_ == 1 || commandState_ == 3) {
    NewQuestion();
    e.Solved = false;
    table_->RightShown = false;
    // The count rises in state 3 alone, since the left test is made first. The eleventh press
    // shows the text and starts the count again.
    if (commandState_ == 3 && ++NextPressCount > 10) {
      ShowDialogText(SpanivoMsg(865) + QStringLiteral("\r\n\r\n") + SpanivoMsg(859) + QStringLiteral("\r\n") + SpanivoMsg(860) +
                     QStringLiteral("\r\n") + SpanivoMsg(861) + QStringLiteral("\r\n\r\n") + SpanivoMsg(868) +
                     QStringLiteral("\r\n\r\n") + SpanivoMsg(864));
      NextPressCount = 0;
    }
    SetCommand(2, 182);
  }
  // Only the mark goes: the question just asked is the one to play.
  if (table_->Grid.Marked) {
    // ClearAnswerMark would not do here: in automatic mode it can ask and play a further question
    // by itself.
    table_->RemoveAnswerMark();
    pendingCol_ = pendingRow_ = 255;
  }
  PlayCurrent();
}

// Has an effect with the interval table alone. In state 2 the current question is heard again in
// the new mode; in states 1 and 3 the change is silent.
void TForm_Spanivo::ModeClick() {
  TSpanivoTableau* t = IntervalTable();
  if (!t || paused_) return;
  t->StopExample();
  EnsureDeviceBeforeSound();
  ApplyMelodic(!melodic_);
  if (commandState_ == 2) PlayCurrent();
}

void TForm_Spanivo::ApplyMelodic(bool melodic) {
  melodic_ = melodic;
  Bouton_Melo->SetCaption(SpanivoMsg(melodic ? 72 : 71));
  Edit_Melodic->setText(SpanivoMsg(melodic ? 71 : 72));
  Harmonic1->setChecked(!melodic);
  Melodic1->setChecked(melodic);
  // Without a table just the window's controls change.
  if (TSpanivo* e = Engine()) e->Interval->SetMelodic(melodic);
}

// Plays the same question again without touching the command state or the tried intervals.
void TForm_Spanivo::Replay() {
  TSpanivo* e = Engine();
  if (!e || e->QuestionCount == 0 || paused_) return;
  if (TSpanivoTableau* t = IntervalTable()) t->StopExample();
  EnsureDeviceBeforeSound();
  if (!table_) return;
  PlayCurrent();
}

void TForm_Spanivo::Transpose() {
  TSpanivo* e = Engine();
  if (!e || e->QuestionCount == 0) return;
  if (TSpanivoTableau* t = IntervalTable()) t->StopExample();
  EnsureDeviceBeforeSound();
  if (!table_) return;
  // In a descending interval the second note is the lower one. A lower note up to 64 moves the
  // interval an octave up, a higher one an octave down: 67 down to 60 plays 12 semitones higher,
  // 70 up to 74 plays 12 lower.
  const int lower = e->Direction < 0 ? e->Interval->SecondNote() : e->Interval->BaseNote;
  e->Interval->PlayTransposed(lower <= 64 ? 12 : -12);
}

void TForm_Spanivo::ClearTriedIntervals() { TriedIntervals.fill(false); }

void TForm_Spanivo::NewQuestion() {
  // Without this, MarkAnswer would refuse an interval on the new question because it was tried on
  // the last one.
  ClearTriedIntervals();
  if (TSpanivo* e = Engine()) e->NewQuestion();
}

void TForm_Spanivo::ShowScores(bool withRight) {
  const TSpanivo& e = *Engine();
  Edit_Total->setText(QString::number(e.AnswerCount));
  if (withRight) Edit_Juste->setText(QString::number(e.RightCount));
  Edit_Note->setText(QString::number(e.Score));
}

void TForm_Spanivo::ShowRight() {
  SetBoxColour(Edit_1, "#008000");
  Edit_1->setText(SpanivoMsg(193));
  SetPrompt(SpanivoMsg(306));
  TSpanivo& e = *Engine();
  // Solved lets the scores be refreshed once per question; it is reset when the next one is asked.
  // RightShown is what makes the interval table hold back clicks in manual mode.
  if (!e.Solved) {
    ShowScores(true);
    e.Solved = true;
    table_->RightShown = true;
  }
}

void TForm_Spanivo::ShowWrong() {
  SetBoxColour(Edit_1, "#c00000");  // a red white reads on
  Edit_1->setText(SpanivoMsg(192));
  SetPrompt(SpanivoMsg(307));
  // Wrong tries made after the question was solved leave the displayed scores alone.
  if (!Engine()->Solved) ShowScores(false);
}

void TForm_Spanivo::ClearAnswerBox() {
  SetBoxColour(Edit_1, "#0000ff");
  Edit_1->clear();
}

// ---------------------------------------------------------------- answers

void TForm_Spanivo::MarkAnswer(TTableau3D& table, int col, int row) {
  TSpanivo& e = *table.Engine;
  // One answer at a time: a mark still showing blocks the next answer until it is cleared, and
  // nothing more is judged once the cycle is ending.
  if (cycleEnding_ || table.Grid.Marked || e.QuestionCount == 0 || !table.Grid.IsDataCell(col, row)) return;
  if (&table == IntervalTable()) {
    const TCellule& cell = table.Grid.Cell(col, row);
    if (!cell.Open && cell.Interval != 0 && cycleMode_ && cycle_.ObjectiveKind == 2) {
      // A closed cell chosen in a count objective still counts as an answer.
      inAnswer_ = true;
      if (--cycle_.Remaining <= 0) EndObjective();
      inAnswer_ = false;
      return;
    }
    if (!cell.Open || cell.Interval == 0) return;
    // An interval already tried on this question is marked and the prompt says so, but it is
    // neither judged nor counted. The next click clears the mark.
    if (TriedIntervals[cell.Interval]) {
      SetPrompt(SpanivoMsg(305));
      table.Grid.Marked = true;
      table.Grid.MarkedCol = col;
      table.Grid.MarkedRow = row;
      return;
    }
    TriedIntervals[cell.Interval] = true;
    // Must come first: the mark, the prompt and the scores below depend on the engine's verdict.
    e.CheckAnswer(cell.Interval);
    table.DrawAnswerMark(col, row);
    // Stored at the next close even when this mark is never cleared.
    results_.Saved = false;
    e.AnswerRight ? ShowRight() : ShowWrong();
    if (AutoMatique() && e.AnswerRight) {
      table.RightShown = false;
      SetCommand(3, 74);
    }
    if (cycleMode_) {
      inAnswer_ = true;
      // A change of group takes precedence over the countdown. With Remaining at 1, an answer that
      // changes group leaves it at 1; one that does not brings it to 0 and ends the objective.
      const TGroupMove move = GroupMoveAfterAnswer(e.IntervalWeights, e.Mastery, e.ErrorCounter, e.WrongTries);
      if (move == TGroupMove::Next) NextGroup();
      else if (move == TGroupMove::Previous) PreviousGroup();
      else if (cycle_.ObjectiveKind == 2 && --cycle_.Remaining <= 0) EndObjective();
      inAnswer_ = false;
    }
    return;
  }
  // The direction table: column 2 descends, column 3 ascends.
  if (col != 2 && col != 3) return;
  e.CheckDirection(static_cast<uint8_t>(col));
  table.DrawAnswerMark(col, row);
  results_.Saved = false;
  if (e.AnswerRight) {
    ShowRight();
  } else {
    ShowWrong();
    // repaint draws at once. The Sleep calls below hold up the event loop, so a mere update would
    // not show until the blinking was over.
    table.repaint();
    auto* sens = dynamic_cast<TSensTableau*>(&table);
    // After a wrong answer given by key, the right arrow blinks three times, 250 ms on and 250 ms
    // off, which blocks the window for 1.5 s.
    if (sens && sens->KeyAnswer) {
      const int rightCol = col == 2 ? 3 : 2;
      TCellule& cell = table.Grid.Cell(rightCol, 2);
      for (int i = 0; i < 3; ++i) {
        cell.Picture = TCellPicture::Right;
        table.RedrawCell(rightCol, 2);
        table.repaint();
        Sleep(250);
        cell.Picture = TCellPicture::Open;
        table.RedrawCell(rightCol, 2);
        table.repaint();
        Sleep(250);
      }
    }
  }
  // Here a wrong answer also moves on to the next question in automatic mode; the interval table
  // waits for the right one.
  if (AutoMatique()) SetCommand(3, 74);
  if (cycleMode_) {
    inAnswer_ = true;
    // Completing the cycle goes before the countdown, which is then left untouched.
    if (DirectionCycleDone(e.IntervalWeights, e.Mastery, e.DirectionStreak)) ValidateCycle();
    else if (cycle_.ObjectiveKind == 2 && --cycle_.Remaining <= 0) EndObjective();
    inAnswer_ = false;
  }
}

void TForm_Spanivo::ClearAnswerMark(TTableau3D& table) {
  table.RemoveAnswerMark();
  // The cycle ends after this answer: no further question.
  if (cycleEnding_) return;
  EnsureDeviceBeforeSound();
  // The device check may have removed or replaced the table. Comparing addresses does not touch
  // the object, so this must stay ahead of the first use of the reference.
  if (table_ != &table) return;
  TSpanivo& e = *table.Engine;
  const bool direction = &table == DirectionTable();
  // The direction table moves on by itself in automatic mode whatever the answer, the interval
  // table after a right answer. Automatic mode asks and plays the next question; manual mode sets
  // state 3 and waits for the command button.
  if (direction ? AutoMatique() : e.AnswerRight) {
    if (AutoMatique()) {
      SetCommand(2, direction ? 182 : 66);
      e.Solved = false;
      NewQuestion();
      PlayCurrent();
    } else {
      SetCommand(3, 74);
    }
  } else if (direction) {
    SetCommand(3, 74);
  } else if (RePlayAuto->isChecked()) {
    // A wrong interval keeps the same question, which is played again if the menu asks for it.
    PlayCurrent();
  }
  results_.Saved = false;
}
}  // namespace vocaris
