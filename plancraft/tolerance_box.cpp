/*
 * Shows a timing tolerance in milliseconds as a coloured bar with a caption, and lets the user
 * change it with a slider in a modal dialog. A click on the box or its caption reaches BoxClick,
 * which builds the dialog from the current value and takes the result back only when the dialog is
 * accepted and the box is not read-only. The box then redraws itself and sends its parent a window
 * message. Box and dialog take their colours from one band table, so a given value in range looks
 * the same in both.
 */
#include "plancraft/tolerance_box.h"

#include <QMouseEvent>
#include <QPainter>

#include "controls/context_help.h"
#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "foundation/numbers.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/window_messages.h"

namespace vocaris::plancraft {

namespace {

// One colour per ten milliseconds from 40 up, written as the Windows colour
// texts the program has always used: blue, green, red from the high byte down.
struct ToleranceBand {
  int Upper;
  const char* Text;
};
// Must stay in ascending order of Upper, because the lookup takes the first band whose Upper is
// not below the value: 50 gives the second entry, 51 the third.
constexpr ToleranceBand kToleranceBands[] = {
    {40, "$000000FF"},  {50, "$009600FF"},  {60, "$00FC00FC"},  {70, "$00FC00A6"},  {80, "$00FF0000"},
    {90, "$00FF9600"},  {100, "$00CACA00"}, {110, "$0096FF00"}, {120, "$0000FF00"},
};

constexpr QColor kToleranceGreen(0, 255, 0);  // 65280

// Skips the "$" and reads the rest as hexadecimal, with red in the lowest byte: "$009600FF" gives
// red 255, green 0, blue 150. The top byte is ignored, and text that is not a number gives an
// invalid QColor.
QColor ToleranceColourOfText(const QString& text) {
  bool ok = false;
  const uint value = text.mid(1).toUInt(&ok, 16);
  if (!ok) return QColor();
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

// Dark grounds get white writing.
QColor ToleranceInkOn(const QColor& ground) {
  // The weights add up to 1000, so the limit is a brightness of 128 out of 255. Pure red gives 255
  // * 299 = 76245 and gets white ink; pure green gives 149685 and gets black.
  return ground.red() * 299 + ground.green() * 587 + ground.blue() * 114 < 128000 ? Qt::white : Qt::black;
}

QFont ToleranceFont(int pixels, bool bold) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

QString ToleranceLines(const char* text) { return QString::fromUtf8(text).replace(QLatin1Char('\r'), QLatin1Char('\n')); }

}  // namespace

// An empty string means that no colour belongs to the value: it is outside the allowed range or
// above the last band. ToleranceColour turns that into its fallback.
QString ToleranceColourText(int value) {
  if (value < kToleranceMin || value > kToleranceMax) return QString();
  for (const ToleranceBand& band : kToleranceBands)
    if (value <= band.Upper) return QLatin1String(band.Text);
  return QString();
}

QColor ToleranceColour(int value, const QColor& fallback) {
  const QString text = ToleranceColourText(value);
  return text.isEmpty() ? fallback : ToleranceColourOfText(text);
}

// ---------------------------------------------------------------- TForm_Tolerance

TForm_Tolerance::TForm_Tolerance(QWidget* owner, int value)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::WindowContextHelpButtonHint),
      opened_(value), value_(value) {
  setObjectName(QStringLiteral("Form_Tolerance"));
  setWindowTitle(QStringLiteral("Tolérance"));
  setFixedSize(244, 251);
  setAutoFillBackground(true);
  setFont(ToleranceFont(12, false));

  Label1 = new QLabel(ToleranceLines("Durée en milisecondes\rde l'avance ou du retard\rtoléré en exécution"), this);
  Label1->setFont(ToleranceFont(13, false));
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setGeometry(0, 4, 244, 50);
  Label1->installEventFilter(this);

  TrackBar1 = new QSlider(Qt::Vertical, this);
  TrackBar1->setRange(kToleranceMin, kToleranceMax);
  TrackBar1->setTickInterval(10);
  TrackBar1->setSingleStep(1);
  TrackBar1->setPageStep(10);
  TrackBar1->setTickPosition(QSlider::TicksBothSides);
  TrackBar1->setGeometry(104, 90, 36, 112);
  TrackBar1->setProperty("helpContext", 5323);

  Label4 = new QLabel(ToleranceLines("avance\rtolérée"), this);
  Label5 = new QLabel(ToleranceLines("retard\rtoléré"), this);
  Label2 = new QLabel(this);
  Label3 = new QLabel(this);
  Label4->setGeometry(8, 100, 90, 34);
  Label5->setGeometry(146, 100, 90, 34);
  Label2->setGeometry(8, 138, 90, 20);
  Label3->setGeometry(146, 138, 90, 20);
  Label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label5->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Label3->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (QLabel* l : {Label2, Label3}) l->setFont(ToleranceFont(13, true));

  BitBtn_Ok = new QPushButton(QStringLiteral("OK"), this);
  BitBtn_No = new QPushButton(QStringLiteral("Annuler"), this);
  BitBtn_Ok->setGeometry(14, 212, 102, 30);
  BitBtn_No->setGeometry(128, 212, 102, 30);
  BitBtn_Ok->setDefault(true);
  BitBtn_Ok->setProperty("helpContext", 5326);
  BitBtn_No->setProperty("helpContext", 5327);
  // Help: F1 opens the dialog's topic, unless the help button was pressed
  // first (then the focused control's popup); in the help mode a click
  // shows the popup of the control clicked, or the dialog's topic.
  auto* help = new TContextHelp(this, [] { return kHelpContext; });
  help->TopicFile = CurrentHelpFileName();
  // Evaluated at each request, so it follows the focus of that moment. A focused control without a
  // positive context falls back to the dialog's topic.
  help->F1Context = [this, help] {
    const int context = helpPending_ && focusWidget() ? help->ContextOf(focusWidget()) : 0;
    return context > 0 ? context : kHelpContext;
  };
  help->OnRequest = [this] { helpPending_ = false; };

  connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBarChange(); });
  connect(BitBtn_Ok, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(BitBtn_No, &QPushButton::clicked, this, [this] { CancelClick(); });

  {
    // The slider may already stand at this value, and then it would emit nothing. The signal is
    // therefore silenced and TrackBarChange called once by hand below, so the first drawing
    // happens exactly once in either case.
    const QSignalBlocker quiet(TrackBar1);
    TrackBar1->setValue(value);
  }
  TrackBarChange();
}

// Rebuilds all that depends on the slider: bar, both texts and ground colour. At 40 the bar is 80
// pixels wide and starts at x = 122 - 40 = 82, so it grows evenly to both sides of the middle.
void TForm_Tolerance::TrackBarChange() {
  const int v = TrackBar1->value();
  // The bar: twice the value wide, white in a black border, centred.
  bar_ = QPixmap(2 * v, 10);
  bar_.fill(Qt::white);
  {
    QPainter p(&bar_);
    p.setPen(Qt::black);
    // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle, so it is
    // shrunk to keep them inside the pixmap.
    p.drawRect(bar_.rect().adjusted(0, 0, -1, -1));
  }
  barPos_ = QPoint(width() / 2 - v, Label1->geometry().bottom() + 1 + 10);
  const QString text = QString::number(v) + QStringLiteral(" ms");
  Label2->setText(text);
  Label3->setText(text);
  const QColor ground = ToleranceColour(v, palette().color(QPalette::Window));
  QPalette p = palette();
  p.setColor(QPalette::Window, ground);
  // The labels inherit this palette, so their writing stays readable as the ground changes.
  p.setColor(QPalette::WindowText, ToleranceInkOn(ground));
  setPalette(p);
  update();
}

void TForm_Tolerance::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter p(this);
  p.drawPixmap(barPos_, bar_);
  // Drawn after the bar so that the zero mark lies over it, standing out 6 pixels above and below.
  p.setPen(QPen(Qt::red, 3));
  const int middle = width() / 2;
  p.drawLine(middle, barPos_.y() - 6, middle, barPos_.y() + bar_.height() + 6);
}

// value_ changes only here and in CancelClick; moving the slider alone leaves it untouched.
void TForm_Tolerance::OkClick() {
  value_ = TrackBar1->value();
  accept();
}

void TForm_Tolerance::CancelClick() {
  // Moving the slider back also redraws the bar through valueChanged. value_ is then set from
  // opened_ itself, since the slider would clamp a value outside its range.
  TrackBar1->setValue(opened_);
  value_ = opened_;
  reject();
}

void TForm_Tolerance::mouseReleaseEvent(QMouseEvent* event) {
  QDialog::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  helpPending_ = false;
  OpenHelpTopic(CurrentHelpFileName(), kHelpContext);
}

bool TForm_Tolerance::event(QEvent* event) {
  // Remembers that the help button was pressed, which makes the next F1 look at the focused
  // control. A help request or a left click that opens the topic clears it.
  if (event->type() == QEvent::EnterWhatsThisMode) helpPending_ = true;
  return QDialog::event(event);
}

bool TForm_Tolerance::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Label1 && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    helpPending_ = false;
    OpenHelpTopic(CurrentHelpFileName(), kHelpContext);
    // Consumed here; otherwise the release would pass on to the dialog, whose mouseReleaseEvent
    // would open the topic a second time.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- TBoxTolerence

TBoxTolerence::TBoxTolerence(QWidget* owner) : QFrame(owner) {
  resize(180, 24);
  move(610, 10);
  setCursor(Qt::PointingHandCursor);
  // paintEvent fills the whole surface itself, in two strips.
  setAutoFillBackground(false);
  CaptionLabel = new QLabel(this);
  CaptionLabel->setFont(ToleranceFont(10, false));
  CaptionLabel->setGeometry(15, 0, width(), 12);
  CaptionLabel->setCursor(Qt::PointingHandCursor);
  CaptionLabel->installEventFilter(this);
  UpdateCaption();
}

void TBoxTolerence::SetCaptionText(const QString& text) {
  CaptionText = text;
  // Kept apart from the text so that an empty caption, once set, still replaces the default one.
  hasText_ = true;
  UpdateCaption();
}

void TBoxTolerence::UpdateCaption() {
  const QString head = hasText_ ? CaptionText + QStringLiteral(" = ") : QStringLiteral("Tolérance de frappe = ");
  CaptionLabel->setText(head + QString::number(Value) + QStringLiteral(" ms"));
}

// Does not check the range and does not tell the parent; only BoxClick sends the message.
void TBoxTolerence::SetValue(int value) {
  Value = value;
  UpdateCaption();
  update();
}

// Scales so that 240 pixels of width would show one pixel per millisecond on each side. At the
// initial width of 180, a value of 60 gives 180 / 240.0 * 60 = 45, a bar 90 pixels wide. The
// divisor must stay a floating-point number, as 180 / 240 in integers is 0.
int TBoxTolerence::BarHalfWidth() const { return static_cast<int>(Round(width() / 240.0 * Value)); }

void TBoxTolerence::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int top = CaptionLabel->geometry().bottom() + 1;
  p.fillRect(QRect(0, 0, width(), top), palette().color(QPalette::Window));
  p.fillRect(QRect(0, top, width(), height() - top), kToleranceGreen);
  const int middle = width() / 2;
  const int half = BarHalfWidth();
  p.setPen(Qt::white);
  // A value without a band gets the green of the ground, so only the white outline sets the bar
  // apart.
  p.setBrush(ToleranceColour(Value, kToleranceGreen));
  p.drawRect(QRect(middle - half, top, 2 * half, 10));
  p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(middle, top, middle, height());
}

void TBoxTolerence::BoxClick() {
  TForm_Tolerance dialog(this, Value);
  // Read-only, the dialog still shows the bar and the figures but offers only "Annuler". The test
  // after the dialog also drops an accepted result.
  if (ReadOnly) {
    dialog.TrackBar1->hide();
    dialog.BitBtn_Ok->hide();
  }
  if (ExecDialog(dialog) != QDialog::Accepted || ReadOnly) return;
  const int value = dialog.Value();
  // Compared before SetValue overwrites the old value. The parent is told even when the same value
  // is confirmed: with a Kind of 1 it receives 3 for a change and 1 otherwise.
  const bool changed = value != Value;
  SetValue(value);
  if (QWidget* parent = parentWidget())
    SendWindowMessage(HandleOf(parent), MsgToleranceBoxChanged, changed ? Kind + 2u : Kind, value);
}

void TBoxTolerence::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  // A press that is dragged out of the box and released outside does not open the dialog.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) BoxClick();
}

bool TBoxTolerence::eventFilter(QObject* watched, QEvent* event) {
  if (watched == CaptionLabel && event->type() == QEvent::MouseButtonRelease) {
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) BoxClick();
    // Stops the release here, so that it does not go on to the box and open the dialog again.
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace vocaris::plancraft
