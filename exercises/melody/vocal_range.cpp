/*
 * Turns sung notes and mouse input into a low and a high limit, and shows them on two staves, a
 * keyboard and a list of voice types. Detector reports pass through HandleMessage and PitchChanged
 * to the rules object, whose answer tells the dialog what to redraw. Pointer moves and clicks
 * change the same Keys and HoverStep, which the display is then refreshed from, so the rules are
 * updated before drawing. The owner's range is set only when the apply button packs both limits
 * into one word. The destructor gives the detector back its reference tone and releases it if the
 * dialog acquired it.
 */
#include "exercises/melody/vocal_range.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include "controls/bouton.h"
#include "exercises/engine/exercise_engine.h"
#include "controls/context_help.h"
#include "exercises/melody/dialog_parts.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "notation/pitch_naming.h"
#include "notation/signs.h"
#include "notation/staff_column.h"
#include "platform/dialogs.h"
#include "platform/help.h"
#include "platform/window_messages.h"
#include "sound/dx_sound.h"
#include "sound/iir_filter.h"
#include "sound/wave_to_midi.h"

namespace vocaris {

using range_rules::PositionOfStep;
using range_rules::StepOfPosition;
using range_rules::StepOnTreble;

// ---------------------------------------------------------------- rules

namespace vocal_range {

// The ranges overlap, so one note can light several types: 60 lies in all six, 80 only in the
// first. CategoryLabels uses the same order, so reordering the rows would put the texts on labels
// with the wrong object names.
const std::array<TVocalCategory, 6>& Categories() {
  static const std::array<TVocalCategory, 6> kCategories = {
      {{117, 60, 81}, {118, 57, 77}, {119, 53, 74}, {120, 48, 69}, {121, 45, 65}, {122, 41, 62}}};
  return kCategories;
}

// Both ends belong to the range. The index is not checked and must be below 6.
bool CategoryHolds(size_t index, int note) {
  const TVocalCategory& c = Categories()[index];
  return note >= c.Low && note <= c.High;
}

}  // namespace vocal_range

void TVocalRangeRules::Open(uint8_t lowNote, uint8_t highNote) {
  Keys = TRangeKeys();
  Keys.HighKey = static_cast<uint8_t>(NoteToDiatonicStepFlat(highNote));
  Keys.LowKey = static_cast<uint8_t>(NoteToDiatonicStepSharp(lowNote));
  // Step 0 or a step above the last key becomes the "no limit" marker. LowKey needs no such line,
  // because 0 is already its marker.
  if (Keys.HighKey == 0 || Keys.HighKey > kRangeKeyCount) Keys.HighKey = kNoHighKey;
  Keys.HighSet = Keys.LowSet = true;
  LastNote = 0;
  // The extremes start crossed over, lowest at 108 and highest at 21, so a first held note such as
  // 60 passes both comparisons in PitchChanged and becomes the low and the high limit at once.
  VocalLowNote = 108;
  VocalHighNote = 21;
  HoverStep = PreviousHoverStep = 0;
}

// Only the note held just before a silence is measured. With accepted notes 60, 62 and then 0, the
// held note is 62, and 60 does not widen the range.
TVocalRangeRules::TResult TVocalRangeRules::PitchChanged(uint8_t note, const TJustavo* engine) {
  TResult r;
  // This also catches a second silence, so the branch for 0 below always finds a real held note in
  // LastNote.
  if (note == LastNote) return r;
  // A rejected note leaves LastNote alone, so the previous accepted note still counts as held when
  // silence comes.
  if (note != 0 && engine && !engine->IsScaleNote(note)) return r;
  if (note == 0) {
    // The singer stopped: the note held widens the measured range.
    const uint8_t held = LastNote;
    LastNote = 0;
    const uint8_t step = static_cast<uint8_t>(NoteToDiatonicStepSharp(held));
    if (step == 0) return r;
    r.Event = TEvent::HeldNote;
    r.Step = step;
    if (held < VocalLowNote) {
      VocalLowNote = held;
      Keys.LowKey = step;
      Keys.LowSet = true;
      r.NewLow = true;
    }
    // Not an "else" of the test above: the first note measured has to set both limits.
    if (held > VocalHighNote) {
      VocalHighNote = held;
      Keys.HighKey = step;
      Keys.HighSet = true;
      r.NewHigh = true;
    }
    return r;
  }
  // Stored before the step is tested, so a note whose step is already hovered gives no event but
  // is still measured when the singer stops.
  LastNote = note;
  const uint8_t step = static_cast<uint8_t>(NoteToDiatonicStepSharp(note));
  if (step == 0 || step == HoverStep) return r;
  PreviousHoverStep = HoverStep;
  HoverStep = step;
  r.Event = TEvent::ShowNote;
  r.Step = step;
  return r;
}

// Ignoring the step already hovered keeps PreviousHoverStep on a truly different step.
void TVocalRangeRules::Hover(uint8_t step) {
  if (step == 0 || step > kRangeKeyCount || step == HoverStep) return;
  PreviousHoverStep = HoverStep;
  HoverStep = step;
}

bool TVocalRangeRules::ClickLow() {
  // Read before Keys.ClickLow, which can change the flag. Only clearing a limit restarts its
  // measurement; setting one by mouse leaves VocalLowNote as it was.
  const bool clearing = Keys.LowSet;
  if (!Keys.ClickLow(HoverStep)) return false;
  // Measuring starts again from the note being sung, or from nothing after a
  // silence (a low of 0 would let no sung note count as a new low).
  if (clearing) VocalLowNote = LastNote != 0 ? LastNote : 108;
  return true;
}

bool TVocalRangeRules::ClickHigh() {
  const bool clearing = Keys.HighSet;
  if (!Keys.ClickHigh(HoverStep)) return false;
  // Mirror of ClickLow: after a silence the highest note restarts at 21, the bottom of the scale,
  // so that higher notes count again.
  if (clearing) VocalHighNote = LastNote != 0 ? LastNote : 21;
  return true;
}

range_rules::TNoteRange TVocalRangeRules::Applied() const {
  // The "none" markers lie one step outside the keyboard, so clamping turns them into its ends: 53
  // becomes 52 and 0 becomes 1.
  const uint8_t high = std::min<uint8_t>(Keys.HighKey, kRangeKeyCount);
  const uint8_t low = std::max<uint8_t>(Keys.LowKey, 1);
  return range_rules::InstrumentalRange(low, high);
}

uint16_t TVocalRangeRules::AppliedWord() const {
  const range_rules::TNoteRange r = Applied();
  // Low note in the low byte, high note in the high byte: 48 and 69 give 48 + 69 * 256 = 17712.
  // The constructor unpacks the owner's word the same way.
  return static_cast<uint16_t>(r.Low | (r.High << 8));
}

// ---------------------------------------------------------------- dialog

TForm_Vocal_Ambitus::TForm_Vocal_Ambitus(TVocalRangeOwner* owner, TWaveToMidiControl* detector, QWidget* parent)
    : TExerciseDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowContextHelpButtonHint),
      owner_(owner) {
  handle_ = RegisterWindow(this);
  DressRangeDialog(this);

  if (owner_) engine_ = owner_->VocalRangeEngine();
  // Without an engine from the owner the dialog keeps its own, so engine_ is never null afterwards
  // and PointNote can use it unchecked.
  if (!engine_) {
    ownEngine_ = std::make_unique<TJustavo>();
    engine_ = ownEngine_.get();
  }
  // Taken before any note is pointed at, since PointNote changes the engine's current note for a
  // moment.
  OwnerCurrentNote = owner_ ? owner_->CurrentNote() : engine_->CurrentNote;
  // With no owner the range is the whole keyboard, 21 to 108.
  const uint16_t vocal = owner_ ? owner_->VocalRangeWord() : static_cast<uint16_t>(21 | (108 << 8));
  Rules.Open(static_cast<uint8_t>(vocal & 0xFF), static_cast<uint8_t>(vocal >> 8));

  // The voice types.
  Panel6 = new QWidget(this);
  // As tall as the two staves, the six types spread over it.
  Panel6->setGeometry(10, 10, 120, 6 * 32 + 8);
  Panel6->setAutoFillBackground(true);
  QPalette p6 = Panel6->palette();
  p6.setColor(QPalette::Window, QColor(250, 250, 242));
  Panel6->setPalette(p6);
  Panel6->setProperty("helpContext", 2119);
  for (size_t i = 0; i < CategoryLabels.size(); ++i) {
    CategoryLabels[i] = new QLabel(Panel6);
    CategoryLabels[i]->setGeometry(12, 10 + static_cast<int>(i) * 32, 104, 20);
    CategoryLabels[i]->setProperty("helpContext", 2119);
  }
  CategoryLabels[0]->setObjectName(QStringLiteral("Label_Soprano"));
  CategoryLabels[1]->setObjectName(QStringLiteral("Label_MezzoSoprano"));
  CategoryLabels[2]->setObjectName(QStringLiteral("Label_Contralto"));
  CategoryLabels[3]->setObjectName(QStringLiteral("Label_Tenor"));
  CategoryLabels[4]->setObjectName(QStringLiteral("Label_Baryton"));
  CategoryLabels[5]->setObjectName(QStringLiteral("Label_Basse"));

  // Two lines: opening, clef, note staff, middle, high limit, low limit, closing.
  const int left = Panel6->geometry().right() + 20;
  BuildRangeStaves(*this, left, true);

  // The names and the buttons on the right.
  const int right = TrebleClosing->RightEdge + 16;
  const int column = 190;
  // The limit panels: maroon or olive with yellow text.
  BuildRangeColumn(*this, right, column, true, {0, 0, 0, 0});

  // The singing hint, kept hidden as in the form.
  Panel7 = new QWidget(this);
  Panel7->setGeometry(10, 307, 300, 40);
  Label1 = new QLabel(Panel7);
  Label1->setGeometry(0, 0, 300, 40);
  Panel7->hide();

  PlaceRangeKeyboard(*this, right, column);

  // Needs the staves, the name panels and the keyboard, so it comes after all the building steps.
  ShowLimits();
  Relabel();
  // Either the F1 topic or a popup leaves the help open.
  AddRangeHelp(this, owner_, handle_, [this](int, bool shown) { HelpShown = shown || HelpShown; });

  // The detector: the owner's, or the shared one taken for the dialog.
  if (detector) {
    detector_ = detector;
  } else {
    detector_ = AcquireWaveToMidi(this, KeptDXSound, KeptCaptureStream, KeptInputFilter);
    // Set only when the shared detector was really obtained, so the destructor releases no more
    // than was taken.
    ownDetector_ = detector_ != nullptr;
  }
  if (detector_) {
    detector_->SetNoteRange(vocal_range::kDetectorRange);
    detector_->SetReferenceTone(0);
    detector_->SetNotifyForm(this);
  }
}

// The owner is asked for its reference-tone setting here, so it must outlive the dialog.
TForm_Vocal_Ambitus::~TForm_Vocal_Ambitus() {
  if (detector_) {
    detector_->SetReferenceTone(owner_ && owner_->ReferenceToneOn() ? 1 : 0);
    if (ownDetector_) ReleaseWaveToMidi();
  }
  UnregisterWindow(handle_);
}

// Only MsgPitchChanged leads to the rules. The two capture messages are handed on to the detector,
// and are dropped when there is none.
MsgResult TForm_Vocal_Ambitus::HandleMessage(uint32_t msg, WParam w, LParam) {
  switch (msg) {
    case MsgPitchChanged: PitchChanged(static_cast<uint8_t>(w)); break;
    case MsgCaptureSilence:
      if (detector_) detector_->ReportSilence();
      break;
    case MsgCapturePitch:
      if (detector_) detector_->AnalyseNow(static_cast<uint8_t>(w));
      break;
    default: break;
  }
  return 0;
}

void TForm_Vocal_Ambitus::Relabel() {
  setWindowTitle(GetMessageText(798));
  RelabelRangeColumn(Panel1, Panel5, {BitBtnTechno, BitBtnTheoria, BitBtnAnnuler, BitBtnAppliquer});
  Panel6->setToolTip(GetMessageText(797).replace(QLatin1Char('\r'), QLatin1Char('\n')));
  Label1->setText(GetMessageText(812).replace(QLatin1Char('\r'), QLatin1Char('\n')));
  for (size_t i = 0; i < CategoryLabels.size(); ++i)
    CategoryLabels[i]->setText(GetMessageText(vocal_range::Categories()[i].Message).trimmed());
  // Note names are text as well, so the limits and the hovered note are written again. Step 0
  // means nothing has been hovered yet, and Panel2 is then left alone.
  ShowLimits();
  if (Rules.HoverStep != 0) Panel2->setText(RangeNoteName(DiatonicStepToNote(Rules.HoverStep)));
}

bool TForm_Vocal_Ambitus::CategoryLit(size_t index) const {
  return litNote_ != 0 && vocal_range::CategoryHolds(index, litNote_);
}

void TForm_Vocal_Ambitus::LightCategories(int note) {
  litNote_ = note;
  for (size_t i = 0; i < CategoryLabels.size(); ++i) LightRangeLabel(CategoryLabels[i], CategoryLit(i));
}

void TForm_Vocal_Ambitus::ShowLimits() {
  const TRangeKeys& k = Rules.Keys;
  // A limit is shown only when its flag is set and its step is on the keyboard. MarkedLowKey and
  // MarkedHighKey report the same state, with 0 for none.
  const bool low = k.LowSet && k.LowKey != kNoLowKey, high = k.HighSet && k.HighKey < kNoHighKey;
  ShowLimitOnStaves(LowTreble, LowBass, k.LowKey, low);
  ShowLimitOnStaves(HighTreble, HighBass, k.HighKey, high);
  Keyboard->DrawKeyboard();
  Keyboard->update();
  Panel3->setText(low ? RangeNoteName(DiatonicStepToNote(k.LowKey)) : QString());
  Panel4->setText(high ? RangeNoteName(DiatonicStepToNote(k.HighKey)) : QString());
  update();
}

// An event of None changes nothing on screen and plays nothing, so a repeated report of one pitch
// does not sound it again.
void TForm_Vocal_Ambitus::PitchChanged(uint8_t note) {
  const TVocalRangeRules::TResult r = Rules.PitchChanged(note, engine_);
  switch (r.Event) {
    case TVocalRangeRules::TEvent::None: break;
    case TVocalRangeRules::TEvent::ShowNote:
      ShowStepOnStaves(TrebleStaff, BassStaff, r.Step);
      Keyboard->DrawKeyboard();
      Keyboard->update();
      PointNote(r.Step);
      break;
    case TVocalRangeRules::TEvent::HeldNote:
      ShowLimits();
      repaint();
      break;
  }
}

void TForm_Vocal_Ambitus::StaffMove(TRangeStaff* staff, int x, int y) {
  const bool treble = staff->Kind == 1;
  const int position = staffcol::PositionAtY(y, staff->Interline);
  if (!RangeStaffPositionUsed(treble, position)) return;
  // Without this test each small mouse move within one position would play the note again through
  // PointNote. A hidden head still goes through, so it can reappear at its old position.
  if (position == staff->CurrentPosition && staff->NoteVisible) return;
  Rules.Hover(static_cast<uint8_t>(StepOfPosition(treble, position)));
  TRangeStaff* other = treble ? BassStaff : TrebleStaff;
  other->ClearLedgerLines();
  // The two staves share one hovered note, so the head on the other staff has to go.
  if (other->NoteVisible) other->EraseNoteHead(other->CurrentPosition);
  Keyboard->DrawKeyboard();
  Keyboard->update();
  staff->MouseMove(x, y);  // the head follows the pointer
  PointNote(Rules.HoverStep);
}

void TForm_Vocal_Ambitus::KeyboardMove(int key) {
  if (key <= 0 || key == Rules.HoverStep) return;
  Rules.Hover(static_cast<uint8_t>(key));
  // Uses HoverStep and not the key, because Hover refuses steps beyond the last key.
  ShowStepOnStaves(TrebleStaff, BassStaff, Rules.HoverStep);
  Keyboard->DrawKeyboard();
  Keyboard->update();
  PointNote(Rules.HoverStep);
}

void TForm_Vocal_Ambitus::PointNote(uint8_t step) {
  const int note = DiatonicStepToNote(step);
  // PlayCurrentNote takes no argument, so the note is lent to the engine and the old one put back.
  // The engine may be the owner's, whose current note must survive.
  const uint8_t saved = engine_->CurrentNote;
  engine_->SetCurrentNote(static_cast<uint8_t>(note));
  Panel2->setText(RangeNoteName(note));
  LightCategories(note);
  engine_->PlayCurrentNote();
  engine_->SetCurrentNote(saved);
}

void TForm_Vocal_Ambitus::ClickLimit(Qt::MouseButton button) {
  if (button == Qt::LeftButton)
    Rules.ClickLow();
  else if (button == Qt::RightButton)
    Rules.ClickHigh();
  // Redraws even when the rules refused the click or another button was pressed.
  ShowLimits();
}

// The range is handed over before the dialog closes. The codes 3 and 2 differ from Qt's own
// Accepted (1) and Rejected (0).
void TForm_Vocal_Ambitus::BitBtnAppliquerClick() {
  if (!BitBtnAppliquer->isEnabled()) return;
  if (owner_) owner_->SetVocalRange(Rules.AppliedWord());
  done(3);
}

void TForm_Vocal_Ambitus::BitBtnAnnulerClick() { done(2); }

bool TForm_Vocal_Ambitus::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) {
    // The owner takes its devices back first; then the detector reports here.
    if (owner_ && owner_->Handle()) SendWindowMessage(owner_->Handle(), MsgExerciseTakeOver, 0, 0);
    if (detector_) detector_->SetNotifyForm(this);
  }
  return QDialog::event(e);
}

int OpenVocalRangeDialog(TVocalRangeOwner& owner, TWaveToMidiControl* detector, QWidget* parent,
                         uint8_t* ownerCurrentNote) {
  TForm_Vocal_Ambitus dialog(&owner, detector, parent);
  const int result = ExecDialog(dialog);
  // Copied whatever the result was, and before the local dialog is destroyed on return.
  if (ownerCurrentNote) *ownerCurrentNote = dialog.OwnerCurrentNote;
  return result;
}

}  // namespace vocaris
