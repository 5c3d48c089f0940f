/*
 * Shows the reading page, three note slots on one or two staves, inside a painted architectural
 * frame. The canvas computes one set of sizes from its owner; the page builds its staves from them
 * and the frame bands are rendered to images from them, so a new size must reach both. Staves
 * report the pointer by message, and the canvas remembers the last one as HoveredStaff, which the
 * computer keyboard then presses. The derived canvas adds the sound engine, the tuning fork and
 * the scale label in the base band. Slots 1 and 2 are drawn in the ink colour and slot 3, the
 * answer, in the note colour.
 */
#include "exercises/intonation/reading_canvas.h"

#include <QFontMetrics>

#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "controls/control_support.h"
#include "exercises/melody/staff_system.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "notation/alterations.h"
#include "notation/music_control.h"
#include "notation/pitch_naming.h"
#include "notation/signs.h"
#include "foundation/language.h"
#include "platform/key_codes.h"
#include "platform/screen.h"
#include "platform/window_messages.h"
#include "sound/midi_out.h"
#include "sound/music_objects.h"

namespace vocaris {

namespace {

// fromRgb ignores the alpha bits, so a plain 0xRRGGBB value comes out opaque.
QColor CadreColour(uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); }

// One band of the frame: 511 shading steps, from the rim to the middle.
QImage DrawCadreBand(TFrameBand band, int frame, int a, int h, int canvasWidth) {
  // At least one pixel each way, because a QImage without area is null and can't be painted on.
  QImage img(std::max(1, a), std::max(1, h), QImage::Format_ARGB32_Premultiplied);
  img.fill(band == TFrameBand::Column ? Qt::white : Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  if (band == TFrameBand::Base) {
    p.fillRect(img.rect(), CadreColour(BaseBandColour(frame)));
    return img;
  }
  const int b = a / 2;
  // Each step paints a smaller shape over the one before, so the steps must run from the rim
  // inwards; the part left uncovered keeps its shade.
  for (int i = 0; i <= 510; ++i) {
    p.setBrush(CadreColour(FrameStepColour(band, frame, i)));
    switch (band) {
      case TFrameBand::Gable: {
        // The division b / h is whole: a = 800 and h = 100 give 15 * 4 = 60. A band taller than
        // half its width gets 0.
        const int f = h > 0 ? 15 * (b / h) : 0;
        // Both slopes narrow to a line as i reaches 510: the outer points move from the corner to
        // f and from the top down to 15. The triangle drawn after them fills the space between.
        const QPolygon left({QPoint(f * i / 510, h), QPoint(f, h), QPoint(b, 15), QPoint(b, 15 * i / 510)});
        const QPolygon right({QPoint(a - f * i / 510, h), QPoint(a - f, h), QPoint(a - b, 15), QPoint(a - b, 15 * i / 510)});
        p.drawPolygon(left);
        p.drawPolygon(right);
        p.drawPolygon(QPolygon({QPoint(f, h), QPoint(a - f, h), QPoint(b, 15 + i * (h - 15) / 510)}));
        break;
      }
      case TFrameBand::Lintel: {
        const int dx = (a / 2) * i / 510, dy = (h / 2) * i / 510;
        p.drawRect(QRect(dx, dy, a - 2 * dx, h - 2 * dy));
        break;
      }
      case TFrameBand::Column: {
        const int x = (a / 2) * i / 510;
        p.drawRect(QRect(x, 0, a - 2 * x, h));
        break;
      }
      case TFrameBand::Plinth: {
        // The top edge starts between two and three fifths of the width, then sinks and slides
        // right until it ends at the bottom right corner. With a = 800 it goes from 320..480 at
        // the top to 800 at the bottom.
        const int l = a / 5;
        p.drawPolygon(QPolygon({QPoint(0, h), QPoint(2 * l + 3 * l * i / 510, h * i / 510),
                                QPoint(3 * l + 2 * l * i / 510, h * i / 510), QPoint(canvasWidth, h)}));
        break;
      }
      default: break;
    }
  }
  return img;
}

// The keys that KeyDown follows with a second press while the engine shows its counters.
constexpr int kCadreQuickKeys[] = {81, 87, 192, 220, 226};

}  // namespace

// ---------------------------------------------------------------- TPage

TPage::TPage(TIntonaCadre* canvas, bool linked) : canvas_(canvas) {
  // The colours and the system count are set before Build, which reads them; the canvas must
  // already have its sizes.
  SystemCount = static_cast<uint8_t>(std::max<int>(1, linked ? 2 : canvas->SystemCount));
  PageColour = canvas->PageColour;
  InkColour = canvas->InkColour;
  Build();
}

TPage::~TPage() = default;

// Makes the staves from the canvas's present sizes, spreads and centres them, then sets up each
// slot. Relayout runs it again, so whatever must survive a resize has to be saved there.
void TPage::Build() {
  const TCadreSizes& s = canvas_->Sizes();
  PageLeft = s.pageLeft;
  PageTop = s.pageTop;
  PageWidth = s.pageWidth;
  PageHeight = s.pageHeight;
  TopLine = s.topLine;
  TStaffs::TOptions o;
  o.top = TopLine[0];
  o.left = PageLeft + 1;
  o.columnCount = 3;
  o.lineSpacing = s.interline[0];
  o.lineWidth = s.thickness[0];
  o.ledgerAbove = canvas_->LinesAbove;
  o.ledgerBelow = canvas_->LinesBelow;
  o.background = PageColour;
  o.line = InkColour;
  staffs_ = SystemCount == 2 ? TStaffs::CreatePair(canvas_, 2, 8, true, o) : TStaffs::CreateSingle(canvas_, 2, o);
  // The handler is looked up when the event comes, so it may be assigned after the page is built
  // and needs no passing on after Relayout.
  staffs_->OnFinishEditing = [this] {
    if (OnFinishEditing) OnFinishEditing();
  };
  // The three slots spread over the page, the row in the middle of it. The
  // notes have no metre: no bar line stands between them, only the closing
  // one at the staff's end.
  const int d = std::max(0, PageWidth - 5 * s.Unit());
  for (int sys = 1; sys <= SystemCount; ++sys) {
    for (int slot = 1; slot <= 3; ++slot) {
      TNoteGraph* g = staffs_->Column(sys, slot);
      if (!g->Spacer) continue;
      // The first slot stands close to the start and the other two get an eighth of the free
      // width. For a page 600 wide with a unit of 10, d is 550, their gaps are 68 and the closing
      // segment is 34.
      SetVoidStaffWidth(g->Spacer, slot == 1 ? s.Unit() : std::max(s.Unit(), d / 8));
      g->Spacer->BarKind = 0;
    }
    if (TVoidStaff* closing = staffs_->ClosingSegments[sys]) SetVoidStaffWidth(closing, std::max(s.Unit(), d / 16));
  }
  // The row is first set at the page's left edge so that RightEdge gives its true width, and only
  // then moved to the middle: a row of 400 on a page of 600 shifts by 100. A wider row stays at
  // the left.
  staffs_->SetLeft(PageLeft + 1);
  const int rowWidth = staffs_->RightEdge - (PageLeft + 1);
  if (rowWidth < PageWidth) staffs_->SetLeft(PageLeft + (PageWidth - rowWidth) / 2);
  for (int sys = 1; sys <= SystemCount; ++sys)
    for (int slot = 1; slot <= 3; ++slot) {
      TNoteGraph* g = staffs_->Column(sys, slot);
      TStaff* st = g->Staff;
      // This number comes back in the staff's hover messages, and StaffById turns it into system
      // and slot again.
      st->StaffIndex = static_cast<uint16_t>(PageStaffId(sys, slot));
      st->StaffGroup = static_cast<uint16_t>(slot);
      st->ClickMode = SlotClickMode(slot);
      st->OverflowMode = StaffOctaveShiftMode(sys, SystemCount);
      // The previous notes in the ink: only the answer column speaks in
      // the note colour.
      st->NoteColor = slot == 3 ? canvas_->NoteColour : InkColour;
      st->TintAccidental = slot == 3;
      // Unless the quick accidental is switched on, the answer's accidental stays locked.
      if (slot == 3 && g->Accidental) g->Accidental->Locked = !canvas_->QuickAccidental;
      st->PrepareNoteHead();
    }
  MarkAnswerColumn(SlotClickMode(3) == 2);
  staffs_->Refresh();
  // The tuning meter goes right of the staff's end, at the staves' middle.
  TNoteGraph* last = staffs_->Column(1, 3);
  const TVoidStaff* end = staffs_->ClosingSegments[1];
  TuningViewX = (end ? end->RightEdge : last->Right) + std::max(3, s.Unit() / 2);
  // Four units below the top line of the last system. With top lines at 100 and 200 and a unit of
  // 10, bottom is 240 and the meter's middle 170.
  const int bottom = TopLine[SystemCount - 1 == 0 ? 0 : 1] + 4 * s.Unit();
  TuningViewY = static_cast<int>(Round(0.5 * (TopLine[0] + bottom)));
}

QColor AnswerColumnTint(const QColor& page, const QColor& note) {
  // Enough to see, little enough that the note keeps its contrast.
  const double k = 0.1;
  // Moves each channel a tenth of the way from page to note: 200 towards 100 gives 190.
  auto mix = [k](int a, int b) { return static_cast<int>(std::lround(a + k * (b - a))); };
  return QColor(mix(page.red(), note.red()), mix(page.green(), note.green()), mix(page.blue(), note.blue()));
}

void TPage::Draw() {
  if (!Visible) return;
  staffs_->Refresh();
}

// The tint is worked out from the colours of the moment, so this must run again after the column
// is rebuilt or its click mode changes. Switching it off puts back the plain page colour.
void TPage::MarkAnswerColumn(bool on) {
  // Where the pupil writes the answer shows before the pointer gets there:
  // the column takes a tint of the note colour.
  const QColor back = on ? AnswerColumnTint(PageColour, canvas_->NoteColour) : PageColour;
  for (int sys = 1; sys <= SystemCount; ++sys) {
    TNoteGraph* g = staffs_->Column(sys, 3);
    if (!g || !g->Staff) continue;
    g->Staff->BackgroundColor = back;
    g->Staff->PrepareNoteHead();
    g->RefreshColumn();
  }
}

// Systems and slots count from 1, and anything outside gives null. StaffById leans on this check
// to turn down numbers that belong to no slot.
TStaff* TPage::SlotStaff(int system, int slot) const {
  if (system < 1 || system > SystemCount || slot < 1 || slot > 3) return nullptr;
  TNoteGraph* g = staffs_->Column(system, slot);
  return g ? g->Staff.data() : nullptr;
}

TAlteration* TPage::SlotAccidental(int system, int slot) const {
  if (system < 1 || system > SystemCount || slot < 1 || slot > 3) return nullptr;
  TNoteGraph* g = staffs_->Column(system, slot);
  return g ? g->Accidental.data() : nullptr;
}

TArmature* TPage::KeySignatureOf(int system) const {
  return system >= 1 && system <= SystemCount ? staffs_->KeySignatures[system].data() : nullptr;
}

TStaff* TPage::StaffById(int id) const { return SlotStaff(SystemOfStaffId(id), SlotOfStaffId(id)); }

// The top bit of the system number is dropped, so 0x81 means system 1. A clef kind outside 2..8 or
// equal to the present one is ignored without calling OnClefChanged.
void TPage::SetClef(int kind, int system) {
  system &= 0x7F;
  if (system < 1 || system > SystemCount || kind < 2 || kind > 8) return;
  if (ClefKind(system) == kind) return;
  // Draw does nothing while Visible is false, which holds back page redraws until the clef change
  // is complete.
  Visible = false;
  staffs_->SetClef(kind, system);
  Visible = true;
  if (canvas_->OnClefChanged) canvas_->OnClefChanged(system, kind);
  canvas_->update();
}

void TPage::SetStaffGeometry(int system, int interline, int thickness) {
  system &= 0x7F;
  if (system < 1 || system > SystemCount) return;
  // The system number is only checked: the metrics go to the whole staff system, not to one staff.
  staffs_->SetLineMetrics(interline, thickness);
}

void TPage::SetKeySignature(int system, int key) {
  system &= 0x7F;
  if (system < 1 || system > SystemCount) return;
  staffs_->SetKeySignature(system, key);
}

void TPage::SetPageColour(const QColor& colour) {
  PageColour = colour;
  staffs_->SetBackgroundColour(colour);
  if (canvas_->PageVisible) {
    Draw();
    canvas_->update();
  }
}

// Leaves slot 3 out, because its note has its own colour, set by SetNoteColour.
void TPage::SetInkColour(const QColor& colour) {
  InkColour = colour;
  for (int sys = 1; sys <= SystemCount; ++sys)
    for (int slot = 1; slot <= 2; ++slot)
      if (TStaff* st = SlotStaff(sys, slot)) {
        st->NoteColor = colour;
        st->PrepareNoteHead();
      }
  staffs_->SetLineColour(colour);
  if (canvas_->PageVisible) Draw();
}

void TPage::SetNoteColour(const QColor& colour) {
  for (int sys = 1; sys <= SystemCount; ++sys)
    if (TStaff* st = SlotStaff(sys, 3)) {
      st->NoteColor = colour;
      st->PrepareNoteHead();
    }
}

// Saves the state, destroys the staves, builds new ones and puts the state back. Staff pointers
// taken earlier must be fetched again afterwards.
void TPage::Relayout() {
  // The staff system is laid out anew on the new sizes; what the slots show,
  // how they answer and the clefs and key signatures stay.
  struct TSlotState {
    uint8_t note = 0;
    bool locked = false;
    uint8_t clickMode = 0;
    bool frozen = false;
  };
  // One entry larger than needed each way, so that systems and slots can be indexed from 1.
  std::array<std::array<TSlotState, 4>, 3> kept{};
  std::array<int, 3> clefs{}, keys{};
  for (int sys = 1; sys <= SystemCount; ++sys) {
    clefs[static_cast<size_t>(sys)] = ClefKind(sys);
    keys[static_cast<size_t>(sys)] = KeyCount(sys);
    for (int slot = 1; slot <= 3; ++slot) {
      TNoteGraph* g = staffs_->Column(sys, slot);
      TSlotState& k = kept[static_cast<size_t>(sys)][static_cast<size_t>(slot)];
      // The note is kept by pitch, not by its position on the staff, because the new staves start
      // with other clefs until theirs are restored. 0 stands for an empty slot.
      k.note = g->Staff->NoteVisible ? StaffPositionToNote(g->Staff->CurrentPosition, g->Staff) : 0;
      k.locked = g->Staff->Locked;
      k.clickMode = g->Staff->ClickMode;
      k.frozen = g->Staff->Selected;
    }
  }
  // The old staves go first, so two sets never share the canvas.
  staffs_.reset();
  Build();
  // Clefs and key signatures come back before the notes, since the place of a pitch on the staff
  // depends on them.
  for (int sys = 1; sys <= SystemCount; ++sys) {
    staffs_->SetClef(clefs[static_cast<size_t>(sys)], sys);
    staffs_->SetKeySignature(sys, keys[static_cast<size_t>(sys)]);
  }
  for (int slot = 1; slot <= 3; ++slot) {
    for (int sys = 1; sys <= SystemCount; ++sys) {
      const TSlotState& k = kept[static_cast<size_t>(sys)][static_cast<size_t>(slot)];
      if (k.note != 0) staffs_->PlaceNoteOnStaff(k.note, sys, slot);
    }
    // A second pass, after the slot's notes stand on all systems, so the saved lock, click mode
    // and selection have the last word over anything the placing set.
    for (int sys = 1; sys <= SystemCount; ++sys) {
      const TSlotState& k = kept[static_cast<size_t>(sys)][static_cast<size_t>(slot)];
      TStaff* st = SlotStaff(sys, slot);
      st->SetLocked(k.locked);
      st->ClickMode = k.clickMode;
      st->Selected = k.frozen;
    }
  }
  // Build tinted the column by the default click mode; this follows the restored one.
  MarkAnswerColumn(SlotStaff(1, 3)->ClickMode == 2);
}

uint8_t TPage::ClefKind(int staff) const { return staffs_->ClefKind(staff); }
int8_t TPage::KeyCount(int staff) const { return staffs_->KeyCount(staff); }
void TPage::SetClefColor(int staff, const QColor& colour) { staffs_->SetClefColor(staff, colour); }
void TPage::SetKeySignatureColor(int staff, const QColor& colour) { staffs_->SetKeySignatureColor(staff, colour); }
void TPage::ReattachStaffClef(int staff) { staffs_->ReattachStaffClef(staff); }

// Reports the clef of each system, changed or not, before announcing the end of editing, so
// listeners have the final clefs by then.
void TPage::FinishEditing() {
  for (int sys = 1; sys <= SystemCount; ++sys)
    if (canvas_->OnClefChanged) canvas_->OnClefChanged(sys, ClefKind(sys));
  if (OnFinishEditing) OnFinishEditing();
  Draw();
  canvas_->update();
}

// ---------------------------------------------------------------- TIntonaDiapason

TIntonaDiapason::TIntonaDiapason(TIntonaCadre* canvas) : QWidget(canvas), canvas_(canvas) {
  resize(kWidth, kHeight);
  // Without tracking, Qt sends moves only while a button is down, and the fork couldn't light up
  // under a resting pointer.
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
}

// The fork has no leave handler of its own; the canvas calls this when the pointer moves over it
// again.
void TIntonaDiapason::Unhover() {
  if (!Hot) return;
  Hot = false;
  update();
}

void TIntonaDiapason::paintEvent(QPaintEvent*) {
  // A tuning fork: two tines joined by a bow, on a stem; brighter under the pointer.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor metal = Hot ? QColor(255, 230, 120) : QColor(205, 210, 220);
  const QColor edge = Hot ? QColor(150, 100, 0) : QColor(70, 75, 90);
  QPainterPath fork;
  fork.moveTo(3, 2);
  fork.lineTo(3, 30);
  fork.quadTo(3, 38, 9.5, 38);
  fork.quadTo(16, 38, 16, 30);
  fork.lineTo(16, 2);
  // Drawn twice: a broad dark stroke, then a narrower bright one on the same path, which leaves a
  // rim of (4.2 - 2.4) / 2 = 0.9 on each side.
  p.setPen(QPen(edge, 4.2, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(fork);
  p.drawLine(QPointF(9.5, 38), QPointF(9.5, 53));
  p.setPen(QPen(metal, 2.4, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(fork);
  p.drawLine(QPointF(9.5, 38), QPointF(9.5, 53));
}

void TIntonaDiapason::mouseMoveEvent(QMouseEvent*) {
  if (Hot) return;
  Hot = true;
  update();
}

void TIntonaDiapason::mousePressEvent(QMouseEvent* e) {
  const int button = e->button() == Qt::LeftButton ? 0 : e->button() == Qt::RightButton ? 1 : 2;
  // Only the derived canvas has an engine; on a plain one the left button makes no sound, but the
  // press is still reported to NotifyWindow with the button number.
  auto* canvas2 = dynamic_cast<TIntonaCadre2*>(canvas_);
  if (button == 0 && canvas2 && canvas2->Engine) canvas2->Engine->PlayReferenceNote();
  if (button == 1 && OnOpenDialog) OnOpenDialog();
  if (NotifyWindow != 0) SendWindowMessage(NotifyWindow, MsgDialogShown, 4, button);
}

// ---------------------------------------------------------------- TIntonaCadre

TIntonaCadre::TIntonaCadre(QWidget* owner, const TCadreOwnerSettings& settings, int interline, int thickness,
                           int linesAbove, int linesBelow)
    : QWidget(owner), owner_(owner) {
  hide();
  handle_ = RegisterWindow(this);
  setMouseTracking(true);
  LinesAbove = static_cast<uint8_t>(linesAbove);
  LinesBelow = static_cast<uint8_t>(linesBelow);
  // Holds the interline asked for, and SizeInput reads it back on each resize.
  ExtraHeight = interline;
  Linked = settings.doubleStaves;
  SystemCount = Linked ? 2 : 1;
  InkColour = settings.inkColour;
  PageColour = settings.pageColour;
  NoteColour = settings.noteColour;
  QuickAccidental = settings.quickAccidental;
  BackgroundColour = owner ? owner->palette().window().color() : QColor(0, 0, 0x50);
  // SizeInput already needs the owner, the line counts and the system count, so those are set
  // above. Its interline and thickness are replaced by the caller's, because no sizes exist yet to
  // take the thickness from.
  TCadreSizeInput in = SizeInput();
  in.interline = interline;
  in.thickness = thickness;
  sizes_ = InitialCadreSizes(in);
  resize(sizes_.canvasWidth, sizes_.canvasHeight);
  page_ = std::make_unique<TPage>(this, Linked);
  page_->Visible = PageVisible;
  // No listener hears about the two initial clefs.
  OnClefChanged = nullptr;
  page_->SetClef(settings.clef1, 1);
  if (SystemCount == 2) page_->SetClef(settings.clef2, 2);
  FrameColour = static_cast<uint8_t>(settings.frameColour);
  DrawBands();
}

TIntonaCadre::~TIntonaCadre() {
  // The page goes while the canvas is still whole and its handle registered, because the page and
  // its staves refer to the canvas.
  page_.reset();
  UnregisterWindow(handle_);
}

TCadreSizeInput TIntonaCadre::SizeInput() const {
  TCadreSizeInput in;
  const QSize client = owner_ ? owner_->size() : size();
  in.clientWidth = client.width();
  in.clientHeight = client.height();
  const QSize screen = ScreenSize();
  in.screenWidth = screen.width();
  in.screenHeight = screen.height();
  in.interline = ExtraHeight;
  // The last thickness is carried on; 1 serves until there is one.
  in.thickness = sizes_.thickness[0] > 0 ? sizes_.thickness[0] : 1;
  in.linesAbove = LinesAbove;
  in.linesBelow = LinesBelow;
  in.systems = SystemCount;
  return in;
}

void TIntonaCadre::ResizeToOwner() {
  const TCadreSizeInput in = SizeInput();
  // An owner without height hasn't been laid out yet, so the sizes in use are kept.
  if (in.clientHeight == 0) return;
  sizes_ = ResizedCadreSizes(in, sizes_);
  resize(sizes_.canvasWidth, sizes_.canvasHeight);
  if (page_) page_->Relayout();
}

// The bands are rendered after the resize because they take their measures from the new sizes; a
// resize alone leaves the old images.
void TIntonaCadre::Rebuild() {
  ResizeToOwner();
  DrawBands();
  update();
}

// Rendering 511 steps for a band is slow work, so the result is kept and painting only copies it.
// It has to run again after a change of sizes or frame colour. One column image serves both sides.
void TIntonaCadre::DrawBands() {
  const TCadreSizes& s = sizes_;
  gable_ = DrawCadreBand(TFrameBand::Gable, FrameColour, s.canvasWidth, s.gableHeight, s.canvasWidth);
  lintel_ = DrawCadreBand(TFrameBand::Lintel, FrameColour, s.canvasWidth, s.lintelHeight, s.canvasWidth);
  column_ = DrawCadreBand(TFrameBand::Column, FrameColour, s.columnWidth, s.columnHeight, s.canvasWidth);
  plinth_ = DrawCadreBand(TFrameBand::Plinth, FrameColour, s.canvasWidth, s.plinthHeight, s.canvasWidth);
  base_ = DrawCadreBand(TFrameBand::Base, FrameColour, s.canvasWidth, s.baseHeight, s.canvasWidth);
}

void TIntonaCadre::SetFrameColour(int frame) {
  // Anything outside 1..4 becomes 1, so 0 and 5 both give the first frame.
  FrameColour = static_cast<uint8_t>(frame < 1 || frame > 4 ? 1 : frame);
  DrawBands();
  update();
}

// A key signature has at most seven sharps or flats, hence the limits. The line metrics are
// applied again after each change.
void TIntonaCadre::SetKeySignatureAll(int key) {
  key = std::clamp(key, -7, 7);
  for (int s = 1; s <= SystemCount; ++s) {
    page_->SetKeySignature(s, key);
    page_->SetStaffGeometry(s, sizes_.interline[0], sizes_.thickness[0]);
  }
  update();
}

// The bands are stacked downwards, each starting where the one above ends. With a border of 20,
// columns of 40 and a page of 600, the columns stand at 20 and 660. While the page is hidden its
// area isn't filled.
void TIntonaCadre::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const TCadreSizes& s = sizes_;
  p.drawImage(0, 0, gable_);
  p.drawImage(0, s.gableHeight, lintel_);
  if (PageVisible) p.fillRect(QRect(s.pageLeft, s.pageTop, s.pageWidth, s.pageHeight), PageColour);
  p.drawImage(0, s.pageTop + s.pageHeight, plinth_);
  p.drawImage(s.borderWidth, s.pageTop, column_);
  p.drawImage(s.borderWidth + s.columnWidth + s.pageWidth, s.pageTop, column_);
  p.drawImage(0, s.pageTop + s.pageHeight + s.plinthHeight, base_);
}

// Gives the last hovered staff its ink-coloured lines back. HoveredStaff itself is kept, so
// KeyDown can still press that staff after the pointer has left it.
void TIntonaCadre::RestoreHoveredStaff() {
  TStaff* st = HoveredStaff;
  if (!st || !page_) return;
  if (st->LineColor != page_->InkColour) {
    st->LineColor = page_->InkColour;
    if (st->Accidental) st->Accidental->LineColor = page_->InkColour;
    st->PrepareNoteHead();
    if (st->Accidental) st->Accidental->Refresh();
    st->Redraw();
    st->update();
  }
}

void TIntonaCadre::mouseMoveEvent(QMouseEvent*) {
  if (HoveredStaff) RestoreHoveredStaff();
}

void TIntonaCadre::mousePressEvent(QMouseEvent*) { update(); }

MsgResult TIntonaCadre::HandleMessage(uint32_t msg, WParam w, LParam) {
  switch (msg) {
    case MsgStaffHover: {
      if (!page_) return 0;
      TStaff* st = page_->StaffById(static_cast<int>(w & 0xFF));
      if (!st) return 0;
      // The old staff is restored before HoveredStaff changes, since RestoreHoveredStaff works on
      // that field. An unknown staff number leaves both as they were.
      if (HoveredStaff && HoveredStaff != st) RestoreHoveredStaff();
      HoveredStaff = st;
      return 0;
    }
    case MsgVoidStaffHover: RestoreHoveredStaff(); return 0;
    case MsgClefClick:
      // Clicks on a clef are passed on only by the derived canvas.
      if (dynamic_cast<TIntonaCadre2*>(this) && OnClefClick) OnClefClick();
      return 0;
    default: return 0;
  }
}

// ---------------------------------------------------------------- TIntonaCadre2

TIntonaCadre2::TIntonaCadre2(QWidget* owner, const TCadreOwnerSettings& settings, int interline, int thickness,
                             int linesAbove, int linesBelow)
    : TIntonaCadre(owner, settings, interline, thickness, linesAbove, linesBelow) {
  setObjectName(QStringLiteral("Cadre"));
  setFocusPolicy(Qt::ClickFocus);
  ScaleLabel = new QLabel(this);
  ScaleLabel->hide();
  TuningFork = new TIntonaDiapason(this);
  Engine = std::make_unique<TJustavo>();
  TMidiOut& out = *Engine->MidiOut;
  if (!out.IsOpen || out.CurrentDevice != settings.midiDevice) {
    // TryOpenDevice takes an 8-bit number, so larger settings are left out; 256 would otherwise
    // wrap to device 0.
    if (settings.midiDevice <= 255) out.TryOpenDevice(static_cast<uint8_t>(settings.midiDevice));
  }
  // Read after the attempt to open, so these fields and the handle given to the note describe the
  // device actually in use.
  MidiOutOpen = out.IsOpen;
  Engine->Note->SetMidiHandle(out.Handle);
  MidiDeviceName = out.DeviceName;
  // Sets the text and places it once before the label's font is known; PlaceForkAndLabel then
  // chooses the font and places it again.
  UpdateScaleLabel();
  PlaceForkAndLabel();
}

TIntonaCadre2::~TIntonaCadre2() {
  if (Engine) Engine->ResetMidiOut();
}

void TIntonaCadre2::PlaceForkAndLabel() {
  const TCadreSizes& s = Sizes();
  TuningFork->move(width() - TIntonaDiapason::kWidth - 4, height() / 2);
  TuningFork->raise();
  // The largest font whose line, descenders included, stands inside the base
  // band, centred in it.
  QFont f(QStringLiteral("Liberation Sans"));
  // Starts at the band's height and shrinks, because a font's line is usually taller than its
  // pixel size. It stops at 6 even if that doesn't fit.
  int pixels = std::max(6, s.baseHeight);
  f.setPixelSize(pixels);
  while (pixels > 6 && QFontMetrics(f).height() > s.baseHeight) f.setPixelSize(--pixels);
  scaleFont_ = f;
  // The same colour that fills the base band, so the label's own background doesn't show. It must
  // be set again when the frame colour changes.
  const QColor base = CadreColour(BaseBandColour(FrameColour));
  ScaleLabel->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; }").arg(base.name()));
  ScaleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  PlaceScaleLabel();
}

void TIntonaCadre2::PlaceScaleLabel() {
  // Starts from the full-size font each time, so a label that was once shrunk to avoid the other
  // widget grows back when there is room.
  ScaleLabel->setFont(scaleFont_);
  ScaleLabel->resize(ScaleLabel->sizeHint().width(), Sizes().baseHeight);
  const int top = BaseTop();
  int left = width() / 4;
  if (scaleLabelClearOf_ && scaleLabelClearOf_->isVisible()) {
    // Goes through global coordinates because the other widget may have a different parent.
    const QRect over(mapFromGlobal(scaleLabelClearOf_->mapToGlobal(QPoint(0, 0))), scaleLabelClearOf_->size());
    if (over.intersects(QRect(left, top, ScaleLabel->width(), ScaleLabel->height()))) {
      // The wider side of the band it leaves, in a smaller face if need be.
      const int leftRoom = over.left() - 12, rightRoom = width() - 12 - over.right();
      const int room = std::max(leftRoom, rightRoom);
      QFont f = scaleFont_;
      // Shrinks the letters until the label fits the room, but not below 9 pixels, so a long name
      // in little room can still be too wide.
      while (ScaleLabel->sizeHint().width() > room && f.pixelSize() > 9) {
        f.setPixelSize(f.pixelSize() - 1);
        ScaleLabel->setFont(f);
      }
      ScaleLabel->resize(ScaleLabel->sizeHint().width(), Sizes().baseHeight);
      // On the left the label keeps its usual quarter position if that clears the widget, else it
      // ends 8 pixels before it. On a canvas 1000 wide, a label of 300 before a widget at 500
      // moves from 250 to 192.
      left = leftRoom >= rightRoom ? std::max(4, std::min(left, over.left() - 8 - ScaleLabel->width()))
                                   : over.right() + 8;
    }
  }
  ScaleLabel->move(left, top);
}

void TIntonaCadre2::ResizeToOwner() {
  TIntonaCadre::ResizeToOwner();
  PlaceForkAndLabel();
}

void TIntonaCadre2::Rebuild() {
  TIntonaCadre::Rebuild();
  PlaceForkAndLabel();
}

void TIntonaCadre2::UpdateScaleLabel() {
  if (!Engine) return;
  const uint32_t name = ScaleTypeMessage(Engine->ScaleKind);
  // A scale kind without a name leaves the previous text standing.
  if (name == 0) return;
  ScaleLabel->setText(WithColon(GetMessageText(231)) + QLatin1Char(' ') + GetMessageText(name).trimmed());
  PlaceScaleLabel();
}

// Any key presses the hovered staff as if it were clicked; false means there was no page or staff,
// and the key is left to Qt.
bool TIntonaCadre2::KeyDown(uint16_t key) {
  if (!Page() || !HoveredStaff) return false;
  HoveredStaff->MouseDown(0, 0, 0);
  bool quick = false;
  for (int k : kCadreQuickKeys) quick = quick || k == key;
  if (quick && Engine && Engine->CountersShown && HoveredStaff) {
    // Keys 81 and 220 wait 300 ms before the second press, the other quick keys 10.
    const int ms = (key == 81 || key == 220) ? 300 : 10;
    WaitOrSleep(Wait, ms);
    // Tested again because the first press or the wait may have changed the hovered staff.
    if (HoveredStaff) HoveredStaff->MouseDown(0, 0, 0);
  }
  return true;
}

void TIntonaCadre2::keyPressEvent(QKeyEvent* e) {
  // The code is worked out with the keyboard layout of the interface language, since KeyDown
  // compares it with fixed numbers.
  if (!KeyDown(VirtualKeyCode(*e, KeyboardLayoutForLanguage(InterfaceLanguage))))
    QWidget::keyPressEvent(e);
}

void TIntonaCadre2::mouseMoveEvent(QMouseEvent* e) {
  TuningFork->Unhover();
  TIntonaCadre::mouseMoveEvent(e);
}

}  // namespace vocaris
