/*
 * Lets the user choose a low and a high note by pointing at a grand staff or a small keyboard,
 * then hands the pair to an exercise engine or, in instrumental mode, to the owner window. Pointer
 * moves reach StaffMove or KeyboardMove through TRangePointer; both store the step in Step and
 * call PointNote to sound and name it. Clicks carry no position: ClickLimit applies the current
 * Step to Keys, and ShowLimits redraws from Keys. Construction goes from staves to column to
 * keyboard, since each is placed by the edges of the ones before. Closing ends in FormClose, which
 * puts back what the dialog borrowed from the engine.
 */
#include "exercises/melody/melody_range_dialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "controls/bouton.h"
#include "exercises/engine/exercise_engine.h"
#include "controls/context_help.h"
#include "exercises/melody/dialog_parts.h"
#include "exercises/melody/melody_generators.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "notation/pitch_naming.h"
#include "notation/signs.h"
#include "notation/staff_column.h"
#include "platform/dialogs.h"
#include "platform/help.h"
#include "platform/window_messages.h"
#include "sound/music_objects.h"

namespace vocaris {

// ---------------------------------------------------------------- rules

namespace range_rules {

// Positions count downwards, so a higher position is a lower note. Treble position 2 gives step 52
// and position 30 gives step 24; bass position 2 also gives step 24, and position 25 gives step 1.
int StepOfPosition(bool treble, int position) { return (treble ? 54 : 26) - position; }
bool StepOnTreble(int step) { return step >= 24; }
// Undoes StepOfPosition except for the one step both staves can choose: bass position 2 gives step
// 24, which comes back as treble position 30.
int PositionOfStep(int step) { return StepOnTreble(step) ? 54 - step : 26 - step; }

const std::array<TInstrument, 15>& Instruments() {
  // Each row holds a message number for the name and the lowest and highest note, both included.
  // The row order is the label order in the left panel: Relabel and InstrumentSounds use one index
  // for both, so this array and InstrumentLabels must keep the same length.
  static const std::array<TInstrument, 15> kInstruments = {{{99, 21, 108},
                                                            {100, 55, 96},
                                                            {101, 48, 91},
                                                            {102, 36, 79},
                                                            {103, 28, 57},
                                                            {104, 60, 96},
                                                            {105, 60, 89},
                                                            {106, 50, 89},
                                                            {107, 36, 69},
                                                            {108, 36, 96},
                                                            {109, 40, 80},
                                                            {110, 41, 77},
                                                            {111, 40, 72},
                                                            {112, 32, 70},
                                                            {113, 55, 84}}};
  return kInstruments;
}

TNoteRange InstrumentalRange(uint8_t lowStep, uint8_t highStep) {
  TNoteRange r{static_cast<uint8_t>(DiatonicStepToNote(lowStep)), static_cast<uint8_t>(DiatonicStepToNote(highStep))};
  // Two limits on note 60 become 60..61; two on 96 become 95..96. Only equal notes are parted
  // here, so the caller must pass the steps in order.
  if (r.Low == r.High) {
    if (r.High < 96)
      ++r.High;
    else
      --r.Low;
  }
  return r;
}

TNoteRange SnapRangeToScale(const TJustavo& e, int low, int high) {
  // With no scale notes the searches below would find nothing and run on to 127 and 0, so the
  // range is returned as it came.
  if (e.ScaleNoteCount == 0) return {static_cast<uint8_t>(low), static_cast<uint8_t>(high)};
  while (low < 127 && !e.IsScaleNote(low)) ++low;
  while (high > 0 && !e.IsScaleNote(high)) --high;
  // Snapping inwards can make the ends meet or cross. With the scale C D E F G A B, 61..61 snaps
  // to low 62 and high 60; the high end then restarts at 63 and stops at 64, giving 62..64.
  if (high <= low) {
    if (high < 96) {
      high = low + 1;
      while (high < 127 && !e.IsScaleNote(high)) ++high;
    } else {
      // From 96 up the low end, already moved up to a scale note, serves as the high one, and a
      // new low is sought beneath it. In the same scale 97..97 snaps to low 98 and high 96, and
      // ends as 96..98.
      high = low;
      low = high - 1;
      while (low > 0 && !e.IsScaleNote(low)) --low;
    }
  }
  return {static_cast<uint8_t>(low), static_cast<uint8_t>(high)};
}

}  // namespace range_rules

using namespace range_rules;

namespace {

// The staff pieces of a line are separate widgets that share these measures, so their lines meet
// from one piece to the next. Staff lines lie kSpacing + kLineWidth = 9 pixels apart.
constexpr int kSpacing = 8, kLineWidth = 1;
constexpr int kTrebleTop = 95, kBassTop = 170;
// What the brace of the grand staff takes beyond the gap left of the staves.
constexpr int kBraceRoom = 10;
const QColor kFormColour(236, 233, 216);

void Dress(TMusicControl* c) {
  c->BackgroundColor = kFormColour;
  c->LineColor = Qt::black;
}

}  // namespace

void DressRangeDialog(QDialog* dialog) {
  QFont f(QStringLiteral("Liberation Sans"));
  // The size is in pixels, not points, because the dialog's parts are placed at fixed pixel
  // positions and the text has to fit them at any screen resolution setting.
  f.setPixelSize(12);
  dialog->setFont(f);
  QPalette pal = dialog->palette();
  pal.setColor(QPalette::Window, kFormColour);
  dialog->setPalette(pal);
  dialog->setAutoFillBackground(true);
}

QLabel* RangeValuePanel(QWidget* parent, const QColor& background, const QColor& text, int help) {
  auto* p = new QLabel(parent);
  p->setAlignment(Qt::AlignCenter);
  p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // A label paints its Window colour only when it fills its own background; without this the panel
  // would show the dialog's face instead.
  p->setAutoFillBackground(true);
  QPalette pal = p->palette();
  pal.setColor(QPalette::Window, background);
  pal.setColor(QPalette::WindowText, text);
  p->setPalette(pal);
  QFont f = p->font();
  f.setBold(true);
  p->setFont(f);
  p->setProperty("helpContext", help);
  return p;
}

void LightRangeLabel(QLabel* label, bool lit) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, lit ? QColor(0, 200, 0) : Qt::black);
  label->setPalette(p);
  QFont f = label->font();
  f.setBold(lit);
  label->setFont(f);
}

bool RangeStaffPositionUsed(bool treble, int position) {
  return position >= kFirstPosition && position <= (treble ? kLastTreblePosition : kLastBassPosition);
}

// The button order is fixed: the two help buttons, then cancel, then apply. The captions go by
// index, so a caller that passes another order gets the wrong texts.
void RelabelRangeColumn(QLabel* noteTitle, QLabel* limitsTitle, std::array<TShapedButton*, 4> buttons) {
  noteTitle->setText(GetMessageText(248));
  limitsTitle->setText(GetMessageText(250));
  buttons[0]->SetCaption(GetMessageText(401).trimmed() + QStringLiteral("..."));
  buttons[1]->SetCaption(GetMessageText(73));
  buttons[2]->SetCaption(GetMessageText(263));
  buttons[3]->SetCaption(GetMessageText(350));
  for (TShapedButton* b : buttons) b->update();
}

void CentreRangeDialog(QDialog* dialog) {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // The screen's own origin is added because a primary screen need not start at 0,0. Without a
    // primary screen the dialog stays where it is.
    const QRect s = screen->geometry();
    dialog->move(s.x() + (s.width() - dialog->width()) / 2, s.y() + (s.height() - dialog->height()) / 2);
  }
}

// ---------------------------------------------------------------- staves

TRangeStaff::TRangeStaff(QWidget* parent, TRangePointer* dialog, int kind, TCustomCle* clef, int left, int top,
                         int ledgerAbove, int ledgerBelow)
    : TStaff(parent, clef, nullptr, nullptr, left, top, 50, kSpacing, kLineWidth, ledgerAbove, ledgerBelow),
      Kind(kind),
      dialog_(dialog) {
  setProperty("helpContext", 2094);
}

void TRangeStaff::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  dialog_->StaffMove(this, p.x(), p.y());
}

// Only the button is passed on. The limit goes to the step chosen by the last accepted move, so a
// press at an unused position still acts on that earlier step.
void TRangeStaff::mousePressEvent(QMouseEvent* e) { dialog_->ClickLimit(e->button()); }

TStaffLimite::TStaffLimite(QWidget* owner, TCustomCle* clef, int left, int top, int ledgerAbove, int ledgerBelow,
                           const QColor& colour)
    : TStaff(owner, clef, nullptr, nullptr, left, top, 50, kSpacing, kLineWidth, ledgerAbove, ledgerBelow) {
  Locked = true;
  NoteColor = colour;
}

TRangeStaffLine BuildRangeStaffLine(QWidget* dialog, TRangePointer* pointer, bool treble, int left, bool highFirst,
                                    const QColor& lowColour, const QColor& highColour) {
  TRangeStaffLine l;
  const int top = treble ? kTrebleTop : kBassTop;
  // The ledger lines cover the notes each staff can choose. C8 lies 18 positions above the
  // treble's top line F5, hence 9 lines above, and C4 needs one below. A0 lies 13 positions under
  // the bass's bottom line G2, which fits within 7 lines, and C4 needs one above.
  const int above = treble ? 9 : 1, below = treble ? 1 : 7;
  // The two lines are one grand staff: the brace and the system line
  // (JoinRangeStaves) stand left of them, no bar line opens either, none
  // divides them.
  left += kBraceRoom;
  l.Opening = new TVoidStaff(dialog, left, top, 10, kSpacing, kLineWidth);
  Dress(l.Opening);
  l.Opening->BarKind = 0;
  l.Opening->Draw();
  // The cast gives both arms of the choice the same pointer type; two different clef classes would
  // not convert to each other.
  l.Clef = treble ? static_cast<TCustomCle*>(
                        new TSolCle(dialog, nullptr, l.Opening->RightEdge, top, kSpacing, kLineWidth))
                  : new TFaCle4(dialog, nullptr, l.Opening->RightEdge, top, kSpacing, kLineWidth);
  Dress(l.Clef);
  l.Clef->Refresh();
  l.Staff = new TRangeStaff(dialog, pointer, treble ? 1 : 2, l.Clef, l.Clef->RightEdge, top, above, below);
  Dress(l.Staff);
  l.Staff->NoteColor = Qt::black;
  l.Staff->PrepareNoteHead();
  // The staff starts at the clef's right edge, so the clef has to exist first and learns of its
  // staff only now.
  l.Clef->Staff = l.Staff;
  l.Staff->Redraw();
  l.Middle = new TVoidStaff(dialog, l.Staff->RightEdge, top, 14, kSpacing, kLineWidth);
  Dress(l.Middle);
  l.Middle->BarKind = 0;
  l.Middle->Draw();
  // Colours follow the limit, not the place: with highFirst the left staff takes the high colour.
  // The help contexts below follow the place instead, so the left staff has 2096 in either order.
  const QColor& firstColour = highFirst ? highColour : lowColour;
  const QColor& secondColour = highFirst ? lowColour : highColour;
  auto* first = new TStaffLimite(dialog, l.Clef, l.Middle->RightEdge, top, above, below, firstColour);
  auto* second = new TStaffLimite(dialog, l.Clef, first->RightEdge, top, above, below, secondColour);
  for (TStaffLimite* s : {first, second}) {
    Dress(s);
    s->NoteColor = s == first ? firstColour : secondColour;
    s->PrepareNoteHead();
    s->setProperty("helpContext", s == first ? 2096 : 2097);
    s->Redraw();
  }
  (highFirst ? l.High : l.Low) = first;
  (highFirst ? l.Low : l.High) = second;
  l.Closing = new TVoidStaff(dialog, second->RightEdge, top, 10, kSpacing, kLineWidth);
  Dress(l.Closing);
  l.Closing->BarKind = 12;
  l.Closing->Draw();
  return l;
}

TSystemMark* JoinRangeStaves(QWidget* dialog, const TVoidStaff* trebleOpening) {
  auto* mark = new TSystemMark(dialog);
  mark->Ink = Qt::black;
  // The mark reaches from the treble's top line at 95 to the bass's bottom line at 170 + 4 * 9 =
  // 206. The openings stand kBraceRoom to the right of the requested left edge, which leaves the
  // brace its room.
  mark->Place(TSystemMark::TKind::Brace, trebleOpening->x(), kTrebleTop, kBassTop + 4 * (kSpacing + kLineWidth),
              kSpacing + kLineWidth, kLineWidth);
  mark->show();
  return mark;
}

// ---------------------------------------------------------------- keyboard

namespace {
// A black key follows A, C, D, F and G.
bool BlackKeyAfter(int key) {
  // Key 1 is A, so key 2 gives 1 (B) and key 5 gives 4 (E), the two letters with no black key
  // after them.
  const int letter = (key - 1) % 7;  // 0 A .. 6 G
  return letter != 1 && letter != 4;
}
}  // namespace

// Draws its first picture at once, asking the dialog for the marked and hovered keys, so the
// dialog must have opened its Keys before it creates the keyboard.
TRangeKeyboard::TRangeKeyboard(QWidget* parent, TRangePointer* dialog) : QWidget(parent), dialog_(dialog) {
  resize((kRangeKeyCount + 1) * KeyWidth, KeyHeight + 1);
  // Without tracking, moves would arrive only while a button is held, and pointing alone would
  // choose no note.
  setMouseTracking(true);
  setProperty("helpContext", 2095);
  Picture = QImage(size(), QImage::Format_ARGB32_Premultiplied);
  DrawKeyboard();
}

int TRangeKeyboard::KeyAt(int x) const {
  if (x < 1) return 0;
  // The first 9 pixels after x = 0 still give 0, which KeyboardMove ignores. Pixels 10 to 18 give
  // key 1 and 469 onwards key 52. Black keys are not told apart: the white key at that x is
  // chosen.
  return std::min((x - 1) / KeyWidth, static_cast<int>(kRangeKeyCount));
}

// Rebuilds the whole picture from the dialog's present state, and paintEvent only copies it. After
// a change of Step or a limit, call this and then update(), or the old marks stay on screen.
void TRangeKeyboard::DrawKeyboard() {
  Picture.fill(Qt::transparent);
  QPainter g(&Picture);
  g.setRenderHint(QPainter::Antialiasing);
  const int low = dialog_->MarkedLowKey(), high = dialog_->MarkedHighKey(), hovered = dialog_->HoveredKey();
  for (int k = 1; k <= kRangeKeyCount; ++k) {
    // Key 1 covers 8 to 18 and key 2 covers 17 to 27, so neighbours share one pixel of border. The
    // half-pixel inset puts the one-pixel pen on whole pixels and keeps it sharp under
    // antialiasing.
    const QRectF r = QRectF(KeyWidth * k - 1, 0, KeyWidth + 1, KeyHeight).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor face = Qt::white;
    // The order of the tests is the order of precedence: a limit keeps its colour while the
    // pointer is on it, and the low colour wins when both limits are on one key.
    if (k == low)
      face = LowColour;
    else if (k == high)
      face = HighColour;
    else if (k == hovered)
      face = HoverColour;
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    shade.setColorAt(0, face == Qt::white ? QColor(236, 236, 232) : face.lighter(150));
    shade.setColorAt(0.3, face);
    shade.setColorAt(1, face == Qt::white ? QColor(246, 246, 242) : face.darker(115));
    g.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
    g.setBrush(shade);
    g.drawRoundedRect(r, 1.5, 1.5);
  }
  g.setPen(Qt::NoPen);
  // Black keys come in a second pass so that they lie over the white ones. The last key is left
  // out: it is a C, and nothing follows it.
  for (int k = 1; k < kRangeKeyCount; ++k) {
    if (!BlackKeyAfter(k)) continue;
    // This is the middle of the border pixel two keys share: 17.5 after key 1, so the black key
    // there runs from 15 to 20.
    const double gap = KeyWidth * (k + 1) - 0.5;
    const QRectF r(gap - BlackKeyWidth / 2.0, 0, BlackKeyWidth, BlackKeyHeight);
    QLinearGradient shade(r.topLeft(), r.topRight());
    shade.setColorAt(0, QColor(70, 70, 70));
    shade.setColorAt(1, QColor(0, 0, 0));
    g.setBrush(shade);
    g.drawRoundedRect(r, 1, 1);
  }
}

void TRangeKeyboard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, Picture);
}

void TRangeKeyboard::mouseMoveEvent(QMouseEvent* e) {
  dialog_->KeyboardMove(KeyAt(static_cast<int>(e->position().x())));
}

void TRangeKeyboard::mousePressEvent(QMouseEvent* e) { dialog_->ClickLimit(e->button()); }

// ---------------------------------------------------------------- dialog

TForm_Ambitus::TForm_Ambitus(TMelodyRangeOwner* owner, TJustavo* engine, bool instrumentalMode, QWidget* parent)
    : TExerciseDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowContextHelpButtonHint),
      InstrumentalMode(instrumentalMode),
      owner_(owner),
      engine_(engine) {
  handle_ = RegisterWindow(this);
  DressRangeDialog(this);
  if (!engine_) {
    // The dialog's own engine stands in for a missing one, so the code below can use engine_
    // without testing it.
    ownEngine_ = std::make_unique<TJustavo>();
    engine_ = ownEngine_.get();
  }
  // Stays null for a one-voice engine. The later choices between several voices and one rest on
  // this pointer.
  poly_ = dynamic_cast<TPolyCantabo*>(engine_);
  // Taken before any pointing, since PointNote changes the engine's note; cancelling and losing
  // the focus go back to this one.
  SavedNote = EngineNote();
  Keys.Open(engine_->RangeLow, engine_->RangeHigh);

  // The instruments.
  Panel6 = new QWidget(this);
  Panel6->setGeometry(10, 10, 120, 15 * 19 + 8);
  Panel6->setAutoFillBackground(true);
  QPalette p6 = Panel6->palette();
  p6.setColor(QPalette::Window, QColor(250, 250, 242));
  Panel6->setPalette(p6);
  Panel6->setProperty("helpContext", 2107);
  for (size_t i = 0; i < InstrumentLabels.size(); ++i) {
    InstrumentLabels[i] = new QLabel(Panel6);
    InstrumentLabels[i]->setGeometry(10, 4 + static_cast<int>(i) * 19, 106, 18);
  }

  // Two lines: opening, clef, note staff, middle, low limit, high limit, closing.
  const int left = Panel6->geometry().right() + 20;
  BuildRangeStaves(*this, left, false);

  // The names and the buttons on the right.
  const int right = TrebleClosing->RightEdge + 16;
  const int column = 190;
  BuildRangeColumn(*this, right, column, false, {2108, 2109, 2101, 2102});
  PlaceRangeKeyboard(*this, right, column);

  // Needs the limit staves, the value panels and the keyboard, so it comes after they are all
  // built.
  ShowLimits();
  Relabel();
  AddRangeHelp(this, owner_, handle_, [this](int context, bool shown) {
    // Once set, the flag stays set: a later answer that shows nothing does not clear it.
    if (context == 510) HelpShown = shown || HelpShown;
  });
}

TForm_Ambitus::~TForm_Ambitus() {
  // Covers a dialog destroyed without passing through done(). After a normal close FormClose
  // returns at once.
  FormClose();
  UnregisterWindow(handle_);
}

// With several voices, voice 1 speaks for the dialog.
uint8_t TForm_Ambitus::EngineNote() const { return poly_ ? poly_->VoiceCurrentNote[1] : engine_->CurrentNote; }

void TForm_Ambitus::Relabel() {
  setWindowTitle(GetMessageText(249));
  RelabelRangeColumn(Panel1, Panel5, {BitBtnTechno, BitBtnTheoria, BitBtnAnnuler, BitBtnAppliquer});
  Panel6->setToolTip(GetMessageText(309).replace(QLatin1Char('\r'), QLatin1Char('\n')));
  for (size_t i = 0; i < InstrumentLabels.size(); ++i)
    InstrumentLabels[i]->setText(GetMessageText(Instruments()[i].Message).trimmed());
  // An open limit has no note to name, so its panel is left empty.
  Panel3->setText(Keys.LowKey != kNoLowKey ? RangeNoteName(DiatonicStepToNote(Keys.LowKey)) : QString());
  Panel4->setText(Keys.HighKey < kNoHighKey ? RangeNoteName(DiatonicStepToNote(Keys.HighKey)) : QString());
  // Step is 0 until a first note is pointed at.
  if (Step != 0) Panel2->setText(RangeNoteName(DiatonicStepToNote(Step)));
}

bool TForm_Ambitus::InstrumentSounds(int index) const {
  const TInstrument& in = Instruments()[static_cast<size_t>(index)];
  const int note = EngineNote();
  return note >= in.Low && note <= in.High;
}

void ShowLimitOnStaves(TStaffLimite* treble, TStaffLimite* bass, uint8_t step, bool shown) {
  // Both staves are cleared first because a limit may have moved from one to the other. After that
  // at most one of them shows a head.
  for (TStaffLimite* s : {treble, bass}) {
    s->EraseNoteHead(s->CurrentPosition);
    s->ClearLedgerLines();
    s->Active = false;
  }
  if (!shown || step < 1 || step > kRangeKeyCount) return;
  TStaffLimite* s = StepOnTreble(step) ? treble : bass;
  s->Active = true;
  s->MoveNoteHead(PositionOfStep(step));
}

void TForm_Ambitus::ShowLimits() {
  ShowLimitOnStaves(LowTreble, LowBass, Keys.LowKey, Keys.LowKey != kNoLowKey);
  ShowLimitOnStaves(HighTreble, HighBass, Keys.HighKey, Keys.HighKey < kNoHighKey);
  Keyboard->DrawKeyboard();
  Keyboard->update();
  Panel3->setText(Keys.LowKey != kNoLowKey ? RangeNoteName(DiatonicStepToNote(Keys.LowKey)) : QString());
  Panel4->setText(Keys.HighKey < kNoHighKey ? RangeNoteName(DiatonicStepToNote(Keys.HighKey)) : QString());
}

void TForm_Ambitus::StaffMove(TRangeStaff* staff, int x, int y) {
  const bool treble = staff->Kind == 1;
  const int position = staffcol::PositionAtY(y, staff->Interline);
  if (!RangeStaffPositionUsed(treble, position)) return;
  // Small moves within one position must not sound the note again. If the head was erased
  // meanwhile, for instance by KeyboardMove showing a note on the other staff, the same position
  // counts as a new choice.
  if (position == staff->CurrentPosition && staff->NoteVisible) return;
  PreviousStep = Step;
  // Set before the keyboard is drawn, which reads it back through HoveredKey.
  Step = static_cast<uint8_t>(StepOfPosition(treble, position));
  Keyboard->DrawKeyboard();
  Keyboard->update();
  staff->MouseMove(x, y);  // the head follows the pointer
  PointNote(Step);
}

void ShowStepOnStaves(TRangeStaff* treble, TRangeStaff* bass, uint8_t step) {
  TRangeStaff* staff = StepOnTreble(step) ? treble : bass;
  TRangeStaff* other = staff == treble ? bass : treble;
  other->ClearLedgerLines();
  if (other->NoteVisible) other->EraseNoteHead(other->CurrentPosition);
  staff->Active = true;
  staff->MoveNoteHead(PositionOfStep(step));
}

void TForm_Ambitus::KeyboardMove(int key) {
  // Keys and steps share one numbering from 1, so they compare directly. Key 0 means no key, and
  // the same key again would only repeat the sound.
  if (key <= 0 || key == Step) return;
  PreviousStep = Step;
  Step = static_cast<uint8_t>(key);
  ShowStepOnStaves(TrebleStaff, BassStaff, Step);
  Keyboard->DrawKeyboard();
  Keyboard->update();
  PointNote(Step);
}

void TForm_Ambitus::PointNote(uint8_t step) {
  const int note = DiatonicStepToNote(step);
  // The engine gets the note first because InstrumentSounds reads it back from there to light the
  // labels.
  engine_->SetCurrentNote(static_cast<uint8_t>(note));
  Panel2->setText(RangeNoteName(note));
  for (size_t i = 0; i < InstrumentLabels.size(); ++i)
    LightRangeLabel(InstrumentLabels[i], InstrumentSounds(static_cast<int>(i)));
  engine_->PlayCurrentNote();
}

void TForm_Ambitus::ClickLimit(Qt::MouseButton button) {
  // Another button changes no limit; the display is merely refreshed.
  if (button == Qt::LeftButton)
    Keys.ClickLow(Step);
  else if (button == Qt::RightButton)
    Keys.ClickHigh(Step);
  ShowLimits();
}

void TForm_Ambitus::BitBtnAppliquerClick() {
  if (!BitBtnAppliquer->isEnabled()) return;
  // The range has to be in the engine before done(), because FormClose then moves voices according
  // to their limits.
  ApplyRange();
  done(3);
}

void TForm_Ambitus::ApplyRange() {
  // A limit beyond the keyboard is cut to its end, step 52 or step 1, so that the conversion to
  // notes stays within the keys.
  const uint8_t highStep = std::min<uint8_t>(Keys.HighKey, kRangeKeyCount);
  const uint8_t lowStep = std::max<uint8_t>(Keys.LowKey, 1);
  // This mode ends here: the engine's range, weights and intervals stay untouched, and without an
  // owner nothing is kept.
  if (InstrumentalMode) {
    const TNoteRange r = InstrumentalRange(lowStep, highStep);
    if (owner_) owner_->SetInstrumentalRange(r.Low, r.High);
    return;
  }
  TJustavo& e = *engine_;
  const TNoteRange r = SnapRangeToScale(e, DiatonicStepToNote(lowStep), DiatonicStepToNote(highStep));
  e.RangeLow = r.Low;
  e.RangeHigh = r.High;
  const int width = e.RangeHigh - e.RangeLow;
  // Intervals wider than the range cannot fit in it. For 60..72 the width is 12, so 13 to 24 are
  // saved, set to zero and deselected; from a width of 24 up nothing is dropped. The test for i <
  // 1 keeps a negative width from indexing before the arrays.
  for (int i = width + 1; i <= 24; ++i) {
    if (i < 1) continue;
    e.SavedWeights[static_cast<size_t>(i)] = e.IntervalWeights[static_cast<size_t>(i)];
    e.IntervalWeights[static_cast<size_t>(i)] = 0;
    e.SelectedIntervals[static_cast<size_t>(i)] = false;
  }
  // The old note may lie outside the new range, so a later return to the saved note goes to the
  // new low end.
  SavedNote = e.RangeLow;
  e.AdaptReferenceToTonic(e.TonicPitchClass);
  e.WeightIntervalsFromScale();
  e.RestoreSavedWeights();
  e.SaveAndClipWeights();
  e.CountSelectedIntervals();
  e.BuildIntervalList();
  // The low note takes the low byte: 60..72 gives 60 + 72 * 256 = 18492.
  const uint16_t range = static_cast<uint16_t>(e.RangeLow | (e.RangeHigh << 8));
  if (poly_) {
    for (int v = 1; v <= poly_->VoiceCount; ++v) poly_->StartNoteForVoice(v);
    // Without an owner to ask, the engine keeps the overlap it has.
    poly_->SetRange(range, owner_ ? owner_->VoiceOverlap() : poly_->Overlap);
  } else {
    e.GetLastPitchIOK();
  }
  // The word is built again from the engine, so it carries the range as it stands after the calls
  // above.
  if (owner_) owner_->SetRangeWord(static_cast<uint16_t>(e.RangeLow | (e.RangeHigh << 8)));
}

void TForm_Ambitus::BitBtnAnnulerClick() {
  // The engine goes back to the saved note before closing; the limits clicked so far live only in
  // Keys and are dropped with the dialog.
  engine_->TryTargetNote(SavedNote);
  reject();
}

bool TForm_Ambitus::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::WindowActivate:
      if (owner_ && owner_->Handle()) SendWindowMessage(owner_->Handle(), MsgExerciseTakeOver, 0, 0);
      // Activation can happen many times, but the program is saved only once. A second save would
      // store the reference instrument as the original, and FormClose could not bring the real one
      // back.
      if (poly_ && poly_->VoiceNoteObjects[1] && !programSaved_) {
        // The notes pointed at sound with the reference instrument.
        SavedProgram = poly_->VoiceNoteObjects[1]->Program;
        poly_->VoiceNoteObjects[1]->Program = poly_->ReferenceInstrument;
        programSaved_ = true;
      }
      break;
    case QEvent::WindowDeactivate: FormDeactivate(); break;
    default: break;
  }
  return QDialog::event(e);
}

void TForm_Ambitus::FormDeactivate() {
  // The menu item is freed even when the owner does not want the note restored, so this comes
  // before that test.
  if (owner_) owner_->EnableRangeItem();
  if (owner_ && !owner_->RestoreNoteOnDeactivate()) return;
  if (poly_) {
    for (int v = 1; v <= poly_->VoiceCount; ++v)
      if (poly_->VoiceNoteObjects[static_cast<size_t>(v)]) poly_->VoiceNoteObjects[static_cast<size_t>(v)]->SetPitch(SavedNote);
  } else {
    engine_->SetNotePitch(SavedNote);
  }
}

void TForm_Ambitus::FormClose() {
  // Both done() and the destructor come here; the flag keeps the voices from being moved and the
  // owner from being told twice.
  if (closed_) return;
  closed_ = true;
  hide();
  if (poly_) {
    if (programSaved_ && poly_->VoiceNoteObjects[1]) poly_->VoiceNoteObjects[1]->Program = SavedProgram;
    // Voices left on the edge of their new range move inside it.
    for (int v = 1; v <= poly_->VoiceCount; ++v) {
      // A voice with limits 60..72 moves from 60 or lower to 62, and from 72 or higher to 70.
      const int note = poly_->VoiceCurrentNote[static_cast<size_t>(v)];
      if (note <= poly_->VoiceLow[static_cast<size_t>(v)])
        poly_->SetVoiceNote(v, poly_->VoiceLow[static_cast<size_t>(v)] + 2);
      else if (note >= poly_->VoiceHigh[static_cast<size_t>(v)])
        poly_->SetVoiceNote(v, poly_->VoiceHigh[static_cast<size_t>(v)] - 2);
    }
  }
  if (owner_) {
    owner_->RepaintAfterDialog();
    // Posted rather than sent, so the owner handles it later from its message loop and not in the
    // middle of this closing.
    if (owner_->Handle()) PostWindowMessage(owner_->Handle(), MsgChildClosed, 4, 0);
  }
}

void TForm_Ambitus::done(int result) {
  // The base class hides the dialog and sets the result first; applying and cancelling both pass
  // through here, so both get the clean-up.
  QDialog::done(result);
  FormClose();
}

int OpenMelodyRangeDialog(TMelodyRangeOwner& owner, TJustavo* engine, bool instrumentalMode, QWidget* parent) {
  TForm_Ambitus dialog(&owner, engine, instrumentalMode, parent);
  // Only applying is blocked: pointing, listening and clicking limits still work, and
  // BitBtnAppliquerClick tests the same state.
  if (owner.CurriculumMode()) dialog.BitBtnAppliquer->setEnabled(false);
  return ExecDialog(dialog);
}

}  // namespace vocaris
