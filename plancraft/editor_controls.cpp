/*
 * Builds the editor's small controls in Qt widgets: a bevelled push button with a caption label, a
 * larger-lettered variant that sizes itself against a shared reference widget, a bounded number
 * field with arrows, and a panel that limits a session by count or by duration. Mouse events on
 * the button or its label meet in the same press and release methods, which repaint the bevel and
 * call the click callback. The number field corrects text above its maximum while it is typed and
 * text below its minimum when editing ends. The limit panel keeps its number and its duration (a
 * fraction of a day) apart from its widgets, and a loading flag stops values set by the program
 * from being reported as edits.
 */
#include "plancraft/editor_controls.h"

#include <QGuiApplication>
#include <QIntValidator>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "foundation/numbers.h"

namespace vocaris::plancraft {

namespace {

// The control every TMelo_Bouton sizes itself against: the owner given to
// the most recent one created.
QWidget* g_meloBoutonReference = nullptr;

// Zero or a negative width asks for the primary screen's width; 1024 stands in when Qt reports no
// screen.
int ControlsScreenWidth(int given) {
  if (given > 0) return given;
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().width() : 1024;
}

int ControlsRound(double v) { return static_cast<int>(Round(v)); }

// The floor of 6 pixels keeps the size valid, since Qt refuses a pixel size of zero or less.
QFont ControlsArial(int pixelHeight, bool bold) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(std::max(6, pixelHeight));
  f.setBold(bold);
  return f;
}

}  // namespace

// ---------------------------------------------------------------- TLabelB

TLabelB::TLabelB(TBouton* owner, QWidget* parent) : QLabel(parent), owner_(owner) {}

// The label covers nearly the whole button and so receives the clicks; it passes them on,
// otherwise just the thin bevel would respond.
void TLabelB::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) owner_->PressLeft();
}

void TLabelB::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) owner_->ReleaseLeft();
}

// ---------------------------------------------------------------- TBouton

TBouton::TBouton(QWidget* owner, int screenWidth) : QFrame(owner) {
  resize(113, 33);
  setAutoFillBackground(true);
  caption_ = new TLabelB(this, this);
  caption_->setAlignment(Qt::AlignCenter);
  // The caption height follows the screen: at 1024 wide, 0.025 * 1024 = 25.6, so 26 pixels.
  const int height = ControlsRound(0.025 * ControlsScreenWidth(screenWidth));
  SetCaption(QString(), QStringLiteral("Liberation Sans"), height, true, palette().color(QPalette::Window), 1, 1);
}

void TBouton::SetCaption(const QString& text, const QString& fontName, int fontHeight, bool bold,
                         const QColor& colour, int left, int top) {
  QFont f(fontName);
  f.setPixelSize(std::max(6, fontHeight));
  f.setBold(bold);
  caption_->setFont(f);
  caption_->setText(text);
  QPalette p = caption_->palette();
  p.setColor(QPalette::WindowText, colour);
  caption_->setPalette(p);
  // This inset lasts until the next resize event, which lays the caption out again from
  // bevelWidth_. The floor of 1 keeps the size positive on a tiny button.
  caption_->setGeometry(left, top, std::max(1, width() - 2 * left), std::max(1, height() - 2 * top));
}

void TBouton::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  caption_->setGeometry(bevelWidth_, bevelWidth_, std::max(1, width() - 2 * bevelWidth_),
                        std::max(1, height() - 2 * bevelWidth_));
}

void TBouton::PressLeft() {
  raised_ = true;
  update();
}

// raised_ is cleared before Clicked runs. One release can arrive twice, from the label and then
// from the frame when QLabel leaves the event unaccepted; the second call finds raised_ false, so
// Clicked runs once per press.
void TBouton::ReleaseLeft() {
  const bool wasPressed = raised_;
  raised_ = false;
  update();
  if (wasPressed && Clicked) Clicked();
}

void TBouton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) PressLeft();
}

void TBouton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) ReleaseLeft();
}

void TBouton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.fillRect(r, palette().color(QPalette::Window));
  const QColor light = palette().color(QPalette::Window).lighter(160);
  const QColor dark = palette().color(QPalette::Window).darker(180);
  // Pressed: the light falls on the top and left edges; released: the reverse.
  const QColor topLeft = raised_ ? light : dark;
  const QColor bottomRight = raised_ ? dark : light;
  // Each pass draws a one-pixel rectangle one step further in. On a 113-pixel width the right edge
  // is at x = 112, then 111, then 110. The bottom and right lines come last and so own the corners
  // they share with the other two.
  for (int i = 0; i < bevelWidth_; ++i) {
    p.setPen(topLeft);
    p.drawLine(i, i, r.width() - 1 - i, i);
    p.drawLine(i, i, i, r.height() - 1 - i);
    p.setPen(bottomRight);
    p.drawLine(i, r.height() - 1 - i, r.width() - 1 - i, r.height() - 1 - i);
    p.drawLine(r.width() - 1 - i, i, r.width() - 1 - i, r.height() - 1 - i);
  }
}

// ---------------------------------------------------------------- TMelo_Bouton

int TMelo_Bouton::FontHeightForScreen(int screenWidth) {
  // Between 400 and 700 the letters are smaller: 113 * 0.12 = 13.56 gives 14 pixels, against 113 *
  // 0.159 = 17.97, so 18, elsewhere. 113 is the button's initial width.
  return screenWidth < 400 || screenWidth > 700 ? ControlsRound(113 * 0.159) : ControlsRound(113 * 0.12);
}

TMelo_Bouton::TMelo_Bouton(QWidget* owner, int screenWidth) : TBouton(owner, screenWidth) {
  g_meloBoutonReference = owner;
  // The width is resolved first: a raw 0, meaning "use the screen", would otherwise fall in the
  // below-400 case. This font and the white text replace those the base constructor set.
  const QFont f = ControlsArial(FontHeightForScreen(ControlsScreenWidth(screenWidth)), true);
  caption_->setFont(f);
  QPalette p = caption_->palette();
  p.setColor(QPalette::WindowText, Qt::white);
  caption_->setPalette(p);
}

// Sizes come from the reference's contents, with integer division: 500 x 680 gives w = 71, a bevel
// of 71 / 30 = 2 and a height of 40. The caller's x is kept.
void TMelo_Bouton::LayoutLarge() {
  if (!g_meloBoutonReference) return;
  const QSize c = g_meloBoutonReference->contentsRect().size();
  const int w = c.width() / 7;
  // Set before setGeometry, because the resize event it causes insets the caption by this width.
  bevelWidth_ = std::min(3, w / 30);
  setGeometry(x(), ControlsRound(0.08 * c.height()), w, c.height() / 17);
}

// Same scheme as LayoutLarge, but rounded instead of truncated and about half as high; a 500-pixel
// reference gives w = 71 and a bevel of 71 / 50 = 1.42, so 1.
void TMelo_Bouton::LayoutSmall() {
  if (!g_meloBoutonReference) return;
  const QSize c = g_meloBoutonReference->contentsRect().size();
  const int w = ControlsRound(c.width() / 7.0);
  bevelWidth_ = std::min(3, ControlsRound(w / 50.0));
  setGeometry(x(), ControlsRound(0.047 * c.height()), w, ControlsRound(c.height() / 33.0));
}

// ---------------------------------------------------------------- TNewSPinEdit

TNewSPinEdit::TNewSPinEdit(QWidget* parent) : QWidget(parent) {
  edit_ = new QLineEdit(this);
  up_ = new QToolButton(this);
  down_ = new QToolButton(this);
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  up_->setAutoRepeat(true);
  down_->setAutoRepeat(true);
  // Without focus on the arrows, a click on them leaves the cursor in the text and does not
  // trigger the end-of-editing check through FocusOut.
  up_->setFocusPolicy(Qt::NoFocus);
  down_->setFocusPolicy(Qt::NoFocus);
  edit_->setValidator(new QIntValidator(0, 32767, edit_));
  connect(edit_, &QLineEdit::textChanged, this, [this] { TextChanged(); });
  // An empty text never counts as finished for the line edit's validator, so
  // the end of editing is watched here.
  edit_->installEventFilter(this);
  // The step starts from the clamped value, so an empty field with a minimum of 20 goes to 21.
  // Without a usable maximum the ceiling is 32767, the validator's own limit.
  connect(up_, &QToolButton::clicked, this, [this] { SetValueText(std::min(GetValue() + 1, max_ > min_ ? max_ : 32767)); });
  connect(down_, &QToolButton::clicked, this, [this] { SetValueText(std::max(GetValue() - 1, min_)); });
  resize(60, 24);
}

void TNewSPinEdit::SetValueText(int value) { edit_->setText(QString::number(value)); }

// The maximum counts only when it is above the minimum; equal or reversed bounds mean no upper
// limit, while the minimum still holds. With 20 and 200, 250 becomes 200 and 5 becomes 20; with 0
// and 0, 500 stays 500.
int TNewSPinEdit::Clamped(int value) const {
  if (min_ < max_ && value > max_) return max_;
  return std::max(value, static_cast<int>(min_));
}

// Unreadable or empty text counts as 0 and is then clamped, so the caller gets a value in range
// even while the field shows something else. The text itself is not touched.
int TNewSPinEdit::GetValue() const {
  bool ok = false;
  const int v = edit_->text().toInt(&ok);
  return Clamped(ok ? v : 0);
}

// The bounds are just stored: text already shown is not checked again until it is edited or
// editing ends.
void TNewSPinEdit::SetMin(int16_t value) { min_ = value; }
void TNewSPinEdit::SetMax(int16_t value) { max_ = value; }

void TNewSPinEdit::SetTotalWidth(int width) { resize(width, height()); }

void TNewSPinEdit::SetShown(bool shown) { setVisible(shown); }

void TNewSPinEdit::resizeEvent(QResizeEvent*) {
  // The arrow column grows with the height: 24 gives 16 pixels, never less than 12. At an odd
  // height the lower arrow takes the extra pixel, so 25 splits into 12 and 13.
  const int arrows = std::max(12, height() / 2 + 4);
  edit_->setGeometry(0, 0, width() - arrows, height());
  up_->setGeometry(width() - arrows, 0, arrows, height() / 2);
  down_->setGeometry(width() - arrows, height() / 2, arrows, height() - height() / 2);
}

// Cuts a value above the maximum at once, but lets a low one stand: with a minimum of 20, typing
// 120 has to pass through 1 and 12.
void TNewSPinEdit::TextChanged() {
  if (fixing_) return;
  bool ok = false;
  const int v = edit_->text().toInt(&ok);
  if (ok && min_ < max_ && v > max_) {
    // SetValueText emits textChanged and re-enters this method; the flag makes the inner call
    // return, so Changed runs once, after the text is corrected.
    fixing_ = true;
    SetValueText(max_);
    fixing_ = false;
  }
  if (Changed) Changed();
}

// The check runs before the line edit handles the event itself, and the event is passed on rather
// than consumed.
bool TNewSPinEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_) {
    if (event->type() == QEvent::FocusOut) EditingFinished();
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) EditingFinished();
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Replaces empty or too small text by the minimum; that goes through TextChanged, so Changed is
// called for the correction too.
void TNewSPinEdit::EditingFinished() {
  bool ok = false;
  const int v = edit_->text().toInt(&ok);
  if (!ok || v < min_) SetValueText(min_);
}

// ---------------------------------------------------------------- TPanelTimeLimit

namespace {
// Children are clipped to the panel, so at 22 pixels the top line shows and the kind group and
// edits placed beneath it are hidden.
constexpr int kLimitCollapsedHeight = 22;
constexpr int kLimitExpandedHeight = 140;

QString LimitEventText(int n) {
  return QString::number(n) + QStringLiteral("  évènement") + (n >= 2 ? QStringLiteral("s") : QString());
}

// Drops whole days and turns the fraction into minutes: 0.0625 * 1440 = 90 gives "1 h  30 mn", and
// 1.0 gives zero. Rounding matters because most minute counts have no exact binary fraction and
// truncation could lose a minute.
QString LimitDurationText(double day, bool twoDigitMinutes) {
  const int minutes = static_cast<int>(std::lround((day - std::floor(day)) * 1440.0));
  const int h = minutes / 60, m = minutes % 60;
  return QString::number(h) + QStringLiteral(" h  ") +
         (twoDigitMinutes ? QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')) : QString::number(m)) +
         QStringLiteral(" mn");
}
}  // namespace

TPanelTimeLimit::TPanelTimeLimit(QWidget* owner, const std::function<void()>& changed, const QString& activityText)
    : QFrame(owner), changed_(changed) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0));
  // Read-only (a cycle viewed, not edited), the line stays readable on its
  // blue: greyed, but dark enough for 4.5:1.
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, QColor(70, 70, 70));
  setPalette(p);
  setToolTip(QStringLiteral("Pour restreindre la durée de la session"));
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);

  LimitBox = new QCheckBox(QStringLiteral("Limitation"), this);
  if (!activityText.isEmpty()) LimitBox->setText(LimitBox->text() + QStringLiteral(" d'une session de ") + activityText);
  LimitBox->adjustSize();
  LimitBox->move(4, 2);
  KindGroup = new QGroupBox(QStringLiteral("Type de limitation"), this);
  KindNumber = new QRadioButton(KindGroup);
  KindTime = new QRadioButton(KindGroup);
  KindGroup->setGeometry(4, LimitBox->geometry().bottom() + 4, 170, 84);
  KindNumber->setGeometry(8, 22, 158, 24);
  KindTime->setGeometry(8, 50, 158, 24);
  NumberEdit = new QSpinBox(this);
  NumberEdit->setRange(0, 5000);
  NumberEdit->setGeometry(KindGroup->geometry().right() + 6, KindGroup->y() + 22, 70, 26);
  DurationEdit = new QTimeEdit(this);
  DurationEdit->setDisplayFormat(QStringLiteral("H 'h' mm 'mn'"));
  DurationEdit->setGeometry(KindGroup->geometry().right() + 6, NumberEdit->geometry().bottom() + 6, 100, 26);
  Summary = new QLabel(QStringLiteral("Session non limitée"), this);
  Summary->hide();
  ExpandButton = new QPushButton(QStringLiteral("Modifier"), this);
  ExpandButton->hide();
  const int summaryLeft = activityText.isEmpty() ? LimitBox->geometry().right() + 6 : std::max(300, LimitBox->geometry().right() + 6);
  // As wide as its longest text, "non limitée", at the program's font.
  Summary->setGeometry(summaryLeft, 2, std::max(130, Summary->sizeHint().width() + 2), 18);
  ExpandButton->setGeometry(Summary->geometry().right() + 5, 2, 80, 18);
  KindGroup->setEnabled(false);
  NumberEdit->setEnabled(false);
  DurationEdit->setEnabled(false);
  // Width of the unlimited state, just enough for the check box; the summary and button lie beyond
  // it.
  collapsedWidth_ = LimitBox->geometry().right() + 6;
  resize(collapsedWidth_, kLimitCollapsedHeight);

  // The signals are connected last, so the setup above reports nothing. clicked comes from the
  // user and not from setChecked, whereas valueChanged and timeChanged also fire on program
  // changes, which is why their handlers test loading_.
  connect(LimitBox, &QCheckBox::clicked, this, [this] { LimitClicked(); });
  connect(KindNumber, &QRadioButton::clicked, this, [this] { KindChosen(); });
  connect(KindTime, &QRadioButton::clicked, this, [this] { KindChosen(); });
  connect(ExpandButton, &QPushButton::clicked, this, [this] { ExpandClicked(); });
  connect(NumberEdit, &QSpinBox::valueChanged, this, [this] { NumberChanged(); });
  connect(DurationEdit, &QTimeEdit::timeChanged, this, [this] { DurationChanged(); });
}

// Gives the two radio buttons their texts, which the constructor leaves empty, then widens the
// group and moves the edits to match.
void TPanelTimeLimit::FillChoices() {
  loading_ = true;
  KindNumber->setText(QStringLiteral("nombre d'épreuves"));
  KindTime->setText(QStringLiteral("minutage de la durée "));
  // The choices whole in their group, whatever the font; the edits beside it.
  const int choiceWidth = std::max({158, KindNumber->sizeHint().width(), KindTime->sizeHint().width()});
  KindNumber->resize(choiceWidth, KindNumber->height());
  KindTime->resize(choiceWidth, KindTime->height());
  KindGroup->resize(choiceWidth + 12, KindGroup->height());
  NumberEdit->move(KindGroup->geometry().right() + 6, NumberEdit->y());
  DurationEdit->move(KindGroup->geometry().right() + 6, DurationEdit->y());
  KindNumber->setChecked(true);
  DurationEdit->setTime(QTime(0, 0));
  // Set after the edit, whose handler is muted by loading_. The 1.0 has no fractional part, so it
  // displays as 0 h 00, like the edit.
  duration_ = 1.0;
  loading_ = false;
}

void TPanelTimeLimit::Reset() {
  loading_ = true;
  LimitBox->setChecked(false);
  DurationEdit->setTime(QTime(0, 0));
  duration_ = 1.0;
  KindNumber->setChecked(true);
  NumberEdit->setValue(1);
  number_ = 1;
  Summary->setText(NumberEdit->text() + QStringLiteral("évènement"));
  KindGroup->setEnabled(false);
  NumberEdit->setEnabled(false);
  DurationEdit->setEnabled(false);
  Collapse();
  loading_ = false;
}

// A non-zero count with zero time selects the number; a zero count with a positive time selects
// the duration. So (20, 0) means 20 events and (0, 0.0625) means 1 h 30. Loading a limit does not
// call changed_.
void TPanelTimeLimit::SetLimit(int count, double time) {
  loading_ = true;
  if (count == 0 && time > 0) {
    LimitBox->setChecked(true);
    KindTime->setChecked(true);
    duration_ = time;
    const int minutes = static_cast<int>(std::lround((time - std::floor(time)) * 1440.0));
    DurationEdit->setTime(QTime(minutes / 60, minutes % 60));
  } else if (count != 0 && time == 0) {
    LimitBox->setChecked(true);
    KindNumber->setChecked(true);
    NumberEdit->setValue(count);
    number_ = count;
  } else {
    DurationEdit->setTime(QTime(0, 0));
    duration_ = 1.0;
  }
  loading_ = false;
  // The handlers stayed silent during loading, so the widths, enabled edits and summary they would
  // have set are done here.
  if (LimitBox->isChecked()) {
    resize(std::max(290, ExpandButton->geometry().right() + 6), kLimitCollapsedHeight);
    ExpandButton->setVisible(!readOnly_);
    Summary->show();
    KindGroup->setEnabled(true);
    NumberEdit->setEnabled(Kind() == 0);
    DurationEdit->setEnabled(Kind() == 1);
    UpdateCaption();
  }
}

void TPanelTimeLimit::UpdateCaption() {
  Summary->setText(Kind() == 0 ? LimitEventText(number_) : LimitDurationText(duration_, true));
}

// SetLimit consults readOnly_ and this consults the check box, so the button's visibility comes
// out the same whichever is called first.
void TPanelTimeLimit::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  ExpandButton->setVisible(!readOnly && LimitBox->isChecked());
  setEnabled(!readOnly);
}

void TPanelTimeLimit::Notify() {
  if (!loading_ && changed_) changed_();
}

// Keeps the current width, so a caller that wants the narrow panel must resize it first, as
// LimitClicked does.
void TPanelTimeLimit::Collapse() {
  expanded_ = false;
  resize(width(), kLimitCollapsedHeight);
  ExpandButton->setText(QStringLiteral("Modifier"));
}

void TPanelTimeLimit::LimitClicked() {
  if (LimitBox->isChecked()) {
    resize(std::max(290, ExpandButton->geometry().right() + 6), height());
    ExpandButton->setVisible(!readOnly_);
    Summary->show();
    KindGroup->setEnabled(true);
    NumberEdit->setEnabled(Kind() == 0);
    DurationEdit->setEnabled(Kind() == 1);
  } else {
    // Unticking disables the choices but keeps number_ and duration_, so ticking the box again
    // restores the earlier limit.
    KindGroup->setEnabled(false);
    NumberEdit->setEnabled(false);
    DurationEdit->setEnabled(false);
    if (number_ == 0 && duration_ < 2.0) Summary->setText(QStringLiteral("Session non limitée"));
    ExpandButton->hide();
    Summary->hide();
    resize(collapsedWidth_, kLimitCollapsedHeight);
    Collapse();
  }
  Notify();
}

// Enables the edit that matches the choice and disables the other; each keeps its value, so
// switching back loses nothing.
void TPanelTimeLimit::KindChosen() {
  NumberEdit->setEnabled(Kind() == 0);
  DurationEdit->setEnabled(Kind() == 1);
  UpdateCaption();
  Notify();
}

void TPanelTimeLimit::ExpandClicked() {
  if (expanded_) {
    Collapse();
  } else {
    expanded_ = true;
    resize(width(), kLimitExpandedHeight);
    ExpandButton->setText(QStringLiteral("Refermer"));
    // The taller panel can overlap widgets beneath it in the same parent; raising it keeps its
    // choices visible and clickable.
    raise();
  }
}

void TPanelTimeLimit::NumberChanged() {
  if (loading_) return;
  number_ = NumberEdit->value();
  Summary->setText(LimitEventText(number_));
  update();
  Notify();
}

void TPanelTimeLimit::DurationChanged() {
  if (loading_) return;
  const QTime t = DurationEdit->time();
  // Stored as a fraction of a day: 1 h 30 is 90 / 1440 = 0.0625, the form SetLimit takes back.
  duration_ = (t.hour() * 60 + t.minute()) / 1440.0;
  Summary->setText(LimitDurationText(duration_, false));
  update();
  Notify();
}

}  // namespace vocaris::plancraft
