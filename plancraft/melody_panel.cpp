/*
 * Builds the panel on which a melody cycle is edited and keeps the values that have no control of
 * their own, such as the range notes, the scale and the clefs. The constructor makes the controls
 * and staff systems, LoadCycle fills them from a TMeloCycleState and CycleState reads one back.
 * Clicks, pointer moves on the staves and dialog results arrive through HandleMessage, which
 * updates the fields, then the staves and the interval table. While building_ is set, Notify does
 * not mark the cycle modified. Voice clefs and overlaps also live in two arrays shared by the
 * whole unit.
 */
#include "plancraft/melody_panel.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <algorithm>

#include "foundation/numbers.h"
#include "platform/dialogs.h"
#include "plancraft/clef_dialog.h"
#include "plancraft/gamme_dialog.h"
#include "plancraft/interval_select_dialog.h"
#include "plancraft/scale_tables.h"
#include "plancraft/voice_overlap_dialog.h"
#include "platform/window_messages.h"

namespace vocaris::plancraft {

namespace {

constexpr QColor kMeloPanelWhite(255, 255, 255);
constexpr QColor kMeloPanelAdded(0xC0, 0xC0, 0xC0);
constexpr QColor kMeloLowFixed(255, 0, 0);
constexpr QColor kMeloHighFixed(0, 0, 255);
constexpr QColor kMeloOverlapFont(0x00, 0x00, 0x80);
constexpr QColor kMeloVoiceColours[4] = {QColor(255, 0, 0), QColor(255, 255, 0), QColor(0, 0, 255), QColor(0, 160, 0)};

// Both arrays outlive a panel. The destructor clears the overlaps, so the next panel starts at 0
// %, but the clefs stay and the next panel begins with those last used. A zero clef means not set
// yet, and the constructor replaces it with the default.
std::array<uint8_t, 3> g_meloUnitOverlaps{};
std::array<uint8_t, 4> g_meloUnitVoiceClefs{};

QFont MeloPanelFont(int pixelHeight, bool bold = false) {
  QFont f(QStringLiteral("Liberation Sans"));
  // Qt refuses a pixel size of zero or less, which the height-based sizes in paintEvent could
  // reach on a very low button; the floor of 7 prevents that.
  f.setPixelSize(std::max(7, pixelHeight));
  f.setBold(bold);
  return f;
}

void MeloPanelColour(QWidget* w, QPalette::ColorRole role, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(role, colour);
  w->setPalette(p);
}

// The texts keep '\r' as their line break, while Qt labels and tooltips break lines at '\n'.
QString MeloPanelLines(QString text) { return text.replace(QLatin1Char('\r'), QLatin1Char('\n')); }

QString MeloOverlapHint(int overlap) {
  return QStringLiteral("Modifier la tessiture partielle des voix\nchevauchement = ") + QString::number(overlap * 10) +
         QLatin1Char('%');
}

}  // namespace

// These hand out the arrays themselves. A write through them does not redraw a button or a stave;
// LoadCycle and OverlapClicked update the controls along with the arrays.
std::array<uint8_t, 3>& MeloUnitOverlaps() { return g_meloUnitOverlaps; }
std::array<uint8_t, 4>& MeloUnitVoiceClefs() { return g_meloUnitVoiceClefs; }

// Moves a note by letters of the scale of C, without key signature, and gives a natural. Note 61
// with 2 steps: octave 5, class 1 read as letter 0, position 35 + 0 + 2 = 37, so octave 5, letter
// 2, result 60 + 4 = 64. Note 60 with -1 step gives position 34, octave 4, letter 6, result 59.
int MeloStaffStep(int note, int steps) {
  // Letter of each pitch class, a black key read as the letter below.
  static const int kLetterOfClass[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
  static const int kNaturalOfLetter[7] = {0, 2, 4, 5, 7, 9, 11};
  // Integer division rounds towards zero, so negative values are shifted first to round down. Note
  // -1 gives octave -1 and class 11; without the shift the index into the letter table would be
  // negative.
  const int octave = note >= 0 ? note / 12 : (note - 11) / 12;
  const int position = octave * 7 + kLetterOfClass[note - octave * 12] + steps;
  const int newOctave = position >= 0 ? position / 7 : (position - 6) / 7;
  return newOctave * 12 + kNaturalOfLetter[position - newOctave * 7];
}

// ---------------------------------------------------------------- TOverlapButton

TOverlapButton::TOverlapButton(QWidget* owner, int voices, int overlap)
    : TMelo_Bouton(owner), voices_(std::clamp(voices, 2, 4)), overlap_(std::clamp(overlap, 0, 10)) {
  // The button paints its own two lines of text, so the inherited caption must not show through
  // them.
  caption_->hide();
  resize(100, 60);
  MeloPanelColour(this, QPalette::Window, QColor(0xE8, 0xE8, 0xE8));
  setToolTip(MeloOverlapHint(overlap_));
  setCursor(Qt::PointingHandCursor);
  // A new button starts disabled; VoicesChosen enables the one whose voice count is in use.
  setEnabled(false);
}

void TOverlapButton::SetOverlap(int overlap) {
  overlap_ = std::clamp(overlap, 0, 10);
  setToolTip(MeloOverlapHint(overlap_));
  update();
}

void TOverlapButton::changeEvent(QEvent* event) {
  TMelo_Bouton::changeEvent(event);
  // Bars and texts are painted differently for a disabled button, so a change of that state needs
  // a new paint.
  if (event->type() == QEvent::EnabledChange) update();
}

std::array<QRect, 4> TOverlapButton::BarRects() const {
  // Entries past the button's voice count stay empty rectangles, and paintEvent stops at voices_
  // as well.
  std::array<QRect, 4> bars{};
  const QRect inner = rect().adjusted(margin_, margin_, -margin_, -margin_);
  const int barHeight = std::max(1, inner.height() / 8);
  // The bars fill the inner width; each overlaps the next by overlap x 10 %.
  const double w = inner.width() * 10.0 / (overlap_ + voices_ * (10 - overlap_));
  // With 3 voices, overlap 4 and an inner width of 88, the divisor is 4 + 3 x 6 = 22 and each bar
  // is 40 wide. The bars start at 0, 24 and 48, the last ends at 88, and neighbours share 16,
  // which is 40 %. The divisor is at least 10, reached at full overlap, where the bars all take
  // the whole width.
  for (int v = 0; v < voices_; ++v) {
    const double left = inner.left() + v * w * (10 - overlap_) / 10.0;
    // Both edges are rounded and the width is their difference, so rounding errors do not add up
    // from one bar to the next.
    bars[v] = QRect(static_cast<int>(Round(left)), inner.top() + v * barHeight,
                    static_cast<int>(Round(left + w)) - static_cast<int>(Round(left)), barHeight);
  }
  return bars;
}

void TOverlapButton::paintEvent(QPaintEvent* event) {
  TMelo_Bouton::paintEvent(event);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const std::array<QRect, 4> bars = BarRects();
  for (int v = 0; v < voices_; ++v) p.fillRect(bars[v], isEnabled() ? kMeloVoiceColours[v] : QColor(Qt::black));
  const QRect inner = rect().adjusted(margin_, margin_, -margin_, -margin_);
  const int h = height();
  // The texts stand under the room four bars take, from half the height on.
  const int textTop = inner.top() + 4 * std::max(1, inner.height() / 8) + 1;
  // The two lines share what is left under the bars; the second rectangle takes the remainder, so
  // an odd pixel is not lost.
  const int lineHeight = (inner.bottom() - textTop) / 2;
  p.setPen(isEnabled() ? kMeloOverlapFont : QColor(Qt::darkGray));
  p.setFont(MeloPanelFont(static_cast<int>(Round(h * 0.17)), true));
  p.drawText(QRect(inner.left(), textTop, inner.width(), lineHeight), Qt::AlignCenter,
             QString::number(voices_) + QStringLiteral("  Voix"));
  p.setFont(MeloPanelFont(static_cast<int>(Round(h * 0.14)), true));
  p.drawText(QRect(inner.left(), textTop + lineHeight, inner.width(), inner.bottom() - textTop - lineHeight),
             Qt::AlignCenter,
             isEnabled() ? QString::number(overlap_ * 10) + QLatin1Char('%') : QStringLiteral("désactivé"));
}

// ---------------------------------------------------------------- TPanelMeloDir

TPanelMeloDir* TPanelMeloDir::CreateWithVoices(QWidget* owner, int linesDown, int linesUp,
                                               const TMeloCycleState* loaded) {
  return new TPanelMeloDir(owner, linesDown, linesUp, loaded);
}

TPanelMeloDir::TPanelMeloDir(QWidget* owner, int linesDown, int linesUp, const TMeloCycleState* loaded)
    : TDirPanel(owner) {
  ModuleIndex = 2;
  LinesDown = static_cast<uint8_t>(std::clamp(linesDown, 0, 12));
  LinesUp = static_cast<uint8_t>(std::clamp(linesUp, 0, 12));
  // Runs before BuildVoiceStaves, which creates each stave with the kind found here. Clefs left by
  // an earlier panel are kept.
  for (int v = 0; v < 4; ++v)
    if (g_meloUnitVoiceClefs[v] == 0) g_meloUnitVoiceClefs[v] = kMeloDefaultVoiceClefs[v];
  MeloPanelColour(this, QPalette::Window, kMeloPanelWhite);
  // This can already call resizeEvent and so LayOut, at a time when the controls do not exist; the
  // label count check there makes it harmless.
  if (owner) resize(owner->size());

  TitleLabel = new QLabel(this);
  TitleLabel->setFont(MeloPanelFont(15, true));
  TitleLabel->move(4, 4);
  SetTitleText(QString::fromUtf8(kNewCycleShortTitle));

  // Session limits, one per voice count; the main window puts them on its bars.
  static const char* const kLimitCaptions[4] = {"dictée à 1 voix", "dictée à 2 voix", "dictée à 3 voix",
                                                "dictée à 4 voix"};
  for (int v = 0; v < 4; ++v) {
    // The limit panels are created as children of this panel and stay hidden until PlaceLimits
    // gives each its host and shows it. Their changes go straight to MarkCurrentCycleModified, not
    // through Notify.
    Limits[v] = new TPanelTimeLimit(this, [] { MarkCurrentCycleModified(); }, QString::fromUtf8(kLimitCaptions[v]));
    Limits[v]->FillChoices();
    Limits[v]->hide();
  }

  SystemGroup = new QGroupBox(QStringLiteral("Système : Tessiture et Cantabo 1 voix "), this);
  SystemGroup->setFont(MeloPanelFont(11));
  SystemOne = new QRadioButton(QStringLiteral("1 portée"), SystemGroup);
  SystemTwo = new QRadioButton(QStringLiteral("2 portées"), SystemGroup);
  SystemOne->setChecked(true);
  SystemGroup->setToolTip(QStringLiteral("pour modifier le système de portées"));
  // The clicked signal comes from the user and not from setChecked, so LoadCycle can set the
  // buttons without SystemChanged resetting the range it is loading.
  connect(SystemOne, &QRadioButton::clicked, this, [this] { SystemChanged(); });
  connect(SystemTwo, &QRadioButton::clicked, this, [this] { SystemChanged(); });

  // The constructor takes only the range notes, the scale and, further down, the interval mask
  // from a loaded cycle. Clefs, lengths, limits and the rest reach the panel through LoadCycle.
  if (loaded) {
    LowNote = loaded->LowNote;
    HighNote = loaded->HighNote;
    Mode = loaded->Mode;
    Tonic = loaded->Tonic;
  }

  // The range system; the editor's staff system draws into this area.
  AddLabel(QStringLiteral("Tessiture visée"), 0, 0, 13, true);
  AddLabel(QStringLiteral("+ Bas "), 0, 0);
  AddLabel(QStringLiteral("+ Haut"), 0, 0);

  ScaleButton = new TGammeButton(this);
  ScaleButton->Mode = Mode;
  ScaleButton->Tonic = Tonic;
  ScaleButton->SetCaption(ScaleButtonCaption(Tonic, Mode));
  ScaleButton->Clicked = [this] { ScaleButtonClick(); };
  ScaleButton->show();
  AddLabel(QStringLiteral("Gamme utilisée"), 0, 0, 13, true);

  QLabel* lines = AddLabel(QStringLiteral("Lignes supplémentaires"), 0, 0, 13, true);
  QFont underlined = lines->font();
  underlined.setUnderline(true);
  lines->setFont(underlined);
  AddLabel(QStringLiteral("en\rdessous"), 0, 0, 11);
  AddLabel(QStringLiteral("au\rdessus"), 0, 0, 11);
  LinesDownEdit = new QSpinBox(this);
  LinesUpEdit = new QSpinBox(this);
  for (QSpinBox* s : {LinesDownEdit, LinesUpEdit}) {
    s->setRange(0, 12);
    s->setFont(MeloPanelFont(13));
  }
  LinesDownEdit->setValue(LinesDown);
  LinesUpEdit->setValue(LinesUp);
  // Connected after the first setValue calls, so that the starting values do not run LinesChanged,
  // which rebuilds the range system.
  connect(LinesDownEdit, &QSpinBox::valueChanged, this, [this] { LinesChanged(); });
  connect(LinesUpEdit, &QSpinBox::valueChanged, this, [this] { LinesChanged(); });

  // Intervals: loaded flags, else all selected.
  ScaleRecord = MajorScaleRecord();
  Intervals.SelectAll();
  // In ISelect a set bit means an interval that is not used: 3 leaves out intervals 1 and 2, and 0
  // leaves out none.
  if (loaded) Intervals.SelectMask(loaded->ISelect);
  AddLabel(QStringLiteral("Intervalles utilisés"), 0, 0, 13, true);
  TablePanel = new QFrame(this);
  TablePanel->resize(360, 200);
  IntervalTable = new TTableauGroup(TablePanel, 24, true);
  // The table gets pointers to the panel's own flags, not a copy. Code that changes Intervals has
  // to call ShowGroupState afterwards for the table to show it.
  IntervalTable->Selection = &Intervals.Selected;
  IntervalTable->Allowed = &Intervals.Allowed;
  IntervalTable->LayOut(360, 200);
  IntervalTable->ShowGroupState();
  EditLink = new QLabel(QStringLiteral("Modifier le tableau"), this);
  EditLink->setFont(MeloPanelFont(16));
  EditLink->setFixedHeight(24);
  MeloPanelColour(EditLink, QPalette::WindowText, QColor(0, 0, 255));
  EditLink->setCursor(Qt::PointingHandCursor);
  // A QLabel has no click signal, so eventFilter watches this one for the release of the left
  // button.
  EditLink->installEventFilter(this);

  // Melody lengths.
  AddLabel(QStringLiteral("Longeur mélodique initiale"), 0, 0);
  AddLabel(QStringLiteral("longueur mélodique visée"), 0, 0);
  AddLabel(QStringLiteral("notes"), 0, 0);
  AddLabel(QStringLiteral("notes"), 0, 0);
  StartEdit = new TNewSPinEdit(this);
  FinalEdit = new TNewSPinEdit(this);
  for (TNewSPinEdit* e : {StartEdit, FinalEdit}) {
    e->SetMin(3);
    e->SetMax(20);
    e->SetTotalWidth(40);
    e->Changed = [this] { Notify(); };
  }
  StartEdit->SetValueText(3);
  FinalEdit->SetValueText(8);

  // Overlaps of the voice ranges.
  AddLabel(QStringLiteral("Polyphonie : Chevauchement des voix"), 0, 0, 13, true);
  for (int i = 0; i < 3; ++i) {
    // Button i stands for i + 2 voices; VoicesChosen and the shared overlap array use the same
    // shift.
    OverlapButtons[i] = new TOverlapButton(this, i + 2, g_meloUnitOverlaps[i]);
    OverlapButtons[i]->Clicked = [this, i] { OverlapClicked(i); };
  }

  // Clefs of the polyphony staves.
  AddLabel(QStringLiteral("Clés pour les activités polyphoniques"), 0, 0, 13, true);
  static const char* const kVoiceNames[4] = {"Soprano\r(2,3,4 voix)", "Alto\r(3,4 voix)", "Ténor\r(4 voix)",
                                             "Basse\r(2,3,4 voix)"};
  for (int v = 0; v < 4; ++v) {
    VoiceLabels[v] = AddLabel(QString::fromUtf8(kVoiceNames[v]), 0, 0, 12);
  }

  // Minimum validation time.
  TempoEdit = new TNewSPinEdit(this);
  TempoEdit->SetMin(1);
  TempoEdit->SetMax(100);
  TempoEdit->Edit()->setFont(MeloPanelFont(18, true));
  MeloPanelColour(TempoEdit->Edit(), QPalette::Text, Qt::red);
  TempoEdit->setToolTip(
      MeloPanelLines(QStringLiteral("Rapidité minimale des réponses justes\rpour que celles-ci soient validées.\rEn "
                                    "dessous de ce tempo, une bonne réponse  \rn'est pas prise en compte")));
  TempoEdit->SetValueText(5);
  TempoEdit->Changed = [this] { Notify(); };
  TempoLabel = AddLabel(QStringLiteral("Temps minimum de validation (en secondes)\r(temps moyen par note répondue)"),
                        0, 0, 12, true);
  MeloPanelColour(TempoLabel, QPalette::WindowText, Qt::red);

  // The editor's dialogs.
  OpenScaleDialog = [](TPanelMeloDir& panel) {
    // The dialog reports the choice by MsgChildClosed 9 and 10, through the main window.
    ChooseScale(&panel, panel.Mode, panel.Tonic, panel.ReadOnly);
  };
  // Passes the range as one word, high note in the upper byte: 84 and 57 give 84 x 256 + 57 =
  // 21561. The result is 4 when the dialog was applied and 1 otherwise; EditIntervals takes only
  // values above 3 as a change.
  OpenIntervalDialog = [](TPanelMeloDir& panel) {
    // A copy goes to the dialog, so Usable keeps its contents when the choice is not applied.
    TFlags25 availability = panel.Intervals.Usable;
    const bool applied =
        SelectIntervals(&panel, static_cast<uint16_t>(panel.HighNote * 256 + panel.LowNote), panel.Mode,
                        panel.Intervals.Weights, availability, panel.ReadOnly);
    // A nonzero weight counts as selected. Usable is worked out again from both conditions,
    // selected and allowed, because the selection has just changed.
    if (applied)
      for (int n = 1; n <= 24; ++n) {
        panel.Intervals.Selected[n] = panel.Intervals.Weights[n] ? 1 : 0;
        panel.Intervals.Usable[n] = panel.Intervals.Selected[n] && panel.Intervals.Allowed[n];
      }
    return applied ? 4 : 1;
  };
  // The dialog's result is the overlap plus 1, so 1 to 11 stand for 0 to 100 %; OverlapClicked
  // takes the 1 off again. In read-only mode the slider is hidden and the dialog only shows the
  // value.
  OpenOverlapDialog = [this](int overlap, int voices, bool readOnly) {
    TForm_VoiceOverlap dialog(this, overlap, voices);
    if (readOnly) dialog.TrackBar1->hide();
    return ExecDialog(dialog);
  };

  State = StateNew;
  HelpContext = 54;
  // The order matters: BuildVoiceStaves reads the right edge of TablePanel, which has its place
  // only after a layout. This first pass runs without a range system, which LayOut and RangeBottom
  // both allow for.
  LayOut();
  BuildRangeSystem();
  BuildVoiceStaves();
  // From here on edits count: Notify, LinesChanged and SystemChanged do nothing useful to the
  // cycle while building_ is set.
  building_ = false;
  ShowRangeNotes();
  ShowVoiceStaves(1);
  // Staff 0 is the range system, 1 to 4 are the voice rows from soprano to bass. An open clef
  // dialog is closed before another is opened, and a system without a clef starts the dialog at
  // the treble kind, 2.
  OpenClefDialog = [](TPanelMeloDir& panel, int staff) {
    if (panel.ClefDialog) panel.ClefDialog->close();
    staves::TStaffs* system =
        staff == 0 ? panel.RangeSystem.get() : panel.VoiceStaves[static_cast<size_t>(std::clamp(staff, 1, 4) - 1)].get();
    if (!system) return;
    const staves::TCustomCle* clef = system->Clef(1);
    // The full name is needed to reach the free function; the bare name would find the panel's own
    // member of that name.
    panel.ClefDialog =
        ::vocaris::plancraft::OpenClefDialog(&panel, system, clef ? clef->ClefKind : 2, 1, HandleOf(&panel));
  };
}

TPanelMeloDir::~TPanelMeloDir() {
  // Controls that report a change during the teardown must not mark the cycle modified.
  building_ = true;
  // The staff systems go before the controls they are drawn among.
  RangeSystem.reset();
  for (auto& system : VoiceStaves) system.reset();
  // Limit panels living on the main window's bars belong to this panel.
  for (TPanelTimeLimit* l : Limits)
    if (l && l->parent() != this) delete l;
  // The clef array is deliberately absent from this reset only in the sense that its values carry
  // over to the next panel.
  g_meloUnitOverlaps = {};
}

// Each label is appended to Labels, and LayOut finds it there by position. A label added between
// two others shifts the indices of those after it, so LayOut must change with it. The constructor
// can pass 0, 0 because LayOut moves the labels later.
QLabel* TPanelMeloDir::AddLabel(const QString& text, int x, int y, int size, bool bold) {
  auto* l = new QLabel(MeloPanelLines(text), this);
  l->setFont(MeloPanelFont(size, bold));
  l->move(x, y);
  l->adjustSize();
  Labels << l;
  return l;
}

void TPanelMeloDir::resizeEvent(QResizeEvent* event) {
  TDirPanel::resizeEvent(event);
  LayOut();
}

// Labels in creation order: 0 "Tessiture visée", 1 "+ Bas ", 2 "+ Haut",
// 3 "Gamme utilisée", 4 "Lignes supplémentaires", 5 "en dessous",
// 6 "au dessus", 7 "Intervalles utilisés", 8-9 the melody lengths, 10-11
// "notes", 12 overlaps, 13 clefs, 14-17 voices, 18 validation time.
void TPanelMeloDir::LayOut() {
  // The nineteenth label is the last control the constructor makes, so a full list means the
  // pointers used below are set. Earlier calls, from the resize in the constructor, stop here.
  if (Labels.size() < 19) return;
  SystemGroup->setGeometry(3, 80, 195, 62);
  SystemOne->setGeometry(10, 20, 170, 18);
  SystemTwo->setGeometry(10, 40, 170, 18);
  Labels[0]->move(13, 150);
  // The two captions stand over the cells of the low and the high note, whose position is known
  // only once the range system exists.
  if (RangeSystem) {
    Labels[1]->move(RangeSystem->Cell(1, 1)->Left + 8, 172);
    Labels[2]->move(RangeSystem->Cell(1, 2)->Left + 8, 172);
    // Over the staves' transparent margins.
    Labels[1]->raise();
    Labels[2]->raise();
  }

  const int middle = 218;
  // The cycle's name keeps above the system box, left of the scale.
  SetTitleRoom(QRect(4, 4, middle - 12, SystemGroup->y() - 8));
  ScaleButton->move(middle, 35);
  Labels[3]->move(middle + 2, 12);
  // The ledger line controls keep 20 pixels clear of the scale button but do not start left of
  // 478, which is 218 + 260.
  const int linesLeft = std::max(ScaleButton->geometry().right() + 20, middle + 260);
  Labels[4]->move(linesLeft, 3);
  Labels[5]->move(linesLeft + 5, 22);
  Labels[6]->move(linesLeft + 75, 22);
  const int spinHeight = LinesDownEdit->sizeHint().height();
  LinesDownEdit->setGeometry(linesLeft + 5, 52, static_cast<int>(Round(spinHeight * 1.8)), spinHeight);
  LinesUpEdit->setGeometry(linesLeft + 75, 52, static_cast<int>(Round(spinHeight * 1.8)), spinHeight);

  Labels[7]->move(middle, 90);
  TablePanel->move(middle, 110);
  EditLink->move(middle, TablePanel->geometry().bottom() + 6);
  EditLink->adjustSize();
  const int lengths = EditLink->geometry().bottom() + 12;
  Labels[8]->move(middle, lengths + 4);
  Labels[9]->move(middle, lengths + 36);
  const int editLeft = middle + std::max(Labels[8]->width(), Labels[9]->width()) + 10;
  StartEdit->setGeometry(editLeft, lengths, 40, 26);
  FinalEdit->setGeometry(editLeft, lengths + 32, 40, 26);
  Labels[10]->move(editLeft + 46, lengths + 4);
  Labels[11]->move(editLeft + 46, lengths + 36);

  // The field grows with the panel, 9 % of its height and at least 30: a height of 400 gives 36,
  // and a width of 36 x 2.1, rounded to 76.
  const int tempoHeight = std::max(30, static_cast<int>(Round(height() * 0.09)));
  const int tempoTop = lengths + 68;
  TempoEdit->setGeometry(middle, tempoTop, static_cast<int>(Round(tempoHeight * 2.1)), tempoHeight);
  TempoLabel->move(TempoEdit->geometry().right() + 12, tempoTop + (tempoHeight - TempoLabel->height()) / 2);

  const int right = TablePanel->geometry().right() + 30;
  Labels[12]->move(right, 90);
  for (int i = 0; i < 3; ++i) OverlapButtons[i]->move(right + i * 105, 112);
  Labels[13]->move(right, 190);
  for (int v = 0; v < 4; ++v) VoiceLabels[v]->move(right, VoiceRowTop(v) + 6);
  // Read-only limits live on the panel, under everything else.
  int limitTop = std::max(RangeBottom(), TempoEdit->geometry().bottom()) + 12;
  // Limits that sit on the main window's bars are skipped, since moving them here would shift them
  // inside their bar. Those on the panel are stacked with 4 pixels between them.
  for (TPanelTimeLimit* l : Limits)
    if (l->parent() == this) {
      l->move(3, limitTop);
      limitTop += l->height() + 4;
    }
}

bool TPanelMeloDir::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EditLink && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    EditIntervals();
    return true;
  }
  return TDirPanel::eventFilter(watched, event);
}

void TPanelMeloDir::paintEvent(QPaintEvent* event) {
  TDirPanel::paintEvent(event);
  if (RangeSystem) RangeSystem->Paint();
  for (auto& system : VoiceStaves)
    if (system) system->Paint();
}

// ---------------------------------------------------------------- staff systems

int TPanelMeloDir::VoiceRowTop(int voice) const { return 222 + voice * 58; }

// Adds 40 for the staff and 10 for each ledger line below it to the top line of the lowest staff:
// a top line at 300 with 4 lines gives 380. Before a system exists a fixed 420 stands in.
int TPanelMeloDir::RangeBottom() const {
  if (!RangeSystem) return 420;
  const int staves = RangeSystem->StaffCount();
  return RangeSystem->TopLineY(staves) + 40 + LinesDown * 10;
}

QColor TPanelMeloDir::FixedColour(int role) { return role == 2 ? kMeloLowFixed : kMeloHighFixed; }

// Replaces the range system with one that fits the current fields, then puts both notes back and
// lays the panel out. Callers set twoStaves_, RangeClef, the ledger line counts and the notes
// first, because these are read only while building.
void TPanelMeloDir::BuildRangeSystem() {
  const QColor background = palette().color(QPalette::Window);
  auto build = [&](int topLine) {
    // The old system is destroyed before the new one is created; a plain assignment would build
    // the new one first and have both on the panel at once.
    RangeSystem.reset();
    if (twoStaves_)
      RangeSystem = staves::TStaffs::CreatePair(this, kMeloTrebleClef, 8, true, topLine, 2, 10, 9, 1, LinesUp,
                                                LinesDown, background, Qt::black);
    else
      RangeSystem = staves::TStaffs::CreateSingle(this, RangeClef, topLine, 2, 10, 9, 1, LinesUp, LinesDown,
                                                  background, Qt::black);
  };
  // The staves start under their captions, whatever room their ledger
  // lines take above the top line.
  constexpr int kRangeStavesTop = 192;
  build(kRangeStavesTop);
  // The first build is a measurement. If the staff's control starts at 142 for a top line at 192,
  // the ledger lines above take 50 pixels, and the second build uses a top line at 242 so that the
  // control starts at 192.
  const int above = kRangeStavesTop - RangeSystem->Staff(1, 1)->y();
  if (above > 0) build(kRangeStavesTop + above);
  for (int s = 1; s <= RangeSystem->StaffCount(); ++s) {
    for (int cell = 1; cell <= 2; ++cell) {
      staves::TStaff* staff = RangeSystem->Staff(s, cell);
      // Cell 1 gets role 2, the low note, and cell 2 gets role 3, the high note. Clicks and
      // pointer moves report this role, and role - 1 leads back to the cell.
      staff->NoteRole = static_cast<uint8_t>(cell + 1);
      staff->setCursor(Qt::PointingHandCursor);
      if (staff->Alteration) staff->Alteration->NoMouse = 1;
    }
    if (staves::TCustomCle* clef = RangeSystem->Clef(s)) {
      clef->Tag = 0;
      clef->setCursor(twoStaves_ ? Qt::ForbiddenCursor : Qt::PointingHandCursor);
      clef->setToolTip(twoStaves_ ? QStringLiteral("Pas de changement de clé\ndans le système à 2 portées")
                                  : QStringLiteral("Cliquer sur la clé pour la modifier"));
    }
  }
  RangeSystem->SetVisible(true);
  RangeSystem->PlaceNote(LowNote, 1);
  RangeSystem->PlaceNote(HighNote, 2);
  ShowRangeNotes();
  // Needed after each rebuild: the captions follow the new cells, and limits standing on the panel
  // follow the new bottom of the staves.
  LayOut();
}

void TPanelMeloDir::BuildVoiceStaves() {
  // The same column start as in LayOut, the table's right edge plus 30, with 100 more for the
  // voice names.
  const int right = TablePanel->geometry().right() + 30 + 100;
  const QColor background = palette().color(QPalette::Window);
  for (int v = 0; v < 4; ++v) {
    VoiceStaves[v] = staves::TStaffs::CreateSingle(this, g_meloUnitVoiceClefs[v], VoiceRowTop(v) + 12, 1, right, 7, 1,
                                                   0, 0, background, Qt::black);
    staves::TStaffs& system = *VoiceStaves[v];
    if (staves::TArmature* key = system.KeySignature(1)) {
      key->Frozen = 1;
      key->hide();
    }
    for (int cell = 1; cell <= system.CellCount(); ++cell) {
      // The cells of these rows take no notes; the rows serve to show and change the clefs.
      system.Staff(1, cell)->SetLocked(true);
      system.Staff(1, cell)->ClickMode = 0;
      if (staves::TAlteration* a = system.Staff(1, cell)->Alteration) a->NoMouse = 1;
    }
    if (staves::TCustomCle* clef = system.Clef(1)) {
      // The row number goes into the upper 16 bits, where the MsgClefClick handler looks for the
      // staff. Index 2 gives 3 << 16 = 196608, read back as staff 3, while the range system's tag
      // of 0 gives staff 0.
      clef->Tag = (v + 1) << 16;
      clef->setCursor(Qt::PointingHandCursor);
      clef->setToolTip(QStringLiteral("Cliquer sur la clé pour la modifier"));
    }
  }
  StackVoiceStaves();
}

// The rows lie closer than their controls are high: each row is raised above
// the one below it, so that no control of a lower row hides a clef or a line
// of the row above.
void TPanelMeloDir::StackVoiceStaves() {
  // Goes from the lowest row up, because the row raised last ends on top.
  for (int v = 3; v >= 0; --v)
    if (VoiceStaves[v]) VoiceStaves[v]->Raise();
}

// Gives 0 when there is no range system or the role is neither 2 nor 3.
int TPanelMeloDir::PickerPitch(int role) const {
  return RangeSystem && (role == 2 || role == 3) ? RangeSystem->NoteInCell(role - 1) : 0;
}

void TPanelMeloDir::Notify() {
  if (!building_) MarkCurrentCycleModified();
}

// The fixed pickers hold still and show their colour.
void TPanelMeloDir::ShowRangeNotes() {
  // Both cells of a role are updated on each staff, since in the pair system the note may stand on
  // either staff.
  if (!RangeSystem) return;
  for (int role = 2; role <= 3; ++role) {
    const bool fixed = role == 2 ? LowFixed : HighFixed;
    for (int s = 1; s <= RangeSystem->StaffCount(); ++s) {
      staves::TStaff* staff = RangeSystem->Staff(s, role - 1);
      staff->StaffSelected = fixed ? 1 : 0;
      staff->NoteColor = fixed ? FixedColour(role) : QColor(Qt::black);
      // The note's bitmap is prepared after the new colour is set and before the redraw.
      staff->PrepareNoteBitmap();
      staff->Redraw();
    }
  }
}

// The clefs the staves dialog left on the systems become the cycle's.
void TPanelMeloDir::ShowVoiceClefs() {
  // A clef kind below 2 is not taken over, so a missing clef cannot overwrite the stored one. With
  // two staves the range clef is left alone too, as that system has a fixed pair of clefs.
  for (int v = 0; v < 4; ++v)
    if (VoiceStaves[v] && VoiceStaves[v]->Clef(1) && VoiceStaves[v]->Clef(1)->ClefKind >= 2)
      g_meloUnitVoiceClefs[v] = VoiceStaves[v]->Clef(1)->ClefKind;
  if (RangeSystem && !twoStaves_ && RangeSystem->Clef(1) && RangeSystem->Clef(1)->ClefKind >= 2)
    RangeClef = RangeSystem->Clef(1)->ClefKind;
  StackVoiceStaves();
}

void TPanelMeloDir::ShowVoiceStaves(int voices) {
  // 2 voices: soprano and bass; 3: soprano, alto and bass; 4: all four.
  static const bool kShown[5][4] = {{false, false, false, false},
                                    {false, false, false, false},
                                    {true, false, false, true},
                                    {true, true, false, true},
                                    {true, true, true, true}};
  const int n = std::clamp(voices, 0, 4);
  for (int v = 0; v < 4; ++v) {
    if (VoiceStaves[v]) VoiceStaves[v]->SetVisible(kShown[n][v]);
    VoiceLabels[v]->setVisible(kShown[n][v]);
  }
}

// Takes over the voice count for the overlap buttons and the voice rows. With 3 voices only button
// 1 is enabled; with one voice none is, and no row shows. ReadOnly is read here, so it has to be
// set before this call.
void TPanelMeloDir::VoicesChosen(int voices) {
  VoiceCount = std::clamp(voices, 1, 4);
  for (int i = 0; i < 3; ++i) OverlapButtons[i]->setEnabled(!ReadOnly && i + 2 == voices);
  ShowVoiceStaves(voices);
}

// Gives each limit panel its host: the bar passed for its voice count, or this panel where the
// entry is null. An empty array therefore brings all four back.
void TPanelMeloDir::PlaceLimits(const std::array<QWidget*, 4>& hosts) {
  for (int v = 0; v < 4; ++v) {
    QWidget* host = hosts[v] ? hosts[v] : this;
    if (Limits[v]->parent() != host) {
      Limits[v]->setParent(host);
      Limits[v]->move(hosts[v] ? QPoint(160, 1) : QPoint(3, 0));
    }
    // Qt hides a widget when its parent changes, so it has to be shown again.
    Limits[v]->show();
  }
  LayOut();
}

// ---------------------------------------------------------------- range notes

MsgResult TPanelMeloDir::HandleMessage(uint32_t msg, WParam wParam, LParam lParam) {
  switch (msg) {
    case MsgStaffClick1: StaffClicked(lParam); return 0;
    case MsgStaffHover: StaffHover(wParam, lParam); return 0;
    case MsgClefClick: {
      // Read-only panels ignore clef clicks and, below, dialog results, so a dialog opened just to
      // look at the scale cannot change the cycle.
      if (ReadOnly) return 0;
      const int staff = static_cast<int>((lParam >> 16) & 0xFFFF);
      // The range system's clef changes only while it has one staff.
      if (staff == 0 && twoStaves_) return 0;
      if (OpenClefDialog) OpenClefDialog(*this, staff);
      update();
      return 0;
    }
    case MsgChildClosed:
      if (ReadOnly) return 0;
      // The mode comes in the upper half of lParam and the tonic in the lowest byte: 0x00020005
      // means mode 2, tonic 5. A zero lParam is ignored.
      if (wParam == 9 && lParam) {
        Mode = static_cast<uint8_t>((lParam >> 16) & 0xFFFF);
        Tonic = static_cast<uint8_t>(lParam & 0xFF);
        ScaleButton->Mode = Mode;
        ScaleButton->Tonic = Tonic;
        ScaleButton->SetCaption(ScaleButtonCaption(Tonic, Mode));
        Notify();
      } else if (wParam == 10 && lParam) {
        // Here lParam is the address of the scale record. It is copied at once, so the panel does
        // not depend on the sender's record afterwards.
        ScaleRecord = *reinterpret_cast<const TScaleRecord*>(lParam);
        Intervals.AllowScale(ScaleRecord);
        IntervalTable->ShowGroupState();
        Notify();
      } else if (wParam == 1190) {
        ShowVoiceClefs();
        if (VoiceCount > 1) ShowVoiceStaves(VoiceCount);
        Notify();
      }
      return 0;
    default: return TDirPanel::HandleMessage(msg, wParam, lParam);
  }
}

// Fixes or releases a range note. The lowest byte of lParam is the pitch and the next one the
// role: 0x033C is role 3, the high note, at pitch 60. Releasing a note keeps its value, and a
// pitch of 0 keeps it when fixing as well.
void TPanelMeloDir::StaffClicked(LParam lParam) {
  if (ReadOnly) return;
  const int role = static_cast<int>((lParam >> 8) & 0xFF);
  if (role != 2 && role != 3) return;
  const int pitch = static_cast<int>(lParam & 0xFF);
  Beep();
  if (role == 2) {
    LowFixed = !LowFixed;
    if (LowFixed && pitch > 0) LowNote = static_cast<uint8_t>(pitch);
  } else {
    HighFixed = !HighFixed;
    if (HighFixed && pitch > 0) HighNote = static_cast<uint8_t>(pitch);
  }
  IntervalsFollowRange();
  ShowRangeNotes();
  Notify();
}

void TPanelMeloDir::IntervalsFollowRange() {
  // The range narrows the intervals only when both ends are fixed; with one of them loose there is
  // no settled range. The scale is applied after either branch, as the flags have just been set
  // anew.
  if (LowFixed && HighFixed) Intervals.RangeToIntervals(LowNote, HighNote);
  else Intervals.AllIntervals();
  Intervals.AllowScale(ScaleRecord);
  IntervalTable->ShowGroupState();
}

// Lets a loose range note follow the pointer. The staff number comes from the upper part of
// staffId and is clamped to the staves that exist; a fixed note does not move.
void TPanelMeloDir::StaffHover(WParam staffId, LParam lParam) {
  if (ReadOnly || !RangeSystem) return;
  const int role = static_cast<int>(lParam & 0xFF);
  if (role != 2 && role != 3) return;
  if ((role == 2 && LowFixed) || (role == 3 && HighFixed)) return;
  // The staff reports before it draws: the pitch is that of the pointer's
  // position on it.
  const int staffNumber = std::clamp(static_cast<int>(staffId >> 8), 1, RangeSystem->StaffCount());
  const staves::TStaff* staff = RangeSystem->Staff(staffNumber, role - 1);
  const int pitch = staves::StaffPositionToNote(staff->Position, staff);
  // Pitches outside 21 to 108, the keys of a piano, are dropped and the note keeps its last value.
  if (pitch < 21 || pitch > 108) return;
  (role == 2 ? LowNote : HighNote) = static_cast<uint8_t>(pitch);
  // Also true of a negative difference, so notes that would cross are handled below as well.
  if (HighNote - LowNote > 2) return;
  // At least three semitones between the two notes: the moving picker
  // pushes the other one two staff steps away, or stops two steps from it
  // when that one is fixed.
  const int other = role == 2 ? 3 : 2;
  const bool otherFixed = role == 2 ? HighFixed : LowFixed;
  // Moving the low note to 83 with a loose high note at 84 pushes the high one two steps above 83,
  // by plain letters to 86. If 84 is fixed, the low note is the one placed, two steps below 84, at
  // 81. Both cases end 3 semitones apart.
  const int from = otherFixed ? (other == 2 ? LowNote : HighNote) : pitch;
  const int towards = (otherFixed ? role : other) == 3 ? 2 : -2;
  const int moved = otherFixed ? role : other;
  const int placed = StepsFrom(from, towards, staffNumber);
  RangeSystem->PlaceNote(placed, moved - 1);
  (moved == 2 ? LowNote : HighNote) = static_cast<uint8_t>(placed);
}

// The note `steps` staff steps above `note` (below when negative), read on the
// range staff that shows the pointer.
int TPanelMeloDir::StepsFrom(int note, int steps, int staffNumber) const {
  const staves::TStaff* staff = RangeSystem->Staff(staffNumber, 1);
  int8_t accidental = 0;
  const int position = staves::NoteToStaffPosition(note, RangeSystem->KeySignature(staffNumber), staff, accidental);
  // Positions grow downwards; a note off the staff's positions falls back on
  // the plain letter count.
  if (position <= 0 || position - steps <= 0 || position - steps >= staff->PositionCount)
    return MeloStaffStep(note, steps);
  // Going up means a smaller position, hence the minus: 2 steps above position 12 is position 10.
  return staves::StaffPositionToNote(position - steps, staff);
}

// ---------------------------------------------------------------- intervals, system, lines

void TPanelMeloDir::EditIntervals() {
  if (ReadOnly) return;
  Beep();
  Intervals.CloseWiderThan(LowNote, HighNote);
  // Taken after CloseWiderThan, so that only what the dialog changes counts as a difference, not
  // what the range has done.
  const TFlags25 before = Intervals.Selected;
  const int result = OpenIntervalDialog ? OpenIntervalDialog(*this) : 0;
  IntervalTable->ShowGroupState();
  Beep();
  // Three conditions must hold: the selection differs, the dialog was applied, and the cycle is a
  // stored one.
  if (Intervals.Selected != before && result > 3 && State == StateStored) MarkModified();
}

void TPanelMeloDir::ScaleButtonClick() {
  // The choice itself arrives as MsgChildClosed 9 and 10 in HandleMessage; the caption is then
  // read from the button's own mode and tonic.
  if (OpenScaleDialog) OpenScaleDialog(*this);
  ScaleButton->SetCaption(ScaleButtonCaption(ScaleButton->Tonic, ScaleButton->Mode));
}

void TPanelMeloDir::SystemChanged() {
  if (building_ || ReadOnly) return;
  // The dialog was given a pointer to a staff system, and the range system is about to be
  // destroyed.
  if (ClefDialog) ClefDialog->close();
  const bool two = SystemTwo->isChecked();
  twoStaves_ = two;
  RangeClef = kMeloTrebleClef;
  // Changing the number of staves starts the range afresh, from 57 to 84 with both notes loose.
  // The fields are reset before the rebuild because BuildRangeSystem places the notes from them.
  LowNote = 57;
  HighNote = 84;
  LowFixed = HighFixed = false;
  BuildRangeSystem();
  IntervalsFollowRange();
  ShowRangeNotes();
  MarkCurrentCycleModified();
}

void TPanelMeloDir::RebuildRangeSystem() { BuildRangeSystem(); }

// The ledger lines are fixed when a staff system is created, so new counts need a rebuild.
// LoadCycle sets the spin boxes with building_ on and rebuilds once itself.
void TPanelMeloDir::LinesChanged() {
  if (building_) return;
  LinesDown = static_cast<uint8_t>(LinesDownEdit->value());
  LinesUp = static_cast<uint8_t>(LinesUpEdit->value());
  RebuildRangeSystem();
  Notify();
}

void TPanelMeloDir::OverlapClicked(int index) {
  TOverlapButton* b = OverlapButtons[index];
  if (!OpenOverlapDialog) return;
  const int result = OpenOverlapDialog(b->Overlap(), b->Voices(), ReadOnly);
  // Results outside 1 to 11 leave the overlap as it is, and read-only mode drops the result
  // altogether. A result of 4 becomes overlap 3, shown as 30 %.
  if (ReadOnly || result < 1 || result > 11) return;
  b->SetOverlap(result - 1);
  g_meloUnitOverlaps[index] = static_cast<uint8_t>(result - 1);
  Notify();
}

// ---------------------------------------------------------------- the cycle

void TPanelMeloDir::LoadCycle(const TMeloCycleState& s) {
  // Setting the controls below would otherwise mark the cycle modified and rebuild the range
  // system for each spin box.
  building_ = true;
  twoStaves_ = s.TwoStaves;
  (s.TwoStaves ? SystemTwo : SystemOne)->setChecked(true);
  RangeClef = s.RangeClef;
  g_meloUnitVoiceClefs = s.VoiceClefs;
  LowNote = s.LowNote;
  HighNote = s.HighNote;
  LowFixed = s.LowFixed;
  HighFixed = s.HighFixed;
  Mode = s.Mode;
  Tonic = s.Tonic;
  ScaleButton->Mode = Mode;
  ScaleButton->Tonic = Tonic;
  ScaleButton->SetCaption(ScaleButtonCaption(Tonic, Mode));
  // The scale record is derived from the mode and must be ready before AllowScale uses it.
  GetScaleDegrees(Mode, ScaleRecord);
  Intervals.AllowScale(ScaleRecord);
  Intervals.SelectMask(s.ISelect);
  Intervals.CloseWiderThan(LowNote, HighNote);
  // Comes after the scale, the mask and the range have been applied, since it combines the
  // resulting flags.
  for (int n = 1; n <= 24; ++n) Intervals.Usable[n] = Intervals.Selected[n] && Intervals.Allowed[n];
  IntervalTable->ShowGroupState();
  StartEdit->SetValueText(s.StartNotes);
  FinalEdit->SetValueText(s.FinalNotes);
  LinesDown = s.LinesDown;
  LinesUp = s.LinesUp;
  LinesDownEdit->setValue(LinesDown);
  LinesUpEdit->setValue(LinesUp);
  g_meloUnitOverlaps = s.Overlaps;
  for (int i = 0; i < 3; ++i) OverlapButtons[i]->SetOverlap(s.Overlaps[i]);
  TempoEdit->SetValueText(s.Tempo);
  for (int v = 0; v < 4; ++v) {
    Limits[v]->FillChoices();
    if (s.Limits[v].On) Limits[v]->SetLimit(s.Limits[v].Count, s.Limits[v].Time);
    else Limits[v]->Reset();
  }
  // Stands after the clef, the notes, their fixed flags and the ledger lines, which the new system
  // reads. The voice rows are kept and only get new clefs.
  BuildRangeSystem();
  for (int v = 0; v < 4; ++v) VoiceStaves[v]->ReplaceClef(g_meloUnitVoiceClefs[v], 1);
  StackVoiceStaves();
  // A state with no voice count leaves the voice rows and overlap buttons as they were.
  if (s.Voices >= 1) VoicesChosen(s.Voices);
  building_ = false;
}

// Collects the cycle from fields and controls without changing the panel. The voice count is the
// caller's, and the four limits are all read, whichever count is chosen.
TMeloCycleState TPanelMeloDir::CycleState(int voices) const {
  TMeloCycleState s;
  s.Voices = voices;
  s.TwoStaves = twoStaves_;
  s.RangeClef = RangeClef;
  s.VoiceClefs = g_meloUnitVoiceClefs;
  s.LowNote = LowNote;
  s.HighNote = HighNote;
  s.LowFixed = LowFixed;
  s.HighFixed = HighFixed;
  s.StartNotes = static_cast<uint8_t>(StartEdit->GetValue());
  s.FinalNotes = static_cast<uint8_t>(FinalEdit->GetValue());
  s.Mode = Mode;
  s.Tonic = Tonic;
  s.ISelect = Intervals.Mask();
  for (int i = 0; i < 3; ++i) s.Overlaps[i] = static_cast<uint8_t>(OverlapButtons[i]->Overlap());
  s.LinesUp = LinesUp;
  s.LinesDown = LinesDown;
  s.Tempo = static_cast<uint16_t>(TempoEdit->GetValue());
  for (int v = 0; v < 4; ++v) {
    const TPanelTimeLimit* l = Limits[v];
    s.Limits[v] = {l->LimitOn(), l->Kind(), l->Number(), l->Duration()};
  }
  return s;
}

// ---------------------------------------------------------------- frame

void TPanelMeloDir::SetReadOnly(bool readOnly) {
  TDirPanel::SetReadOnly(readOnly);
  EditLink->setVisible(!readOnly);
  SystemGroup->setEnabled(!readOnly);
  StartEdit->setEnabled(!readOnly);
  FinalEdit->setEnabled(!readOnly);
  LinesDownEdit->setEnabled(!readOnly);
  LinesUpEdit->setEnabled(!readOnly);
  TempoEdit->setEnabled(!readOnly);
  for (TPanelTimeLimit* l : Limits) l->SetReadOnly(readOnly);
  // Brings the limits onto the panel itself. Ending read-only mode does not send them back to the
  // bars; that takes another PlaceLimits call with hosts.
  if (readOnly) PlaceLimits({});
  if (RangeSystem)
    for (int s = 1; s <= RangeSystem->StaffCount(); ++s)
      for (int cell = 1; cell <= 2; ++cell) {
        staves::TStaff* staff = RangeSystem->Staff(s, cell);
        staff->PointerLocked = readOnly ? 1 : 0;
        staff->ClickMode = readOnly ? 0 : 2;
      }
}

void TPanelMeloDir::EmitReplicas() {
  if (Replicate) Replicate();
}

// A chosen voice count is all that completeness asks for. Without a ChosenVoices callback the
// cycle counts as incomplete.
void TPanelMeloDir::CheckComplete() { Complete = ChosenVoices && ChosenVoices() >= 1; }

void TPanelMeloDir::ShowAsAdded() {
  // BuildRangeSystem takes its background from this palette, so a range system rebuilt later keeps
  // the colour. Systems that already exist hold their own and are recoloured one by one.
  MeloPanelColour(this, QPalette::Window, kMeloPanelAdded);
  if (RangeSystem) RangeSystem->SetColor(kMeloPanelAdded);
  for (auto& system : VoiceStaves) system->SetColor(kMeloPanelAdded);
  update();
}

void TPanelMeloDir::ShowAsModified() {
  MeloPanelColour(this, QPalette::Window, kMeloPanelWhite);
  if (RangeSystem) RangeSystem->SetColor(kMeloPanelWhite);
  for (auto& system : VoiceStaves) system->SetColor(kMeloPanelWhite);
  update();
}

}  // namespace vocaris::plancraft
