// The time-driven side of the melody canvas: LEDs following a replay, and
// the reading activities (count-in, metronome, masking, played or sung
// answers, start and next gestures).
//
// The reading player runs on a periodic timer of the timer thread. Each tick
// first moves the tick index there (so ticks stay serialised), then hands
// the work to the interface thread by a blocking send; a stop cancels that
// send before it kills the timer, so the two threads never wait on each
// other.

#include "exercises/melody/melody_playback.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "controls/led_button.h"
#include "exercises/melody/melody_canvas.h"
#include "foundation/numbers.h"
#include "platform/midi_in.h"
#include "platform/mm_timer.h"
#include "platform/window_messages.h"
#include "sound/midi_input.h"
#include "sound/midi_out.h"
#include "notation/octave_sign.h"
#include "sound/dx_sound.h"
#include "platform/audio_out.h"
#include "sound/music_objects.h"
#include "sound/pseudo_midi_sound.h"
#include "sound/wave_to_midi.h"

namespace vocaris {
namespace {
// Private messages from the timer thread to the canvas.
constexpr uint32_t kMsgTickWork = 0x7F10;
constexpr uint32_t kMsgTickEnd = 0x7F11;
// The gesture, ready and end-rest messages are posted by one-shot timers, so those callbacks
// return at once; the three tick messages are sent with cancel_ and hold the timer thread until
// the canvas has handled them or the send is cancelled.
constexpr uint32_t kMsgGestureTimeout = 0x7F12;
constexpr uint32_t kMsgReady = 0x7F13;
constexpr uint32_t kMsgAudioEndRest = 0x7F14;
constexpr uint32_t kMsgAudioTick = 0x7F15;
}  // namespace

// ------------------------------------------------------------ TPreRolRect

namespace {
// The view holds no picture of its own: each paint reads the slots through r_, so the TPreRolRect
// must outlive it, which its destructor ensures by deleting the view first.
class TCountInView : public QWidget {
public:
  TCountInView(QWidget* parent, const TPreRolRect* r) : QWidget(parent), r_(r) {
    // The view lies on top of the canvas, so clicks on the count-in must fall through to the
    // canvas.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // AreaRect and the slots are in canvas coordinates while the painter starts at the view's own
    // corner. With Left 40 and Top 10, slot 1 at (40, 10) has to land on (0, 0).
    p.translate(-r_->AreaRect.topLeft());
    r_->PaintOn(p);
  }

private:
  const TPreRolRect* r_;
};
}  // namespace

TPreRolRect::TPreRolRect(QWidget* canvas) : canvas_(canvas) {
  view_ = new TCountInView(canvas, this);
  view_->hide();
}

TPreRolRect::~TPreRolRect() { delete view_; }

// Brings the view in line with the fields. A direct write to Visible or a colour shows after the
// next Sync; StartPlay relies on this, since the view it makes visible appears with the first
// Step.
void TPreRolRect::Sync() {
  if (!view_) return;
  view_->setGeometry(AreaRect);
  view_->setVisible(Visible);
  if (Visible) view_->raise();
  view_->update();
}

// Slots count from 1: with Left 100 and FigureSize 20, slot 3 starts at x = 140.
QRect TPreRolRect::SlotRect(int slot) const { return QRect(Left + (slot - 1) * FigureSize, Top, FigureSize, FigureSize); }

void TPreRolRect::SetSize(int s) {
  // The floor of 8 keeps the area and the font's pixel size positive whatever the caller passes.
  FigureSize = std::max(8, s);
  AreaRect = QRect(Left, Top, 4 * FigureSize, FigureSize);
  Sync();
}
void TPreRolRect::SetLeft(int x) {
  Left = x;
  SetSize(FigureSize);
}
void TPreRolRect::SetTop(int y) {
  Top = y;
  SetSize(FigureSize);
}

// Figures pile up from left to right: 4 goes to slot 1, 3 to slot 2, down to 1 in slot 4. Figure 0
// wipes them all, and a negative figure changes no slot.
void TPreRolRect::DrawFigure() {
  if (Visible) {
    if (Figure == 0)
      Clear();
    else if (Figure >= 1 && Figure <= 4)
      SlotShown[5 - Figure] = true;
  }
  Sync();
}

// Draws before it counts down, so after Reset five steps show 4, 3, 2, 1 and then the empty area.
// Further steps add nothing until the next Reset.
void TPreRolRect::Step() {
  DrawFigure();
  --Figure;
}

void TPreRolRect::Reset() {
  Figure = 4;
  Clear();
}

void TPreRolRect::Clear() {
  SlotShown.fill(false);
  Sync();
}

void TPreRolRect::PaintOn(QPainter& p) const {
  if (!Visible) return;
  p.fillRect(AreaRect, Background);
  QFont f("Liberation Sans");
  f.setPixelSize(FigureSize);
  f.setBold(true);
  p.setFont(f);
  p.setPen(FigureColour);
  for (int slot = 1; slot <= 4; ++slot)
    if (SlotShown[slot]) p.drawText(SlotRect(slot), Qt::AlignCenter, QString::number(5 - slot));
}

// ------------------------------------------------------------ dictation feedback

void TMeloCadre::OnPlayerNote(WParam w) {
  if (PlayerFeedbackMuted) return;
  // Stored before the early return, because OnPlayerEnd uses zero here to tell that no note
  // sounded and there is nothing to restore.
  NotesSounded = static_cast<uint8_t>(w);
  const int f = PlayedFrom;
  if (w == 0 || f == 0) return;
  auto visible = [this](int c) {
    TNoteGraph* g = Staffs() ? Staffs()->Column(1, c) : nullptr;
    return g && g->Shown;
  };
  auto mark = [this, &visible](int c, bool restore) {
    if (!FollowPlayback || !visible(c)) return;
    if (ReadingMode)
      Staffs()->MarkPlayingOnStaff(1, c, restore);
    else
      Staffs()->MarkPlaying(c, restore);
  };
  if (w == 1) {
    for (int s = 1; s <= StripCount; ++s)
      if (TLedButton* led = Strip(s)->Led(f)) led->ShowYellow();
    mark(f, false);
    return;
  }
  // w numbers the notes of the replay from 1, not the columns. With PlayedFrom 3 and w 2, the
  // sounding column c is 4 and the one just left, p, is 3.
  const int c = f + static_cast<int>(w) - 1, p = c - 1;
  for (int s = 1; s <= StripCount; ++s) {
    if (TLedButton* prev = Strip(s)->Led(p)) {
      if (Audible[s][p])
        prev->RestoreColor();
      else
        prev->ShowMuted();
    }
    if (TLedButton* led = Strip(s)->Led(c)) led->ShowYellow();
  }
  // A restore is asked for only if column p is itself shown, so that a hidden note is not brought
  // back by the playback mark.
  mark(c, visible(p));
}

void TMeloCadre::OnPlayerEnd(WParam w, LParam l) {
  // Set before the early return, so start and next gestures are accepted again even after a replay
  // in which nothing sounded.
  WaitingForStart = true;
  TickWorkRunning = false;
  if (NotesSounded == 0 || PlayedFrom == 0) return;
  const int c = PlayedFrom + static_cast<int>(w) - 1;
  for (int s = 1; s <= StripCount; ++s) {
    TToolBar2* strip = Strip(s);
    if (TLedButton* led = strip->Led(c)) {
      // Green needs a single strip and a note judged right; the bounds on c protect the NoteRight
      // lookup.
      if (StripCount == 1 && mono_ && c >= 1 && c <= kCanvasMaxNotes && mono_->NoteRight[c])
        led->ShowGreen();
      else
        led->RestoreColor();
    }
    for (int n = static_cast<int>(w) + 1; n <= NoteCount; ++n)
      if (TLedButton* led = strip->Led(n)) led->RestoreColor();
  }
  if (l == 0) SendWindowMessage(HandleOf(parentWidget()), MsgPlayerEnd, w, 0);
  if (FollowPlayback)
    for (int r = 1; r <= RowCount; ++r)
      if (TNoteGraph* g = Staffs()->Column(r, c))
        if (g->Staff->NoteVisible) g->Staff->ShowNoteHead();
  // With the count back at zero, a second end message changes nothing beyond the two flags at the
  // top.
  NotesSounded = 0;
}

// ------------------------------------------------------------ the reading player

void TMeloCadre::SetTempo(int tempo) {
  // The period depends on AnswerMode as well as the tempo, so the mode has to be set first. A
  // result of zero or less keeps the previous period.
  const int p = TickPeriodFor(AnswerMode, tempo);
  if (p > 0) TickPeriod = p;
}

void TMeloCadre::SendMidi(uint32_t message) { MidiOutShortMsg(MidiOutHandle.load(), message); }

// Prepares a run and starts its timer. The index begins one before the count-in, whose ticks are
// -3 to 0; tick 1 is the first note. If a run is already on, the counters and the answer staff are
// reset but its timer and mask position are kept.
void TMeloCadre::StartPlay() {
  TickIndex = -4;
  MidiNoteSeen = false;
  LastSungNote = 0;
  WaitingForStart = false;
  ShowAllLedsBlue();
  TickMessages.ClickNote = ClickNote <= 128 ? ClickNote : 60;
  TickMessages.ClickVelocity = ClickVelocity;
  // Entry 0 is padding so that k matches the 1-based CountInNotes. Without a melody object all
  // four count-in notes are 60.
  static const int kDegrees[5] = {0, -2, -3, -1, 0};
  for (int k = 1; k <= 4; ++k) TickMessages.CountInNotes[k] = mono_ ? mono_->DegreeNote(kDegrees[k]) : 60;
  SendMidi(TTickMessages::Program(115));
  if (countIn_) countIn_->Visible = true;
  HalfTick = false;
  ClearAnswerStaff();
  if (Playing) return;
  KillTimer();
  const TMaskStart m = MaskStartFor(MaskCount);
  // From a MaskCount of 5 up, a block of notes is hidden before the first tick; below that, hiding
  // is left to the ticks, starting from the index MaskStartFor gives.
  if (MaskCount >= 5) {
    MaskIndex = 1;
    for (int i = 0; i < m.HiddenAtOnce; ++i) MaskNextNote();
  } else {
    MaskIndex = m.MaskIndex;
  }
  if (AnswerMode >= 3 && AnswerMode <= 5) {
    // Each run needs a fresh flag, because KillTimer leaves the old one set to true and sends made
    // with it would be cancelled. It must exist before the timer starts, as the first tick passes
    // it on.
    cancel_ = MakeSendCancel();
    timerId_ = TimeSetEvent(static_cast<uint32_t>(std::max(TickPeriod, 1)), true, [this] { TimerTick(); });
  }
  Playing = true;
}

// Runs on the timer thread.
void TMeloCadre::TimerTick() {
  const int n = NoteCount;
  if (AnswerMode == 3) {
    // Of the three actions, only Advance moves TickIndex here; Work and End leave it for the
    // interface thread to read. HalfTick flips on every tick, so MidiTickAction sees the two
    // halves of a beat in turn.
    const TMidiTickAction a = MidiTickAction(TickIndex, HalfTick, n);
    if (a == TMidiTickAction::End)
      SendWindowMessage(Handle, kMsgTickEnd, 0, 0, cancel_);
    else if (a == TMidiTickAction::Work)
      SendWindowMessage(Handle, kMsgTickWork, 0, 0, cancel_);
    else if (a == TMidiTickAction::Advance)
      ++TickIndex;
    HalfTick = !HalfTick;
    return;
  }
  // The microphone ticks read the window's command state: that belongs on
  // the interface thread, where the sends arrive one after the other.
  SendWindowMessage(Handle, kMsgAudioTick, 0, 0, cancel_);
}

void TMeloCadre::AudioTick() {
  // A tick sent before a stop can still arrive after it.
  if (!Playing) return;
  // In any command state but 3 the tick is dropped without moving TickIndex, so the run pauses in
  // place. With no hook set, the run goes on.
  if (Hooks.CommandState && Hooks.CommandState() != 3) return;
  // The tick after the last note ends the run instead of advancing. With 8 notes, twelve ticks do
  // work (-3 to 8) and the thirteenth ends it.
  if (TickIndex == NoteCount && !HalfTick) {
    EndWork();
  } else {
    ++TickIndex;
    TickWork();
  }
}

// The argument only tells count-in calls (0) from note calls; the column comes from TickIndex.
// Without masking the current column is marked. With masking each call hides one more note,
// count-in calls included, so notes can vanish before they are due.
void TMeloCadre::TickProcedure(int i) {
  if (MaskCount == 0) {
    if (i >= 1 && TickIndex <= NoteCount) Staffs()->MarkPlayingOnStaff(1, TickIndex, TickIndex > 1);
    return;
  }
  MaskNextNote();
  if (TickIndex > 0 && TickIndex <= NoteCount)
    if (TNoteGraph* g = Staffs()->Column(1, TickIndex)) TintStaffArea(g->Staff);
}

void TMeloCadre::MaskNextNote() {
  // An index below 1 acts as a delay: starting at -1, two calls merely count up and the third
  // hides note 1. Past NoteCount the calls have no effect on the staff.
  if (MaskIndex >= 1 && MaskIndex <= NoteCount)
    if (TNoteGraph* g = Staffs()->Column(1, MaskIndex)) {
      // Only the picture goes: the column keeps its note for the comparison
      // and for UnmaskModel.
      ClearMusicControl(g->Staff);
      if (g->Accidental) {
        g->Accidental->Shown = false;
        g->Accidental->Clear();
      }
      g->Staff->DrawLines();
      g->Staff->update();
    }
  ++MaskIndex;
}

void TMeloCadre::CompareAt(int column) {
  if (column < 1 || column > NoteCount) return;
  TNoteGraph* model = Staffs()->Column(1, column);
  TNoteGraph* answer = Staffs()->Column(2, column);
  if (!model || !answer) return;
  // An empty model column holds 0 and is excluded, otherwise two empty columns would count as a
  // match.
  if (model->NoteOfColumn() != 0 && model->NoteOfColumn() == answer->NoteOfColumn()) {
    if (AnswerMode == 3 && Hooks.WindowVisible && !Hooks.WindowVisible()) return;
    Staffs()->MarkPlayingOnStaff(2, column, false);
  }
}

void TMeloCadre::TickWork() {
  if (!Playing) return;
  TickWorkRunning = true;
  const int t = TickIndex;
  if (SoftSynthOn && SoftSynth) {
    // At t = -3, k is 1 and there is no earlier note to release. At t = 1, k is 5: the fourth
    // count-in note is released and the click takes over.
    if (t >= -3 && t <= 1) {
      const int k = t + 4;  // count-in note 1..4; 5 is the first click
      if (k > 1) SoftSynth->NoteOff(TickMessages.CountInNotes[k - 1]);
      if (k <= 4) SoftSynth->NoteOn(TickMessages.CountInNotes[k]);
    }
    if (t >= 1 || t < -3) SoftSynth->PlayClick();
  } else {
    for (uint32_t m : TickMessages.ForTick(t, PendingNoteOff)) SendMidi(m);
  }
  const bool midi = AnswerMode == 3;
  if (t >= -3 && t <= 0) {
    if (countIn_) countIn_->Step();
    // Both kinds of run reach note 1 with five calls made, which keeps masking in step: the MIDI
    // run makes four in the count-in and one at tick 1, the microphone run three and then two.
    if (midi || t > -3) TickProcedure(0);
  } else if (t == 1) {
    if (midi) {
      if (TLedButton* led = Strip(1)->Led(1)) led->ShowSkyBlue();
      TickProcedure(1);
      if (countIn_) countIn_->Step();
    } else {
      // The microphone run skipped the procedure at tick -3: it catches up here.
      TickProcedure(1);
      if (countIn_) countIn_->Step();
      TickProcedure(1);
    }
  } else if (t >= 2) {
    if (midi) {
      if (t <= NoteCount)
        if (TLedButton* led = Strip(1)->Led(t)) led->ShowSkyBlue();
      TickProcedure(t);
      // The column just left is judged, since its answer may arrive at any time during its own
      // tick. The last column has no following tick in a microphone run, so FinishRun compares it.
      CompareAt(t - 1);
    } else if (t <= NoteCount) {
      TickProcedure(t);
      CompareAt(t - 1);
    }
  }
  TickWorkRunning = false;
}

void TMeloCadre::Silence() {
  if (SoftSynthOn && SoftSynth) {
    SoftSynth->StopAllNotes();
    PendingNoteOff = 0;
    return;
  }
  // PendingNoteOff holds a complete message, while LastNote is a bare note number that needs one
  // built. For LastNote 60 the result is 0x403C80: note-off on the first channel, note 60, release
  // velocity 64.
  if (PendingNoteOff) SendMidi(PendingNoteOff);
  PendingNoteOff = 0;
  if (LastNote) SendMidi(0x80u | (uint32_t(LastNote) << 8) | (64u << 16));
}

void TMeloCadre::EndWork() {
  if (!Playing) return;  // stopped by the window meanwhile: no correction
  // Stopping first means no further tick can move TickIndex while the run is being closed.
  StopPlay();
  if (AnswerMode != 3) {
    // The last sung note gets 120 ms to arrive; the interface thread is not
    // held meanwhile.
    TickWorkRunning = true;
    // The callback captures the handle by value rather than this, so it touches no member from the
    // timer thread.
    const WindowHandle h = Handle;
    TimeSetEvent(120, false, [h] { PostWindowMessage(h, kMsgAudioEndRest, 0, 0); });
    return;
  }
  FinishRun();
}

void TMeloCadre::FinishRun() {
  // Gives the last column its comparison, including a sung note that came in during the rest.
  CompareAt(NoteCount);
  TickWorkRunning = false;
  // The parent handles button 8 before MarkRightAnswers reads Entered and NoteRight, so results it
  // sets there are the ones painted.
  SendWindowMessage(HandleOf(parentWidget()), WM_EXERCISEBUTTON, 8, 0);
  TickIndex = NoteCount + 1;
  if (MaskCount > 0) UnmaskModel();
  if (AnswerMode != 3 && Hooks.SetCommandState) Hooks.SetCommandState(3);
  // StopPlay has already silenced the run, but a note may have been taken in since then.
  Silence();
  MarkRightAnswers();
}

void TMeloCadre::KillTimer() {
  // An id of 0 means no timer, so repeated calls do nothing and cancel_ is used only when
  // StartPlay has created it.
  if (timerId_ == 0) return;
  cancel_->store(true);
  TimeKillEvent(timerId_);
  timerId_ = 0;
}

void TMeloCadre::StopPlay() {
  MidiNoteSeen = false;
  KillTimer();
  if (!Playing) return;
  Silence();
  Playing = false;
  // The current column may still carry the playback mark; columns outside 1 to NoteCount, as in
  // the count-in, have none to undo.
  if (TickIndex > 0 && TickIndex <= NoteCount)
    if (TNoteGraph* g = Staffs()->Column(1, TickIndex))
      if (g->Staff->NoteVisible) g->Staff->ShowNoteHead();
  if (Strip(1)) Strip(1)->RefreshMuted();
  if (Hooks.ArmAnswerButton) Hooks.ArmAnswerButton();
  HalfTick = false;
  LastSungNote = 0;
  if (countIn_) countIn_->Reset();
  // After a next gesture new gestures count at once. Otherwise they wait two tick periods, 1000 ms
  // for a period of 500, so that the tail of the answer is not taken for a start signal.
  if (NextGesture) {
    WaitingForStart = true;
  } else {
    if (readyTimerId_) TimeKillEvent(readyTimerId_);
    const WindowHandle h = Handle;
    readyTimerId_ = TimeSetEvent(static_cast<uint32_t>(2 * std::max(TickPeriod, 1)), false,
                                 [h] { PostWindowMessage(h, kMsgReady, 0, 0); });
  }
}

void TMeloCadre::ReadyTimeout() {
  // The one-shot timer has fired, so its id must not be killed later by StopPlay.
  readyTimerId_ = 0;
  WaitingForStart = true;
  LastSungNote = 0;
}

void TMeloCadre::UnmaskModel() {
  for (int n = 1; n <= NoteCount; ++n)
    if (TNoteGraph* g = Staffs()->Column(1, n)) {
      // Masking removed the picture but left the note in the column, so the model can be redrawn
      // from it. Columns holding 0 are skipped.
      const int note = g->NoteOfColumn();
      if (note) Staffs()->PlaceNoteOnStaff(note, 1, n);
    }
}

void TMeloCadre::ClearAnswerStaff() {
  if (RowCount < 2) return;
  for (int n = 1; n <= NoteCount; ++n)
    if (TNoteGraph* g = Staffs()->Column(2, n)) {
      g->ClearColumn();
      if (g->Staff->OctaveSign) g->Staff->RemoveOctaveShift();
    }
}

void TMeloCadre::LockAllColumns() {
  for (int r = 1; r <= RowCount; ++r)
    for (int n = 1; n <= NoteCount; ++n)
      if (TNoteGraph* g = Staffs()->Column(r, n)) g->Staff->SetLocked(true);
}

void TMeloCadre::MarkRightAnswers() {
  if (!mono_) return;
  // NoteRight alone is not enough: a dot also needs Entered, so unanswered columns stay bare.
  for (int n = 1; n <= NoteCount; ++n)
    if (mono_->Entered[n] && mono_->NoteRight[n]) Staffs()->PaintDot(2, n);
}

void TMeloCadre::SetTransposition(int n) {
  Transposition = static_cast<int8_t>(n);
  if (mono_) mono_->Transposition = Transposition;
}

void TMeloCadre::SetCountInColours(const QColor& background, const QColor& figures) {
  if (!countIn_) return;
  // An invalid colour leaves the present one, so a caller can change just one of the two.
  if (background.isValid()) countIn_->Background = background;
  if (figures.isValid()) countIn_->FigureColour = figures;
  countIn_->Sync();
}

void TMeloCadre::SetSoftSynth(bool on, int clickVolume, int noteVolume) {
  // Without audio output the whole call is ignored, and SoftSynthOn keeps its earlier value.
  if (!AudioOutAvailable()) return;
  SynthClickVolume = static_cast<uint8_t>(std::clamp(clickVolume, 0, 127));
  SynthNoteVolume = static_cast<uint8_t>(std::clamp(noteVolume, 0, 127));
  if (on) {
    if (!SoftSynth) SoftSynth = std::make_unique<TPseudoMidiSound>(SynthTimbre, SynthClickVolume, SynthNoteVolume);
    SoftSynth->SetClickVolume(SynthClickVolume);
    SoftSynth->SetNoteVolume(SynthNoteVolume);
  } else {
    SoftSynth.reset();
  }
  SoftSynthOn = on;
}

void TMeloCadre::SetSynthTimbre(int timbre) {
  // The comparison needs the old SynthTimbre, so the new value is stored afterwards. Without a
  // synth it is kept for the next one SetSoftSynth creates.
  if (SoftSynth && timbre != SynthTimbre) SoftSynth->SetTimbre(static_cast<uint8_t>(timbre));
  SynthTimbre = static_cast<uint8_t>(timbre);
}

// The arguments run note then click, the reverse of SetSoftSynth; both are plain ints, so a swap
// would compile unnoticed.
void TMeloCadre::SetSynthVolumes(int noteVolume, int clickVolume) {
  SynthNoteVolume = static_cast<uint8_t>(std::clamp(noteVolume, 0, 127));
  SynthClickVolume = static_cast<uint8_t>(std::clamp(clickVolume, 0, 127));
  if (SoftSynth) {
    SoftSynth->SetNoteVolume(SynthNoteVolume);
    SoftSynth->SetClickVolume(SynthClickVolume);
  }
}

void TMeloCadre::OpenMidiInputs(bool onlyWhenNone) {
  // With onlyWhenNone false, newly opened inputs are added to those already held.
  if (onlyWhenNone && !MidiInputs.empty()) return;
  for (auto& in : OpenAllMidiInputs(Handle)) MidiInputs.push_back(std::move(in));
}

void TMeloCadre::CloseMidiInputs() { vocaris::CloseMidiInputs(MidiInputs); }

int TMeloCadre::WriteAnswerNote(int note, int position) {
  // Positions before the first column are moved to it, so a note sung during the count-in lands in
  // column 1. Positions past the end are refused with 0.
  if (position < 1) position = 1;
  if (position > NoteCount || RowCount < 2) return 0;
  TNoteGraph* g = Staffs()->Column(2, position);
  if (!g) return 0;
  const int result = Staffs()->PlaceNoteOnStaff(note, 2, position);
  return result == 0 ? 0 : result;
}

int TMeloCadre::SnapSungNote(int note) const {
  if (!mono_ || mono_->DiatonicTolerance <= 0) return note;
  const int t = TickIndex;
  if (t < 1 || t > NoteCount) return note;
  const int expected = mono_->MelodyNotes[t];
  // Only a miss of at most one semitone is corrected, towards the expected note: with 64 expected,
  // 63 is snapped upwards, while 62 stays as sung and counts as a different note.
  if (std::abs(expected - note) > 1) return note;
  const int snapped = mono_->SnapToScale(note, expected >= note ? 1 : -1);
  return snapped > 0 ? snapped : note;
}

// Returns false for a message that is not one of the player's own, so the caller can handle it
// elsewhere.
bool TMeloCadre::HandlePlaybackMessage(uint32_t msg) {
  switch (msg) {
    case kMsgTickWork: TickWork(); return true;
    case kMsgTickEnd: EndWork(); return true;
    case kMsgGestureTimeout: GestureTimeout(); return true;
    case kMsgReady: ReadyTimeout(); return true;
    case kMsgAudioEndRest: FinishRun(); return true;
    case kMsgAudioTick: AudioTick(); return true;
    default: return false;
  }
}

// ---- Played and sung notes.

void TMeloCadre::Gesture(int note, int limit, bool sung) {
  // The first note opens a window of 600 ms and the second decides. With a limit of 4 and a first
  // note of 60, 65 asks for the next exercise, while 64 is too close. A close sung pitch is
  // treated as the first note still held; a close played one cancels the gesture.
  if (!FirstNoteSeen) {
    NextGesture = false;
    FirstNoteSeen = true;
    LastNote = static_cast<uint8_t>(note);
    if (sung) LastSungNote = static_cast<uint8_t>(note);
    if (gestureTimerId_) TimeKillEvent(gestureTimerId_);
    const WindowHandle h = Handle;
    gestureTimerId_ = TimeSetEvent(600, false, [h] { PostWindowMessage(h, kMsgGestureTimeout, 0, 0); });
    return;
  }
  if (std::abs(int(LastNote) - note) > limit) {
    NextGesture = true;
    FirstNoteSeen = false;
    WaitingForStart = false;
  } else if (!sung) {
    CloseSecondNote = true;
  }
}

void TMeloCadre::GestureTimeout() {
  gestureTimerId_ = 0;
  if (NextGesture) {
    // Flags are cleared before the hook runs, since the hook may start a new exercise that relies
    // on them.
    NextGesture = false;
    if (Hooks.NextButtonClick) Hooks.NextButtonClick();
  } else if (CloseSecondNote) {
    CloseSecondNote = false;
    FirstNoteSeen = false;
  } else if (FirstNoteSeen) {
    // One note alone within the window is the start signal.
    WaitingForStart = false;
    FirstNoteSeen = false;
    if (Hooks.StartByVoice) Hooks.StartByVoice();
  }
}

void TMeloCadre::OnMidiInput(uint32_t message) {
  MidiNoteSeen = true;
  // The low byte carries the kind in its upper half and the channel, ignored here, in its lower
  // half. 0x643C90 gives kind 9, note 60 and velocity 100.
  const int kind = (message >> 4) & 0x0F;
  int note = (message >> 8) & 0x7F;
  const int velocity = (message >> 16) & 0x7F;
  if (note == 0) return;
  // Applied before the kinds are told apart, so a release carries the same note number as the echo
  // it has to end.
  note -= Transposition;
  // MIDI lets a note-on with velocity 0 stand for a release.
  if (kind == 8 || (kind == 9 && velocity == 0)) {
    if (TickIndex < LastAudible) {
      if (SoftSynthOn && SoftSynth)
        SoftSynth->NoteOff(static_cast<uint8_t>(note));
      else
        SendMidi(0x80u | (uint32_t(note & 0x7F) << 8) | (64u << 16));
    }
    return;
  }
  if (AnswerMode >= 3 && AnswerMode <= 5 && WaitingForStart) {
    Gesture(note, 4, false);
    return;
  }
  const int t = TickIndex;
  if (AnswerMode == 3 && t >= 1 && t <= LastAudible) {
    WriteAnswerNote(note, t);
    if (EchoPlayedNotes && SoftSynthOn && SoftSynth) {
      SoftSynth->NoteOn(static_cast<uint8_t>(note));
    } else if (EchoPlayedNotes) {
      // The previous echo is released first, so that echoed notes do not pile up on the MIDI
      // output.
      if (LastNote) SendMidi(0x80u | (uint32_t(LastNote) << 8) | (64u << 16));
      const uint8_t v = mono_ && mono_->Note ? mono_->Note->Velocity : 90;
      SendMidi(0x90u | (uint32_t(note & 0x7F) << 8) | (uint32_t(v) << 16));
    }
    // Remembered so that the next echo or Silence can release it.
    LastNote = static_cast<uint8_t>(note);
  }
}

void TMeloCadre::OnPitchChanged(int note) {
  if (note <= 0) return;  // the detector's silence
  if (PitchDetector) {
    // The range is tested on the raw pitch, before transposition, with two semitones to spare: for
    // a LowNote of 48, 46 passes and 45 is dropped.
    if (note < PitchDetector->LowNote() - 2 || note > PitchDetector->HighNote() + 2) return;
  }
  note -= Transposition;
  // Snapping compares with the melody's notes, so the transposition has to be taken off first.
  note = SnapSungNote(note);
  if (WaitingForStart) {
    Gesture(note, 3, true);
    return;
  }
  const int t = TickIndex;
  // Once FinishRun has moved TickIndex past the end, a late pitch still belongs to the last
  // column. No further tick will compare it, so that happens here.
  if (NoteCount < t) {
    WriteAnswerNote(note, NoteCount);
    CompareAt(NoteCount);
  } else {
    WriteAnswerNote(note, t);
  }
  LastSungNote = static_cast<uint8_t>(note);
  LastNote = static_cast<uint8_t>(note);
}

}  // namespace vocaris
