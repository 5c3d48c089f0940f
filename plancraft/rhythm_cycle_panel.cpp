/*
 * Shows one rhythm cycle as widgets and turns it into a storable row and back: CycleRow packs what
 * the widgets hold, LoadCycle unpacks a row into them. Patterns sit in slots numbered from 1, and
 * the methods that add or remove them keep the slots, PatternCount and LayoutCursor in step.
 * Tolerance boxes and pattern panels report their changes as messages to HandleMessage, the other
 * controls through callbacks. User changes end in a mark of modification; loading_ keeps a tempo
 * set by code from counting as one.
 */
#include "plancraft/rhythm_cycle_panel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>

#include "controls/control_support.h"
#include "plancraft/rhythm_display_dialog.h"
#include "plancraft/tolerance_box.h"
#include "foundation/numbers.h"
#include "platform/dialogs.h"
#include "platform/window_messages.h"

namespace vocaris::plancraft {

namespace {

constexpr QColor kRytPanelAdded(0xC0, 0xC0, 0xC0);
// The notes on this colour and the next give blue first: FFFF00 is full blue and green without
// red, 800000 is half blue alone.
constexpr QColor kRytParamColour(0x00, 0xFF, 0xFF);  // FFFF00
constexpr QColor kRytParamInk(0x00, 0x00, 0x80);     // 800000
constexpr QColor kRytActivityColour(0xFC, 0x94, 0xDF);  // 14652668
// Shared by the edit field and the arrows, so both stop at the same bounds.
constexpr int kRytTempoMin = 20, kRytTempoMax = 400, kRytTempoDefault = 60;
const char* const kRytToleranceHint = "Cliquer pour modifier la Tolérance de frappe";

QFont RytPanelFont(int pixels, bool bold) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

void RytPanelBackground(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, colour);
  w->setPalette(p);
  w->update();
}

}  // namespace

// ---------------------------------------------------------------- TParamButton

TParamButton::TParamButton(QWidget* parent) : TMelo_Bouton(parent) {
  RytPanelBackground(this, kRytParamColour);
  resize(300, 33);
  SetCaption(QStringLiteral("Paramètres de Travail proposés"), QStringLiteral("Liberation Sans"), 15, true,
             kRytParamInk, 3, 3);
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral(" Cliquer pour ouvrir la boîte de configutation\ndes paramètres de travail.\nCes "
                            "paramètres peuvent être modifiés par l'utilisateur"));
  // Stays hidden until its owner shows it, as TPanelRytDir does in its constructor.
  hide();
  Clicked = [this] { OpenDialog(); };
}

// The dialog works on copies of the three values, and they are written back only on confirmation.
// A parent that is not a TDirPanel counts as editable.
void TParamButton::OpenDialog() {
  const auto* panel = dynamic_cast<const TDirPanel*>(parentWidget());
  const bool readOnly = panel && panel->ReadOnly;
  TForm_BatucaParam dialog(parentWidget(), DisplayFlags, NoteSize, NumBar);
  if (readOnly) dialog.BitBtn1->hide();
  // readOnly is tested again here, so a read-only cycle keeps its values however the dialog was
  // closed.
  if (ExecDialog(dialog) != TForm_BatucaParam::kConfirmed || readOnly) return;
  DisplayFlags = dialog.DisplayFlags;
  NumBar = static_cast<uint8_t>(dialog.NumBar);
  NoteSize = static_cast<uint8_t>(dialog.NoteSize);
  MarkCurrentCycleModified();
}

// ---------------------------------------------------------------- TRadioModeRytho

TRadioModeRytho::TRadioModeRytho(QWidget* owner) : QFrame(owner) {
  // Without this a child widget does not paint its own Window colour, and the background set next
  // would not show.
  setAutoFillBackground(true);
  RytPanelBackground(this, kRytActivityColour);
  Reading = new QRadioButton(QStringLiteral("Lecture rythmique"), this);
  Dictation = new QRadioButton(QStringLiteral("Dictée de rythme"), this);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 2, 8, 2);
  layout->setSpacing(24);
  layout->addWidget(Reading);
  layout->addWidget(Dictation);
  layout->addStretch(1);
  Reading->setChecked(true);
  setFixedHeight(35);
}

// Any index other than 1 selects reading. Checking a button from code raises no clicked signal, so
// ActivityClick does not run.
void TRadioModeRytho::SetItemIndex(int index) { (index == 1 ? Dictation : Reading)->setChecked(true); }

// ---------------------------------------------------------------- TRytUpDown

TRytUpDown::TRytUpDown(QWidget* parent, int minimum, int maximum, int increment)
    : QWidget(parent), min_(minimum), max_(maximum), increment_(increment), position_(minimum) {
  Up = new QToolButton(this);
  Down = new QToolButton(this);
  Up->setArrowType(Qt::UpArrow);
  Down->setArrowType(Qt::DownArrow);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Up);
  layout->addWidget(Down);
  connect(Up, &QToolButton::clicked, this, [this] { Step(1); });
  connect(Down, &QToolButton::clicked, this, [this] { Step(-1); });
}

// Does not call Changed. That keeps the tempo field and the arrows from answering each other
// endlessly when one updates the other.
void TRytUpDown::SetPosition(int position) { position_ = std::clamp(position, min_, max_); }

// Changed is called only when the position really moves. With a maximum of 400 and an increment of
// 10, a step up from 395 stops at 400, and the next one does nothing.
void TRytUpDown::Step(int direction) {
  const int next = std::clamp(position_ + direction * increment_, min_, max_);
  if (next == position_) return;
  position_ = next;
  if (Changed) Changed();
}

// ---------------------------------------------------------------- TPanelRytDir

TPanelRytDir::TPanelRytDir(QWidget* owner) : TDirPanel(owner) {
  loading_ = true;
  ModuleIndex = 3;
  HelpContext = 55;
  RytPanelBackground(this, Qt::white);
  if (owner) resize(owner->size());

  TitleLabel = new QLabel(this);
  TitleLabel->setFont(RytPanelFont(15, true));
  QPalette navy = TitleLabel->palette();
  navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
  TitleLabel->setPalette(navy);
  TitleLabel->move(5, 6);
  SetTitleText(QString::fromUtf8(kNewCycleShortTitle));

  BoxStart = new TBoxTolerence(this);
  BoxStart->Kind = TBoxTolerence::KindInitial;
  BoxStart->Value = StartTolerance;
  BoxStart->SetCaptionText(QStringLiteral("Tolérance initiale "));
  BoxStart->move(200, 3);
  BoxEnd = new TBoxTolerence(this);
  BoxEnd->Kind = TBoxTolerence::KindFinal;
  BoxEnd->Value = EndTolerance;
  BoxEnd->SetCaptionText(QStringLiteral("Tolérance finale "));
  // right() is the last pixel inside the box, hence the 1 before the gap of 10: a first box 150
  // wide at 200 ends at 349, and the second starts at 360.
  BoxEnd->move(BoxStart->geometry().right() + 1 + 10, 3);
  for (TBoxTolerence* box : {BoxStart, BoxEnd}) box->setToolTip(QString::fromUtf8(kRytToleranceHint));

  TempoLabel = new QLabel(QStringLiteral("Tempo proposé"), this);
  TempoLabel->setFont(RytPanelFont(15, true));
  TempoLabel->setToolTip(QStringLiteral("Le tempo sera modifiable par l'utilisateur"));
  TempoLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  TempoEdit = new TNewSPinEdit(this);
  TempoEdit->SetMin(kRytTempoMin);
  TempoEdit->SetMax(kRytTempoMax);
  TempoEdit->Edit()->setFont(RytPanelFont(14, true));
  TempoEdit->setToolTip(QStringLiteral("Modifier le Tempo par un"));
  TempoEdit->SetValueText(kRytTempoDefault);
  TempoUpDown = new TRytUpDown(this, kRytTempoMin, kRytTempoMax, 10);
  TempoUpDown->SetPosition(kRytTempoDefault);
  TempoUpDown->setToolTip(QStringLiteral("Modifier le Tempo par dix"));
  TempoUpDown->Changed = [this] {
    TempoEdit->SetValueText(TempoUpDown->Position());
    MarkModified();
  };
  TempoEdit->Changed = [this] {
    // An empty field is a number being retyped: the arrows keep their position until there is a
    // value to read.
    if (loading_ || TempoEdit->Edit()->text().trimmed().isEmpty()) return;
    TempoUpDown->SetPosition(TempoEdit->GetValue());
    MarkModified();
  };

  TimeLimit = new TPanelTimeLimit(this, [] { MarkCurrentCycleModified(); });
  TimeLimit->FillChoices();

  ParamButton = new TParamButton(this);
  ParamButton->show();

  ActivityGroup = new TRadioModeRytho(this);
  // clicked, unlike toggled, answers the user alone, so loading a cycle is not taken for a change
  // of activity.
  for (QRadioButton* r : {ActivityGroup->Reading, ActivityGroup->Dictation})
    connect(r, &QRadioButton::clicked, this, [this] { ActivityClick(); });

  loading_ = false;
  // Qt holds back the resize event of a hidden widget until it is shown, so the first placement is
  // done by hand, once the controls exist.
  LayOut();
}

TPanelRytDir::~TPanelRytDir() {
  RemoveAllPatterns();
  // The activity group lives on the main window's bar while the panel does.
  if (ActivityGroup && ActivityGroup->parent() != this) delete ActivityGroup;
}

// Places the controls relative to the tolerance boxes. The parameter button starts at 53% of the
// width, 530 for a panel 1000 wide, but moves right if it would cover the final tolerance box.
void TPanelRytDir::LayOut() {
  const int tempoTop = BoxStart->geometry().bottom() + 1 + 15;
  const int tempoHeight = 26;
  TempoEdit->setGeometry(BoxEnd->x(), tempoTop, 3 * tempoHeight, tempoHeight);
  TempoUpDown->setGeometry(TempoEdit->geometry().right() + 3, tempoTop, 18, tempoHeight);
  TempoLabel->setGeometry(BoxStart->x(), tempoTop, BoxEnd->x() - BoxStart->x() - 8, tempoHeight);
  const int paramLeft = std::max(static_cast<int>(Round(width() * 0.53)), BoxEnd->geometry().right() + 14);
  ParamButton->move(paramLeft, std::max(3, static_cast<int>(Round(height() * 0.016))));
  // Kept right of the tempo arrows and below both the boxes and the parameter button, whichever
  // reaches further.
  TimeLimit->move(std::max(paramLeft, TempoUpDown->geometry().right() + 14),
                  std::max(tempoTop, ParamButton->geometry().bottom() + 5));
  TimeLimit->raise();
  // Once the group is on the sessions bar, that bar's layout places it.
  if (ActivityGroup->parent() == this) ActivityGroup->setGeometry(5, tempoTop - 4, 190, 35);
}

void TPanelRytDir::resizeEvent(QResizeEvent* event) {
  TDirPanel::resizeEvent(event);
  LayOut();
}

int TPanelRytDir::Tempo() const { return TempoEdit->GetValue(); }

// Restores the earlier value of loading_ instead of clearing it, because LoadCycle calls this in
// the middle of its own loading.
void TPanelRytDir::SetTempoValue(int tempo) {
  const bool was = loading_;
  loading_ = true;
  TempoEdit->SetValueText(tempo);
  TempoUpDown->SetPosition(tempo);
  loading_ = was;
}

void TPanelRytDir::SetTolerances(int initial, int final) {
  StartTolerance = initial;
  EndTolerance = final;
  BoxStart->SetValue(initial);
  BoxEnd->SetValue(final);
}

// The tolerances are hidden for dictation but keep their values, so they are still stored and
// reappear when reading is chosen again.
void TPanelRytDir::ActivityClick() {
  if (ReadOnly) return;
  MarkModified();
  const bool reading = ActivityGroup->ItemIndex() == 0;
  BoxStart->setVisible(reading);
  BoxEnd->setVisible(reading);
}

MsgResult TPanelRytDir::HandleMessage(uint32_t msg, WParam wParam, LParam lParam) {
  // Odd codes carry the initial tolerance, even ones the final; 3 and 4 also mark the cycle
  // modified. Other codes of this message, such as the 11 sent by the display dialog, go on to the
  // base class.
  if (msg == MsgToleranceBoxChanged && wParam >= 1 && wParam <= 4) {
    if (ReadOnly) return 0;
    if (wParam >= 3) MarkModified();
    const int value = static_cast<int>(lParam);
    // The box just changed wins and the other follows. From 90 and 50, an initial value of 40
    // brings the final down to 40, while a final value of 95 lifts the initial to 95.
    if (wParam == 1 || wParam == 3) {
      StartTolerance = value;
      BoxStart->SetValue(value);
      // The final tolerance never exceeds the initial one.
      if (value < EndTolerance) {
        EndTolerance = value;
        BoxEnd->SetValue(value);
      }
    } else {
      EndTolerance = value;
      BoxEnd->SetValue(value);
      if (value > StartTolerance) {
        StartTolerance = value;
        BoxStart->SetValue(value);
      }
    }
    return 0;
  }
  // Arrives from the pattern panels, whose NotifyWindow AppendPattern sets to this panel.
  if (msg == MsgPatternPanelChanged && wParam == 1) {
    if (!ReadOnly) MarkModified();
    return 0;
  }
  return TDirPanel::HandleMessage(msg, wParam, lParam);
}

// Does not mark the cycle modified, so LoadCycle can use it too; the user commands call
// PatternsChanged afterwards. The count is raised first, which leaves slot 0 unused.
TPatternPanel* TPanelRytDir::AppendPattern(const TPatternContent& pattern) {
  if (PatternCount >= kMaxPatterns) return nullptr;
  ++PatternCount;
  const int n = PatternCount;
  auto* panel = TPatternPanel::CreateWithPattern(this, pattern.Grid, QString());
  panel->SetContent(pattern);
  panel->Index = static_cast<uint8_t>(n);
  panel->NotifyWindow = HandleOf(this);
  panel->UpdateCaption();
  panel->move(LayoutCursor);
  panel->show();
  Patterns[static_cast<size_t>(n)] = panel;
  // The next panel is assumed to be as wide as this one. In a panel 1000 wide, patterns of 200 by
  // 100 stand at 3, 208, 413 and 618; the cursor then reaches 823, 200 more do not fit, and it
  // goes back to 3, 105 lower.
  LayoutCursor.rx() += panel->width() + 5;
  if (width() < panel->width() + LayoutCursor.x() + 3) LayoutCursor = QPoint(3, LayoutCursor.y() + panel->height() + 5);
  return panel;
}

void TPanelRytDir::PatternsChanged() {
  CheckComplete();
  MarkModified();
}

void TPanelRytDir::AddNewPattern() {
  if (PatternCount >= kMaxPatterns || ReadOnly) return;
  const TPatternEditResult result = PatternWindows().EditPattern(this, nullptr);
  if (!result.HasSelection) return;
  TPatternContent pattern = result.Pattern;
  // The name is asked for only when the editor gave none; a second empty answer drops the pattern.
  if (pattern.Name.isEmpty()) pattern.Name = PatternWindows().AskPatternName(this);
  if (pattern.Name.isEmpty()) return;
  TScopedWaitCursor wait;
  AppendPattern(pattern);
  PatternsChanged();
}

void TPanelRytDir::ImportPattern() {
  if (PatternCount >= kMaxPatterns || ReadOnly) return;
  const std::optional<TLibraryPattern> stored = PatternWindows().SelectFromLibrary(this);
  if (!stored) return;
  AppendPattern(PatternOfLibrary(*stored));
  PatternsChanged();
}

void TPanelRytDir::RemoveLastPattern() {
  if (PatternCount < 1 || ReadOnly) return;
  // A reference to the slot, so that clearing it below clears the array entry and not a copy.
  TPatternPanel*& last = Patterns[static_cast<size_t>(PatternCount)];
  // Taken before the delete. The next pattern then lands exactly where this one stood, even if the
  // cursor had already moved to a new row.
  LayoutCursor = last->pos();
  delete last;
  last = nullptr;
  --PatternCount;
  PatternsChanged();
}

// Goes through the whole array, empty slots included, since deleting null does nothing, then puts
// the cursor back at its starting point.
void TPanelRytDir::RemoveAllPatterns() {
  for (TPatternPanel*& panel : Patterns) {
    delete panel;
    panel = nullptr;
  }
  PatternCount = 0;
  LayoutCursor = QPoint(3, 75);
}

void TPanelRytDir::SetReadOnly(bool readOnly) {
  ReadOnly = readOnly;
  ActivityGroup->setEnabled(!readOnly);
  TempoUpDown->setEnabled(!readOnly);
  TempoEdit->setEnabled(!readOnly);
  TimeLimit->SetReadOnly(readOnly);
  // The boxes are not disabled but carry the flag themselves; HandleMessage ignores their changes
  // as well.
  BoxStart->ReadOnly = readOnly;
  BoxEnd->ReadOnly = readOnly;
}

void TPanelRytDir::CheckComplete() { Complete = PatternCount >= 1; }
void TPanelRytDir::ShowAsAdded() { RytPanelBackground(this, kRytPanelAdded); }
void TPanelRytDir::ShowAsModified() { RytPanelBackground(this, Qt::white); }

TRythmoCycleRow TPanelRytDir::CycleRow() const {
  TRythmoCycleRow r;
  r.NumBar = ParamButton->NumBar;
  // Tempo in the upper 16 bits, then note size, then flags, one byte each: 60, 9 and 127 give
  // 3932160 + 2304 + 127 = 3934591.
  r.WorkParam = static_cast<uint32_t>(Tempo()) * 65536u + static_cast<uint32_t>(ParamButton->NoteSize) * 256u +
                static_cast<uint32_t>(ParamButton->DisplayFlags & 0xFF);
  r.StartTolerance = static_cast<uint32_t>(StartTolerance);
  r.EndTolerance = static_cast<uint32_t>(EndTolerance);
  r.CountPattern = PatternCount;
  std::vector<TPatternPack> records;
  for (int n = 1; n <= PatternCount; ++n) {
    const TPatternPanel* panel = Patterns[static_cast<size_t>(n)];
    records.push_back(PackPatternRecord(*panel));
    r.PatternName << panel->Name;
  }
  r.Patterns = PackCyclePatterns(records);
  // At most one of Event and Time is written: Event for kind 0, Time for another kind, and neither
  // without a limit. A duration of 1.0 or more is stored as 0.
  if (TimeLimit->LimitOn() && TimeLimit->Kind() == 0) {
    r.Event = TimeLimit->Number();
  } else if (TimeLimit->LimitOn()) {
    r.Time = TimeLimit->Duration() >= 1.0 ? 0 : TimeLimit->Duration();
  }
  r.Dictee = ActivityGroup->ItemIndex() == 1;
  return r;
}

// The reverse of CycleRow: a WorkParam of 3934591 gives back tempo 60, note size 9 and flags 127.
void TPanelRytDir::LoadCycle(const TRythmoCycleRow& row) {
  loading_ = true;
  SetTolerances(static_cast<int>(row.StartTolerance), static_cast<int>(row.EndTolerance));
  SetTempoValue(static_cast<int>(row.WorkParam >> 16));
  ParamButton->NumBar = static_cast<uint8_t>(row.NumBar);
  ParamButton->NoteSize = static_cast<uint8_t>((row.WorkParam >> 8) & 0xFF);
  ParamButton->DisplayFlags = static_cast<int>(row.WorkParam & 0xFF);
  ActivityGroup->SetItemIndex(row.Dictee ? 1 : 0);
  // Repeats what ActivityClick does for the boxes, because SetItemIndex does not trigger it.
  BoxStart->setVisible(!row.Dictee);
  BoxEnd->setVisible(!row.Dictee);
  // Resets the count and the cursor, without which the loaded patterns would be added after the
  // old ones.
  RemoveAllPatterns();
  const std::vector<TPatternPack> records = UnpackCyclePatterns(row.Patterns, row.CountPattern);
  for (size_t k = 0; k < records.size() && k < kMaxPatterns; ++k) {
    TPatternContent pattern = UnpackPatternRecordContent(records[k]);
    // Names are matched to records by position; value() gives an empty name when the list is
    // shorter.
    pattern.Name = row.PatternName.value(static_cast<qsizetype>(k));
    AppendPattern(pattern);
  }
  TimeLimit->FillChoices();
  TimeLimit->SetLimit(row.Event, row.Time);
  loading_ = false;
  // Called directly and not through PatternsChanged, which would mark the cycle modified just for
  // having been loaded.
  CheckComplete();
}

}  // namespace vocaris::plancraft
