/*
 * Runs the intonation page, where a range, a start note, a scale, intervals and a tempo are set
 * and kept in the panel's fields. Staff events arrive as messages: hovering moves a free note,
 * clicking fixes or frees it, and a click recomputes the interval flags from the range. The
 * interval table reads Selected and Allowed through pointers, so it must be told to show its state
 * after they change. A new staff count or number of ledger lines rebuilds both staff systems, and
 * the notes are placed again from the fields. During construction and destruction a flag holds the
 * layout back.
 */
#include "plancraft/intonation_panel.h"

#include <QMouseEvent>
#include <QPainter>

#include "plancraft/clef_dialog.h"
#include "plancraft/gamme_dialog.h"
#include "plancraft/interval_select_dialog.h"
#include "plancraft/scale_tables.h"
#include "foundation/numbers.h"
#include "platform/dialogs.h"
#include "platform/window_messages.h"

namespace vocaris::plancraft {

namespace {

constexpr QColor kIntonPanelWhite(255, 255, 255);
constexpr QColor kIntonPanelAdded(0xC0, 0xC0, 0xC0);  // 12632256
constexpr QColor kIntonStartColour(0, 0x80, 0);        // 0x8000
constexpr QColor kIntonLowColour(255, 0, 0);           // 255
// The number noted beside a colour has blue in its high byte, so 0xFF0000 is this blue and 255 the
// red above.
constexpr QColor kIntonHighColour(0, 0, 255);          // 0xFF0000
constexpr QColor kIntonLinkBlue(0, 0, 255);

constexpr int kIntonSpacing = 9;
// Distance from one staff line to the next, 10 pixels; BuildSystems uses it to reserve room for
// the ledger lines above.
constexpr int kIntonInterline = kIntonSpacing + 1;

const char* const kIntonLimitTexts[] = {"lecture de notes", "lecture instrumentale", "dictée de notes",
                                        "lecture chantée"};

QFont IntonFont(int pixelHeight, bool bold = false) {
  QFont f(QStringLiteral("Liberation Sans"));
  // Qt needs a positive pixel size, and the floor of 7 also covers zero or negative heights.
  f.setPixelSize(std::max(7, pixelHeight));
  f.setBold(bold);
  return f;
}

void IntonColours(QWidget* w, const QColor& background, const QColor& text) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, background);
  p.setColor(QPalette::WindowText, text);
  w->setPalette(p);
}

// The texts break their lines with a carriage return, while a QLabel breaks on a line feed.
QString IntonShown(const char* text) { return QString::fromUtf8(text).replace(QLatin1Char('\r'), QLatin1Char('\n')); }

QLabel* IntonLabel(QWidget* parent, const char* text, int pixelHeight, bool bold = false) {
  auto* l = new QLabel(IntonShown(text), parent);
  l->setFont(IntonFont(pixelHeight, bold));
  // LayOut centres and chains labels by their size, so the size must be right from the start.
  l->adjustSize();
  return l;
}

}  // namespace

TIntonTransfer IntonTransferOf(const TIntonCycleRow& row) {
  TIntonTransfer t;
  t.LowNote = row.LowNote;
  t.HighNote = row.HighNote;
  t.StartNote = row.StartNote;
  t.Mode = row.Mode;
  t.Tonic = row.Tonic;
  TScaleRecord scale;
  GetScaleDegrees(row.Mode, scale);
  TFlags25 weights{};
  // The scale computation starts with the intervals all open. Of its results only Allowed is kept,
  // and the weights are dropped.
  t.Allowed.fill(1);
  t.Selected.fill(1);
  ComputeScaleIntervals(scale, t.Allowed, t.Selected, weights);
  // The stored mask overwrites the selection just computed: the scale decides what is allowed, the
  // cycle what is selected.
  t.Selected = Mask24ToFlags(row.ISelect);
  return t;
}

// ---------------------------------------------------------------- TGammeButton

// ---------------------------------------------------------------- TPanelIntonDir

TPanelIntonDir::TPanelIntonDir(QWidget* owner, int linesBelow, int linesAbove, const TIntonTransfer* loaded,
                               const std::array<QWidget*, kActivities>& limitHosts)
    : TDirPanel(owner) {
  ModuleIndex = 1;
  GroupView = 0;
  // The same 0 to 12 as the spin boxes below, so that fields and boxes agree from the start.
  LinesBelow = static_cast<uint8_t>(std::clamp(linesBelow, 0, 12));
  LinesAbove = static_cast<uint8_t>(std::clamp(linesAbove, 0, 12));
  IntonColours(this, kIntonPanelWhite, Qt::black);
  if (owner) resize(owner->size());

  for (int k = 0; k < kActivities; ++k) {
    // A limit without a host of its own sits on the panel itself; the destructor tells the two
    // cases apart by the parent.
    Limits[k] = new TPanelTimeLimit(limitHosts[k] ? limitHosts[k] : this, [] { MarkCurrentCycleModified(); },
                                    QString::fromUtf8(kIntonLimitTexts[k]));
    Limits[k]->FillChoices();
    // The guard becomes null if the host bar is destroyed first and takes the limit with it, so
    // the destructor does not delete it twice.
    limitGuards_[k] = Limits[k];
  }

  TitleLabel = new QLabel(this);
  TitleLabel->setFont(IntonFont(20, true));
  TitleLabel->move(4, 4);
  SetTitleText(QString::fromUtf8(kNewCycleShortTitle));

  SystemBox = new QGroupBox(QStringLiteral("Système "), this);
  SystemBox->setToolTip(QStringLiteral("pour modifier le système de portées"));
  OneStaffButton = new QRadioButton(QStringLiteral("1 portée"), SystemBox);
  TwoStavesButton = new QRadioButton(QStringLiteral("2 portées"), SystemBox);
  SystemGroup = new QButtonGroup(this);
  SystemGroup->addButton(OneStaffButton, 0);
  SystemGroup->addButton(TwoStavesButton, 1);
  OneStaffButton->setChecked(true);
  SystemBox->setGeometry(3, 80, 110, 62);
  OneStaffButton->setGeometry(8, 18, 98, 20);
  TwoStavesButton->setGeometry(8, 38, 98, 20);
  // idClicked answers the user's clicks but not setChecked, so SetTwoStaves can switch the buttons
  // without SystemClick resetting the notes.
  connect(SystemGroup, &QButtonGroup::idClicked, this, [this] { SystemClick(); });

  // Must come before BuildSystems, which places the notes from these fields.
  if (loaded) {
    LowNote = loaded->LowNote;
    HighNote = loaded->HighNote;
    StartNote = loaded->StartNote;
    Mode = loaded->Mode;
    Tonic = loaded->Tonic;
  }
  StartStaffNumber = 1;

  StartLabel = IntonLabel(this, "Note de\r Départ", 13, true);
  RangeLabel = IntonLabel(this, "Tessiture visée", 13, true);
  LowLabel = IntonLabel(this, "+ Bas ", 13);
  HighLabel = IntonLabel(this, "+ Haut", 13);

  ScaleButton = new TGammeButton(this);
  ScaleButton->Mode = Mode;
  ScaleButton->Tonic = Tonic;
  ScaleButton->SetCaption(ScaleButtonCaption(Tonic, Mode));
  ScaleButton->Clicked = [this] { ScaleButtonClick(); };
  ScaleButton->show();
  ScaleLabel = IntonLabel(this, "Gamme utilisée", 13, true);

  LinesLabel = IntonLabel(this, "Lignes supplémentaires", 13, true);
  QFont underlined = LinesLabel->font();
  underlined.setUnderline(true);
  LinesLabel->setFont(underlined);
  LinesLabel->adjustSize();
  BelowLabel = IntonLabel(this, "en\rdessous", 12);
  AboveLabel = IntonLabel(this, "au\rdessus", 12);
  LinesBelowEdit = new QSpinBox(this);
  LinesAboveEdit = new QSpinBox(this);
  for (QSpinBox* edit : {LinesBelowEdit, LinesAboveEdit}) {
    edit->setRange(0, 12);
    edit->setFont(IntonFont(14, true));
  }
  // Set before the signals are connected, so filling the boxes does not start a rebuild.
  LinesBelowEdit->setValue(LinesBelow);
  LinesAboveEdit->setValue(LinesAbove);
  connect(LinesBelowEdit, &QSpinBox::valueChanged, this, [this] { LinesBelowChanged(); });
  connect(LinesAboveEdit, &QSpinBox::valueChanged, this, [this] { LinesAboveChanged(); });

  if (loaded) {
    for (int n = 1; n <= 24; ++n) {
      Selected[n] = loaded->Selected[n] ? 1 : 0;
      Allowed[n] = loaded->Allowed[n] ? 1 : 0;
      // A selected interval weighs 10 and an unselected one 0. EditIntervalsClick turns the
      // weights back into the selection.
      Weights[n] = static_cast<uint8_t>(10 * Selected[n]);
    }
  } else {
    for (int n = 1; n <= 24; ++n) {
      Selected[n] = 1;
      Allowed[n] = 1;
      Weights[n] = 10;
    }
  }

  IntervalsLabel = IntonLabel(this, "Intervalles utilisés", 13, true);
  TablePanel = new QFrame(this);
  TablePanel->resize(360, 200);
  // Built read-only: the intervals are changed through the link below the table and its dialog,
  // not by clicks in the cells.
  IntervalTable = new TTableauGroup(TablePanel, 24, true);
  // The table points at this panel's own flags, so a change to them needs no copying, just a call
  // of ShowGroupState.
  IntervalTable->Selection = &Selected;
  IntervalTable->Allowed = &Allowed;
  IntervalTable->LayOut(360, 200);
  IntervalTable->ShowGroupState();
  EditLink = new QLabel(QStringLiteral("Modifier le tableau"), this);
  {
    QFont f = IntonFont(24);
    f.setUnderline(true);
    EditLink->setFont(f);
    IntonColours(EditLink, kIntonPanelWhite, kIntonLinkBlue);
    EditLink->setCursor(Qt::PointingHandCursor);
    EditLink->adjustSize();
    // A QLabel has no clicked signal, so eventFilter watches for the mouse release.
    EditLink->installEventFilter(this);
  }

  TempoEdit = new TNewSPinEdit(this);
  TempoEdit->SetMin(5);
  TempoEdit->SetMax(400);
  TempoEdit->Edit()->setFont(IntonFont(15, true));
  {
    QPalette red = TempoEdit->Edit()->palette();
    red.setColor(QPalette::Text, Qt::red);
    TempoEdit->Edit()->setPalette(red);
  }
  TempoEdit->setToolTip(IntonShown("Rapidité minimale des réponses justes\rpour que celles-ci soient validées.\rEn "
                                   "dessous de ce tempo, une bonne réponse  \rn'est pas prise en compte"));
  TempoEdit->SetValueText(20);
  TempoLabel = IntonLabel(this, "Tempo de Validation (en réponses / minute)", 14, true);
  IntonColours(TempoLabel, kIntonPanelWhite, Qt::red);

  if (!loaded) GetScaleDegrees(1, ScaleRecord);
  BuildSystems();
  State = StateNew;
  HelpContext = 53;
  // BuildSystems has already called LayOut, which returned at once because of this flag. The first
  // real layout is the call below.
  building_ = false;
  LayOut();
}

TPanelIntonDir::~TPanelIntonDir() {
  building_ = true;
  if (ClefDialog) {
    // With no window to notify, the dialog does not report its closing to a panel that is being
    // destroyed.
    ClefDialog->NotifyWindow = 0;
    ClefDialog->close();
  }
  // The start system continues the range system, so it goes first, here as in BuildSystems.
  StartSystem.reset();
  RangeSystem.reset();
  // The limit panels live on the main window's bars: they go with the panel.
  for (int k = 0; k < kActivities; ++k) {
    // Limits that sit on this panel are deleted by Qt with the other children. Those on a foreign
    // bar are deleted here, if the bar has not done so already.
    if (limitGuards_[k] && limitGuards_[k]->parent() != this) delete limitGuards_[k].data();
    Limits[k] = nullptr;
  }
}

// Places the controls from left to right: system box, staves, scale button, ledger line boxes. The
// table, its link and the tempo box hang below the scale button. Each position is derived from the
// one before, so the order of the steps matters.
void TPanelIntonDir::LayOut() {
  if (building_) return;
  // The staves stand right of the system choice: the range staff first, the
  // start staff continuing it.
  const int stavesLeft = SystemBox->geometry().right() + 3;
  // Without staves, fixed widths of 150 and 110 pixels stand in for them.
  const int startLeft = RangeSystem ? RangeSystem->RightEnd() : stavesLeft + 150;
  const int stavesRight = StartSystem ? StartSystem->RightEnd() : startLeft + 110;
  // Each label stands centred over the note it names.
  auto centreOver = [](QLabel* label, const staves::TStaff* staff, int fallback, int top) {
    // A staff centred at x = 200 puts a label 60 pixels wide at 170.
    label->move(staff ? staff->geometry().center().x() - label->width() / 2 : fallback, top);
  };
  RangeLabel->move(stavesLeft + 10, 4);
  // The cycle's name keeps left of "Tessiture visée" and above the system box.
  SetTitleRoom(QRect(4, 4, RangeLabel->x() - 12, SystemBox->y() - 8));
  centreOver(LowLabel, PickerStaff(RoleLow), RangeLabel->x(), RangeLabel->geometry().bottom() + 2);
  centreOver(HighLabel, PickerStaff(RoleHigh), RangeLabel->x() + 60, LowLabel->y());
  centreOver(StartLabel, PickerStaff(RoleStart), startLeft + 4, 4);
  // The start staff may stand close to the high note, so its label is pushed right until it clears
  // "+ Haut" by 8 pixels.
  StartLabel->move(std::max(StartLabel->x(), HighLabel->geometry().right() + 8), StartLabel->y());

  ScaleButton->move(stavesRight + 50, 35);
  ScaleLabel->move(ScaleButton->x() + 2, RangeLabel->y());
  LinesLabel->move(ScaleButton->geometry().right() + 12, 3);
  // Takes whichever is further right, since the scale label can be wider than its button.
  LinesLabel->move(std::max(LinesLabel->x(), ScaleLabel->geometry().right() + 16), 3);
  BelowLabel->move(LinesLabel->x() + 25, LinesLabel->geometry().bottom() + 2);
  AboveLabel->move(BelowLabel->geometry().right() + 20, BelowLabel->y());
  const int editTop = std::max(ScaleButton->y(), BelowLabel->geometry().bottom() + 2);
  // 1.8 times the height of 26 is 46.8, rounded to 47, plus 8: 55 pixels.
  const int editWidth = static_cast<int>(Round(1.8 * 26)) + 8;
  LinesBelowEdit->setGeometry(BelowLabel->x(), editTop, editWidth, 26);
  LinesAboveEdit->setGeometry(AboveLabel->x(), editTop, editWidth, 26);

  IntervalsLabel->move(ScaleButton->x(), std::max(ScaleButton->geometry().bottom(), LinesBelowEdit->geometry().bottom()) + 22);
  TablePanel->move(ScaleButton->x(), IntervalsLabel->geometry().bottom() + 5);
  // The table takes the room right of the staves: fifteen columns of
  // interval names need more than its first 360 pixels. It gives up height
  // (a session limit opened above the page takes some), down to rows still
  // read at a glance, so that its link and the tempo box stay on the page.
  const int tableWidth = std::clamp(width() - TablePanel->x() - 16, 360, 600);
  // Nine hundredths of the page, at least 24: a page 600 pixels high gives 54.
  const int tempoHeight = std::max(24, static_cast<int>(Round(height() * 0.09)));
  // Adds up what stands under the table: a gap of 10, the link, a gap of 15, the tempo box and 4
  // pixels of margin. The gaps are repeated in the moves below, so change them together.
  const int below = 10 + EditLink->height() + 15 + tempoHeight + 4;
  constexpr int kLeastTableHeight = 120;
  // The upper bound is 9/20 of the width but at least 200: 270 for a table 600 wide, 200 for one
  // 360 wide. It therefore stays above the lower bound of 120, as std::clamp requires.
  const int tableHeight =
      std::clamp(height() - TablePanel->y() - below, kLeastTableHeight, std::max(200, tableWidth * 9 / 20));
  IntervalTable->LayOut(tableWidth, tableHeight);
  // The frame follows the size the table really took, so this has to come after the table's own
  // LayOut.
  TablePanel->resize(IntervalTable->TotalWidth() + 2, IntervalTable->TotalHeight() + 2);
  EditLink->move(TablePanel->x(), TablePanel->geometry().bottom() + 10);
  TempoEdit->setGeometry(TablePanel->x(), EditLink->geometry().bottom() + 15, static_cast<int>(Round(2.1 * tempoHeight)),
                         tempoHeight);
  TempoEdit->Edit()->setFont(IntonFont(std::max(14, tempoHeight * 3 / 5), true));
  TempoLabel->move(TempoEdit->geometry().right() + 20, TempoEdit->y() + (tempoHeight - TempoLabel->height()) / 2);
}

void TPanelIntonDir::resizeEvent(QResizeEvent* event) {
  TDirPanel::resizeEvent(event);
  LayOut();
}

void TPanelIntonDir::paintEvent(QPaintEvent* event) {
  TDirPanel::paintEvent(event);
  if (RangeSystem) RangeSystem->Paint();
  if (StartSystem) StartSystem->Paint();
}

bool TPanelIntonDir::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EditLink && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    EditIntervalsClick();
    // Returning true ends the event here, after the dialog has closed.
    return true;
  }
  return TDirPanel::eventFilter(watched, event);
}

// Replaces both staff systems and restores notes, fixed marks, roles and locks from the panel's
// fields, so those must be up to date before the call. Pointers to the old staves are invalid
// afterwards, which is why RebuildStaves and SystemClick close the clef dialog first.
void TPanelIntonDir::BuildSystems() {
  StartSystem.reset();
  RangeSystem.reset();
  const QColor background = palette().color(QPalette::Window);
  const int left = SystemBox->geometry().right() + 3;
  // The top line low enough for the ledger lines above to stay under the
  // labels of the staves.
  const int labelsBottom = 4 + RangeLabel->height() + 2 + LowLabel->height();
  // With the labels ending at 44, 12 ledger lines give 44 + 4 + 130 + 2 = 180. Four lines give
  // 100, which is raised to 120.
  const int topLine =
      std::max(120, labelsBottom + 4 + kIntonInterline * (LinesAbove + 1) + kIntonInterline / 4);
  const bool two = TwoStaves();
  if (two) {
    RangeSystem = staves::TStaffs::CreatePair(this, 2, 8, true, topLine, 2, left, kIntonSpacing, 1, LinesAbove,
                                              LinesBelow, background, Qt::black);
    StartSystem = staves::TStaffs::CreatePairContinuation(this, true, 1, RangeSystem.get());
  } else {
    RangeSystem = staves::TStaffs::CreateSingle(this, rangeClef_, topLine, 2, left, kIntonSpacing, 1, LinesAbove,
                                                LinesBelow, background, Qt::black);
    StartSystem = staves::TStaffs::CreateContinuation(this, 1, RangeSystem.get());
  }
  RangeSystem->Continuation = StartSystem.get();
  for (int st = 1; st <= RangeSystem->StaffCount(); ++st) {
    // StaffHover reads these roles back to know which limit has moved. In a pair, both staves
    // carry the same roles.
    RangeSystem->Staff(st, 1)->NoteRole = RoleLow;
    RangeSystem->Staff(st, 2)->NoteRole = RoleHigh;
    StartSystem->Staff(st, 1)->NoteRole = RoleStart;
    for (staves::TStaffs* system : {RangeSystem.get(), StartSystem.get()})
      for (int c = 1; c <= system->CellCount(); ++c)
        if (staves::TAlteration* a = system->Cell(st, c)->Alteration) a->NoMouse = 1;
    if (staves::TCustomCle* clef = RangeSystem->Clef(st)) {
      // The pair has fixed clefs, and ClefClicked ignores clicks on them; cursor and tooltip say
      // so.
      clef->setCursor(two ? Qt::ForbiddenCursor : Qt::PointingHandCursor);
      clef->setToolTip(two ? QStringLiteral("Pas de changement de clé\ndans le système à 2 portées")
                           : QStringLiteral("Cliquer sur la clé pour la modifier"));
    }
  }
  RangeSystem->PlaceNote(LowNote, 1);
  RangeSystem->PlaceNote(HighNote, 2);
  PlaceStartNote(StartNote);
  // New staves know nothing of fixed notes, so their colour and selection are set again.
  for (int role : {RoleStart, RoleLow, RoleHigh}) ShowFixed(role);
  for (staves::TStaffs* system : {RangeSystem.get(), StartSystem.get()})
    for (int st = 1; st <= system->StaffCount(); ++st)
      for (int c = 1; c <= system->CellCount(); ++c) system->Staff(st, c)->PointerLocked = ReadOnly ? 1 : 0;
  // The labels and everything to the right depend on where the new staves end.
  LayOut();
}

staves::TStaff* TPanelIntonDir::PickerStaff(int role, int staffNumber) const {
  staves::TStaffs* system = role == RoleStart ? StartSystem.get() : RangeSystem.get();
  // A staff number the system lacks gives null, so callers can try staves 1 and 2 without knowing
  // how many there are.
  if (!system || staffNumber < 1 || staffNumber > system->StaffCount()) return nullptr;
  return system->Staff(staffNumber, role == RoleHigh ? 2 : 1);
}

void TPanelIntonDir::PlaceStartNote(int note) {
  if (!StartSystem) return;
  StartSystem->PlaceNote(note, 1);
  int shownOn = 1;
  // In a pair the note can land on either staff, so the number is read back from the system. It
  // stays as it was when no note is found.
  if (StartSystem->NoteInCell(1, &shownOn) != 0) StartStaffNumber = static_cast<uint8_t>(shownOn);
}

int TPanelIntonDir::ReadNote(int role, int staffNumber) const {
  const staves::TStaff* staff = PickerStaff(role, staffNumber);
  // The 0 for a missing staff lies below the lowest note that StaffHover accepts, so it does not
  // reach a field.
  return staff ? staves::StaffPositionToNote(staff->Position, staff) : 0;
}

// ---------------------------------------------------------------- notes

bool TPanelIntonDir::Fixed(int role) const {
  switch (role) {
    case RoleStart: return StartFixed;
    case RoleLow: return LowFixed;
    case RoleHigh: return HighFixed;
    default: return false;
  }
}

QColor TPanelIntonDir::FixedColour(int role) {
  switch (role) {
    case RoleStart: return kIntonStartColour;
    case RoleLow: return kIntonLowColour;
    default: return kIntonHighColour;
  }
}

void TPanelIntonDir::SetFixed(int role, bool fixed) {
  switch (role) {
    case RoleStart: StartFixed = fixed; break;
    case RoleLow: LowFixed = fixed; break;
    case RoleHigh: HighFixed = fixed; break;
    default: return;
  }
  ShowFixed(role);
}

// A fixed note is coloured and its cell ignores the pointer, on both staves
// of a two-staff system.
void TPanelIntonDir::ShowFixed(int role) {
  const bool fixed = Fixed(role);
  for (int st = 1; st <= 2; ++st) {
    staves::TStaff* staff = PickerStaff(role, st);
    if (!staff) continue;
    staff->StaffSelected = fixed ? 1 : 0;
    // A free note takes the colour of the staff lines. The bitmap is prepared again before the
    // redraw so that it has the new colour.
    staff->NoteColor = fixed ? FixedColour(role) : staff->LineColor;
    staff->PrepareNoteBitmap();
    staff->Redraw();
  }
}

void TPanelIntonDir::StaffClicked(WParam staffId, LParam lParam) {
  if (ReadOnly) return;
  Q_UNUSED(staffId);
  Beep();
  // The second byte holds the role and the low seven bits the note: 0x0248 gives role 2 and note
  // 72.
  const int role = static_cast<int>((lParam >> 8) & 0xFF);
  const auto pitch = static_cast<uint8_t>(lParam & 0x7F);
  if (role == RoleStart) {
    // The pitch is taken when the note is being fixed; freeing it keeps the last value.
    if (!StartFixed) StartNote = pitch;
    SetFixed(RoleStart, !StartFixed);
  } else if (role == RoleLow || role == RoleHigh) {
    const bool fixing = !Fixed(role);
    if (fixing) (role == RoleLow ? LowNote : HighNote) = pitch;
    SetFixed(role, fixing);
    // A fixed limit never leaves the start note outside the range.
    if (fixing && ((role == RoleLow && StartNote < pitch) || (role == RoleHigh && pitch < StartNote))) {
      // Applies to a fixed start note as well: if the low limit is fixed at 74 and the start is
      // 72, the start becomes 74 and is drawn again in its current state.
      StartNote = pitch;
      PlaceStartNote(pitch);
      ShowFixed(RoleStart);
    }
  } else {
    return;
  }
  // Until both limits are fixed there is no settled range, so the intervals are all opened again.
  if (LowFixed && HighFixed) RangeToIntervals();
  else AllIntervals();
  IntervalTable->ShowGroupState();
  // The table shows the range; the cycle keeps every interval of its scale.
  ComputeScale();
  MarkCurrentCycleModified();
}

void TPanelIntonDir::StaffHover(WParam staffId, LParam role) {
  if (role < RoleStart || role > RoleHigh) return;
  // The id packs the staff number in its second byte and the cell in its lowest: 0x0201 is staff
  // 2, cell 1.
  const int staffNumber = static_cast<int>((staffId >> 8) & 0xFF);
  const int cell = static_cast<int>(staffId & 0xFF);
  auto setNote = [this](int r, int note) {
    // 21 to 108 are the MIDI notes of an 88-key piano. A reading outside them leaves the field
    // unchanged.
    if (note < 21 || note > 108) return;
    (r == RoleStart ? StartNote : r == RoleLow ? LowNote : HighNote) = static_cast<uint8_t>(note);
  };
  if (role == RoleStart) StartStaffNumber = static_cast<uint8_t>(staffNumber);
  setNote(static_cast<int>(role), ReadNote(static_cast<int>(role), staffNumber));
  // The cell of the range staff with the message's id: for the start note,
  // the low-note cell of its staff.
  const staves::TStaff* rangeCell = RangeSystem ? RangeSystem->Staff(staffNumber, std::clamp(cell, 1, 2)) : nullptr;
  if (rangeCell && !rangeCell->StaffSelected) {
    KeepPickerApart(rangeCell->NoteRole, staffNumber);
  } else if (role == RoleStart && !StartFixed) {
    int target = 0;
    // Keeps a free start note a semitone inside the range: with 57 to 84, a start of 84 goes to 83
    // and one of 57 to 58.
    if (StartNote >= HighNote - 1) target = HighNote - 1;
    else if (StartNote <= LowNote + 1) target = LowNote + 1;
    if (target != 0) PlaceStartNote(target);
  }
  int shownOn = staffNumber;
  if (role == RoleStart && StartSystem && StartSystem->NoteInCell(1, &shownOn) != 0) StartStaffNumber = shownOn;
  // Read a second time, because the steps above may have moved the note away from where the
  // pointer put it.
  setNote(static_cast<int>(role), role == RoleStart ? StartSystem->NoteInCell(1) : ReadNote(static_cast<int>(role), staffNumber));
}

// A free limit moved onto the other one stops two staff steps from it.
void TPanelIntonDir::KeepPickerApart(int role, int staffNumber) {
  staves::TStaff* picker = PickerStaff(role, staffNumber);
  if (!picker) return;
  int other = 0, direction = 0;
  // Two semitones apart already counts as too close. With the low note on 60 and no accidentals, a
  // high note moved to 62 is put two steps above the low one, on 64.
  if (role == RoleHigh && HighNote <= LowNote + 2) {
    other = LowNote;
    direction = -2;  // positions count downward: above is smaller
  } else if (role == RoleLow && LowNote >= HighNote - 2) {
    other = HighNote;
    direction = 2;
  } else {
    return;
  }
  int8_t accidental = 0;
  const int at = staves::NoteToStaffPosition(other, picker->KeySignature, picker, accidental);
  const int p = at + direction;
  // If either position falls off the staff, the note stays where the pointer left it.
  if (at <= 0 || at >= picker->PositionCount || p <= 0 || p >= picker->PositionCount) return;
  // The old head must be erased while Position still says where it is.
  picker->EraseNoteHead(picker->Position);
  picker->Position = static_cast<int8_t>(p);
  picker->MarkLedgerLines(p);
  picker->MoveNoteHead(p);
  picker->RedrawAroundNote();
  // The field is taken from the new position, so that the stored note is the one drawn.
  const int note = staves::StaffPositionToNote(p, picker);
  if (note >= 21 && note <= 108) (role == RoleHigh ? HighNote : LowNote) = static_cast<uint8_t>(note);
}

void TPanelIntonDir::RangeToIntervals() {
  // The range in semitones is the widest interval that fits: 60 to 72 gives 12, so 0 to 12 are
  // opened and 13 to 24 closed. Usable also asks whether the scale allows the interval.
  const int width = HighNote - LowNote;
  for (int n = 0; n <= 24; ++n) {
    // The old selection is saved before it is overwritten.
    Previous[n] = Selected[n];
    if (n > width) {
      Weights[n] = 0;
      Selected[n] = 0;
      Usable[n] = 0;
    } else {
      Weights[n] = 10;
      Selected[n] = 1;
      Usable[n] = Allowed[n] ? 1 : 0;
    }
  }
}

void TPanelIntonDir::AllIntervals() {
  for (int n = 0; n <= 24; ++n) {
    Previous[n] = Selected[n];
    Weights[n] = 10;
    Selected[n] = 1;
    Usable[n] = Allowed[n] ? 1 : 0;
  }
}

void TPanelIntonDir::ShowIntervals(bool closeBeyondRange) {
  IntervalTable->ShowGroupState();
  if (!closeBeyondRange) return;
  const int width = HighNote - LowNote;
  // The flags end at 24 semitones, so a range of two octaves or more leaves nothing to close.
  if (width >= 24) return;
  // Only the table's own copy: the cycle keeps these intervals selected.
  for (int n = std::max(1, width + 1); n <= 24; ++n) {
    IntervalTable->CloseInterval(n);
    IntervalTable->OwnCopy[n] = 0;
  }
}

// ---------------------------------------------------------------- intervals and scale

void TPanelIntonDir::EditIntervalsClick() {
  if (ReadOnly) return;
  Beep();
  const int width = HighNote - LowNote;
  for (int n = std::max(1, width + 1); n <= 24; ++n) {
    // Unlike ShowIntervals, this closes the intervals in the cycle itself, before the dialog
    // opens.
    Selected[n] = 0;
    Weights[n] = 0;
  }
  // Taken after the closing above, so that step alone does not count as a change by the teacher.
  const TFlags25 before = Selected;
  // The dialog may open what the scale allows; it closes what lies beyond
  // the range itself. Its weights are the cycle's choice.
  TFlags25 availability = Allowed;
  // High note in the upper byte, low note in the lower: 84 and 57 make 84 * 256 + 57 = 21561.
  const uint16_t range = static_cast<uint16_t>(HighNote * 256 + LowNote);
  const int result = SelectIntervals(this, range, Mode, Weights, availability, ReadOnly) ? 4 : 1;
  for (int n = 1; n <= 24; ++n) Selected[n] = Weights[n] ? 1 : 0;
  IntervalTable->ShowGroupState();
  Beep();
  // Needs a real difference, an accepted dialog and a stored cycle; a new cycle has no stored
  // version to differ from.
  if (Selected != before && result > 1 && State == StateStored) MarkModified();
}

void TPanelIntonDir::ScaleButtonClick() {
  // The dialog tells the main window, which passes its choice to this panel
  // (ChildClosed 9 and 10).
  ChooseScale(this, ScaleButton->Mode, ScaleButton->Tonic, ReadOnly);
  // ChildClosed may have changed the button's mode and tonic while the dialog was open, so both
  // are read again.
  ScaleButton->SetCaption(ScaleButtonCaption(ScaleButton->Tonic, ScaleButton->Mode));
}

void TPanelIntonDir::EmitReplicas() {
  if (OnEmitReplicas) OnEmitReplicas();
}

void TPanelIntonDir::ComputeScale() {
  // Works on copies: a negative result leaves the three sets of flags as they were.
  TFlags25 allowed = Allowed, selected = Selected, weights = Weights;
  if (ComputeScaleIntervals(ScaleRecord, allowed, selected, weights) < 0) return;
  Allowed = allowed;
  Selected = selected;
  Weights = weights;
}

// ---------------------------------------------------------------- staves

void TPanelIntonDir::CloseClefDialog() {
  if (ClefDialog) ClefDialog->close();
}

void TPanelIntonDir::SystemClick() {
  if (ReadOnly) return;
  CloseClefDialog();
  // The notes are freed on either choice. Going to one staff also resets them to 57, 84 and 72 on
  // clef 2, while going to two staves keeps their values.
  StartFixed = LowFixed = HighFixed = false;
  if (!TwoStaves()) {
    LowNote = 57;
    HighNote = 84;
    StartNote = 72;
    StartStaffNumber = 1;
    rangeClef_ = 2;
  }
  BuildSystems();
  MarkModified();
  update();
}

void TPanelIntonDir::RebuildStaves() {
  // A clef dialog works on the staves being replaced: it closes first, its
  // clef kept. The teacher's notes stay as they are, fixed or not.
  CloseClefDialog();
  BuildSystems();
  update();
}

void TPanelIntonDir::LinesBelowChanged() {
  if (building_) return;
  LinesBelow = static_cast<uint8_t>(LinesBelowEdit->value());
  RebuildStaves();
  MarkCurrentCycleModified();
}

void TPanelIntonDir::LinesAboveChanged() {
  if (building_) return;
  LinesAbove = static_cast<uint8_t>(LinesAboveEdit->value());
  RebuildStaves();
  MarkCurrentCycleModified();
}

void TPanelIntonDir::ClefClicked(WParam, LParam staffNumber) {
  // The clef can be changed on a single staff only.
  if (TwoStaves() || ReadOnly || !RangeSystem) return;
  CloseClefDialog();
  const int staff = std::clamp(static_cast<int>(staffNumber), 1, RangeSystem->StaffCount());
  const staves::TCustomCle* clef = RangeSystem->Clef(staff);
  // The dialog gets this panel's handle for its notice, which comes back to ChildClosed as 1190.
  ClefDialog = OpenClefDialog(this, RangeSystem.get(), clef ? clef->ClefKind : rangeClef_, staff, HandleOf(this));
  update();
  MarkModified();
}

// Keeps the notes and their fixed marks, unlike SystemClick. Clef 2 is remembered for a later
// return to one staff.
void TPanelIntonDir::SetTwoStaves(bool two) {
  (two ? TwoStavesButton : OneStaffButton)->setChecked(true);
  if (two) rangeClef_ = 2;
  BuildSystems();
  update();
}

uint8_t TPanelIntonDir::ClefCode() const {
  // The code 9 stands for the two-staff system, and LoadCycle reads it back the same way.
  if (TwoStaves()) return 9;
  const staves::TCustomCle* clef = RangeSystem ? RangeSystem->Clef(1) : nullptr;
  return clef ? clef->ClefKind : rangeClef_;
}

void TPanelIntonDir::SetRangeClef(uint8_t kind) {
  // Kinds outside 2 to 8 are ignored and the current clef stays; 9 goes through SetTwoStaves
  // instead.
  if (TwoStaves() || kind < 2 || kind > 8) return;
  rangeClef_ = kind;
  // The start staff shares the range staff's clef.
  if (RangeSystem) RangeSystem->ReplaceClef(kind, 1);
  update();
}

void TPanelIntonDir::PlaceFixedNotes(uint8_t low, uint8_t high, uint8_t start) {
  LowNote = low;
  HighNote = high;
  StartNote = start;
  StartStaffNumber = 1;
  // The fields are set even without staves, and BuildSystems would then draw the notes as fixed.
  StartFixed = LowFixed = HighFixed = true;
  if (RangeSystem) {
    RangeSystem->PlaceNote(low, 1);
    RangeSystem->PlaceNote(high, 2);
  }
  PlaceStartNote(start);
  for (int role : {RoleStart, RoleLow, RoleHigh}) ShowFixed(role);
  update();
}

void TPanelIntonDir::LoadCycle(const TIntonCycleRow& row, const TObjective& limit) {
  // The staves must have their final form before the notes are placed on them.
  if (row.Cle == 9) SetTwoStaves(true);
  else SetRangeClef(row.Cle);
  PlaceFixedNotes(row.LowNote, row.HighNote, row.StartNote);
  ShowIntervals();
  // Every activity of the cycle gets its limit: a number, else a duration.
  const TActivityFlags flags = UnpackActivityByte(row.Activite);
  // When both values are zero there is no limit to set, and the limit panels keep their initial
  // state.
  if (limit.Count != 0 || limit.Time != 0)
    for (int k = 0; k < kActivities; ++k)
      if (flags.Flags[k]) Limits[k]->SetLimit(limit.Count, limit.Count != 0 ? 0 : limit.Time);
  SetTempo(row.Tempo);
}

// ---------------------------------------------------------------- messages

void TPanelIntonDir::ChildClosed(WParam wParam, LParam lParam) {
  if (ReadOnly) return;
  switch (wParam) {
    case 9:
      if (lParam != 0) {
        // The mode travels in the upper word and the tonic in the lowest byte: 0x00030002 is mode
        // 3, tonic 2. A zero parameter changes nothing.
        Mode = static_cast<uint8_t>((lParam >> 16) & 0xFFFF);
        Tonic = static_cast<uint8_t>(lParam & 0xFF);
        ScaleButton->Mode = Mode;
        ScaleButton->Tonic = Tonic;
        ScaleButton->SetCaption(ScaleButtonCaption(Tonic, Mode));
      }
      break;
    case 10:
      if (lParam != 0) {
        // The parameter is the address of a scale record. It is copied at once, so the sender need
        // not keep it after the message, and ComputeScale needs the copy in place.
        ScaleRecord = *reinterpret_cast<const TScaleRecord*>(lParam);
        ComputeScale();
        IntervalTable->ShowGroupState();
        MarkModified();
      }
      break;
    case 1190:
      // The clef dialog has changed the range staff's clef, which the start
      // staff shares.
      if (!TwoStaves() && RangeSystem && RangeSystem->Clef(1)) rangeClef_ = RangeSystem->Clef(1)->ClefKind;
      update();
      break;
    default: break;
  }
}

MsgResult TPanelIntonDir::HandleMessage(uint32_t msg, WParam wParam, LParam lParam) {
  switch (msg) {
    case MsgStaffClick1:
    case MsgStaffClick2: StaffClicked(wParam, lParam); return 0;
    case MsgStaffHover: StaffHover(wParam, lParam); return 0;
    case MsgClefClick: ClefClicked(wParam, lParam); return 0;
    case MsgChildClosed: ChildClosed(wParam, lParam); return 0;
    default: return TDirPanel::HandleMessage(msg, wParam, lParam);
  }
}

// ---------------------------------------------------------------- frame

void TPanelIntonDir::SetReadOnly(bool readOnly) {
  // BuildSystems reads this field too, so staves rebuilt later are locked in the same way.
  ReadOnly = readOnly;
  EditLink->setVisible(!readOnly);
  SystemBox->setEnabled(!readOnly);
  TempoEdit->setEnabled(!readOnly);
  LinesBelowEdit->setEnabled(!readOnly);
  LinesAboveEdit->setEnabled(!readOnly);
  for (TPanelTimeLimit* limit : Limits) limit->SetReadOnly(readOnly);
  for (staves::TStaffs* system : {RangeSystem.get(), StartSystem.get()})
    if (system)
      for (int st = 1; st <= system->StaffCount(); ++st)
        for (int c = 1; c <= system->CellCount(); ++c) system->Staff(st, c)->PointerLocked = readOnly ? 1 : 0;
}

void TPanelIntonDir::SetLimitHosts(const std::array<QWidget*, kActivities>& hosts) {
  for (int k = 0; k < kActivities; ++k) {
    QWidget* host = hosts[k] ? hosts[k] : this;
    // A limit already on the right host is left alone, which avoids hiding and showing it again.
    if (Limits[k]->parentWidget() == host) continue;
    // setParent hides a widget and moves it to the corner of its new parent, so the position is
    // saved here and the limit shown again afterwards.
    const QPoint at = Limits[k]->pos();
    Limits[k]->setParent(host);
    Limits[k]->move(at);
    Limits[k]->show();
  }
}

// Without a callback the cycle counts as incomplete.
void TPanelIntonDir::CheckComplete() { Complete = ActivityChosen && ActivityChosen(); }

void TPanelIntonDir::ShowAsAdded() {
  // The staves have a background of their own and are recoloured separately. Staves built later
  // take the colour from this palette.
  IntonColours(this, kIntonPanelAdded, Qt::black);
  for (staves::TStaffs* system : {RangeSystem.get(), StartSystem.get()})
    if (system) system->SetColor(kIntonPanelAdded);
  update();
}

void TPanelIntonDir::ShowAsModified() {
  IntonColours(this, kIntonPanelWhite, Qt::black);
  for (staves::TStaffs* system : {RangeSystem.get(), StartSystem.get()})
    if (system) system->SetColor(kIntonPanelWhite);
  update();
}

}  // namespace vocaris::plancraft
