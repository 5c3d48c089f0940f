/*
 * Builds the editing panel of an interval cycle: a heading line with title, limit, tempo and two
 * check boxes, above a grid of interval groups four across. LoadCycle spreads a stored row over
 * the widgets and CycleRow reads the widgets back into a row. The groups fill slots 1 to
 * GroupCount without gaps, while the packed words count from 0. Ticking DirectionBox hides the
 * groups but keeps them. While building_ is set, layout and the tempo handler do nothing, so
 * widgets can be filled without side effects.
 */
#include "plancraft/interval_panel.h"

#include "foundation/numbers.h"
#include "platform/dialogs.h"

namespace vocaris::plancraft {

namespace {

constexpr QColor kInterPanelColour(0xC4, 0xA8, 0xE2);  // 14854084
constexpr QColor kInterPanelAdded(0x80, 0x80, 0x80);   // 8421504

void InterPanelBackground(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, colour);
  w->setPalette(p);
  w->update();
}

QFont InterPanelFont(int pixelHeight, bool bold) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(pixelHeight);
  f.setBold(bold);
  return f;
}

// Opens entries 1 to 12 only; entry 0 and those past 12 keep the zero from the braces.
TFlags25 InterPanelAllOpen() {
  TFlags25 r{};
  for (int i = 1; i <= 12; ++i) r[i] = 1;
  return r;
}

}  // namespace

TPanelInterDir::TPanelInterDir(QWidget* owner, uint8_t groupView, const std::vector<TFlags25>& records, int count,
                               int tempo, bool direction)
    : TDirPanel(owner) {
  ModuleIndex = 0;
  GroupView = groupView;
  InterPanelBackground(this, kInterPanelColour);
  if (owner) resize(owner->size());

  TitleLabel = new QLabel(this);
  TitleLabel->setFont(InterPanelFont(20, true));
  QPalette white = TitleLabel->palette();
  white.setColor(QPalette::WindowText, Qt::white);
  TitleLabel->setPalette(white);
  TitleLabel->move(5, 6);
  SetTitleText(QString::fromUtf8(kNewCycleTitle));

  TimeLimit = new TPanelTimeLimit(this, [] { MarkCurrentCycleModified(); });
  TimeLimit->move(300, 2);

  DirectionBox = new QCheckBox(QStringLiteral("Session de sens"), this);
  DirectionBox->setToolTip(QStringLiteral("Cochez cette case pour créer un cycle de reconnaissance du sens mélodique"));
  DirectionBox->setPalette(white);
  DirectionBox->setFont(InterPanelFont(14, false));
  DirectionBox->setChecked(direction);
  HarmonicBox = new QCheckBox(QStringLiteral("Mode Harmonique"), this);
  HarmonicBox->setToolTip(
      QStringLiteral("Cochez cette case pour verrouiller le mode harmonique et interdire le mode mélodique"));
  HarmonicBox->setPalette(white);
  HarmonicBox->setFont(InterPanelFont(14, false));
  HarmonicBox->setChecked(direction);
  // clicked comes only from the user; setChecked does not emit it, so LoadCycle and ResetAsNew can
  // set the boxes without running these handlers.
  connect(DirectionBox, &QCheckBox::clicked, this, [this] { DirectionClick(); });
  connect(HarmonicBox, &QCheckBox::clicked, this, [] { MarkCurrentCycleModified(); });

  TempoEdit = new TNewSPinEdit(this);
  TempoEdit->SetMin(5);
  TempoEdit->SetMax(400);
  TempoEdit->Edit()->setFont(InterPanelFont(15, true));
  QPalette red = TempoEdit->Edit()->palette();
  red.setColor(QPalette::Text, Qt::red);
  TempoEdit->Edit()->setPalette(red);
  TempoEdit->setToolTip(
      QStringLiteral("Rapidité minimale des réponses justes\rpour que celles-ci soient validées.\rEn dessous de ce "
                     "tempo, une bonne réponse  \rn'est pas prise en compte")
          .replace(QLatin1Char('\r'), QLatin1Char('\n')));
  TempoEdit->SetValueText(tempo);
  // Connected after the starting tempo is set, so that first value cannot count as an edit.
  TempoEdit->Changed = [this] { TempoChanged(); };
  TempoLabel = new QLabel(QStringLiteral("Tempo de Validation"), this);
  TempoLabel->setPalette(white);
  TempoLabel->setFont(InterPanelFont(14, true));

  // A direction cycle starts without groups. Otherwise a count beyond the supplied records is made
  // up with fully open groups: count 3 with 2 records gives a third group with all twelve open.
  if (!direction) {
    GroupCount = std::clamp(count, 0, kMaxGroups);
    for (int n = 1; n <= GroupCount; ++n)
      Groups[n] = MakeGroup(n - 1 < static_cast<int>(records.size()) ? records[n - 1] : InterPanelAllOpen(), n);
  }
  HelpContext = 52;
  // Must come before LayOutGroups, which returns at once while building_ is set.
  building_ = false;
  LayOutGroups();
}

TPanelInterDir::~TPanelInterDir() {
  building_ = true;
  ClearGroups();
}

// The minimum sizes matter when a group is made before PlaceGroups has worked out GroupWidth, as
// in the constructor; the real geometry follows from PlaceGroups.
TPanelGroup* TPanelInterDir::MakeGroup(const TFlags25& record, int n) {
  auto* g = new TPanelGroup(this, GroupView == 0 ? TPanelGroup::FormTable : TPanelGroup::FormBoxes, record,
                            std::max(100, GroupWidth), std::max(80, GroupHeight()));
  g->SetNumber(n);
  if (g->Table) g->Table->ReadOnly = ReadOnly;
  g->show();
  return g;
}

int TPanelInterDir::GroupHeight() const {
  return static_cast<int>(Round(height() * (GroupView == 0 ? 0.28 : 0.27)));
}

// Works out positions for every slot but moves only the groups that exist. With table groups in an
// 800 by 600 panel, GroupWidth is 200, the first top is 72 and a row is 168 high, so group 6
// (second row, second column) lands at left 201, top 72 + 172 = 244, and is 197 wide.
void TPanelInterDir::PlaceGroups() {
  GroupWidth = width() / 4;
  const int h = GroupHeight();
  GroupTop[1] = std::max(70, static_cast<int>(Round(height() * 0.12)));
  // Check-box groups take the height their boxes need; each row of groups
  // starts just under the one above.
  const int rowHeight = GroupView == 0 || !Groups[1] ? h : std::max(h, Groups[1]->PreferredHeight(GroupWidth - 3));
  for (int n = 1; n <= kMaxGroups; ++n) {
    const int row = (n - 1) / 4;
    GroupTop[n] = GroupTop[1] + row * (rowHeight + 4);
    GroupLeft[n] = ((n - 1) % 4) * GroupWidth + 1;
  }
  for (int n = 1; n <= GroupCount; ++n)
    if (Groups[n]) Groups[n]->setGeometry(GroupLeft[n], GroupTop[n], GroupWidth - 3, rowHeight);
}

void TPanelInterDir::LayOutGroups() {
  if (building_) return;
  // The heading line: title, limit, tempo, the two boxes.
  const int right = width();
  // Placed first because the tempo field and the boxes take their position from its x.
  TimeLimit->move(std::max(260, right * 30 / 100), 4);
  TempoEdit->setGeometry(TimeLimit->x(), 30, 66, 28);
  TempoLabel->adjustSize();
  TempoLabel->move(TempoEdit->geometry().right() + 12, 34);
  DirectionBox->adjustSize();
  HarmonicBox->adjustSize();
  // Both boxes share one left edge, set by the wider one so that neither is cut off at the right.
  // With a width of 1000 and a widest box of 160, that edge is max(300 + 300, 1000 - 160 - 20) =
  // 820.
  const int boxLeft = std::max(TimeLimit->x() + 300, right - std::max(DirectionBox->width(), HarmonicBox->width()) - 20);
  DirectionBox->move(boxLeft, 6);
  HarmonicBox->move(boxLeft, DirectionBox->geometry().bottom() + 5);
  TimeLimit->raise();
  PlaceGroups();
  const bool groupsShown = !DirectionBox->isChecked();
  for (int n = 1; n <= GroupCount; ++n)
    if (Groups[n]) Groups[n]->setVisible(groupsShown);
  HarmonicBox->setVisible(groupsShown);
}

void TPanelInterDir::resizeEvent(QResizeEvent* event) {
  TDirPanel::resizeEvent(event);
  LayOutGroups();
}

bool TPanelInterDir::AddGroup() {
  if (GroupCount >= kMaxGroups) return false;
  // Only the last group is tested: with all twelve open, it must have at least one closed before
  // another may follow.
  if (GroupCount > 0 && Groups[GroupCount]->OpenCount() > 11) {
    ShowMessage(
        QStringLiteral("Ce cadre préparatoire a tous les intervalles ouverts !\rIl faut y fermer au moins un intervalle "
                       "pour pouvoir ajouter un nouveau cadre préparatoire"));
    return false;
  }
  ++GroupCount;
  Groups[GroupCount] = MakeGroup(InterPanelAllOpen(), GroupCount);
  PlaceGroups();
  // MakeGroup shows each group it makes, so a direction session has to hide the new one again.
  Groups[GroupCount]->setVisible(!DirectionBox->isChecked());
  MarkModified();
  CheckComplete();
  return true;
}

void TPanelInterDir::RemoveLastGroup() {
  // The last remaining group cannot be removed here; ClearGroups is the way to empty the panel.
  if (GroupCount < 2) return;
  delete Groups[GroupCount];
  Groups[GroupCount] = nullptr;
  --GroupCount;
  MarkModified();
  CheckComplete();
}

void TPanelInterDir::ClearGroups() {
  for (int n = 1; n <= kMaxGroups; ++n) {
    delete Groups[n];
    Groups[n] = nullptr;
  }
  GroupCount = 0;
  Complete = false;
}

TGroupWords TPanelInterDir::GetGroupWords() const {
  TGroupWords words{};
  for (int n = 1; n <= GroupCount; ++n) words[n - 1] = Groups[n]->Word();
  return words;
}

void TPanelInterDir::DirectionClick() {
  if (ReadOnly) return;
  const bool direction = DirectionBox->isChecked();
  HarmonicBox->setVisible(!direction);
  for (int n = 1; n <= GroupCount; ++n) Groups[n]->setVisible(!direction);
  // An optional callback, so it is tested before the call.
  if (ShowConstructionBar) ShowConstructionBar(!direction);
  MarkModified();
  State = StateChanged;
  CheckComplete();
}

void TPanelInterDir::TempoChanged() {
  if (building_) return;
  MarkModified();
  State = StateChanged;
}

void TPanelInterDir::SetReadOnly(bool readOnly) {
  ReadOnly = readOnly;
  TempoEdit->setEnabled(!readOnly);
  DirectionBox->setEnabled(!readOnly);
  HarmonicBox->setEnabled(!readOnly);
  TimeLimit->SetReadOnly(readOnly);
  // Groups made later take their table's setting from ReadOnly in MakeGroup.
  for (int n = 1; n <= GroupCount; ++n) Groups[n]->SetReadOnly(readOnly);
}

void TPanelInterDir::CheckComplete() { Complete = GroupCount > 0 || DirectionBox->isChecked(); }

void TPanelInterDir::ShowAsAdded() { InterPanelBackground(this, kInterPanelAdded); }
void TPanelInterDir::ShowAsModified() { InterPanelBackground(this, kInterPanelColour); }

// With forBase, a direction session is written with no groups even if hidden ones exist; without
// it, the hidden groups are still counted and packed. At most one of Event and Time is filled,
// depending on the limit's kind, and a duration of 1.0 or more is stored as 0.
TInterCycleRow TPanelInterDir::CycleRow(bool forBase) const {
  TInterCycleRow r;
  r.Sens = DirectionBox->isChecked();
  r.Harmonie = HarmonicBox->isChecked();
  r.Tempo = static_cast<uint16_t>(TempoEdit->GetValue());
  r.CountGroup = forBase && r.Sens ? 0 : GroupCount;
  TGroupWords words{};
  const TGroupWords shown = GetGroupWords();
  for (int n = 0; n < r.CountGroup; ++n) words[static_cast<size_t>(n)] = shown[static_cast<size_t>(n)];
  r.DataGroup = PackGroupWords(words);
  if (TimeLimit->LimitOn() && TimeLimit->Kind() == 0) {
    r.Event = TimeLimit->Number();
  } else if (TimeLimit->LimitOn()) {
    r.Time = TimeLimit->Duration() >= 1.0 ? 0 : TimeLimit->Duration();
  }
  return r;
}

// Fills only the groups already there and neither adds groups nor changes DirectionBox, so the
// panel must have been built with the row's group count and direction beforehand.
void TPanelInterDir::LoadCycle(const TInterCycleRow& row) {
  building_ = true;
  if (!row.Sens) {
    const TGroupWords words = UnpackGroupWords(row.DataGroup);
    for (int n = 1; n <= GroupCount; ++n) Groups[n]->SetFromWord(words[static_cast<size_t>(n - 1)]);
  }
  TimeLimit->FillChoices();
  TimeLimit->SetLimit(row.Event, row.Time);
  HarmonicBox->setChecked(row.Harmonie);
  TempoEdit->SetValueText(row.Tempo);
  building_ = false;
  LayOutGroups();
  CheckComplete();
}

void TPanelInterDir::ResetAsNew(uint8_t groupView) {
  building_ = true;
  ClearGroups();
  GroupView = groupView;
  State = StateNew;
  building_ = false;
  // Run before AddGroup so that GroupWidth and the positions fit the panel's present size.
  PlaceGroups();
  AddGroup();
  DirectionBox->setChecked(false);
  HarmonicBox->setChecked(false);
  TempoEdit->SetValueText(56);
  SetTitleText(QString::fromUtf8(kNewCycleTitle));
  TimeLimit->Reset();
  // AddGroup ran while DirectionBox could still be ticked, leaving the new group hidden; this last
  // layout shows it and HarmonicBox again.
  LayOutGroups();
}

}  // namespace vocaris::plancraft
