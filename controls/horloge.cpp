/*
 * Shows a clock of three two-digit boxes that counts up or down, and a pause window that stays on
 * top. The box texts are themselves the stored time: each tick reads them, changes them and writes
 * them back. A timer only prompts the clock, which works out from the time since Start how many
 * one-second ticks are due. Clicks on a box or a unit label are passed to the clock, which stops
 * if it is running and tells the message window. The pause window ends on closing or on losing
 * activation, and reports that to its owner once.
 */
#include "controls/horloge.h"

#include <QCloseEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "controls/bouton.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "platform/mm_timer.h"
#include "platform/screen.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {
using pixels::R;
constexpr TColor kGrey = 8421504;
// Fires often enough that the display turns within a fraction of a second.
constexpr int kTimerInterval = 250;

QString Two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }
// Text that is not a number counts as 0, so ticking carries on with whatever the box holds.
int BoxNumber(const TClockEdit* box) {
  bool ok = false;
  const int v = box->Text().trimmed().toInt(&ok);
  return ok ? v : 0;
}
}  // namespace

// Moves each of the three colour bytes 70 % of the way to 255: 55 becomes 55 + 140 = 195, and 255
// stays. The top byte is dropped.
TColor LightenColour70(TColor colour) {
  const uint32_t v = static_cast<uint32_t>(colour);
  auto lighten = [](uint32_t c) { return static_cast<uint32_t>(c + Round((255 - c) * 0.7)); };
  return static_cast<TColor>(lighten(v & 0xFF) | (lighten((v >> 8) & 0xFF) << 8) | (lighten((v >> 16) & 0xFF) << 16));
}

// ---- TClockEdit

TClockEdit::TClockEdit(QWidget* parent, TColor colour) : TCustomPanel32(parent), ownColour_(colour) {
  // The base version is named to skip the override's font fitting; FitFont runs once at the end,
  // when border and size are both set.
  TCustomPanel32::SetBorder(4);
  resize(5, 5);
  SetGradientAngle(0);
  SetColor1(colour);
  SetColor2(clWhite);
  setCursor(Qt::PointingHandCursor);
  FitFont();
}

// The font fills the height inside the borders, but is never below 1: the initial height of 5 with
// a border of 4 would give -3. New metrics move the text, so it is centred again.
void TClockEdit::FitFont() {
  setFont(MakeFont(QStringLiteral("Arial"), std::max(height() - 2 * Border(), 1), true));
  Centre();
}

void TClockEdit::Centre() {
  const QFontMetrics fm(font());
  textPos_ = QPoint(width() / 2 - fm.horizontalAdvance(text_) / 2, height() / 2 - fm.height() / 2);
}

void TClockEdit::SetText(const QString& text) {
  text_ = text;
  Centre();
  update();
}

void TClockEdit::SetActive(bool active) {
  SetColor1(active ? ownColour_ : kGrey);
  update();
}

void TClockEdit::SetBorder(int value) {
  TCustomPanel32::SetBorder(value);
  FitFont();
}

void TClockEdit::resizeEvent(QResizeEvent* e) {
  TCustomPanel32::resizeEvent(e);
  FitFont();
}

void TClockEdit::paintEvent(QPaintEvent* e) {
  TCustomPanel32::paintEvent(e);
  QPainter g(this);
  g.setRenderHint(QPainter::TextAntialiasing);
  g.setRenderHint(QPainter::Antialiasing);
  g.setFont(font());
  g.setPen(Qt::black);
  // textPos_ is the top left corner of the text, while drawText expects the baseline, hence the
  // added ascent.
  g.drawText(QPointF(textPos_.x(), textPos_.y() + QFontMetricsF(font()).ascent()), text_);
}

void TClockEdit::Click() {
  TCustomPanel32::Click();
  if (auto* clock = dynamic_cast<THorloge*>(parentWidget())) clock->Click();
}

// ---- TVocarLabel and TVocarTimer

TVocarLabel::TVocarLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setFont(MakeFont(QStringLiteral("Arial"), -11));
  setCursor(Qt::PointingHandCursor);
}

void TVocarLabel::mouseReleaseEvent(QMouseEvent* e) {
  // Accepting the event keeps Qt from offering the release to the clock as well, so one click
  // reaches it once.
  e->accept();
  if (e->button() != Qt::LeftButton) return;
  if (auto* clock = dynamic_cast<THorloge*>(parentWidget())) clock->Click();
}

TVocarTimer::TVocarTimer(THorloge* clock) : QTimer(clock), Clock(clock) {
  setInterval(kTimerInterval);
  // The clock is both the timer's parent and the context of the connection, so neither outlives
  // it.
  QObject::connect(this, &QTimer::timeout, clock, [clock]() { clock->TimerFired(); });
}

// ---- THorloge

THorloge::THorloge(QWidget* parent, int left, int top, TColor colour) : TCustomPanel32(parent), colour_(colour) {
  move(left, top);
  TCustomPanel32::SetBorder(4);
  SetColor1(colour);
  SetColor2(kGradientBlack);
  SetGradientAngle(180);
  const TColor light = LightenColour70(colour);
  static const char* const units[] = {" H", " M", " S"};
  for (int i = 0; i < 3; ++i) {
    boxes_[i] = new TClockEdit(this, light);
    labels_[i] = new TVocarLabel(QString::fromLatin1(units[i]), this);
    // The unit letters on a shade of their own: the clock's gradient runs from
    // its colour to black, and a pale letter over the colour's end read at 2:1.
    labels_[i]->setAutoFillBackground(true);
    QPalette pal = labels_[i]->palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 0, 160));
    pal.setColor(QPalette::WindowText, ToQColor(light));
    labels_[i]->setPalette(pal);
  }
  setCursor(Qt::PointingHandCursor);
  SetHintNumber(423);
}

// The timer is created after sizing and before Reset, which stops it and writes 00 in the boxes.
// The clock therefore comes back stopped and counts only after Start.
THorloge* THorloge::CreateForForm(QWidget* form, int left, int top, int height, TColor colour) {
  auto* clock = new THorloge(form, left, top, colour);
  clock->SetClockHeight(height);
  clock->timer_ = new TVocarTimer(clock);
  clock->Reset();
  return clock;
}

THorloge* THorloge::CreateForControl(QWidget* parent, int left, int top, int size, TColor colour) {
  // A clock is twice as wide as it is high, so size is the width here: 120 gives a height of 60.
  return CreateForForm(parent, left, top, R(size / 2.0), colour);
}

// The number is kept so that a language change can fetch the same hint again.
void THorloge::SetHintNumber(uint32_t number) {
  hintNumber_ = number;
  setToolTip(DisplayText(GetMessageText(number)));
}

// Derives the whole layout from the height. With h 60 and a border of 4: the clock is 120 by 60,
// bh is 31, top and gap round to 0, bw is 40, fh is 35 and the labels are 19 high, starting at y
// 37.
void THorloge::SetClockHeight(int h) {
  const int b = Border();
  resize(2 * h, h);
  const int bh = R((h - 2 * b) * 0.6);
  const int top = R(b / 20.0);
  const int gap = R(b / 40.0);
  const int fh = R(bh * 1.2) - 4 * top - 2;
  const int bw = width() / 3 - gap;
  int left = gap;
  for (int i = 0; i < 3; ++i) {
    boxes_[i]->setGeometry(left, top, bw, bh);
    left += bw + gap;
  }
  // These edges are in the parent's coordinates and are taken at this moment; a later move does
  // not update them.
  RightEdge = x() + width();
  BottomEdge = y() + height();
  const int lh = R(fh * 0.55);
  for (int i = 0; i < 3; ++i) {
    labels_[i]->setFont(MakeFont(QStringLiteral("Arial"), lh));
    labels_[i]->setGeometry(boxes_[i]->x() + boxes_[i]->width() / 6, height() - lh - b,
                            boxes_[i]->width() - boxes_[i]->width() / 6, lh);
  }
}

void THorloge::SetClockWidth(int w) { SetClockHeight(R(w / 2.0)); }

// The starting moment and the tick count are reset together, since TimerFired compares them. The
// boxes are not cleared, so counting goes on from the time they show.
void THorloge::Start() {
  if (timer_) timer_->start();
  startMicros_ = ClockMicros();
  ticked_ = 0;
  SetColor1(colour_);
  SetColor2(kGradientBlack);
  update();
  for (TClockEdit* b : boxes_) b->SetActive(true);
  SetHintNumber(423);
}

// The texts stay, so the time reached can still be read from the boxes after stopping.
void THorloge::Stop() {
  if (timer_) timer_->stop();
  SetColor1(kGrey);
  SetColor2(kGradientBlack);
  update();
  for (TClockEdit* b : boxes_) b->SetActive(false);
  SetHintNumber(424);
}

void THorloge::Reset() {
  Stop();
  for (TClockEdit* b : boxes_) b->SetText(QStringLiteral("00"));
}

// Sets the mode and the boxes but neither starts nor stops the clock. A limit of 0 switches the
// countdown off; otherwise the time of day is shown, so 0.0625 gives 01, 30 and 00. A null clock
// is ignored.
void SetClockCountdown(THorloge* clock, TDateTime limit) {
  if (!clock) return;
  if (limit == 0) {
    clock->Countdown = false;
    clock->CountdownLimit = 0;
    for (TClockEdit* b : {clock->HoursBox(), clock->MinutesBox(), clock->SecondsBox()}) b->SetText(QStringLiteral("00"));
    return;
  }
  clock->Countdown = true;
  clock->CountdownLimit = limit;
  const DecodedDateTime d = DecodeDateTime(limit);
  clock->HoursBox()->SetText(Two(d.hour));
  clock->MinutesBox()->SetText(Two(d.minute));
  clock->SecondsBox()->SetText(Two(d.second));
}

// Returns the time as a fraction of a day: 12:00:00 gives 43200 / 86400 = 0.5. Unreadable or too
// large boxes give 0, which a caller cannot tell from 00:00:00.
TDateTime THorloge::GetTime() const {
  bool ok[3];
  int v[3];
  for (int i = 0; i < 3; ++i) v[i] = boxes_[i]->Text().trimmed().toInt(&ok[i]);
  if (!ok[0] || !ok[1] || !ok[2] || v[0] > 23 || v[1] > 59 || v[2] > 59) return 0;
  return (v[0] * 3600.0 + v[1] * 60.0 + v[2]) / 86400.0;
}

// Once a larger unit is not zero the smaller ones appear even at zero: 01, 00, 05 gives "1 H 00 m
// 05 s ". With all boxes at zero the text is empty.
QString THorloge::GetElapsedText() const {
  const int h = BoxNumber(boxes_[0]), m = BoxNumber(boxes_[1]), s = BoxNumber(boxes_[2]);
  QString text;
  if (h != 0) text += QString::number(h) + QStringLiteral(" H ");
  if (m != 0 || h != 0) text += boxes_[1]->Text() + QStringLiteral(" m ");
  if (s != 0 || m != 0 || h != 0) text += boxes_[2]->Text() + QStringLiteral(" s ");
  return text;
}

// Reads two digits at positions 0, 3 and 6 without looking at the separators. Unlike
// GetElapsedText it leaves out every zero unit: "01:00:05" gives "1 H 5 s ".
QString THorloge::FormatTimeText(const QString& hhmmss) {
  static const char* const units[] = {" H ", " m ", " s "};
  QString text;
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    const int v = hhmmss.mid(3 * i, 2).toInt(&ok);
    if (ok && v != 0) text += QString::number(v) + QLatin1String(units[i]);
  }
  return text;
}

void THorloge::Tick() {
  // The alert comes on the tick that finds all boxes at zero, not on the one that brings them
  // there: from 00:00:01 it is sent on the second tick.
  const int h = BoxNumber(boxes_[0]), m = BoxNumber(boxes_[1]), s = BoxNumber(boxes_[2]);
  if (Countdown && h < 24 && m < 60 && s < 60 && h == 0 && m == 0 && s == 0)
    SendWindowMessage(MessageWindow, WM_CLOCKALERT, 5, 0);
  // The owner may have switched the mode while handling the alert.
  if (Countdown) {
    if (s > 0) {
      boxes_[2]->SetText(Two(s - 1));
    } else {
      // Borrows from the next box: 01:00:00 becomes 00:59:59.
      boxes_[2]->SetText(QStringLiteral("59"));
      if (m > 0) {
        boxes_[1]->SetText(Two(m - 1));
      } else {
        boxes_[1]->SetText(QStringLiteral("59"));
        if (h > 0) boxes_[0]->SetText(Two(h - 1));
      }
    }
  } else {
    // The boxes are read again because the owner may have changed them during the alert. Counting
    // up wraps after a day, from 23:59:59 to 00:00:00.
    const int s2 = BoxNumber(boxes_[2]), m2 = BoxNumber(boxes_[1]), h2 = BoxNumber(boxes_[0]);
    // Counting up shows two digits per box, as counting down does.
    if (s2 < 59) {
      boxes_[2]->SetText(Two(s2 + 1));
    } else {
      boxes_[2]->SetText(Two(0));
      if (m2 < 59) {
        boxes_[1]->SetText(Two(m2 + 1));
      } else {
        boxes_[1]->SetText(Two(0));
        boxes_[0]->SetText(Two(h2 < 23 ? h2 + 1 : 0));
      }
    }
  }
  for (TClockEdit* b : boxes_) b->update();
}

void THorloge::TimerFired() {
  const int64_t now = ClockMicros();
  if (now < startMicros_) startMicros_ = now;  // a clock that went back starts again from here
  // Ticks follow the elapsed time, not the number of timer events. If the event loop was held up
  // for 3.2 seconds, the next event makes the three missing ticks in a row.
  const int64_t seconds = (now - startMicros_) / 1000000;
  // A tick may stop the clock (the owner, on an alert): stop counting then.
  while (ticked_ < seconds && Running()) {
    ++ticked_;
    Tick();
  }
}

// A stopped clock ignores clicks. The message goes out after Stop, so its receiver finds the final
// time in the boxes.
void THorloge::Click() {
  if (!Running()) return;
  TCustomPanel32::Click();
  Stop();
  SendWindowMessage(MessageWindow, WM_CLOCKSTOPPED, 0, 0);
}

void THorloge::changeEvent(QEvent* e) {
  TCustomPanel32::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) SetHintNumber(hintNumber_);
}

// ---- TForm_Suspend

TForm_Suspend::TForm_Suspend(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), owner_(owner) {
  // EndPause deletes the window itself, so closing must not do it too.
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(344, 201);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(clNavy));
  setPalette(pal);
  auto* panel = new TCustomPanel32(this);
  panel->setGeometry(0, 0, 344, 201);
  panel->SetColor1(10485760);
  panel->SetColor2(kGradientBlack);
  panel->SetBorder(10);
  // Creates a label, stores it through the reference and places it with margins of 20 in the 344
  // wide panel.
  auto label = [&](QLabel*& l, int y, bool bold, TColor colour) {
    l = new QLabel(panel);
    l->setAttribute(Qt::WA_TranslucentBackground);
    l->setFont(MakeFont(QStringLiteral("MS Sans Serif"), -13, bold));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, ToQColor(colour));
    l->setPalette(p);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    l->setGeometry(20, y, 304, 22);
  };
  label(label1_, 28, true, clYellow);
  label(label2_, 50, true, clYellow);
  label(label3_, 84, false, clWhite);
  label3_->setWordWrap(true);
  // Replaces the single-line height from the helper, as this text may wrap.
  label3_->setGeometry(20, 84, 304, 40);
  resume_ = new TShapedButton(panel);
  resume_->setGeometry(116, 136, 113, 37);
  resume_->ButtonColor = 0x8B4513;
  resume_->ButtonColor1 = 0xFFD090;
  resume_->ButtonDepth = 3;
  resume_->FontHeight = -17;
  resume_->FontBold = true;
  resume_->FontColor = clWhite;
  resume_->OnClick = [this](TShapedButton&) { close(); };
  const QSize screen = ScreenSize();
  move((screen.width() - width()) / 2, (screen.height() - height()) / 2);
  ReloadTexts();
}

// The window deletes itself when the pause ends, so the returned pointer must not be used after
// that.
TForm_Suspend* TForm_Suspend::ShowPause(QWidget* owner) {
  auto* pause = new TForm_Suspend(owner);
  pause->show();
  pause->raise();
  pause->activateWindow();
  return pause;
}

void TForm_Suspend::ReloadTexts() {
  setWindowTitle(GetMessageText(419));
  label1_->setText(GetMessageText(420));
  label2_->setText(GetMessageText(421));
  label3_->setText(GetMessageText(422));
  resume_->SetCaption(GetMessageText(258));
}

void TForm_Suspend::EndPause() {
  // Hiding an active window can deactivate it and lead back here, and closing arrives here as
  // well. The flag is set before anything else happens, so the owner gets one message.
  if (ended_) return;
  ended_ = true;
  SendWindowMessage(HandleOf(owner_), WM_PAUSEENDED, 0, 0);
  hide();
  // This runs inside the window's own event handlers, which still use the object afterwards, so
  // deletion waits for the event loop.
  deleteLater();
}

bool TForm_Suspend::event(QEvent* e) {
  // Switching to another window ends the pause just as the button does, which gets here through
  // close and closeEvent.
  if (e->type() == QEvent::WindowDeactivate) EndPause();
  if (e->type() == QEvent::LanguageChange) ReloadTexts();
  return QWidget::event(e);
}

void TForm_Suspend::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  EndPause();
}

}  // namespace vocaris
