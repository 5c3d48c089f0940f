/*
 * Lets the user pick a reference note on a treble or bass staff, hear it and hand it to the
 * exercise engine. Pointer moves pass through StaffMove(), which turns a height into a diatonic
 * step, and SoundStep(), which adds the accidentals, sets the engine's current note, names it and
 * plays it. That current note is on loan: FormClose() puts SavedNote back when the dialog closes
 * or is destroyed. The reference itself changes only in BitBtnAppliquerClick(), which must store
 * it before the loan ends.
 */
#include "exercises/melody/reference_note_dialog.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>

#include "exercises/engine/exercise_engine.h"
#include "exercises/intervals/interval_range.h"
#include "controls/context_help.h"
#include "exercises/melody/dialog_parts.h"
#include "exercises/melody/melody_generators.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "notation/pitch_naming.h"
#include "notation/signs.h"
#include "platform/help.h"
#include "platform/window_messages.h"
#include "sound/music_objects.h"

namespace vocaris {

namespace reference_rules {

// Positions count downwards and steps upwards, hence the subtraction. Position 11 gives step 29 on
// the treble staff, the step BitBtn_DefaultClick() sets for note 69, and step 15 on the bass
// staff.
int StepOfPosition(bool treble, int position) { return (treble ? 40 : 26) - position; }

// The staves split at note 60: 60 goes to the treble staff and 59 to the bass. Notes below 36 or
// above 84 give 0, and Build() then leaves both staves empty.
int StaffOfNote(int note) {
  if (note >= 60 && note <= 84) return 1;
  if (note >= 36 && note <= 59) return 2;
  return 0;
}

}  // namespace reference_rules

using namespace reference_rules;

namespace {

constexpr int kTrebleTop = 95, kBassTop = 190, kStaffLeft = 10;
constexpr int kSpacing = 8, kLineWidth = 1;
const QColor kFormColour(236, 233, 216);
const QColor kInk(0, 0, 0);

// The pointer's position on a staff, as the staff itself reckons it.
int PositionAt(const TStaff* staff, int y) {
  return static_cast<int>(Round((y - staff->HalfInterline / 2) / (staff->Interline / 2.0)));
}

// The controls take the form's own colour as ground, so the separate pieces of a line look like
// one continuous staff.
void Dress(TMusicControl* c) {
  c->BackgroundColor = kFormColour;
  c->LineColor = kInk;
}

// The tuning fork, 19 x 56, drawn on a transparent ground.
QImage DrawFork() {
  QImage image(19, 56, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient steel(0, 0, 19, 0);
  steel.setColorAt(0, QColor(120, 120, 130));
  steel.setColorAt(0.5, QColor(235, 235, 245));
  steel.setColorAt(1, QColor(110, 110, 120));
  // The outline is symmetrical about x = 9.5: prongs at 2 to 6 and 13 to 17, joined by curves
  // above a stem from 7.5 to 11.5.
  QPainterPath fork;
  fork.moveTo(2, 1);
  fork.lineTo(6, 1);
  fork.lineTo(6, 26);
  fork.quadTo(9.5, 31, 13, 26);
  fork.lineTo(13, 1);
  fork.lineTo(17, 1);
  fork.lineTo(17, 27);
  fork.quadTo(17, 35, 11.5, 36);
  fork.lineTo(11.5, 55);
  fork.lineTo(7.5, 55);
  fork.lineTo(7.5, 36);
  fork.quadTo(2, 35, 2, 27);
  fork.closeSubpath();
  p.setPen(QPen(QColor(60, 60, 70), 0.8));
  p.setBrush(steel);
  p.drawPath(fork);
  return image;
}

}  // namespace

// ---------------------------------------------------------------- staves

TStaffAmbitus::TStaffAmbitus(TForm_SetNote* dialog, int kind, TCustomCle* clef, TAlteration* accidental, int left,
                             int top, int ledgerAbove, int ledgerBelow)
    : TStaff(dialog, clef, nullptr, accidental, left, top, 50, kSpacing, kLineWidth, ledgerAbove, ledgerBelow),
      Kind(kind),
      dialog_(dialog) {
  setProperty("helpContext", HelpContext);
}

// The move goes to the dialog instead of the base class, because StaffMove() must filter it and
// reset the accidentals before it moves the head itself.
void TStaffAmbitus::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  dialog_->StaffMove(this, p.x(), p.y());
}

void TStaffAmbitus::mouseDoubleClickEvent(QMouseEvent*) { dialog_->StaffDblClick(this); }

TAlteration2::TAlteration2(TForm_SetNote* dialog, int left, int top)
    : TAlteration(dialog, nullptr, left, top, kSpacing, kLineWidth), dialog_(dialog) {
  setProperty("helpContext", HelpContext);
}

// The base handler runs first, so that SoundStep() reads the accidental as the click has left it.
void TAlteration2::mousePressEvent(QMouseEvent* e) {
  TAlteration::mousePressEvent(e);
  dialog_->AccidentalClicked();
}

// ---------------------------------------------------------------- dialog

TForm_SetNote::TForm_SetNote(WindowHandle owner, TJustavo* engine, QWidget* parent)
    : TExerciseDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowContextHelpButtonHint),
      owner_(owner),
      engine_(engine) {
  Build();
}

// The note to restore comes from the caller here. A startNote of 0 counts as not given, and
// Build() then takes the engine's current note.
TForm_SetNote::TForm_SetNote(WindowHandle owner, uint8_t startNote, TPolyCantabo* generator, QWidget* parent)
    : TExerciseDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowContextHelpButtonHint),
      owner_(owner),
      engine_(generator),
      poly_(generator) {
  SavedNote = startNote;
  Build();
}

void TForm_SetNote::Build() {
  handle_ = RegisterWindow(this);
  // The dialog deletes itself once closed, so a caller must not keep using a plain pointer to it.
  setAttribute(Qt::WA_DeleteOnClose);
  setProperty("helpContext", 2104);
  setFixedSize(330, 280);
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(13);
  setFont(f);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kFormColour);
  setPalette(pal);
  setAutoFillBackground(true);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
  }
  if (owner_) SendWindowMessage(owner_, MsgExerciseTakeOver, 0, 0);

  // Without an engine from the caller the dialog makes its own and owns it. An engine passed in
  // stays the caller's and must live until FormClose() has run.
  if (!engine_) {
    ownEngine_ = std::make_unique<TJustavo>();
    engine_ = ownEngine_.get();
  }
  ChosenNote = engine_->ReferenceNote;
  // This has to be read before anything is sounded, since SoundStep() overwrites the engine's
  // current note.
  if (SavedNote == 0) SavedNote = engine_->CurrentNote;
  ForkPicture = DrawFork();

  Panel1 = new QLabel(this);
  Panel1->setGeometry(10, 12, 120, 24);
  Panel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Panel2 = new QLabel(this);
  Panel2->setGeometry(134, 12, 150, 24);
  Panel2->setAlignment(Qt::AlignCenter);
  Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel2->setAutoFillBackground(true);
  QPalette valuePal = Panel2->palette();
  valuePal.setColor(QPalette::Window, QColor(255, 255, 250));
  valuePal.setColor(QPalette::WindowText, QColor(0, 0, 128));
  Panel2->setPalette(valuePal);
  QFont bold = f;
  bold.setBold(true);
  Panel2->setFont(bold);
  Panel2->setProperty("helpContext", 2100);
  Panel3 = new QLabel(this);
  Panel3->setGeometry(190, 62, 130, 22);
  Panel3->setFont(bold);
  Label1 = new QLabel(this);
  Label1->setGeometry(166, 106, 154, 20);
  BitBtn_Default = new QPushButton(this);
  BitBtn_Default->setGeometry(166, 128, 150, 30);
  BitBtn_Default->setProperty("helpContext", 2112);
  BitBtnAppliquer = new QPushButton(this);
  BitBtnAppliquer->setGeometry(166, 196, 150, 30);
  BitBtnAppliquer->setDefault(true);
  BitBtnAppliquer->setProperty("helpContext", 2102);
  BitBtnAnnuler = new QPushButton(this);
  BitBtnAnnuler->setGeometry(166, 234, 150, 30);
  BitBtnAnnuler->setProperty("helpContext", 2101);
  connect(BitBtn_Default, &QPushButton::clicked, this, [this] { BitBtn_DefaultClick(); });
  connect(BitBtnAppliquer, &QPushButton::clicked, this, [this] { BitBtnAppliquerClick(); });
  connect(BitBtnAnnuler, &QPushButton::clicked, this, [this] { BitBtnAnnulerClick(); });

  // Two lines of controls: opening segment, clef, accidental, staff, closing segment.
  auto line = [&](int top, bool treble) {
    // Each control starts at the right edge of the one before it, so the pieces must be created
    // from left to right.
    auto* opening = new TVoidStaff(this, kStaffLeft, top, 10, kSpacing, kLineWidth);
    Dress(opening);
    opening->BarKind = 10;
    opening->Draw();
    TCustomCle* clef = treble ? static_cast<TCustomCle*>(
                                    new TSolCle(this, nullptr, opening->RightEdge, top, kSpacing, kLineWidth))
                              : new TFaCle4(this, nullptr, opening->RightEdge, top, kSpacing, kLineWidth);
    Dress(clef);
    clef->Refresh();
    auto* accidental = new TAlteration2(this, clef->RightEdge, top);
    Dress(accidental);
    // The ledger lines match the ranges in StaffOfNote(): note 84 needs two above the treble staff
    // and 60 one below it, while 36 needs two below the bass staff.
    auto* staff = new TStaffAmbitus(this, treble ? 1 : 2, clef, accidental, accidental->RightEdge, top,
                                    treble ? 2 : 1, treble ? 1 : 2);
    Dress(staff);
    staff->NoteColor = kInk;
    staff->PrepareNoteHead();
    // The clef and the accidental are built before the staff because its constructor takes them,
    // so their link back to it can only be set now.
    clef->Staff = staff;
    accidental->Staff = staff;
    staff->Redraw();
    accidental->Refresh();
    auto* closing = new TVoidStaff(this, staff->RightEdge, top, 10, kSpacing, kLineWidth);
    Dress(closing);
    closing->BarKind = 12;
    closing->Draw();
    (treble ? TrebleOpening : BassOpening) = opening;
    (treble ? TrebleClosing : BassClosing) = closing;
    (treble ? TrebleClef : BassClef) = clef;
    (treble ? TrebleAccidental : BassAccidental) = accidental;
    (treble ? TrebleStaff : BassStaff) = staff;
  };
  line(kTrebleTop, true);
  line(kBassTop, false);
  TrebleStaff->PairedStaff = BassStaff;
  BassStaff->PairedStaff = TrebleStaff;

  // The reference note as it stands.
  const int staff = StaffOfNote(ChosenNote);
  if (staff != 0) ShowNoteOn(staff == 1 ? TrebleStaff : BassStaff, ChosenNote);

  Relabel();
  // F1 shows the dialog's popup help; the help mode the popup help of a
  // staff, accidental, panel or button.
  auto* help = new TContextHelp(this, nullptr, TContextHelp::TPopupRange::Below2200);
  help->F1Context = [] { return 2104; };
  if (owner_) SendWindowMessage(owner_, MsgDialogOpened, 0, handle_);
}

// FormClose() also runs here for a dialog destroyed without a close event. After a normal close
// its closed_ flag makes this call do nothing.
TForm_SetNote::~TForm_SetNote() {
  FormClose();
  UnregisterWindow(handle_);
}

// Places the head without sounding it. NoteToStaffPosition() returns the position and fills in the
// accidental, which stays hidden when it is 0. Step is kept in line with the head, so a later
// click on an accidental alters the note on show.
void TForm_SetNote::ShowNoteOn(TStaffAmbitus* staff, int note) {
  int8_t accidental = 0;
  const int position = NoteToStaffPosition(note, accidental, nullptr, staff);
  staff->Active = true;
  staff->MoveNoteHead(position);
  Step = static_cast<uint8_t>(StepOfPosition(staff->Kind == 1, position));
  if (TAlteration* a = staff->Accidental) {
    a->Value = accidental;
    a->Shown = accidental != 0;
    a->UpdateLayout();
    a->Refresh();
  }
}

// With a polyphonic generator the note is read from voice 1, the same voice whose note object
// SoundStep() borrows.
uint8_t TForm_SetNote::EngineNote() const {
  return poly_ ? poly_->VoiceCurrentNote[1] : engine_->CurrentNote;
}

QString TForm_SetNote::Description(int note) const {
  // The staff that shows a note names it, treble first.
  const TStaffAmbitus* staff =
      TrebleStaff->NoteVisible ? TrebleStaff : (BassStaff->NoteVisible ? BassStaff : nullptr);
  // No staff shows a head, as with a reference outside 36 to 84, so the name comes from the number
  // alone: 69 % 12 = 9 picks pitch class 9.
  if (!staff) return PitchClassName(note % 12) + QLatin1Char(' ') + QString::number(RangeOctave(note));
  QString letter;
  // The letter comes from the head's position and not from the note number, so an altered note
  // keeps the letter of the line or space it stands on.
  StaffPositionLetterName(staff->CurrentPosition, staff, letter);
  QString text = letter + QLatin1Char(' ') + QString::number(RangeOctave(note));
  const int value = staff->Accidental ? staff->Accidental->Value : 0;
  if (value != 0) text += QStringLiteral("-") + AccidentalName(value);
  return text;
}

void TForm_SetNote::Relabel() {
  setWindowTitle(GetMessageText(259));
  Panel1->setText(GetMessageText(248));
  Panel3->setText(GetMessageText(259));
  Label1->setText(GetMessageText(260));
  BitBtn_Default->setText(GetMessageText(261));
  BitBtnAppliquer->setText(GetMessageText(262));
  BitBtnAnnuler->setText(GetMessageText(263));
  Panel2->setText(Description(sounded_ ? EngineNote() : ChosenNote));
}

// Follows the pointer and sounds a note only when it reaches a new position. Moves are ignored
// once NoteFixed is set or when the position lies outside kFirstPosition to kLastPosition.
void TForm_SetNote::StaffMove(TStaffAmbitus* staff, int x, int y) {
  if (NoteFixed) return;
  const int position = PositionAt(staff, y);
  if (position < kFirstPosition || position > kLastPosition) return;
  // Without this test each small movement within one position would strike the note again.
  if (position == staff->CurrentPosition && staff->NoteVisible) return;
  TStaffAmbitus* other = staff == TrebleStaff ? BassStaff : TrebleStaff;
  other->ClearLedgerLines();
  // SoundStep() adds the accidentals of both staves, so a value left on the other staff would
  // alter the note on this one.
  if (TAlteration* a = other->Accidental; a && a->Value != 0) {
    a->Value = 0;
    a->Shown = false;
    a->Clear();
    a->Refresh();
  }
  if (staff->Accidental) staff->Accidental->Value = 0;
  PreviousStep = Step;
  Step = static_cast<uint8_t>(StepOfPosition(staff->Kind == 1, position));
  // The head moves first so that the name reads the new position.
  staff->MouseMove(x, y);
  SoundStep(Step);
}

void TForm_SetNote::StaffDblClick(TStaffAmbitus* staff) {
  staff->NoteVisible = true;
  for (TAlteration2* a : {TrebleAccidental, BassAccidental}) {
    a->Value = 0;
    a->UpdateLayout();
  }
  staff->DblClick();
  TrebleAccidental->Refresh();
  BassAccidental->Refresh();
}

void TForm_SetNote::AccidentalClicked() {
  // From here StaffMove() returns at once, so the pointer can travel over the staves to the
  // buttons without changing the altered note.
  NoteFixed = true;
  SoundStep(Step);
}

void TForm_SetNote::SoundStep(uint8_t step) {
  if (step == 0) return;
  // At most one accidental is expected to differ from 0, so the sum is the one shown: step 29
  // stands for 69, and a value of 1 makes it 70. The clamp keeps the result within the MIDI range
  // before the cast to eight bits.
  const int note = DiatonicStepToNote(step) + TrebleAccidental->Value + BassAccidental->Value;
  engine_->SetCurrentNote(static_cast<uint8_t>(std::clamp(note, 0, 127)));
  sounded_ = true;
  Panel2->setText(Description(EngineNote()));
  if (poly_ && poly_->VoiceNoteObjects[1]) {
    TNote& voice = *poly_->VoiceNoteObjects[1];
    // Voice 1 plays the note with the scale's instrument. Its own program is put back straight
    // afterwards, or the melody would go on with the borrowed one.
    const uint8_t program = voice.Program;
    voice.Program = poly_->ScaleInstrument;
    poly_->PlayCurrentNote();
    voice.Program = program;
  } else {
    engine_->PlayCurrentNote();
  }
}

// Clears both staves, accidentals included, because the default note may belong on a different
// staff from the last one and SoundStep() would still add an old value.
void TForm_SetNote::ClearStaves() {
  for (TStaffAmbitus* s : {TrebleStaff, BassStaff}) {
    s->EraseNoteHead(s->CurrentPosition);
    s->ClearLedgerLines();
    if (TAlteration* a = s->Accidental) {
      a->Value = 0;
      a->Shown = false;
      a->Clear();
      a->Refresh();
    }
  }
}

// Returns to note 69, the A above middle C, and plays it. Nothing is stored as the reference until
// BitBtnAppliquerClick() runs.
void TForm_SetNote::BitBtn_DefaultClick() {
  ChosenNote = 69;
  ClearStaves();
  ShowNoteOn(TrebleStaff, 69);
  Step = 29;
  engine_->SetCurrentNote(69);
  sounded_ = true;
  Panel2->setText(PitchClassName(9) + QStringLiteral(" 3"));
  engine_->PlayCurrentNote();
}

void TForm_SetNote::BitBtnAppliquerClick() {
  // Nothing sounded yet: the note shown stays the reference.
  if (!sounded_) engine_->SetCurrentNote(ChosenNote);
  // This must come before close(), which leads to FormClose() and replaces the current note with
  // SavedNote.
  engine_->CurrentNoteAsReference();
  close();
}

// Closing without CurrentNoteAsReference() leaves the reference as it was, and FormClose()
// restores the current note.
void TForm_SetNote::BitBtnAnnulerClick() { close(); }

bool TForm_SetNote::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::WindowActivate:
      if (owner_) SendWindowMessage(owner_, MsgExerciseTakeOver, 0, 0);
      if (!sounded_) Panel2->setText(Description(ChosenNote));
      break;
    case QEvent::WindowDeactivate:
      // The dialog closes when it loses the focus. The flag prevents a second close when closing
      // is itself what deactivates the window. Qt defers the deletion, so the object is still
      // valid for the base call below.
      if (!closed_) close();
      break;
    default: break;
  }
  return QDialog::event(e);
}

void TForm_SetNote::paintEvent(QPaintEvent* e) {
  QDialog::paintEvent(e);
  QPainter p(this);
  // The fork is 56 high and ends at y = 102, just above Label1 at 106.
  p.drawImage(166, 46, ForkPicture);
}

void TForm_SetNote::closeEvent(QCloseEvent* e) {
  FormClose();
  QDialog::closeEvent(e);
}

void TForm_SetNote::FormClose() {
  if (closed_) return;
  // The flag is set before the calls below, so a close that comes back in through the owner's
  // handling of the message finds the work already taken.
  closed_ = true;
  // The engine's note was only borrowed.
  engine_->SetCurrentNote(SavedNote);
  engine_->SetNotePitch(SavedNote);
  // The owner is told last, when the engine already has its own note again.
  if (owner_) SendWindowMessage(owner_, MsgChildClosed, 11, 0);
}

// show() returns at once, so the caller gets the dialog while it is still open; the pointer is
// valid only until the dialog closes.
TForm_SetNote* OpenReferenceNoteDialog(WindowHandle owner, TJustavo* engine, QWidget* parent) {
  auto* d = new TForm_SetNote(owner, engine, parent);
  d->show();
  return d;
}

}  // namespace vocaris
