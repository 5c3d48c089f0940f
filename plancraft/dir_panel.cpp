/*
 * Holds the common base of the cycle panels and the interval groups placed in them. A click on an
 * interval box travels up as window messages: the box tells its TGroupChechBox, which updates the
 * selection and sends the new count to its TPanelGroup. The change itself is reported through the
 * global current panel, which marks its title as modified. Each receiver registers its window on
 * creation and unregisters it on destruction, so that the messages can reach it.
 */
#include "plancraft/dir_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

#include "plancraft/interval_select_dialog.h"
#include "foundation/numbers.h"
#include "platform/dialogs.h"
#include "platform/window_messages.h"

namespace vocaris::plancraft {

namespace {

// A QPointer, so it falls back to null by itself if the panel is destroyed.
QPointer<TDirPanel> g_currentCyclePanel;

QFont DirPanelFont(int pixelHeight, bool bold = false) {
  QFont f(QStringLiteral("Liberation Sans"));
  // The floor of 7 keeps text legible in small panels and avoids a zero or negative pixel size,
  // which Qt refuses.
  f.setPixelSize(std::max(7, pixelHeight));
  f.setBold(bold);
  return f;
}

void DirPanelColours(QWidget* w, const QColor& background, const QColor& text) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, background);
  p.setColor(QPalette::WindowText, text);
  w->setPalette(p);
}

// A magnifying glass.
QIcon DirPanelZoomIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0xFF, 0xFF, 0xCC), 6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(21, 21), QPointF(29, 29));
  p.setBrush(QColor(160, 200, 255, 160));
  p.setPen(QPen(QColor(0xFF, 0xFF, 0xCC), 4));
  p.drawEllipse(QPointF(13, 13), 10, 10);
  return QIcon(pixmap);
}

}  // namespace

void SetCurrentCyclePanel(TDirPanel* panel) { g_currentCyclePanel = panel; }
TDirPanel* CurrentCyclePanel() { return g_currentCyclePanel.data(); }

// Does nothing without a current panel or when it is read-only, so the groups can call it after
// any change without checking.
void MarkCurrentCycleModified() {
  if (TDirPanel* panel = g_currentCyclePanel.data(); panel && !panel->ReadOnly) panel->MarkModified();
}

// ---------------------------------------------------------------- TDirPanel

TDirPanel::TDirPanel(QWidget* owner) : QFrame(owner) {
  setAutoFillBackground(true);
  RegisterWindow(this);
}

TDirPanel::~TDirPanel() {
  UnregisterWindow(HandleOf(this));
  // At this point the QPointer still holds the panel, as QObject's destructor has not run yet.
  // Clearing it here keeps others from reaching a half-destroyed panel.
  if (g_currentCyclePanel == this) g_currentCyclePanel = nullptr;
}

// Keeps the raw text with its carriage returns, and gives the label a copy with line breaks.
// Without a title room the label simply takes its natural size; with one, the font shrinks until
// the text fits.
void TDirPanel::SetTitleText(const QString& text) {
  titleText_ = text;
  if (!TitleLabel) return;
  QString shown = text;
  TitleLabel->setText(shown.replace(QLatin1Char('\r'), QLatin1Char('\n')));
  if (titleRoom_.isEmpty()) {
    TitleLabel->adjustSize();
    return;
  }
  QFont font = TitleLabel->font();
  // The starting size is remembered once, before any shrinking. Each new title starts again from
  // it, so a short title after a long one gets its full size back.
  if (titlePixelSize_ == 0) titlePixelSize_ = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
  const int flags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
  // Tries one pixel less each time, down to 10. If even 10 is too large, that size is kept and the
  // label's height is cut to the room.
  for (int size = titlePixelSize_; size >= 10; --size) {
    font.setPixelSize(size);
    const QRect need = QFontMetrics(font).boundingRect(QRect(0, 0, titleRoom_.width(), 10000), flags, shown);
    if (need.width() <= titleRoom_.width() && need.height() <= titleRoom_.height()) break;
  }
  TitleLabel->setFont(font);
  TitleLabel->setWordWrap(true);
  TitleLabel->setGeometry(titleRoom_.x(), titleRoom_.y(), titleRoom_.width(),
                          std::min(titleRoom_.height(), TitleLabel->heightForWidth(titleRoom_.width())));
}

void TDirPanel::SetTitleRoom(const QRect& room) {
  // An unchanged room needs no new fitting, which would measure the text at several sizes.
  if (room == titleRoom_) return;
  titleRoom_ = room;
  SetTitleText(titleText_);
}

// Acts only on a stored cycle, and then changes the state, so a second call adds no second mark.
// The title "Gammes" becomes "Gammes" with "modifié" on the line below, and CycleName is left as
// it was.
void TDirPanel::MarkModified() {
  if (!TitleLabel || ReadOnly || State != StateStored) return;
  SetTitleText(titleText_ + QStringLiteral("\rmodifié"));
  State = StateChanged;
  if (OnModified) OnModified();
  ShowAsModified();
  InCurriculum = false;
}

// The title is set to the plain name, so a "modifié" line disappears with the old text.
void TDirPanel::CycleSaved(const QString& name) {
  SetTitleText(name);
  CycleName = name;
}

void TDirPanel::SetTempo(int value) {
  if (!TempoEdit) return;
  TempoEdit->SetValueText(value);
  TempoEdit->update();
}

void TDirPanel::StripTitleMark() {
  const int at = titleText_.indexOf(QLatin1Char('\r'));
  if (at < 0) return;
  QString t = titleText_;
  t.remove(at, 10);
  SetTitleText(t);
}

MsgResult TDirPanel::HandleMessage(uint32_t msg, WParam, LParam lParam) {
  // The message carries the address of a QString, which is read during the call and must stay
  // alive until the sender gets control back.
  if (msg == MsgCycleSaved && lParam) CycleSaved(*reinterpret_cast<const QString*>(lParam));
  return 0;
}

// ---------------------------------------------------------------- TCDCheckBox

QString IntervalBoxName(int interval) {
  static const char* const kNames[] = {
      "2nde min",   "2nde Maj",  "3rce min",   "3rce Maj",  "4rte juste", "Triton",    "5nte juste",  "6xte min",
      "6xte Maj",   "7ème min",  "7ème Maj",   "8ave juste", "9ème min",  "9ème Maj",  "10ème min",   "10ème Maj",
      "11ème juste", "11 Aug,12 dim", "12ème juste", "13ème min", "13ème Maj", "14ème min", "14ème Maj", "15ème juste"};
  // Intervals count semitones from 1, the table from 0: 12 gives the octave at index 11. Outside 1
  // to 24 the name is empty.
  return interval >= 1 && interval <= 24 ? QString::fromUtf8(kNames[interval - 1]) : QString();
}

TCDCheckBox::TCDCheckBox(int index, QWidget* parent)
    : QCheckBox(IntervalBoxName(index), parent), Index(static_cast<uint8_t>(index)) {}

void TCDCheckBox::nextCheckState() {
  // An unmanaged box can't be changed by the user: each click puts the locked state back.
  if (!Managed) {
    setChecked(LockedState);
    return;
  }
  QCheckBox::nextCheckState();
  // The group hears of the click after the box has toggled, and may tick it again. LockedState is
  // therefore read only after the message returns.
  if (QObject* p = parent()) SendWindowMessage(HandleOf(p), MsgIntervalBoxClick, Index, 0);
  LockedState = isChecked();
}

void TCDCheckBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // The right button is handled on press and not passed to QCheckBox, so it doesn't toggle the
    // box as a plain click.
    if (QObject* p = parent()) SendWindowMessage(HandleOf(p), MsgIntervalBoxRightClick, Index, 0);
    return;
  }
  QCheckBox::mousePressEvent(event);
}

// ---------------------------------------------------------------- TGroupChechBox

TGroupChechBox::TGroupChechBox(QWidget* parent, int count)
    : QGroupBox(QStringLiteral("Intervalles sélectionnés"), parent), Count(count == 0 ? 12 : count) {
  RegisterWindow(this);
  for (int i = 1; i <= Count; ++i) {
    auto* box = new TCDCheckBox(i, this);
    box->show();
    Boxes << box;
  }
}

TGroupChechBox::~TGroupChechBox() { UnregisterWindow(HandleOf(this)); }

int TGroupChechBox::CheckedCount() const {
  int n = 0;
  for (const TCDCheckBox* b : Boxes) n += b->isChecked() ? 1 : 0;
  return n;
}

// Runs after the box has toggled. Selection is indexed by interval from 1, while Boxes starts at
// 0.
void TGroupChechBox::BoxClicked(int n) {
  if (n < 1 || n > Count) return;
  if (Allowed && !(*Allowed)[n]) return;
  TCDCheckBox* box = Boxes[n - 1];
  // At least two intervals stay ticked. With two ticked, clearing one leaves a count of 1, so the
  // box is ticked again and nothing is reported; with three, clearing one leaves 2 and is
  // accepted.
  if (CheckedCount() < 2 && !box->isChecked()) {
    box->setChecked(true);
    box->LockedState = true;
    return;
  }
  if (Selection) (*Selection)[n] = box->isChecked() ? 1 : 0;
  if (QObject* p = parent()) SendWindowMessage(HandleOf(p), MsgOpenIntervalCount, CheckedCount(), 0);
  MarkCurrentCycleModified();
}

// Toggles every enabled box from n to the last, each through the ordinary click path, so the
// minimum of two still holds. With 12 boxes ticked, a right click on 5 leaves 1 to 4; a right
// click on 1 clears 1 to 10, then 11 and 12 refuse to go.
void TGroupChechBox::BoxRightClicked(int n) {
  for (int i = std::max(1, n); i <= Count; ++i)
    if (Boxes[i - 1]->isEnabled()) Boxes[i - 1]->click();
  if (QObject* p = parent()) SendWindowMessage(HandleOf(p), MsgOpenIntervalCount, CheckedCount(), 0);
  MarkCurrentCycleModified();
}

// Copies the selection to the boxes without sending messages, so loading a cycle doesn't mark it
// as modified. An interval that is not allowed appears unticked, but its entry in Selection is
// kept.
void TGroupChechBox::ShowGroupStates() {
  if (!Selection) return;
  for (int i = 1; i <= Count; ++i) {
    TCDCheckBox* box = Boxes[i - 1];
    const bool allowed = !Allowed || (*Allowed)[i];
    box->setChecked((*Selection)[i] && allowed);
    box->LockedState = box->isChecked();
    if (Allowed) box->setEnabled(allowed);
  }
}

// Two columns, with the first half of the intervals on the left. At a width of 280, rows are 20
// high and start at 28, and box 7 of 12 opens the right column at 150. The height follows from the
// lowest box, so only the width is given.
void TGroupChechBox::LayOut(int w) {
  const int boxHeight = std::max(14, static_cast<int>(Round(w / 14.0)));
  setFont(DirPanelFont(std::max(9, boxHeight * 3 / 5), true));
  const int half = Count / 2;
  const int top = static_cast<int>(Round(boxHeight * 1.4));
  const int leftColumn = static_cast<int>(Round(w / 25.9));
  const int rightColumn = static_cast<int>(Round(w / 1.866));
  int bottom = top;
  for (int i = 1; i <= Count; ++i) {
    TCDCheckBox* box = Boxes[i - 1];
    box->setFont(DirPanelFont(std::max(8, boxHeight * 11 / 20)));
    const int row = i <= half ? i - 1 : i - half - 1;
    box->setGeometry(i <= half ? leftColumn : rightColumn, top + row * boxHeight, w / 2 - leftColumn, boxHeight);
    bottom = std::max(bottom, box->geometry().bottom());
  }
  resize(w, bottom + boxHeight / 2);
}

MsgResult TGroupChechBox::HandleMessage(uint32_t msg, WParam wParam, LParam) {
  if (msg == MsgIntervalBoxClick) BoxClicked(static_cast<int>(wParam));
  else if (msg == MsgIntervalBoxRightClick) BoxRightClicked(static_cast<int>(wParam));
  return 0;
}

// ---------------------------------------------------------------- TPanelGroup

TPanelGroup::TPanelGroup(QWidget* owner, uint8_t form, const TFlags25& record, int width, int height)
    : QFrame(owner), Form(form) {
  RegisterWindow(this);
  // The group starts hidden, so whoever creates it has to show it.
  hide();
  setAutoFillBackground(true);
  DirPanelColours(this, QColor(0, 0, 0xA0), QColor(0xFF, 0xFF, 0xCC));
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
  // Intervals 1 to 12 start open. Index 0 stands for no interval, and 13 to 24 lie beyond what a
  // group offers, so they stay 0.
  Selection.fill(1);
  Selection[0] = 0;
  for (int i = 13; i <= 24; ++i) Selection[i] = 0;
  title_ = form == FormTable ? QStringLiteral("Groupe de progression  ") : QStringLiteral("Groupe préparatoire  ");
  TitleLabel = new QLabel(title_, this);
  OpenLabel = new QLabel(QStringLiteral(" intervalles ouverts"), this);
  CountLabel = new QLabel(QStringLiteral("12"), this);
  if (form == FormTable) {
    for (int i = 1; i <= 12; ++i) Selection[i] = record[i] ? 1 : 0;
    Table = new TTableauGroup(this, 12);
    // The table works directly on this panel's Selection and count label, so both must live as
    // long as the table does.
    Table->Selection = &Selection;
    Table->CountLabel = CountLabel;
    for (int i = 1; i <= 12; ++i) Table->OwnCopy[i] = Selection[i];
    Table->Changed = [] { MarkCurrentCycleModified(); };
    for (int i = 1; i <= 12; ++i)
      if (!record[i]) Table->CloseInterval(i);
    // Written after the closing loop, so that the label gives the number of intervals left open.
    CountLabel->setText(QString::number(Table->OpenCount()));
    ZoomButton = new QToolButton(this);
    ZoomButton->setIcon(DirPanelZoomIcon());
    ZoomButton->setToolTip(QStringLiteral("Cick : Vue agrandie"));
    ZoomButton->setAutoRaise(true);
    connect(ZoomButton, &QToolButton::clicked, this, [this] { ZoomClick(); });
  } else {
    Boxes = new TGroupChechBox(this);
    Boxes->Selection = &Selection;
    // The boxes start ticked, in step with the default Selection. `record` is not read in this
    // form; SetFromWord loads a stored group.
    for (TCDCheckBox* b : Boxes->Boxes) {
      b->LockedState = true;
      b->setChecked(true);
      b->Managed = true;
    }
    DirPanelColours(Boxes, QColor(0, 0, 0xA0), QColor(0xFF, 0xFF, 0xCC));
    Boxes->show();
  }
  resize(width, height);
}

TPanelGroup::~TPanelGroup() { UnregisterWindow(HandleOf(this)); }

void TPanelGroup::SetNumber(int n) { TitleLabel->setText(title_ + QString::number(n)); TitleLabel->adjustSize(); }

void TPanelGroup::ShowOpenCount(int n) { CountLabel->setText(QString::number(n)); }

// Gives the height the boxes will need, using the same rounding as resizeEvent and LayOut, so a
// change there must be repeated here. A width of 284 gives rows of 20, label lines of 32 and a
// total of 236. The table form returns 0, as it fills whatever height it is given.
int TPanelGroup::PreferredHeight(int width) const {
  if (!Boxes) return 0;
  const int boxHeight = std::max(14, static_cast<int>(Round((width - 4) / 14.0)));
  const int label = std::clamp(static_cast<int>(Round(width * 0.045)), 9, 18) * 5 / 2;
  return 4 + 2 * label + 4 + static_cast<int>(Round(boxHeight * 1.4)) + (Boxes->Count / 2) * boxHeight + boxHeight / 2 + 6;
}

int TPanelGroup::OpenCount() const { return Table ? Table->OpenCount() : Boxes->CheckedCount(); }

void TPanelGroup::SetFromWord(uint16_t word) {
  // Selection is filled first, since both refresh calls below draw from it.
  Mask12ToFlags(word, Selection);
  if (Table) {
    Table->ShowGroupState();
  } else {
    Boxes->ShowGroupStates();
    // Setting the boxes by code sends no count message, so the label is written here.
    ShowOpenCount(Boxes->CheckedCount());
  }
}

// The table only gets a flag and stays enabled, so its zoom button still opens the enlarged view,
// which receives the same flag.
void TPanelGroup::SetReadOnly(bool readOnly) {
  if (Table) Table->ReadOnly = readOnly;
  if (Boxes) Boxes->setEnabled(!readOnly);
}

void TPanelGroup::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  const int w = width(), h = height();
  if (Table) {
    const QFont f = DirPanelFont(std::clamp(static_cast<int>(Round(w * 0.045)), 9, 18), true);
    for (QLabel* l : {TitleLabel, OpenLabel, CountLabel}) {
      l->setFont(f);
      l->adjustSize();
    }
    // Each position is taken from the label placed before it, after adjustSize, so the order of
    // these steps matters: title, count, text beside it, then the table in the remaining height.
    TitleLabel->move(6, static_cast<int>(Round(h * 0.03)));
    const int countTop = TitleLabel->geometry().bottom() + 2;
    CountLabel->move(6, countTop);
    OpenLabel->move(CountLabel->geometry().right() + 1, countTop);
    const int side = CountLabel->height();
    ZoomButton->setGeometry(w - 2 * side, countTop, side, side);
    ZoomButton->setIconSize(QSize(side, side));
    const int tableTop = OpenLabel->geometry().bottom() + 4;
    Table->move(0, tableTop);
    Table->LayOut(w - 2, h - tableTop - 2);
  } else {
    const QFont f = DirPanelFont(std::clamp(static_cast<int>(Round(w * 0.045)), 9, 18), true);
    for (QLabel* l : {TitleLabel, OpenLabel, CountLabel}) {
      l->setFont(f);
      l->adjustSize();
    }
    TitleLabel->move(4, static_cast<int>(Round(h * 0.01)) + 2);
    const int countTop = TitleLabel->geometry().bottom() + 2;
    CountLabel->move(4, countTop);
    OpenLabel->move(CountLabel->geometry().right() + 1, countTop);
    // The boxes get only a width and choose their own height, unlike the table above.
    Boxes->move(2, OpenLabel->geometry().bottom() + 4);
    Boxes->LayOut(w - 4);
  }
}

void TPanelGroup::ZoomClick() {
  if (!Table) return;
  Beep();
  // Both copies are brought to 0 and 1 before they are compared, so only an interval opened or
  // closed counts as a change, not a different non-zero value.
  const TFlags25 before = FlagsToOneZero(Selection);
  // One octave from middle C in the major scale: every interval up to the
  // octave can be chosen.
  TFlags25 availability;
  availability.fill(1);
  // The two notes are packed in one word, the upper one, 72, in the high byte and the lower one,
  // 60, in the low byte.
  const bool applied = SelectIntervals(this, static_cast<uint16_t>(72 * 256 + 60), 1, Selection, availability,
                                       Table->ReadOnly);
  Selection = FlagsToOneZero(Selection);
  // The table and label are refreshed even when the dialog was cancelled, but the cycle is marked
  // only when a change was applied.
  Table->ShowGroupState();
  ShowOpenCount(Table->OpenCount());
  if (applied && Selection != before) MarkCurrentCycleModified();
  Beep();
}

MsgResult TPanelGroup::HandleMessage(uint32_t msg, WParam wParam, LParam) {
  // Sent by the TGroupChechBox after an accepted click, with the number of ticked boxes as wParam.
  if (msg == MsgOpenIntervalCount) ShowOpenCount(static_cast<int>(wParam));
  return 0;
}

}  // namespace vocaris::plancraft
