/*
 * Builds and runs the drawing surface of a melody exercise: staves, strips of LEDs above them,
 * result panels, instrument fields, a scroll bar and a tuning fork. The constructor picks an
 * engine for one melody or for several voices, computes the metrics, then builds staves and strips
 * from them; a later size or scale change goes through Relayout, which repeats the placing in the
 * same order. Staves, LEDs and engine report through HandleMessage, which unpacks row and note and
 * calls the matching handler. Hover row and column, the per-column click flags and the Audible
 * table are the state these handlers share, and Audible is copied inverted into the engine's
 * Silenced flags. Rows, voices, notes and strips count from 1. Panels, fields, sliders and scroll
 * bar are children of the parent window, so their positions are in its coordinates and not the
 * canvas's.
 */
#include "exercises/melody/melody_canvas.h"
#include "platform/key_codes.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>

#include "controls/led_button.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "notation/pitch_naming.h"
#include "platform/dialogs.h"
#include "platform/window_messages.h"
#include "shell/staves_dialog.h"
#include "platform/mm_timer.h"
#include "sound/midi_input.h"
#include "sound/midi_out.h"
#include "notation/octave_sign.h"
#include "sound/dx_sound.h"
#include "sound/music_objects.h"
#include "sound/pseudo_midi_sound.h"
#include "sound/wave_to_midi.h"

namespace vocaris {
namespace {

using pixels::R;

// Windows colour references (0x00BBGGRR; a high byte 0x02 only marks a
// palette-relative colour).
QColor FromRef(uint32_t ref) { return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF); }

// Each value is a colour reference that FromRef unpacks with red in the lowest byte: 0xFFFF00
// gives red 0, green 255, blue 255, which is cyan and not yellow.
struct TScheme {
  uint32_t dot, line, solution, staff;
};
// Indexed by ColourScheme, which is clamped to 1..4; entry 0 only fills the place so that scheme
// numbers can be used directly as indexes.
const TScheme kSchemes[5] = {{0, 0, 0, 0},
                             {0x00FF00, 0xFFFF00, 0x029050FF, 0x800000},
                             {0x0000FF, 0x000000, 0x02F0D000, 0xE3E3F7},
                             {0x00FF00, 0x000000, 0x02FF00A0, 0xE8EDAB},
                             {0xFF0000, 0x000000, 0x0210AAE0, 0xF7EFEC}};

// The shading of the two bands, edges to middle (grey, red, green or blue).
QColor BandColour(int scheme, int i) {
  // i runs from 0 to 510. k spreads the whole run over 0..255 for the grey scheme. j is negative
  // below 256, so it may only be used after the first half has returned; from there it lightens
  // the full colour towards white, reaching 254 at i = 510.
  const int k = i / 2, j = i - 256;
  if (scheme == 1) return QColor(k, k, k);
  if (i < 256) {
    if (scheme == 2) return QColor(i, 0, 0);
    if (scheme == 3) return QColor(0, i, 0);
    return QColor(0, 0, i);
  }
  if (scheme == 2) return QColor(255, j, j);
  if (scheme == 3) return QColor(j, 255, j);
  return QColor(j, j, 255);
}

// Each step fills a rectangle inset by b from top and bottom over the previous ones, so later
// colours end up nearer the middle and the image is symmetrical. About ten steps share one inset
// and the last wins: i = 0 to 10 give b = 0, so the outermost rows show colour 10. At i = 510 the
// inset is 50 and the height 0, so nothing is drawn.
QImage ShadingPattern(int scheme) {
  QImage pattern(10, 100, QImage::Format_RGB32);
  pattern.fill(Qt::white);
  QPainter p(&pattern);
  for (int i = 0; i <= 510; ++i) {
    const int b = (50 * i) / 510;
    p.fillRect(0, b, 10, 100 - 2 * b, BandColour(scheme, i));
  }
  return pattern;
}

}  // namespace

// One flag shared by every canvas, atomic so that different threads may read and write it.
std::atomic<bool> TMeloCadre::PlayerFeedbackMuted{false};

// ------------------------------------------------------------ TToolBar2

TToolBar2::TToolBar2(int voice, TMeloCadre* canvas) : QWidget(canvas), Canvas(canvas), Voice(voice) {
  // The canvas must already have its NoteCount and Metrics, and its staves if the LEDs are to line
  // up with the columns; this is why the canvas constructor builds the staves before the strips.
  RegisterWindow(this);
  // Qt does not clear the background of an opaque widget, so paintEvent has to fill the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(std::max(canvas->width(), 10), std::max(canvas->Metrics.StripHeight, 8));
  for (int n = 1; n <= canvas->NoteCount; ++n) AddLed(n);
  BuiltFor = canvas->NoteCount;
  ArrangeLeds();
  show();
}

TToolBar2::~TToolBar2() = default;

// Both parts of the LED carry the note in Tag and the strip's voice in NoteIndex. Storing the new
// LED destroys one that was already in the slot.
void TToolBar2::AddLed(int note) {
  auto led = std::make_unique<TLedButton>(static_cast<uint8_t>(note), this);
  led->Led()->Tag = note;
  led->Led()->NoteIndex = static_cast<uint8_t>(Voice);
  led->Button()->Tag = note;
  led->Button()->NoteIndex = static_cast<uint8_t>(Voice);
  led->ShowBlue();
  leds_[note] = std::move(led);
}

// Gives null for a note outside 1..kCanvasMaxNotes as well as for a slot that holds no LED, so
// callers test the result instead of the range.
TLedButton* TToolBar2::Led(int note) const { return note >= 1 && note <= kCanvasMaxNotes ? leds_[note].get() : nullptr; }

// The x position comes from row 1 whatever voice the strip stands for, since a column is shared by
// the rows. Without a staff to follow, the LED stays where it was.
void TToolBar2::PlaceLed(int note) {
  TLedButton* led = leds_[note].get();
  TNoteGraph* g = Canvas->Staffs() ? Canvas->Staffs()->Column(1, note) : nullptr;
  if (!led || !g || !g->Staff) return;
  led->SetLeftOffset(g->Staff->x() - 4);
}

// LEDs past the new count are destroyed, those within it are kept and unmuted, and only missing
// ones are made. Going from 8 notes to 5 drops 6, 7 and 8.
void TToolBar2::SetLedCount() {
  const int n = Canvas->NoteCount;
  for (int i = n + 1; i <= kCanvasMaxNotes; ++i) leds_[i].reset();
  for (int i = 1; i <= n; ++i) {
    if (!leds_[i]) AddLed(i);
    leds_[i]->Unmute();
  }
  // ArrangeLeds loops up to BuiltFor, so the new count has to be stored first or added LEDs would
  // stay unplaced.
  BuiltFor = n;
  ArrangeLeds();
}

void TToolBar2::ArrangeLeds() {
  for (int i = 1; i <= BuiltFor; ++i)
    if (leds_[i]) {
      leds_[i]->Arrange();
      PlaceLed(i);
    }
  SyncLedsWithColumns();
  update();
}

// The strip reaches 40 pixels past the last column but is at least as wide as the canvas: with a
// right edge of 1200 on a canvas of 1000 it becomes 1240 wide.
void TToolBar2::Relayout() {
  const int width = Canvas->Staffs() ? Canvas->Staffs()->RightEdge + 40 : Canvas->width();
  resize(std::max(width, Canvas->width()), std::max(Canvas->Metrics.StripHeight, 8));
  ArrangeLeds();
}

// An LED is visible only while row 1 has a shown column for its note, so LEDs and columns appear
// and vanish together.
void TToolBar2::SyncLedsWithColumns() {
  for (int i = 1; i <= BuiltFor; ++i) {
    if (!leds_[i]) continue;
    TNoteGraph* g = Canvas->Staffs() ? Canvas->Staffs()->Column(1, i) : nullptr;
    leds_[i]->SetVisible(g != nullptr && g->Shown);
  }
}

void TToolBar2::RestoreAllLeds() {
  for (auto& l : leds_)
    if (l) l->RestoreColor();
}
void TToolBar2::UnmuteAllLeds() {
  for (auto& l : leds_)
    if (l) l->Unmute();
}
void TToolBar2::ShowAllLedsBlue() {
  for (auto& l : leds_)
    if (l) l->ShowBlue();
}
// Repaints the LEDs from the canvas's Audible table, using this strip's voice as the row; the
// table must be changed before this is called.
void TToolBar2::RefreshMuted() {
  for (int i = 1; i <= BuiltFor; ++i) {
    if (!leds_[i]) continue;
    if (Canvas->Audible[Voice][i])
      leds_[i]->Unmute();
    else
      leds_[i]->ShowMuted();
  }
}

// Only LED presses whose low word of l is 9 are taken. The note is in the low word of w and the
// voice in the high word of l, so l = 0x00020009 means voice 2.
MsgResult TToolBar2::HandleMessage(uint32_t msg, WParam w, LParam l) {
  if ((msg == kLedLeftButtonDown || msg == kLedRightButtonDown) && (l & 0xFFFF) == 9)
    Canvas->OnLedClick(msg, static_cast<int>(w & 0xFFFF), static_cast<int>(l >> 16));
  return 0;
}

void TToolBar2::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

// ------------------------------------------------------------ TDiapason

TDiapason::TDiapason(TMeloCadre* canvas) : QWidget(canvas), canvas_(canvas) {
  // Without tracking, Qt sends move events only while a button is held, and the fork would not
  // light up under a passing pointer.
  setMouseTracking(true);
  setAttribute(Qt::WA_TranslucentBackground);
}

// Called for each mouse move over the fork or the canvas, so an unchanged state returns early to
// avoid a repaint every time. The fork only turns the light on; the canvas's mouseMoveEvent turns
// it off.
void TDiapason::SetHover(bool hover) {
  if (Hover == hover) return;
  Hover = hover;
  update();
}

// A tuning fork drawn to the control's size: two prongs joined by a U over a
// stem; the hover picture is lit in gold.
void TDiapason::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = width(), h = height();
  const QColor metal = Hover ? QColor(0xF0, 0xC0, 0x30) : QColor(0x90, 0x98, 0xA8);
  const QColor edge = Hover ? QColor(0x90, 0x60, 0x00) : QColor(0x40, 0x48, 0x58);
  // The stroke is 22 percent of the width but at least 1.5 pixels, so a very narrow fork can still
  // be seen: a width of 20 gives 4.4.
  const double prong = std::max(1.5, w * 0.22);
  // The path runs down the left prong to 52 percent of the height, through two curves that meet at
  // mid-width at 66 percent, and up the right prong. Insetting it by half a stroke keeps the metal
  // inside the widget.
  QPainterPath u;
  u.moveTo(prong / 2, 1);
  u.lineTo(prong / 2, h * 0.52);
  u.quadTo(prong / 2, h * 0.66, w / 2, h * 0.66);
  u.quadTo(w - prong / 2, h * 0.66, w - prong / 2, h * 0.52);
  u.lineTo(w - prong / 2, 1);
  // The shape is drawn twice, first in the edge colour 1.2 pixels thicker, then in metal on top,
  // which leaves an outline of 0.6 pixels on each side.
  p.setPen(QPen(edge, prong + 1.2, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(u);
  p.drawLine(QPointF(w / 2, h * 0.66), QPointF(w / 2, h - 2));
  p.setPen(QPen(metal, prong, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(u);
  p.drawLine(QPointF(w / 2, h * 0.66), QPointF(w / 2, h - 2));
}

void TDiapason::mouseMoveEvent(QMouseEvent*) { SetHover(true); }

// Any button but the right one counts as 0, which plays the reference note in ForkClicked.
void TDiapason::mousePressEvent(QMouseEvent* e) {
  canvas_->ForkClicked(e->button() == Qt::RightButton ? 1 : 0);
}

// ------------------------------------------------------------ TMeloCadre

TMeloCadre* TMeloCadre::CreateSingle(QWidget* window, int rows, int notes, bool linked, int ledgerAbove,
                                     int ledgerBelow, const TColours& colours, int topClef, int lowClef,
                                     int colourScheme) {
  // Clefs 3 and 4 are passed as 0 and so take the constructor's defaults. The canvas is a child of
  // window, which therefore deletes it if nobody has done so earlier.
  auto* c = new TMeloCadre(window, rows, notes, linked, ledgerAbove, ledgerBelow, colours, 1,
                           {topClef, lowClef, 0, 0}, false, colourScheme);
  return c;
}

TMeloCadre* TMeloCadre::CreateVoices(QWidget* window, int rows, int notes, int ledgerAbove, int ledgerBelow,
                                     const TColours& colours, const std::array<int, 4>& clefs, int colourScheme) {
  // At least two rows and no linking guarantee that the constructor makes the several-voice
  // engine, and each voice gets its own LED strip.
  rows = std::clamp(rows, 2, 4);
  auto* c = new TMeloCadre(window, rows, notes, false, ledgerAbove, ledgerBelow, colours, rows, clefs, false,
                           colourScheme);
  // The fields need the staves for their place and the engine for names and velocities, so they
  // are built after the constructor has finished.
  c->BuildRowFields(false);
  return c;
}

TMeloCadre* TMeloCadre::CreateReading(QWidget* window, int notes, int ledgerAbove, int ledgerBelow,
                                      const TColours& colours, int clef, int answerMode, int colourScheme) {
  // Two unlinked rows share one clef and one LED strip, and the reading flag makes the constructor
  // choose the single-melody engine in spite of the two rows.
  auto* c = new TMeloCadre(window, 2, notes, false, ledgerAbove, ledgerBelow, colours, 1, {clef, clef, 0, 0}, true,
                           colourScheme);
  c->AnswerMode = static_cast<uint8_t>(answerMode);
  c->BuildRowFields(true);
  c->MidiNoteSeen = false;
  c->ClickVelocity = 80;
  if (answerMode == 3) c->OpenMidiInputs();
  c->TickIndex = -4;
  c->EchoPlayedNotes = false;
  // The columns are locked here for the first time; RebuildStaves has to repeat this in reading
  // mode because it makes new columns.
  c->LockAllColumns();
  return c;
}

TMeloCadre::TMeloCadre(QWidget* window, int rows, int notes, bool linked, int ledgerAbove, int ledgerBelow,
                       const TColours& colours, int strips, const std::array<int, 4>& clefs, bool reading,
                       int scheme)
    : QWidget(window) {
  // The handle is needed early: the engine receives it as its notify window and BuildStaves passes
  // it to the staves.
  Handle = RegisterWindow(this);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  const uint8_t defaults[5] = {0, 2, 8, 5, 3};
  // A clef given as 0 falls back to the default for its place, so {0, 8, 0, 0} becomes 2, 8, 5, 3
  // in Clefs[1] to Clefs[4].
  for (int i = 1; i <= 4; ++i) Clefs[i] = static_cast<uint8_t>(clefs[i - 1] == 0 ? defaults[i] : clefs[i - 1]);
  Linked = linked;
  // Linked staves are one pair, so linking overrides the requested number of rows.
  RowCount = static_cast<uint8_t>(linked ? 2 : std::clamp(rows, 1, 4));
  NoteCount = static_cast<uint8_t>(std::clamp(notes, 1, kCanvasMaxNotes));
  LedgerAbove = static_cast<uint8_t>(std::max(ledgerAbove, 0));
  LedgerBelow = static_cast<uint8_t>(std::max(ledgerBelow, 0));
  StripCount = static_cast<uint8_t>(strips);
  ReadingMode = reading;
  readingLayout_ = reading;
  FirstAudible = 1;
  LastAudible = NoteCount;
  // These colours are what BuildStaves starts with; SetColourScheme, further down, replaces them
  // with those of the scheme.
  PageColour = colours.Canvas;
  LineColour = colours.Line;
  DotColour = colours.Dot;
  SolutionColour = FromRef(0x029050FF);
  ColourScheme = static_cast<uint8_t>(std::clamp(scheme, 1, 4));

  for (int i = 1; i <= 4; ++i) {
    // The panels are children of the window, not of the canvas, so the destructor has to delete
    // them. They stay hidden until Relayout has placed them.
    auto* panel = new QFrame(window);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setAutoFillBackground(true);
    auto* label = new QLabel(panel);
    // Relayout and SetStatCaptions find the label by this name, so it must be changed in all three
    // places together.
    label->setObjectName("caption");
    label->setAlignment(Qt::AlignCenter);
    const QColor backs[5] = {{}, Qt::yellow, FromRef(0x4080FF), FromRef(0xFF80FF), FromRef(0x400040)};
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, backs[i]);
    pal.setColor(QPalette::WindowText, i == 4 ? Qt::yellow : Qt::black);
    panel->setPalette(pal);
    label->setPalette(pal);
    panel->hide();
    panels_[i] = panel;
  }

  // Exactly one engine is made. Linked staves, a single row and reading mode share one melody and
  // use mono_; the remaining layouts use poly_ with one melody per row. Other methods tell the two
  // cases apart by testing which pointer is set.
  if (linked || RowCount == 1 || reading)
    mono_ = std::make_unique<TCantabo>();
  else
    poly_ = std::make_unique<TPolyCantabo>(RowCount);
  if (mono_) mono_->SetNotifyWindow(Handle);
  if (poly_) poly_->SetNotifyWindow(Handle);
  OutputOpen = true;
  if (reading) countIn_ = std::make_unique<TPreRolRect>(this);

  // The order matters: the unit is computed from the metrics, the staves take their line spacing
  // from the unit, and the strips place their LEDs by the staves' columns.
  Metrics = ComputeCanvasMetrics(window->width(), window->height(), RowCount, Linked, StripCount);
  setGeometry(0, Metrics.Top, window->width(), Metrics.Height);
  Unit = ComputeStaffUnit(LedgerAbove, LedgerBelow, RowCount, Linked, Metrics.StaffAreaHeight, ScaleFactor,
                          Metrics.TopBand, StripCount, Metrics.StripHeight);
  BuildStaves();
  BuildStrips();
  fork_ = new TDiapason(this);
  SetColourScheme(ColourScheme);
  Relayout();
  for (int i = 1; i <= 4; ++i) panels_[i]->show();
  ResetAnswerState();
  fork_->show();
  WaitingForStart = false;
  TickWorkRunning = false;
  Relabel();
}

TMeloCadre::~TMeloCadre() {
  // Timers are stopped and the window is unregistered before the members they might use are
  // destroyed.
  KillTimer();
  if (gestureTimerId_) TimeKillEvent(gestureTimerId_);
  if (readyTimerId_) TimeKillEvent(readyTimerId_);
  UnregisterWindow(Handle);
  CloseMidiInputs();
  staffs_.reset();
  // Panels, scroll bar, fields and sliders hang on the parent window, so deleting the canvas alone
  // would leave them on screen. Deleting a null pointer does nothing, so those not built need no
  // test.
  for (QFrame* p : panels_) delete p;
  delete scroll_;
  for (int i = 1; i <= 4; ++i) {
    delete fields_[i];
    delete volumes_[i];
  }
}

// Gives whichever engine exists as the common base, for calls that do not care about the number of
// voices.
TMelodyGenerator* TMeloCadre::Engine() const {
  if (mono_) return mono_.get();
  return poly_.get();
}

void TMeloCadre::BuildStaves() {
  TStaffs::TOptions o;
  o.top = Unit.FirstTopLineY;
  o.columnCount = NoteCount;
  o.left = 1;
  o.lineSpacing = Unit.LineSpacing;
  o.lineWidth = 1;
  o.ledgerAbove = LedgerAbove;
  o.ledgerBelow = LedgerBelow;
  o.background = PageColour;
  o.line = LineColour;
  o.key = 0;
  o.joined = !ReadingMode;
  // Clefs[2] belongs to the bottom row in each layout of several rows, and the middle rows are
  // filled from the higher entries. With the defaults 2, 8, 5, 3, three rows read 2, 3, 8 from top
  // to bottom and four rows read 2, 3, 5, 8.
  if (RowCount == 1)
    staffs_ = TStaffs::CreateSingle(this, Clefs[1], o);
  else if (RowCount == 2)
    staffs_ = TStaffs::CreatePair(this, Clefs[1], Clefs[2], Linked, o);
  else if (RowCount == 3)
    staffs_ = TStaffs::CreateStack(this, {Clefs[1], Clefs[4], Clefs[2], 0}, 3, o);
  else
    staffs_ = TStaffs::CreateStack(this, {Clefs[1], Clefs[4], Clefs[3], Clefs[2]}, 4, o);
  staffs_->ScrollMode = true;
  staffs_->DotColour = DotColour;
  staffs_->PrepareDot();
  staffs_->OwnerWindow = parentWidget() ? HandleOf(parentWidget()) : 0;
  staffs_->CanvasWindow = Handle;
  staffs_->PolyphonicMode = poly_ != nullptr;
  // An edit can change the width of the staves, so LEDs and note numbers are lined up again
  // afterwards. Capturing this is sound because the canvas owns the staves and destroys them
  // first.
  staffs_->OnFinishEditing = [this] {
    LayoutStaves();
    DrawNoteNumbers();
    update();
  };
  staffs_->SetShown(true);
}

void TMeloCadre::BuildStrips() {
  for (int i = 1; i <= StripCount; ++i) {
    strips_[i] = new TToolBar2(i, this);
    strips_[i]->move(0, (i - 1) * Metrics.StripHeight);
  }
}

void TMeloCadre::BuildRowFields(bool reading) {
  const int rows = reading ? 2 : RowCount;
  for (int i = 1; i <= rows; ++i) {
    auto* f = new QLineEdit(parentWidget());
    f->setReadOnly(true);
    f->setFrame(true);
    f->setCursor(Qt::PointingHandCursor);
    // A line edit has no click signal, so eventFilter catches the press on it and opens the menu
    // or folds the label.
    f->installEventFilter(this);
    f->setProperty("voice", i);
    fields_[i] = f;
    f->show();
    if (!reading) {
      auto* v = new QSlider(Qt::Horizontal, parentWidget());
      v->setRange(0, 127);
      v->setTickInterval(8);
      v->setPageStep(10);
      v->setTickPosition(QSlider::TicksBelow);
      // The slider starts at the voice's own velocity, or 90 without a note object. It is set
      // before the signal is connected, so this first value is not sent back to the engine.
      v->setValue(poly_ && poly_->VoiceNoteObjects[i] ? poly_->VoiceNoteObjects[i]->Velocity : 90);
      QObject::connect(v, &QSlider::valueChanged, this, [this, i](int value) { SetVoiceVolume(i, value); });
      volumes_[i] = v;
      v->show();
    }
  }
  Relabel();
  ShowInstrumentNames();
  PlaceRowFields();
  // Remembered after placing, while the field has its full width, so that ToggleRowLabel can
  // restore it when unfolding.
  rowLabelWidth_ = fields_[1] ? fields_[1]->width() : 0;
  LayoutStaves();
  PlaceTuningFork();
}

void TMeloCadre::PlaceRowFields() {
  if (!staffs_) return;
  // The voices' instruments and volumes share one width, the widest name's:
  // the staves begin right of all of them, brace and clefs clear.
  int shared = 0;
  // The first pass only measures and the second places, because the widest name is not known until
  // all fields have been seen. Instrument names needing 168, 212 and 180 pixels all get 212.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 1; i <= kCanvasMaxVoices; ++i) {
      QLineEdit* f = fields_[i];
      if (!f || !staffs_->OpeningSegments[i]) continue;
      TVoidStaff* seg = staffs_->OpeningSegments[i];
      const int h = std::max(12, R(seg->height() * 0.42));
      // The segment's y is relative to the canvas but the field lies in the window, hence the
      // canvas's own y on top.
      const int top = y() + seg->y() + staffs_->LineSpacing;
      QFont font = f->font();
      font.setPixelSize(std::max(8, R(h * 0.62)));
      f->setFont(font);
      const int own = std::max(4 * h, f->fontMetrics().horizontalAdvance(f->text()) + 12);
      if (pass == 0) {
        shared = std::max(shared, own);
        continue;
      }
      // In reading mode each label keeps its own width, and one folded to 20 pixels stays folded
      // through a relayout. During the first placing rowLabelWidth_ is still 0, so nothing counts
      // as folded yet.
      const int w = readingLayout_ ? (rowLabelWidth_ > 0 && f->width() <= 20 ? 20 : own) : shared;
      f->setGeometry(2, top, w, h);
      if (QSlider* v = volumes_[i]) v->setGeometry(2, top + h + 2, w, h);
    }
}

// The staves start 3 pixels right of the widest field, or at 1 without fields: a field at x = 2
// and 168 wide gives 173. The canvas sits at x = 0 in the window, so the two x scales agree.
int TMeloCadre::FirstColumnLeft() const {
  int right = 0;
  for (int i = 1; i <= kCanvasMaxVoices; ++i)
    if (fields_[i]) right = std::max(right, fields_[i]->x() + fields_[i]->width());
  return right > 0 ? right + 3 : 1;
}

void TMeloCadre::LayoutStaves() {
  if (!staffs_) return;
  // The staves go to their unscrolled place first, so that naturalRight_ records the full width of
  // the music. Only then is the scroll position applied again; measured the other way round, the
  // scroll range would shrink with each call made while scrolled.
  staffs_->SetLeft(FirstColumnLeft());
  naturalRight_ = staffs_->RightEdge;
  if (scroll_ && scroll_->value() > 0) ScrollToTrackBar();
  for (int i = 1; i <= StripCount; ++i)
    if (strips_[i]) strips_[i]->ArrangeLeds();
}

void TMeloCadre::Relayout() {
  QWidget* owner = parentWidget();
  Metrics = ComputeCanvasMetrics(owner->width(), owner->height(), RowCount, Linked, StripCount);
  setGeometry(0, Metrics.Top, owner->width(), Metrics.Height);
  const int W = width();
  for (int i = 1; i <= 4; ++i) {
    QFrame* p = panels_[i];
    // The mark ("20 / 20") takes a wider panel than the counts.
    const int panelWidth = i == 4 ? R(Metrics.PanelWidth * 1.4) : Metrics.PanelWidth;
    p->setGeometry(Metrics.PanelLefts[i - 1] + W / 10, y() + Metrics.PanelsY, panelWidth, Metrics.PanelHeight);
    if (auto* label = p->findChild<QLabel*>("caption")) {
      // The widest text the panel shows fits it whole.
      const QString widest = i == 4 ? QStringLiteral("20 / 20") : QStringLiteral("000");
      QFont f = label->font();
      f.setBold(true);
      int pixels = std::max(8, R(Metrics.PanelHeight * 0.68));
      f.setPixelSize(pixels);
      // The font starts at 68 percent of the panel height and shrinks pixel by pixel until the
      // widest text fits with 4 pixels to spare, stopping at 7 so that the loop ends even in a
      // tiny panel.
      while (pixels > 7 && QFontMetrics(f).horizontalAdvance(widest) > p->contentsRect().width() - 4)
        f.setPixelSize(--pixels);
      label->setFont(f);
      label->setGeometry(p->contentsRect());
    }
  }
  Unit = ComputeStaffUnit(LedgerAbove, LedgerBelow, RowCount, Linked, Metrics.StaffAreaHeight, ScaleFactor,
                          Metrics.TopBand, StripCount, Metrics.StripHeight);
  if (staffs_) {
    staffs_->StaffTop[1] = Unit.FirstTopLineY;
    staffs_->SetLineMetrics(Unit.LineSpacing, 1);
  }
  // Each step reads the result of the one before: the staves begin right of the fields, the LEDs
  // follow the columns, and the scroll bar below depends on the staves' natural right edge.
  PlaceRowFields();
  LayoutStaves();
  for (int i = 1; i <= StripCount; ++i)
    if (strips_[i]) {
      strips_[i]->move(0, (i - 1) * Metrics.StripHeight);
      strips_[i]->Relayout();
    }
  if (countIn_) {
    countIn_->SetSize(R(Metrics.StatFontHeight * 1.2) + 8);
    countIn_->SetTop(R(height() * 0.15));
    countIn_->SetLeft(R(W * 0.12));
  }
  PlaceTuningFork();
  BuildBands();
  CreateScrollTrackBar();
  update();
}

void TMeloCadre::CreateScrollTrackBar() {
  if (!staffs_) return;
  // No bar is needed when the unscrolled staves fit. The pointer is cleared before LayoutStaves
  // runs, because that method reads scroll_, and with no bar it returns the staves to their left
  // start.
  if (naturalRight_ <= width()) {
    if (scroll_) {
      delete scroll_;
      scroll_ = nullptr;
      LayoutStaves();
    }
    return;
  }
  if (!scroll_) {
    scroll_ = new QSlider(Qt::Horizontal, parentWidget());
    scroll_->setTickPosition(QSlider::TicksBothSides);
    scroll_->setTickInterval(30);
    // While the handle is dragged, valueChanged is ignored and the staves move once on release.
    // Keys and page steps do not hold the handle, so they scroll at once through valueChanged.
    QObject::connect(scroll_, &QSlider::sliderReleased, this, [this] { ScrollToTrackBar(); });
    QObject::connect(scroll_, &QSlider::valueChanged, this, [this] {
      if (!scroll_->isSliderDown()) ScrollToTrackBar();
    });
    scroll_->show();
  }
  const int top = Metrics.BottomBand / 3 + StripCount * Metrics.StripHeight + Metrics.TopBand +
                  Metrics.StaffAreaHeight + y();
  const int left = panels_[4]->geometry().right() + 4;
  scroll_->setGeometry(left, top, std::max(20, width() - left - 3), std::max(10, Metrics.BottomBand * 2 / 6));
  const int column = std::max(1, staffs_->Column(1, 1)->Width);
  // Changing the range can clamp the value and emit valueChanged, which would scroll the staves in
  // the middle of a layout.
  QSignalBlocker block(scroll_);
  // The range is the hidden width: music ending at 1500 on a canvas of 1000 gives 0 to 500. The
  // subtraction is positive because the fitting case returned above.
  scroll_->setRange(0, naturalRight_ - width());
  scroll_->setSingleStep(column);
  scroll_->setPageStep(column);
}

void TMeloCadre::ScrollToTrackBar() {
  if (!scroll_ || !staffs_) return;
  const int p = scroll_->value();
  const int maximum = std::max(1, scroll_->maximum());
  const int column = std::max(1, staffs_->Column(1, 1)->Width);
  // Zero has its own branch because the formula below would give -e, not the normal start right of
  // the fields.
  if (p == 0) {
    staffs_->SetLeft(FirstColumnLeft());
  } else {
    // Whole columns pass under the clef and key signature, which stay put;
    // the end of the bar brings the last column in.
    const int e = fields_[1] ? FirstColumnLeft() : 0;
    // The integer division adds whole columns once p + e reaches the maximum. With e = 173,
    // maximum 500 and columns of 60, p = 100 gives -273, while p = 500 gives 673 / 500 = 1 and so
    // -673 - 60 = -733.
    staffs_->SetLeft(-(p + e) - ((p + e) / maximum) * column);
  }
  for (int i = 1; i <= StripCount; ++i)
    if (strips_[i]) strips_[i]->ArrangeLeds();
  DrawNoteNumbers();
}

void TMeloCadre::PlaceTuningFork() {
  if (!fork_) return;
  int h = R(height() * 0.12);
  const int top = Metrics.ForkTop + 6;
  // The fork must end above the first field, whose y is converted from window to canvas
  // coordinates, but keeps a height of 10 or more. A canvas 500 high asks for 60, which gives a
  // width of 19.
  if (fields_[1]) h = std::min(h, std::max(10, fields_[1]->y() - y() - top));
  fork_->setGeometry(5, top, std::max(6, R(h * 0.315)), h);
  fork_->raise();
}

// The scaled images are kept so that paintEvent only copies them; they must be rebuilt whenever
// the width, a band height or the scheme changes.
void TMeloCadre::BuildBands() {
  const QImage pattern = ShadingPattern(ColourScheme);
  const int W = std::max(1, width());
  topBand_ = pattern.scaled(W, std::max(1, Metrics.TopBand));
  bottomBand_ = pattern.scaled(W, std::max(1, Metrics.BottomBand));
}

QRect TMeloCadre::TopBandRect() const {
  return QRect(0, StripCount * Metrics.StripHeight, width(), Metrics.TopBand);
}

// Only the band is marked for repainting, which is enough after a hover or scroll, since the
// numbers are drawn nowhere else.
void TMeloCadre::DrawNoteNumbers() { update(TopBandRect()); }

void TMeloCadre::DrawTopBand(QPainter& p) {
  const QRect band = TopBandRect();
  p.drawImage(band.topLeft(), topBand_);
  QFont f("Liberation Sans");
  f.setPixelSize(std::max(7, R(Metrics.TopBand / 2.0)));
  f.setBold(true);
  p.setFont(f);
  for (int n = 1; n <= NoteCount && staffs_; ++n) {
    TNoteGraph* g = staffs_->Column(1, n);
    if (!g || !g->Shown || !g->Staff) continue;
    // The colour depends on HoverIndex, so a change of hover has to be followed by
    // DrawNoteNumbers.
    p.setPen(n == HoverIndex ? HoverNumberColour : TextColour);
    const QRect r(g->Staff->x() - 6, band.top(), g->Staff->width() + 12, band.height());
    p.drawText(r, Qt::AlignCenter, QString::number(n));
  }
  if (ScaleLabelShown && !ScaleLine1.isEmpty()) {
    QFont s("Liberation Sans");
    s.setPixelSize(std::max(7, R(Metrics.StatFontHeight * 0.8)));
    p.setFont(s);
    p.setPen(TextColour);
    // The fork stands at the left edge, so the scale name starts beyond its width.
    const int x = R(width() * 0.02) + (fork_ ? fork_->width() + 6 : 0);
    if (ScaleLine2.isEmpty()) {
      p.drawText(QRect(x, band.top(), width(), band.height()), Qt::AlignVCenter, ScaleLine1);
    } else {
      p.drawText(QRect(x, band.top() - 2, width(), band.height() / 2 + 2), Qt::AlignVCenter, ScaleLine1);
      p.drawText(QRect(x, band.top() + band.height() / 2 - 1, width(), band.height() / 2), Qt::AlignVCenter,
                 ScaleLine2);
    }
  }
}

void TMeloCadre::DrawStatLabels(QPainter& p) {
  QFont f("Liberation Sans");
  f.setPixelSize(std::max(7, Metrics.StatFontHeight));
  p.setFont(f);
  p.setPen(TextColour);
  const QFontMetrics fm(f);
  const int lines[5][2] = {{0, 0}, {403, 0}, {404, 405}, {406, 407}, {408, 0}};
  for (int i = 1; i <= 4; ++i) {
    QFrame* panel = panels_[i];
    // The panels lie in the window, so the canvas's y is taken off to draw beside them. Each
    // caption ends 10 pixels left of its panel: a panel at 300 and a text 80 wide start the text
    // at 210.
    const QRect pr(panel->x(), panel->y() - y(), panel->width(), panel->height());
    const QString a = GetMessageText(lines[i][0]).trimmed();
    const QString b = lines[i][1] ? GetMessageText(lines[i][1]).trimmed() : QString();
    const int w = std::max(fm.horizontalAdvance(a), fm.horizontalAdvance(b));
    if (b.isEmpty()) {
      p.drawText(QRect(pr.left() - 10 - w, pr.top(), w, pr.height()), Qt::AlignRight | Qt::AlignVCenter, a);
    } else {
      const int h = fm.height();
      const int top = pr.center().y() - h;
      p.drawText(QRect(pr.left() - 10 - w, top, w, h), Qt::AlignRight | Qt::AlignVCenter, a);
      p.drawText(QRect(pr.left() - 10 - w, top + h, w, h), Qt::AlignRight | Qt::AlignVCenter, b);
    }
  }
}

void TMeloCadre::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The canvas is marked opaque, so the page colour has to cover everything before bands and texts
  // go on top.
  p.fillRect(rect(), PageColour);
  p.drawImage(0, height() - Metrics.BottomBand, bottomBand_);
  DrawTopBand(p);
  DrawStatLabels(p);
  if (!StatusText.isEmpty()) {
    p.setPen(FromRef(0x20DDFF));
    p.drawText(StatusRect, Qt::AlignCenter, StatusText);
  }
}

void TMeloCadre::resizeEvent(QResizeEvent*) { BuildBands(); }

void TMeloCadre::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) Relabel();
}

void TMeloCadre::Relabel() {
  if (ReadingMode) {
    if (fields_[1]) fields_[1]->setText(GetMessageText(1365));
    if (fields_[2]) fields_[2]->setText(GetMessageText(1366));
  } else {
    for (int i = 1; i <= 4; ++i) {
      if (fields_[i]) fields_[i]->setToolTip(GetMessageText(1136));
      if (volumes_[i]) volumes_[i]->setToolTip(GetMessageText(1135));
    }
    // The instruments' names are the table's, in the language now chosen.
    ShowInstrumentNames();
  }
  if (staffs_) staffs_->RelabelClefs();
  update();
}

void TMeloCadre::SetStatCaptions(const QString& total, const QString& wrongNotes, const QString& wrongIntervals,
                                 const QString& score) {
  // The suffix is what the fourth panel's extra width and its sample text in Relayout allow for; a
  // longer form needs both adjusted.
  const QString texts[4] = {total, wrongNotes, wrongIntervals, score + " / 20"};
  for (int i = 1; i <= 4; ++i)
    if (auto* label = panels_[i]->findChild<QLabel*>("caption")) label->setText(texts[i - 1]);
}

void TMeloCadre::SetPageColour(const QColor& colour) {
  PageColour = colour;
  if (staffs_) staffs_->SetBackgroundColour(colour);
  update();
}

void TMeloCadre::SetChosenPageColour(const QColor& page, const QColor& highlight) {
  PageColour = page;
  DotColour = highlight;
  if (countIn_) countIn_->Background = PageColour;
  BuildBands();
  if (staffs_) {
    staffs_->DotColour = DotColour;
    staffs_->PrepareDot();
    staffs_->SetBackgroundColour(PageColour);
    staffs_->Refresh();
  }
  for (TToolBar2* s2 : strips_)
    if (s2) s2->update();
  update();
}

void TMeloCadre::SetGraphicsColour(const QColor& colour) {
  LineColour = colour;
  if (countIn_) countIn_->FigureColour = LineColour;
  if (staffs_) {
    staffs_->SetLineColour(LineColour);
    staffs_->Refresh();
  }
  update();
}

// Replaces dot, line, solution and page colours together, so colours set earlier one by one are
// lost. The staves are hidden while theirs change and shown again at the end.
void TMeloCadre::SetColourScheme(int scheme) {
  ColourScheme = static_cast<uint8_t>(std::clamp(scheme, 1, 4));
  const TScheme& s = kSchemes[ColourScheme];
  if (staffs_) staffs_->SetShown(false);
  DotColour = FromRef(s.dot);
  LineColour = FromRef(s.line);
  SolutionColour = FromRef(s.solution);
  PageColour = FromRef(s.staff);
  if (countIn_) {
    countIn_->Background = PageColour;
    countIn_->FigureColour = LineColour;
  }
  BuildBands();
  if (staffs_) {
    staffs_->DotColour = DotColour;
    staffs_->PrepareDot();
    staffs_->SetBackgroundColour(PageColour);
    staffs_->SetLineColour(LineColour);
    staffs_->SetShown(true);
    staffs_->Refresh();  // the colours were set while the staves were hidden
  }
  for (TToolBar2* s2 : strips_)
    if (s2) s2->update();
  update();
}

// Zero for rows or notes keeps the present number. Linking forces two rows, and a single row gets
// clef 2. The engine, the number of strips and the row fields are not rebuilt here.
void TMeloCadre::RebuildStaves(int rows, int notes, bool linked) {
  if (rows) RowCount = static_cast<uint8_t>(std::clamp(rows, 1, 4));
  if (notes) NoteCount = static_cast<uint8_t>(std::clamp(notes, 1, kCanvasMaxNotes));
  Linked = linked;
  if (Linked) RowCount = 2;
  if (RowCount == 1) Clefs[1] = 2;
  // The hover position is cleared because it refers to columns that are about to be destroyed.
  HoverIndex = 0;
  HoverRow = 0;
  staffs_.reset();
  BuildStaves();
  if (ReadingMode) LockAllColumns();
  // The LEDs take their places from the columns, so the strips are adjusted after the new staves
  // exist.
  for (int i = 1; i <= StripCount; ++i)
    if (strips_[i]) strips_[i]->SetLedCount();
  LastAudible = std::min(LastAudible, NoteCount);
  Relayout();
}

// Changes the number of columns in the existing staves, where RebuildStaves would replace the
// staves altogether.
void TMeloCadre::SetNoteCount(int n) {
  NoteCount = static_cast<uint8_t>(std::clamp(n, 1, kCanvasMaxNotes));
  if (staffs_) staffs_->SetColumnCount(NoteCount);
  for (int i = 1; i <= StripCount; ++i)
    if (strips_[i]) strips_[i]->SetLedCount();
  update();
}

void TMeloCadre::ShowScaleLabel(bool shown) {
  ScaleLabelShown = shown;
  if (shown) {
    const int type = Engine() ? Engine()->ScaleKind : 0;
    switch (type) {
      case 1: ScaleLine1 = GetMessageText(232); ScaleLine2.clear(); break;
      case 2: ScaleLine1 = GetMessageText(411); ScaleLine2 = GetMessageText(412); break;
      case 4: ScaleLine1 = GetMessageText(411); ScaleLine2 = GetMessageText(413); break;
      // For these kinds the message number is the kind plus 230, so kind 6 shows message 236. A
      // kind without a case clears both lines, and DrawTopBand then draws no name.
      case 5: case 6: case 7: case 8: ScaleLine1 = GetMessageText(230 + type); ScaleLine2.clear(); break;
      case 9: ScaleLine1 = GetMessageText(414); ScaleLine2 = GetMessageText(415); break;
      case 10: ScaleLine1 = GetMessageText(414); ScaleLine2 = GetMessageText(416); break;
      default: ScaleLine1.clear(); ScaleLine2.clear(); break;
    }
  }
  update();
}

// Audible and Silenced are opposites of each other, so both are reset here, together with the LEDs
// and the audible range.
void TMeloCadre::ResetAnswerState() {
  for (auto& voice : Audible) voice.fill(true);
  ShowAllLedsBlue();
  if (mono_) mono_->Silenced.fill(false);
  if (poly_)
    for (auto& v : poly_->Silenced) v.fill(false);
  FirstAudible = 1;
  LastAudible = NoteCount;
}

void TMeloCadre::ShowAllLedsBlue() {
  for (int i = 1; i <= StripCount; ++i)
    if (strips_[i]) {
      strips_[i]->UnmuteAllLeds();
      strips_[i]->ShowAllLedsBlue();
    }
}

TNoteGraph* TMeloCadre::Column(int row, int note) const { return staffs_ ? staffs_->Column(row, note) : nullptr; }

// In a linked pair both rows stand for one melody, so a change to a column usually concerns its
// partner as well. Null when not linked lets callers skip that step with a simple test.
TNoteGraph* TMeloCadre::LinkedColumn(int row, int note) const {
  if (!Linked) return nullptr;
  return Column(row == 1 ? 2 : 1, note);
}

TLedButton* TMeloCadre::LedOf(int row, int note) const {
  // Linked staves and layouts with one strip share strip 1 among their rows; otherwise row and
  // strip have the same number.
  const int strip = (Linked || StripCount == 1) ? 1 : row;
  TToolBar2* s = Strip(strip);
  return s ? s->Led(note) : nullptr;
}

// Notes not yet entered keep their LED as it is. A right note turns green and its staff is locked,
// in both rows if linked, so it can't be moved again; a wrong one turns red and stays open to
// correction. With several voices this marks voice 1 only.
void TMeloCadre::MarkAnswer(const TCantabo::TNoteFlags& right) {
  for (int n = 1; n <= NoteCount; ++n) {
    const bool entered = mono_ ? mono_->Entered[n] : (poly_ && poly_->Entered[1][n]);
    if (!entered) continue;
    TLedButton* led = LedOf(1, n);
    if (right[n]) {
      if (led) led->ShowGreen();
      if (TNoteGraph* g = Column(1, n)) g->Staff->SetLocked(true);
      if (TNoteGraph* g = LinkedColumn(1, n)) g->Staff->SetLocked(true);
    } else if (led) {
      led->ShowRed();
    }
  }
}

// Same marking for one voice of the several-voice engine, with right indexed by note; a voice
// outside 1..RowCount is ignored.
void TMeloCadre::MarkVoiceAnswer(const TCantabo::TNoteFlags& right, int voice) {
  if (!poly_ || voice < 1 || voice > RowCount) return;
  for (int n = 1; n <= NoteCount; ++n) {
    if (!poly_->Entered[voice][n]) continue;
    TLedButton* led = LedOf(voice, n);
    if (right[n]) {
      if (led) led->ShowGreen();
      if (TNoteGraph* g = Column(voice, n)) g->Staff->SetLocked(true);
    } else if (led) {
      led->ShowRed();
    }
  }
}

void TMeloCadre::ShowInstrumentNames() {
  if (ReadingMode || Linked || RowCount < 2 || !poly_) return;
  for (int i = 1; i <= RowCount; ++i) {
    if (!fields_[i]) continue;
    QString name;
    const int program = poly_->VoiceNoteObjects[i] ? poly_->VoiceNoteObjects[i]->Program : 0;
    // Programs are stored from 0 but names are looked up from 1, so program 0 asks for name 1.
    GeneralMidiProgramName(program + 1, name);
    fields_[i]->setText(name);
  }
  // A longer name moves the staves to its right.
  PlaceRowFields();
  LayoutStaves();
}

void TMeloCadre::SetVoiceOverlap(int n) {
  VoiceOverlap = static_cast<uint8_t>(std::clamp(n, 0, 10));
  if (!Linked && poly_) poly_->Overlap = VoiceOverlap;
}

// Points at the first column of the first row, which gives keyboard input a column to act on
// before the mouse has moved.
void TMeloCadre::ResetHover() {
  HoverIndex = 1;
  HoverRow = 1;
}

// The middle between the lower edge of the top band and the bottom of the canvas. With strips of
// 30, a band of 40 and a height of 600 it is 30 + 610 / 2 = 335, halfway between 70 and 600.
int TMeloCadre::StaffAreaCentreY() const {
  const int strips = StripCount * Metrics.StripHeight;
  return strips + R((height() + Metrics.TopBand - strips) / 2.0);
}

void TMeloCadre::ShowStatusText(const QString& text) {
  StatusText = text;
  const QFontMetrics fm(font());
  const int left = fork_ ? fork_->x() + fork_->width() + 10 : 10;
  const int top = fork_ ? fork_->y() : 0;
  StatusRect = QRect(left, top, fm.horizontalAdvance(text) + 4, fm.height());
  update(StatusRect);
}

// StatusRect is kept, because the repaint must cover the place where the old text stood.
void TMeloCadre::ClearStatusText() {
  StatusText.clear();
  update(StatusRect);
}

void TMeloCadre::SetScaleFactor(double f) {
  ScaleFactor = f;
  Relayout();
}

// ---- The mouse and the columns.

void TMeloCadre::SetPlaced(TNoteGraph* g, bool placed) {
  if (!g || !g->Staff) return;
  // ClickMode 1 with Selected set marks a note that stays; ClickMode 2 unselected marks a note
  // that still follows the pointer and is taken away when the pointer leaves its column.
  g->Staff->ClickMode = placed ? 1 : 2;
  g->Staff->Selected = placed;
  g->NotePlaced = placed;
}

void TMeloCadre::TakeNoteAway(TNoteGraph* g) {
  if (!g || !g->Staff) return;
  TStaff* st = g->Staff;
  st->Selected = false;
  // The head is erased at its current position before the flags and ledger lines are cleared, and
  // Redraw comes last so that it shows the final state. The accidental's value is reset too, or it
  // would still count towards the next note in this column.
  st->EraseNoteHead(st->CurrentPosition);
  st->NoteVisible = false;
  st->ClearLedgerLines();
  if (st->OctaveSign) st->RemoveOctaveShift();
  st->Redraw();
  if (TAlteration* a = g->Accidental) {
    a->Value = 0;
    a->Shown = false;
    a->Clear();
    a->Refresh();
  }
}

void TMeloCadre::OnHover(int row, int note) {
  // Repeated reports for the same column are dropped, so the clean-up below runs only when the
  // pointer really changes place.
  if (row == HoverRow && note == HoverIndex) return;
  const int prevRow = HoverRow, prevNote = HoverIndex;
  HoverRow = static_cast<uint8_t>(row);
  HoverIndex = static_cast<uint8_t>(note);
  // The old column may be 0 or lie past a reduced note count, hence the range test. Clearing
  // HoverSent lets that staff report the pointer again, and a note left unplaced there is removed.
  if (prevNote >= 1 && prevNote <= NoteCount) {
    if (TNoteGraph* g = Column(prevRow, prevNote)) {
      g->Staff->HoverSent = false;
      if (g->Staff->ClickMode == 2 && !g->Staff->Selected) TakeNoteAway(g);
    }
  }
  DrawNoteNumbers();
}

void TMeloCadre::mouseMoveEvent(QMouseEvent*) {
  // A move that reaches the canvas itself means the pointer has left the fork, which handles its
  // own moves.
  if (fork_) fork_->SetHover(false);
  if (HoverIndex == 0) return;
  TNoteGraph* first = Column(1, HoverIndex);
  if (first && first->Staff->ClickMode == 2) {
    TNoteGraph* g = Column(HoverRow, HoverIndex);
    if (g && HoverIndex <= NoteCount && !g->Staff->Selected) TakeNoteAway(g);
  }
  // Zero means no column. Later moves then return early until OnHover sets a column again.
  HoverIndex = 0;
  DrawNoteNumbers();
}

// Lifts a placed note so that it follows the pointer again, in both rows when linked. An LED in
// State 1 blocks this; otherwise it goes back to blue, which wipes a verdict shown for the old
// note.
void TMeloCadre::OnClick1(int row, int note) {
  TLedButton* led = LedOf(row, note);
  if (led && led->State == 1) return;
  SetPlaced(Column(row, note), false);
  if (TNoteGraph* l = LinkedColumn(row, note)) SetPlaced(l, false);
  if (led) {
    led->Unmute();
    led->ShowBlue();
  }
}

// Places the note at the hover position, not at one carried by the message, so OnHover must have
// run before.
void TMeloCadre::OnClick2() {
  TNoteGraph* g = Column(HoverRow, HoverIndex);
  if (!g) return;
  SetPlaced(g, true);
  if (TNoteGraph* l = LinkedColumn(HoverRow, HoverIndex)) {
    // The partner row leaves the pointer-following mode without being selected, so only one of the
    // two linked staves carries the note.
    l->Staff->ClickMode = 1;
    l->Staff->Selected = false;
  }
}

void TMeloCadre::OnCanvasKey(int key) {
  TNoteGraph* g = Column(HoverRow, HoverIndex);
  if (!g) return;
  if (key == VK_UP || key == VK_DOWN) {
    TStaff* st = g->Staff;
    if (st->ClickMode != 2 || st->Locked || st->Selected) return;
    // The pointer's move one staff step higher or lower, as the mouse would make it.
    const int position = st->CurrentPosition + (key == VK_UP ? -1 : 1);
    // One position is half an Interline: with 10 pixels between lines, position 4 starts at 20.
    // The added part of HalfInterline moves the point inside the step, so it does not fall on the
    // border to the next.
    st->MouseMove(0, static_cast<int>(position * (st->Interline / 2.0) + st->HalfInterline / 2 + 0.5));
    return;
  }
  // Any other key acts like a click: it places a floating note and lifts a placed one, unless the
  // LED is in State 1.
  if (g->Staff->ClickMode == 2) {
    OnClick2();
    return;
  }
  TLedButton* led = LedOf(HoverRow, HoverIndex);
  if (led && led->State == 1) return;
  SetPlaced(g, false);
  if (TNoteGraph* l = LinkedColumn(HoverRow, HoverIndex)) SetPlaced(l, false);
}

void TMeloCadre::OnSelect(int row, int note) {
  if (TNoteGraph* g = Column(row, note)) g->Staff->ClickMode = 2;
  if (TNoteGraph* l = LinkedColumn(row, note)) l->Staff->ClickMode = 2;
}

void TMeloCadre::OnLedClick(uint32_t msg, int note, int voice) {
  if (ReadingMode || note < 1 || note > NoteCount) return;
  voice = std::clamp(voice, 1, kCanvasMaxVoices);
  // The left button switches one note and the right one hands the note to FlipRunLeft. The table
  // is changed first, then the LEDs are repainted from it and the engine is updated.
  if (msg == kLedLeftButtonDown)
    ToggleAudible(Audible, voice, note);
  else
    FlipRunLeft(Audible, voice, note);
  if (TToolBar2* s = Strip(voice)) s->RefreshMuted();
  ApplyAudible();
}

// Brings the engine in line with the Audible table and must follow each change to it. The loops
// run to kCanvasMaxNotes and not to NoteCount, so the flags also agree if the count grows later.
// The single-melody engine listens to voice 1 only.
void TMeloCadre::ApplyAudible() {
  if (NoteCount == 0) return;
  const TAudibleRange r = ComputeAudibleRange(Audible, NoteCount, RowCount, Linked);
  FirstAudible = r.First;
  LastAudible = r.Last;
  FirstAudiblePerVoice = r.FirstPerVoice;
  LastAudiblePerVoice = r.LastPerVoice;
  if (mono_)
    for (int n = 1; n <= kCanvasMaxNotes; ++n) mono_->Silenced[n] = !Audible[1][n];
  if (poly_)
    for (int v = 1; v <= RowCount; ++v)
      for (int n = 1; n <= kCanvasMaxNotes; ++n) poly_->Silenced[v][n] = !Audible[v][n];
}

void TMeloCadre::OnSolution(int note, int voice) {
  if (note < 1 || note > NoteCount) return;
  if (ReadingMode) {
    // The mask keeps the pitch within MIDI's 0 to 127, and 0 stands for an empty column.
    const int pitch = Column(1, note) ? Column(1, note)->NoteOfColumn() & 0x7F : 0;
    if (pitch == 0) return;
    // A note-on for the second MIDI channel, packed with status, pitch and velocity from the
    // lowest byte up: pitch 60 at velocity 80 gives 0x503C91.
    SendMidi(0x91u | (uint32_t(pitch) << 8) | (uint32_t(ClickVelocity) << 16));
    // The note-off comes from the timer thread: the interface stays free.
    const uint32_t off = 0x81u | (uint32_t(pitch) << 8) | (64u << 16);
    // The callback captures only the finished message and not the canvas, so it still works if the
    // canvas is gone when it fires.
    TimeSetEvent(500, false, [off] { MidiOutShortMsg(MidiOutHandle.load(), off); });
    return;
  }
  // Without a hook the solution may be shown; a hook that returns false forbids it.
  if (Hooks.SolutionMode && !Hooks.SolutionMode()) return;
  // A revealed note is locked together with its accidental so that it cannot be altered. The head
  // is prepared after the colour is set and before the redraw, which then shows the new colour.
  auto mark = [this](TNoteGraph* g) {
    if (!g || !g->Staff) return;
    g->Staff->SetLocked(true);
    if (g->Accidental) g->Accidental->Locked = true;
    g->Staff->NoteColor = SolutionColour;
    g->Staff->PrepareNoteHead();
    g->Staff->Redraw();
  };
  if (mono_) {
    const int pitch = mono_->MelodyNotes[note];
    if (pitch == 0) return;
    staffs_->PlaceNote(pitch, note);
    // PlaceNote is given no row, so every row of the column is marked.
    for (int r = 1; r <= RowCount; ++r) mark(Column(r, note));
    mono_->Revealed[note] = true;
  } else if (poly_) {
    voice = std::clamp(voice, 1, static_cast<int>(RowCount));
    const int pitch = poly_->MelodyNotes[voice][note];
    if (pitch == 0) return;
    // Each voice has its own row here, so only that one is filled and marked.
    staffs_->PlaceNoteOnStaff(pitch, voice, note);
    mark(Column(voice, note));
    poly_->Revealed[voice][note] = true;
  }
}

void TMeloCadre::OnClefClick(int row) {
  ClearStatusText();
  if (!staffs_ || !staffs_->ValidStaff(row)) return;
  TForm_System* d = TForm_System::CreateForStaff(staffs_.get(), Handle, row, staffs_->ClefKind(row), this);
  // The dialog is modal and is deleted here by hand, since its parent would otherwise keep it
  // until the canvas goes. The hook runs whatever the dialog's result.
  ExecDialog(*d);
  delete d;
  if (Hooks.ClefsChanged) Hooks.ClefsChanged();
}

void TMeloCadre::ForkClicked(int button) {
  if (button == 0) {
    // The flag is set before playing starts, so it already holds when the first note message of
    // the reference note arrives.
    PlayerFeedbackMuted = true;
    if (Engine()) Engine()->PlayReferenceNote();
  } else if (Hooks.TuningForkDialog) {
    Hooks.TuningForkDialog();
  }
}

void TMeloCadre::ShowInstrumentMenu(int voice) {
  QMenu menu(this);
  menu.setObjectName("Instrument");
  // The 128 programs are split into 16 submenus of 8, each titled with its first instrument.
  // Submenu f = 2, entry j = 3 is program 19, whose name is looked up as 20.
  for (int f = 0; f < 16; ++f) {
    QString first;
    GeneralMidiProgramName(f * 8 + 1, first);
    QMenu* sub = menu.addMenu(first);
    for (int j = 0; j < 8; ++j) {
      const int program = f * 8 + j;
      QString name;
      GeneralMidiProgramName(program + 1, name);
      QAction* a = sub->addAction(name);
      QObject::connect(a, &QAction::triggered, this, [this, voice, program, name] {
        if (fields_[voice]) fields_[voice]->setText(name);
        // The choice is only reported to the parent window, with the program counted from 0; the
        // engine is not changed here.
        SendWindowMessage(HandleOf(parentWidget()), MsgMidiSetupClosed, program, voice);
      });
    }
  }
  if (fields_[voice]) menu.exec(fields_[voice]->mapToGlobal(QPoint(0, fields_[voice]->height())));
}

void TMeloCadre::SetVoiceVolume(int voice, int value) {
  if (!poly_ || Linked || voice < 1 || voice > RowCount) return;
  poly_->VoiceVelocity[voice] = static_cast<uint8_t>(std::clamp(value, 0, 127));
}

void TMeloCadre::ToggleRowLabel() {
  ClearStatusText();
  if (!fields_[1]) return;
  // A width of 20 is the mark of a folded label. PlaceRowFields tests for the same number, so both
  // must change together.
  const bool fold = fields_[1]->width() > 20;
  for (int i = 1; i <= 2; ++i)
    if (fields_[i]) fields_[i]->resize(fold ? 20 : rowLabelWidth_, fields_[i]->height());
  // The staves start where the labels end, so folding gives them the freed space.
  LayoutStaves();
  DrawNoteNumbers();
}

bool TMeloCadre::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    for (int i = 1; i <= kCanvasMaxVoices; ++i)
      if (watched == fields_[i]) {
        if (ReadingMode)
          ToggleRowLabel();
        else
          ShowInstrumentMenu(i);
        // Returning true swallows the press, so the line edit does not also act on it.
        return true;
      }
  }
  return QWidget::eventFilter(watched, event);
}

MsgResult TMeloCadre::HandleMessage(uint32_t msg, WParam w, LParam l) {
  // Staff messages pack row and note into w: 0x0205 is row 2, note 5. Other messages use w
  // differently and ignore these two values.
  const int row = static_cast<int>((w >> 8) & 0xFF), note = static_cast<int>(w & 0xFF);
  switch (msg) {
    case MsgStaffClick1: OnClick1(row, note); break;
    case MsgStaffClick2: OnClick2(); break;
    case MsgStaffHover:
      if (l == 2 || l == 3) OnHover(row, note);
      break;
    case MsgStaffSelect: OnSelect(row, note); break;
    case MsgCanvasKey: OnCanvasKey(static_cast<int>(w)); break;
    case MsgClefClick: OnClefClick(static_cast<int>(l)); break;
    case MsgStaffsCanvasSetting:
      // With w = 1 the value is the page colour, with w = 2 the line colour. Both arrive as a
      // QRgb, so red is in the high byte, unlike the references FromRef reads.
      if (w == 1) {
        PageColour = QColor::fromRgb(static_cast<QRgb>(l));  // the staff system has the colour already
        update();
      }
      if (w == 2) LineColour = QColor::fromRgb(static_cast<QRgb>(l));
      break;
    case WM_LEDBUTTONCLICK: OnSolution(static_cast<int>(w & 0xFFFF), static_cast<int>(l)); break;
    case MsgPlayerNote: OnPlayerNote(w); break;
    case MsgPlayerEnd: OnPlayerEnd(w, l); break;
    case MsgMidiInput:
      // Only a message with w = 0 carries a MIDI event in l; other values are dropped.
      if (w == 0) OnMidiInput(static_cast<uint32_t>(l));
      break;
    case MsgPitchChanged: OnPitchChanged(static_cast<int>(w)); break;
    case MsgCaptureSilence:
      if (PitchDetector) PitchDetector->ReportSilence();
      break;
    case MsgCapturePitch:
      if (PitchDetector) PitchDetector->AnalyseNow(static_cast<uint8_t>(w));
      break;
    default: HandlePlaybackMessage(msg); break;
  }
  return 0;
}

}  // namespace vocaris
