// The intonation window's activities: the start of each (dictation, reading
// on the note-name pad, on the keyboard, sung), the return to the home
// screen, the command and solution buttons, and the note slots of the staves.
#include "exercises/intonation/justavo_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "controls/bouton.h"
#include "controls/ctrl_tempo.h"
#include "controls/horloge.h"
#include "exercises/engine/exercise_engine.h"
#include "exercises/intonation/justavo_window_parts.h"
#include "exercises/intonation/note_pad.h"
#include "exercises/intonation/piano_keyboard.h"
#include "exercises/intonation/reading_canvas.h"
#include "exercises/melody/staff_system.h"
#include "foundation/numbers.h"
#include "notation/alterations.h"
#include "notation/music_control.h"
#include "notation/pitch_naming.h"
#include "platform/dialogs.h"
#include "platform/window_messages.h"
#include "shell/main_window.h"
#include "sound/music_objects.h"

namespace vocaris {

// ---------------------------------------------------------------- activities

void TForm_Justavo::CreateCanvas() {
  // The canvas receives the window's colours, clefs, MIDI device and accidental option as they
  // stand at this moment, so these fields must be up to date before CreateCanvas runs.
  TCadreOwnerSettings s;
  s.doubleStaves = DoubleStaves;
  s.pageColour = PageColour;
  s.inkColour = InkColour;
  s.noteColour = NoteColour;
  s.frameColour = FrameColour;
  s.clef1 = Clef1;
  s.clef2 = Clef2;
  s.midiDevice = midiDevice_;
  s.quickAccidental = AlterationDroped->isChecked();
  const int H = Panel321->height();
  // The staff line spacing follows the panel height, tighter when there is more than one staff,
  // and never falls below 4 pixels. With H = 440 it is 10 for one staff and 8 for two; with H =
  // 150 the division gives 3, raised to 4.
  const int interline = StaffCount() == 1 ? H / 44 : H / 52;
  canvas_ = new TNotaCadre(Panel321, s, std::max(4, interline), 1, LinesAbove, LinesBelow);
  canvas_->TuningFork->NotifyWindow = handle_;
  // The tuning fork opens its dialog only while the SPDiapason action is enabled, so it obeys the
  // same lock as the menu.
  canvas_->TuningFork->OnOpenDialog = [this] {
    if (SPDiapason->isEnabled()) SPDiapasonClick();
  };
  // A clef changed on the canvas is written back to the window: system 1 to Clef1, any other to
  // Clef2. The next canvas is then created with the clefs last chosen.
  canvas_->OnClefChanged = [this](int system, int kind) { (system == 1 ? Clef1 : Clef2) = static_cast<uint8_t>(kind); };
  canvas_->OnClefClick = [this] { Systeme1Click(); };
  canvas_->Page()->OnFinishEditing = [this] {
    Systeme1->setEnabled(true);
    LayoutControls();
  };
  // An empty name leaves the device name already held untouched.
  if (!canvas_->MidiDeviceName.isEmpty()) deviceName_ = canvas_->MidiDeviceName;
}

// Common start of the four activities. It reads Activity, which the caller must set beforehand,
// then builds the canvas, prepares the engine and sets the locks and menus. CreateCanvas
// overwrites canvas_ without deleting it, so an earlier activity must have gone through
// ReleaseActivity first. The canvas is left for the caller to show.
void TForm_Justavo::StartActivity() {
  // Qt stacks override cursors, so this call must be matched by the restore at the end. A return
  // added in between would leave the wait cursor on.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const int W = Panel321->width(), H = Panel321->height();
  Label_Activite->move(pixels::R(W * 0.85), pixels::R(H / 2.9));
  SetActivityText(87);
  if (ReturnButton) ReturnButton->show();
  SetCommandState(csStart);
  CommandButton->show();
  CreateCanvas();
  TJustavo& e = *canvas_->Engine;
  // Weights are cleared over the whole 1 to 24 span, then opened up to MaxInterval, so nothing
  // above the limit can keep a weight. The mask comes last and can only close: bit i - 1 stands
  // for interval i, so with MaxInterval 12 and a mask of binary 101, intervals 1 and 3 go back to
  // 0.
  for (int i = 1; i <= 24; ++i) e.SetIntervalWeight(static_cast<uint8_t>(i), 0);
  for (int i = 1; i <= MaxInterval && i <= 24; ++i) e.SetIntervalWeight(static_cast<uint8_t>(i), 10);
  // In free practice the intervals the pupil closed stay closed.
  if (!CycleMode)
    for (int i = 1; i <= 24; ++i)
      if (IntervalMask & (1u << (i - 1))) e.SetIntervalWeight(static_cast<uint8_t>(i), 0);
  e.BuildIntervalList();
  canvas_->move(1, H / 59);
  // A range packs two notes in 16 bits, the lowest in the low byte and the highest in the high
  // byte: 0x4830 gives 48 to 72. Sung reading takes the voice's range instead of the general one.
  const uint16_t range = Activity == jaSungReading ? VocalRange : Range;
  e.RangeLow = static_cast<uint8_t>(range & 0xFF);
  e.RangeHigh = static_cast<uint8_t>(range >> 8);
  e.SetLowNote(e.RangeLow);
  e.SetHighNote(e.RangeHigh);
  e.Note->SetInstrument(Instrument);
  e.Note->SetTempo(static_cast<uint16_t>(CTempo1->Tempo()));
  e.ScaleKind = ScaleType;
  e.KeyIndex = Tonic;
  TScaleSteps mode{};
  GetScaleSteps(ScaleType, mode);
  const uint8_t tonicClass = TonicClassOfKeyIndex(Tonic);
  e.TonicPitchClass = tonicClass;
  // The range, the tonic and the scale are all set before the reachable notes are computed. A
  // later change to one of them calls for a new computation, as StartFreeActivity does for the
  // pad.
  e.SetScale(tonicClass, mode);
  e.ComputeReachableNotes();
  canvas_->UpdateScaleLabel();
  // Slots 1 and 2 are locked in every activity. Slot 3 is locked only for the readings; in
  // dictation it takes the pupil's answer, and GoToNextQuestion opens it again for each new
  // question.
  LockSlot(true, 1);
  LockSlot(true, 2);
  if (Activity == jaPadReading || Activity == jaKeyboardReading || Activity == jaSungReading) {
    for (int s = 1; s <= canvas_->SystemCount; ++s) {
      TStaff* st = canvas_->Page()->SlotStaff(s, 3);
      st->Selected = true;
      st->ClickMode = 0;
      if (TAlteration* a = canvas_->Page()->SlotAccidental(s, 3)) a->Locked = true;
    }
    canvas_->Page()->MarkAnswerColumn(false);  // nothing is written there
    LockSlot(true, 3);
    for (int slot = 1; slot <= 3; ++slot) ClearNoteSlot(slot);
    CTempo1->show();
    FollowActivityHelp();
    SetActivityText(ActivityTextMessage(Activity));
    Dicteinstrumentale1->setEnabled(false);
  } else {
    // Any value that is not one of the three readings, jaNone included, becomes a dictation here.
    Activity = jaDictation;
    Dicteinstrumentale1->setVisible(true);
    Dicteinstrumentale1->setEnabled(true);
  }
  EnableActivityMenus(true);
  ShowScoreBoard();
  // The clock is only zeroed at this stage; CommandClick starts it with the first question.
  Clock->Stop();
  Clock->Reset();
  if (Activity == jaDictation) {
    Resultat1->setEnabled(true);
    Resultat2->setEnabled(true);
    SPDiapason->setEnabled(true);
    ModeVoir->setEnabled(true);
    CTempo1->SetTempo(80);
    CTempo1->show();
    FollowActivityHelp();
    if (Dicteinstrumentale1->isChecked()) ToggleFullKeyboard();
  }
  Label_ShortCut->show();
  ColourNoteSlot(3);
  ActivityReleased = false;
  Answered = false;
  answeredNotes_.fill(false);
  answeredCells_.fill(false);
  heldPitch_.Reset();
  QApplication::restoreOverrideCursor();
}

void TForm_Justavo::EnableActivityMenus(bool inActivity) {
  for (QAction* a : {SetUp, Systeme1, Tonalite1, Tessiture1, ISelect, Changer1}) a->setEnabled(inActivity);
}

// Start from the home screen. It does nothing while a canvas exists or a cycle is running, and
// sung reading is refused before anything is hidden when shared audio capture is unavailable, so
// the home screen stays usable.
void TForm_Justavo::StartFreeActivity(TJustavoActivity activity) {
  if (canvas_ || CycleMode) return;
  if (activity == jaSungReading && !SharedAudioCaptureAvailable) {
    MessageDlg(JustavoMsg(1475), DialogType::Warning, DialogButton::OK);
    return;
  }
  for (TCustomIntonButton* b : {DictationButton, ReadButton, InstrumentButton, SingButton}) b->hide();
  Activity = activity;
  StartActivity();
  Activity = activity;
  // The pad is left out because it reads in C major, whatever tonic the window holds.
  if (activity != jaPadReading) canvas_->SetKeySignatureAll(KeySignatureOfTonic(ScaleType, Tonic));
  switch (activity) {
    case jaPadReading:
      // Reading with the pad names notes of C major.
      canvas_->Engine->KeyIndex = 1;
      {
        // StartActivity has just set the engine up with the window's own scale and tonic. Both are
        // replaced here, and the reachable notes are computed again because the earlier ones
        // belonged to the former scale.
        TScaleSteps major{};
        GetScaleSteps(1, major);
        canvas_->Engine->SetScale(0, major);
        canvas_->Engine->ComputeReachableNotes();
      }
      for (QAction* a : {Tonalite1, ModeVoir, Resultat1, DiapasonAuto, AlterationDroped, AutoMatic1, ReplayAuto, Adaptor1})
        a->setEnabled(false);
      Resultat2->setEnabled(true);
      Mute->setEnabled(true);
      Clock->Stop();
      Clock->Reset();
      CreatePad(canvas_->width());
      // CommandClick counts presses of Next from here to decide when to show its tip.
      NextPresses = 0;
      break;
    case jaKeyboardReading:
      for (QAction* a : {ModeVoir, DiapasonAuto, AlterationDroped, AutoMatic1, ReplayAuto, Adaptor1})
        a->setEnabled(false);
      Tonalite1->setEnabled(true);
      Resultat1->setEnabled(true);
      Resultat2->setEnabled(true);
      Mute->setEnabled(true);
      sizeClavier->setVisible(true);
      OpenFullKeyboard();
      NextPresses = 0;
      break;
    case jaSungReading:
      for (QAction* a : {Tonalite1, Resultat1, Resultat2, SoundSupport1, TVocale, Mute}) a->setEnabled(true);
      for (QAction* a : {ModeVoir, DiapasonAuto, AlterationDroped, ReplayAuto, Adaptor1, Tessiture1})
        a->setEnabled(false);
      Filtre->setVisible(true);
      // A missing detector gives a warning but does not cancel the start: the canvas is still
      // shown, and only the sound support is skipped.
      if (!AcquireDetector())
        MessageDlg(JustavoMsg(1475), DialogType::Warning, DialogButton::OK);
      else
        UpdateSoundSupport();
      break;
    default: break;
  }
  // The rebuild comes after the key signature and scale are settled, so that the staves are drawn
  // from their final values.
  canvas_->Rebuild();
  canvas_->move(1, Panel321->height() / 59);
  canvas_->show();
  LayoutControls();
  Clock->setVisible(Horloge->isChecked());
  // Laid out once more because the clock's visibility has just been changed.
  LayoutControls();
}

// Unlike StartFreeActivity, this start and the two that follow check neither canvas_ nor CycleMode
// and leave the home buttons alone. The caller must have released the previous activity.
void TForm_Justavo::StartPadReading() {
  Activity = jaPadReading;
  StartActivity();
  canvas_->Engine->KeyIndex = 1;
  TScaleSteps major{};
  GetScaleSteps(1, major);
  canvas_->Engine->SetScale(0, major);
  for (QAction* a : {Tonalite1, ModeVoir, Resultat1, DiapasonAuto, AlterationDroped, AutoMatic1, ReplayAuto, Adaptor1,
                     Tessiture1})
    a->setEnabled(false);
  Resultat2->setEnabled(true);
  Mute->setEnabled(true);
  CreatePad(0);
  canvas_->show();
}

void TForm_Justavo::StartKeyboardReading() {
  Activity = jaKeyboardReading;
  StartActivity();
  for (QAction* a : {ModeVoir, DiapasonAuto, AlterationDroped, AutoMatic1, ReplayAuto, Adaptor1}) a->setEnabled(false);
  Tonalite1->setEnabled(true);
  Resultat1->setEnabled(true);
  Resultat2->setEnabled(true);
  Mute->setEnabled(true);
  sizeClavier->setVisible(true);
  OpenFullKeyboard();
  canvas_->show();
}

// Here a detector that cannot be acquired is passed over without a message; the activity opens
// without the sound support update.
void TForm_Justavo::StartSungReading() {
  Activity = jaSungReading;
  StartActivity();
  for (QAction* a : {Tonalite1, Resultat1, Resultat2, SoundSupport1, TVocale, Mute}) a->setEnabled(true);
  for (QAction* a : {ModeVoir, DiapasonAuto, AlterationDroped, ReplayAuto, Adaptor1, AutoMatic1}) a->setEnabled(false);
  if (AcquireDetector()) UpdateSoundSupport();
  canvas_->show();
}

// Replaces any pad already open; deleting a null pointer does nothing, so the first call needs no
// test.
void TForm_Justavo::CreatePad(int width) {
  delete pad_.data();
  pad_ = TForm_Lecture::CreateWithWidth(Panel321, handle_, width);
  // The pause shortens as the tempo rises: 60 gives 50 ms. The floor of 1 prevents a division by
  // zero, so a tempo of 0 gives the longest pause, 3000 ms.
  pad_->PauseMs = static_cast<int>(Round(3000.0 / std::max(1, CTempo1->Tempo())));
  pad_->show();
  pad_->raise();
}

// Messages sent while no pad is open are dropped, so callers need not test for one.
void TForm_Justavo::SendPad(WParam w, LParam l) {
  if (pad_) SendWindowMessage(pad_->Handle(), MsgPadState, w, l);
}

// Takes down what the activity created, and may be called when some or all of it is absent. The
// canvas goes after the pad, keyboard, support and detector.
void TForm_Justavo::ReleaseActivity() {
  if (pad_) {
    // The flag must be raised before the delete, so that the pad can tell it is being closed while
    // it is destroyed.
    pad_->Closing = true;
    delete pad_.data();
  }
  delete keyboard_.data();
  delete support_.data();
  ReleaseDetector();
  ComboBox1->hide();
  Button_Combo->hide();
  delete canvas_;
  // canvas_ must be nulled by hand: the other methods take a null canvas_ to mean that no activity
  // is open, and StartFreeActivity refuses to start otherwise.
  canvas_ = nullptr;
  Label_Activite->clear();
  SetUp->setEnabled(false);
  Answered = false;
  if (pauseWindow_) delete pauseWindow_.data();
  ActivityReleased = true;
}

// Ends the session and puts the home screen back. A paused activity cannot be left this way; the
// call returns with nothing changed.
void TForm_Justavo::ReturnToHome() {
  if (paused_) return;
  EndSession();
  ReturnButton->hide();
  ClearPadCounts();
  // This test needs the activity that is ending, so it must come before Activity is set to jaNone.
  // The help call after it needs the new value.
  if (Activity == jaSungReading) Filtre->setVisible(false);
  Activity = jaNone;
  FollowActivityHelp();
  ReleaseActivity();
  CommandButton->hide();
  SolutionButton->hide();
  CTempo1->hide();
  for (QAction* a : {Systeme1, Tonalite1, Tessiture1, TVocale, ISelect, SPDiapason, Resultat1, Resultat2, Mute,
                     SoundSupport1, Changer1})
    a->setEnabled(false);
  // The reading activities switch these options off, so they are turned on again here for the next
  // start.
  for (QAction* a : {DiapasonAuto, Adaptor1, AlterationDroped, AutoMatic1, ReplayAuto, Tessiture1}) a->setEnabled(true);
  Suivant->setEnabled(false);
  for (TCustomIntonButton* b : {DictationButton, ReadButton, InstrumentButton, SingButton}) b->show();
  Label_Activite->setText(WelcomeText(JustavoMsg(177), JustavoMsg(176), JustavoMsg(174)));
  for (QLineEdit* e : {Edit_1, Edit_Juste, Edit_Total, Edit_Note}) e->clear();
  Edit_1->setStyleSheet(JustavoVerdictIdleStyle());  // not the last verdict's colour
  // The casts give the list a single element type; a braced list mixing line edits and labels
  // would not compile.
  for (QWidget* w : {static_cast<QWidget*>(Edit_1), static_cast<QWidget*>(Label_Juste),
                     static_cast<QWidget*>(Edit_Juste), static_cast<QWidget*>(Label_Total),
                     static_cast<QWidget*>(Edit_Total), static_cast<QWidget*>(Label_Note),
                     static_cast<QWidget*>(Edit_Note)})
    w->hide();
  Clock->Reset();
  Clock->hide();
  Label_ShortCut->hide();
  sizeClavier->setVisible(false);
  SetCommandState(csStart);
  LayoutControls();
}

// The state fixes the button's caption and hint and also what CommandClick does, so it should be
// changed here rather than by assigning commandState_ alone.
void TForm_Justavo::SetCommandState(TCommandState state) {
  commandState_ = state;
  CommandButton->CaptionList = {JustavoMsg(CommandCaptionMessage(state))};
  CommandButton->SetHint(JustavoMsg(CommandHintMessage(state)));
  CommandButton->update();
}

void TForm_Justavo::SetActivityText(uint32_t message) {
  Label_Activite->setText(JustavoLines(message));
  // StartActivity sets its first text before the canvas exists; the layout is then skipped.
  if (canvas_ && LayoutReady) LayoutControls();
}

// One button serves to start, go on and replay, according to commandState_. MIDI output is opened
// on demand at the click, after closing the help if it is open.
void TForm_Justavo::CommandClick() {
  if (paused_ || !canvas_) return;
  if (!canvas_->MidiOutOpen) {
    if (HelpOpen) {
      QuitHelp();
      HelpOpen = false;
    }
    EnsureMidiOut();
    MidiRetries = 0;
  }
  if (commandState_ == csStart) {
    NextQuestion();
    Clock->Start();
    // Returning here keeps a single click from also being handled as Next or Replay if
    // NextQuestion changes the state.
    return;
  }
  if (commandState_ == csNext) {
    GoToNextQuestion();
    // The tip appears on the eleventh press, when the count goes from 10 to 11, and the count then
    // starts again from 0. Pad reading gets one more paragraph.
    if (++NextPresses > 10) {
      QString tip = JustavoMsg(865) + "\r\n\r\n" + JustavoMsg(859) + "\r\n" + JustavoMsg(860) + "\r\n" + JustavoMsg(861) +
                    "\r\n\r\n";
      if (Activity == jaPadReading) tip += JustavoMsg(862) + "\r\n\r\n";
      tip += JustavoMsg(863) + "\r\n\r\n" + JustavoMsg(864);
      ShowMessage(tip);
      NextPresses = 0;
    }
  }
  if (commandState_ == csReplay && Engine()) Engine()->PlayCurrentNote();
}

void TForm_Justavo::GoToNextQuestion() {
  if (Solution1->isChecked()) SolutionButton->show();
  switch (Activity) {
    case jaDictation: {
      // The automatic option is forced on only while the next dictation question is prepared, then
      // the pupil's own setting is put back. In Qt, setChecked emits toggled whenever the value
      // changes, so slots connected to it run on both changes if the option was off.
      const bool automatic = AutoMatic1->isChecked();
      AutoMatic1->setChecked(true);
      NextDictationQuestion();
      AutoMatic1->setChecked(automatic);
      SetActivityText(87);
      // Slot 3 is reopened on each system so that the answer to the new question can be written.
      for (int s = 1; s <= canvas_->SystemCount; ++s) {
        TStaff* st = canvas_->Page()->SlotStaff(s, 3);
        st->ClickMode = 2;
        st->SetLocked(false);
      }
      break;
    }
    case jaPadReading: NextPadQuestion(); break;
    case jaKeyboardReading:
      NextKeyboardQuestion();
      SendKeyboard(6);
      break;
    case jaSungReading: NextSungQuestion(); break;
    default: break;
  }
}

void TForm_Justavo::SolutionClick() {
  if (paused_ || !canvas_) return;
  if (!canvas_->MidiOutOpen) {
    if (HelpOpen) {
      QuitHelp();
      HelpOpen = false;
    }
    EnsureMidiOut();
  }
  // The first pass sets the colour before the note is placed; the second redraws the heads that
  // are visible once it is there.
  ColourNoteSlot(3);
  ShowNoteInSlot(canvas_->Engine->CurrentNote, 3);
  ColourNoteSlot(3);
  ShowSolution();
}

// ---------------------------------------------------------------- note slots

void TForm_Justavo::ClearNoteSlot(int slot) {
  // Slots are numbered from 1 to 3, and any other number is ignored. Each system has its own copy
  // of a slot, so all of them are cleared.
  if (!canvas_ || slot < 1 || slot > 3) return;
  for (int s = 1; s <= canvas_->SystemCount; ++s) {
    TStaff* st = canvas_->Page()->SlotStaff(s, slot);
    TNoteGraph* g = canvas_->Page()->Staffs()->Column(s, slot);
    if (g) g->ClearColumn();
    if (st) st->Redraw();
  }
}

// Writes a note in a slot on every system and returns the staff system's result. Without a canvas,
// or with a slot outside 1 to 3, it returns 5 and draws nothing.
uint8_t TForm_Justavo::ShowNoteInSlot(uint8_t note, int slot) {
  if (!canvas_) return 5;
  if (slot < 1 || slot > 3) return 5;
  TStaffs* staffs = canvas_->Page()->Staffs();
  // The slot's locks stay as they were: the staff system frees what it writes.
  std::array<std::pair<bool, uint8_t>, 3> kept{};
  // Systems count from 1, so entry 0 is unused and the array holds two systems at most; a larger
  // SystemCount would need a larger array.
  for (int s = 1; s <= canvas_->SystemCount; ++s) {
    TStaff* st = canvas_->Page()->SlotStaff(s, slot);
    kept[static_cast<size_t>(s)] = {st->Locked, st->ClickMode};
  }
  const int result = staffs->PlaceNote(note, slot);
  for (int s = 1; s <= canvas_->SystemCount; ++s) {
    TStaff* st = canvas_->Page()->SlotStaff(s, slot);
    st->SetLocked(kept[static_cast<size_t>(s)].first);
    st->ClickMode = kept[static_cast<size_t>(s)].second;
  }
  return static_cast<uint8_t>(result);
}

void TForm_Justavo::SetSlotFrozen(bool frozen, int slot) {
  if (!canvas_) return;
  for (int s = 1; s <= canvas_->SystemCount; ++s)
    if (TStaff* st = canvas_->Page()->SlotStaff(s, slot)) st->Selected = frozen;
}

void TForm_Justavo::LockSlot(bool locked, int slot) {
  if (!canvas_) return;
  for (int s = 1; s <= canvas_->SystemCount; ++s)
    if (TStaff* st = canvas_->Page()->SlotStaff(s, slot)) st->SetLocked(locked);
}

// The colour is set and the head prepared even where no note shows, so a note placed later already
// has them. Only visible notes are redrawn.
void TForm_Justavo::ColourNoteSlot(int slot) {
  if (!canvas_) return;
  for (int s = 1; s <= canvas_->SystemCount; ++s)
    if (TStaff* st = canvas_->Page()->SlotStaff(s, slot)) {
      st->NoteColor = NoteColour;
      st->PrepareNoteHead();
      if (st->NoteVisible) st->DrawNote();
    }
}

// Reads the pupil's answer from slot 3. It returns 0 when there is no canvas or no visible note;
// if several systems show one, the last system's note is kept.
uint8_t TForm_Justavo::AnswerSlotNote() const {
  if (!canvas_) return 0;
  uint8_t note = 0;
  for (int s = 1; s <= canvas_->SystemCount; ++s) {
    TStaff* st = canvas_->Page()->SlotStaff(s, 3);
    if (st && st->NoteVisible) note = StaffPositionToNote(st->CurrentPosition, st);
  }
  return note;
}
}  // namespace vocaris
