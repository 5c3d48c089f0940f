/*
 * A small tool window for choosing a time signature, with two spins for the fraction above buttons
 * for common time, alla breve and no metre. User input ends in Notify, which sends
 * MsgTimeSignature with a kind to NotifyWindow, while SetSignature and SetSignatureSymbol change
 * the display without sending. setting_ is true while code fills the spins, so that the
 * numerator's change signal is not taken for the user's. Once Locked is set, input is ignored.
 */
#include "exercises/patterns/time_sig_chooser.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "controls/context_help.h"
#include "exercises/patterns/pattern_window_parts.h"
#include "foundation/language.h"
#include "notation/figures.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {
constexpr int kTimeSigHelp = 4008;
// "sans" over "mesure", the no-metre button's face.
constexpr int kNoMetreText = 1477;
}  // namespace

// The denominator steps by doubling and halving; the chooser does the sums.
class TDenominatorSpin : public QSpinBox {
public:
  TDenominatorSpin(QWidget* parent, TForm_TimeSig* owner) : QSpinBox(parent), owner_(owner) {}
  // The base class is not called, so the value never moves by one; the chooser sets the doubled or
  // halved number itself.
  void stepBy(int steps) override { owner_->DenominatorStepped(steps); }

protected:
  // Both arrows stay live even at 1 and 32, where the chooser holds the value but still sends a
  // notice.
  StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

private:
  TForm_TimeSig* owner_;
};

namespace {
constexpr int kTimeSigButton = 41;

void TimeSigSpinLook(QSpinBox* spin, bool white) {
  QPalette p = spin->palette();
  p.setColor(QPalette::Base, white ? Qt::white : QColor(192, 192, 192));
  p.setColor(QPalette::Text, white ? Qt::black : QColor(128, 128, 128));
  spin->setPalette(p);
  // The digits are drawn by the inner line edit, so it needs the palette too.
  if (QLineEdit* e = spin->findChild<QLineEdit*>()) e->setPalette(p);
}
}  // namespace

TLC::TLC(QWidget* parent, Sign sign) : QWidget(parent), Kind(sign) { setFixedSize(kTimeSigButton, kTimeSigButton); }

void TLC::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect r = rect();
  const QColor face = Pressed ? QColor(0x40, 0x40, 0x70) : QColor(192, 192, 192);
  const QColor ink = Pressed ? Qt::yellow : Qt::black;
  p.fillRect(r, face);
  // A raised frame up, a sunken one down.
  const QColor light = Pressed ? QColor(40, 40, 40) : Qt::white;
  const QColor dark = Pressed ? Qt::white : QColor(64, 64, 64);
  p.setPen(light);
  p.drawLine(0, 0, r.width() - 1, 0);
  p.drawLine(0, 0, 0, r.height() - 1);
  p.setPen(dark);
  p.drawLine(r.width() - 1, 0, r.width() - 1, r.height() - 1);
  p.drawLine(0, r.height() - 1, r.width() - 1, r.height() - 1);
  const int size = 9;
  if (Kind == Sign::CommonTime) {
    // Centred, then shifted to suit the sign: (41 - 18) / 2 = 11, so this one starts at 13 and the
    // cut sign at 10.
    DrawCommonTimeSign(p, (r.width() - FigureWidth(10, size)) / 2, (r.height() - 2 * size) / 2 + 2, size, ink);
  } else if (Kind == Sign::AllaBreve) {
    DrawCutTimeSign(p, (r.width() - FigureWidth(10, size)) / 2, (r.height() - 2 * size) / 2 - 1, size, ink);
  } else {
    // Its words on their lines, as large as the face allows up to 10 pixels.
    QFont f(QStringLiteral("Liberation Sans"));
    f.setBold(true);
    const QRect room = r.adjusted(2, 2, -2, -2);
    // Stops at the first size whose text fits the 37 by 37 pixel room; if none does, 6 pixels is
    // used.
    for (int pixels = 10; pixels >= 6; --pixels) {
      f.setPixelSize(pixels);
      const QRect need = QFontMetrics(f).boundingRect(room, Qt::AlignCenter, Caption);
      if (need.width() <= room.width() && need.height() <= room.height()) break;
    }
    p.setFont(f);
    p.setPen(ink);
    p.drawText(room, Qt::AlignCenter, Caption);
  }
}

void TLC::mouseReleaseEvent(QMouseEvent* e) {
  // Acts on release inside the button, so dragging off before letting go cancels the click.
  // Pressed is left to Press.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && isEnabled() && OnClick) OnClick();
}

TForm_TimeSig::TForm_TimeSig(QWidget* owner, bool frenchTexts)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), french_(frenchTexts) {
  handle_ = RegisterWindow(this);
  // No caption: a title bar as narrow as the buttons would show only the
  // start of one. A blank rather than nothing, which the window system would
  // fill with the program's name.
  setWindowTitle(QStringLiteral(" "));
  connect(&TLanguageNotifier::Instance(), &TLanguageNotifier::languageChanged, this, [this] { Relabel(); });
  // F1 opens the pattern editor's page, which tells of the time signature.
  new TContextHelp(this, [] { return kTimeSigHelp; });
  QFont digits(QStringLiteral("Liberation Sans"));
  digits.setPixelSize(21);
  digits.setBold(true);
  const int width = 3 * kTimeSigButton + 4;
  SpinNumerator = new QSpinBox(this);
  SpinNumerator->setRange(1, 24);
  SpinDenominator = new TDenominatorSpin(this, this);
  SpinDenominator->setRange(1, 32);
  for (QSpinBox* s : {SpinNumerator, SpinDenominator}) {
    s->setFont(digits);
    s->setAlignment(Qt::AlignCenter);
    QLineEdit* edit = s->findChild<QLineEdit*>();
    // Read-only text leaves stepping as the user's way to change a number, so a denominator such
    // as 7 cannot be typed.
    if (edit) edit->setReadOnly(true);
    s->installEventFilter(this);
    // A click on the digits lands on the line edit and not on the spin, so both are watched.
    if (edit) edit->installEventFilter(this);
  }
  SpinNumerator->setGeometry(2, 2, width - 4, 34);
  SpinDenominator->setGeometry(2, 38, width - 4, 34);
  TTSC = new TLC(this, TLC::Sign::CommonTime);
  TTSCB = new TLC(this, TLC::Sign::AllaBreve);
  TNoB = new TLC(this, TLC::Sign::NoMetre);
  TTSC->move(2, 76);
  TTSCB->move(2 + kTimeSigButton, 76);
  TNoB->move(2 + 2 * kTimeSigButton, 76);
  // 3, 4 and 5 are the kinds sent to the window; the pair after them is for the spins and goes
  // unused with kind 5.
  TTSC->OnClick = [this] { SymbolClick(TTSC, 3, 4, 4); };
  TTSCB->OnClick = [this] { SymbolClick(TTSCB, 4, 2, 2); };
  TNoB->OnClick = [this] { SymbolClick(TNoB, 5, 0, 0); };
  connect(SpinNumerator, &QSpinBox::valueChanged, this, [this](int v) { NumeratorChanged(v); });
  setFixedSize(width, 76 + kTimeSigButton + 2);
  SetSignature(4, 4);
  Relabel();
}

TForm_TimeSig::~TForm_TimeSig() { UnregisterWindow(handle_); }

void TForm_TimeSig::Relabel() {
  TNoB->Caption = PatternText(kNoMetreText, french_);
  TNoB->update();
}

void TForm_TimeSig::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) Relabel();
}

void TForm_TimeSig::Notify(WParam kind) {
  // Numerator in the high 16 bits, denominator in the low: 6/8 travels as 6 * 65536 + 8 = 393224.
  // Without a NotifyWindow nothing is sent.
  if (NotifyWindow) SendWindowMessage(NotifyWindow, MsgTimeSignature, kind, Numerator * 65536 + Denominator);
}

void TForm_TimeSig::ShowSpins(bool white, int numerator, int denominator) {
  setting_ = true;
  SpinNumerator->setValue(numerator);
  SpinDenominator->setValue(denominator);
  setting_ = false;
  TimeSigSpinLook(SpinNumerator, white);
  TimeSigSpinLook(SpinDenominator, white);
}

void TForm_TimeSig::Press(TLC* button) {
  for (TLC* b : {TTSC, TTSCB, TNoB}) {
    // At most one button stays down; null matches none and so releases all three.
    b->Pressed = b == button;
    b->update();
  }
}

void TForm_TimeSig::SetSignature(int numerator, int denominator) {
  // Tested first, since 99 as a non-zero denominator would otherwise pass for a fraction.
  if (numerator == 99 && denominator == 99) {
    // None chosen: the pair held is the one the greyed spins show, so that a
    // click on them reports what the user sees and nothing kept from before.
    Numerator = Denominator = 1;
    ShowSpins(false, 1, 1);
    Press(nullptr);
    return;
  }
  if (denominator != 0) {
    Numerator = static_cast<uint8_t>(numerator);
    Denominator = static_cast<uint8_t>(denominator);
    ShowSpins(true, numerator, denominator);
    Press(nullptr);
    return;
  }
  // With denominator 0 the numerator is a code: 1 for common time, 2 for alla breve, anything else
  // for no metre.
  if (numerator == 1) {
    Numerator = 4, Denominator = 4;
    ShowSpins(false, 4, 4);
    Press(TTSC);
  } else if (numerator == 2) {
    Numerator = 2, Denominator = 2;
    ShowSpins(false, 2, 2);
    Press(TTSCB);
  } else {
    Numerator = 0, Denominator = 4;
    ShowSpins(false, SpinNumerator->value(), SpinDenominator->value());
    Press(TNoB);
  }
}

// Kind 1 shows 4/4 and kind 2 shows 2/2, whatever pair comes with them, as long as the denominator
// is not 0. The button is pressed after SetSignature because that releases all buttons. Other
// non-zero kinds then change nothing.
void TForm_TimeSig::SetSignatureSymbol(int numerator, int denominator, int kind) {
  if (kind == 0 || denominator == 0) {
    SetSignature(numerator, denominator);
  } else if (kind == 1) {
    SetSignature(4, 4);
    Press(TTSC);
  } else if (kind == 2) {
    SetSignature(2, 2);
    Press(TTSCB);
  }
}

// Disabling stops clicks on the controls, and the handlers test Locked as well. Nothing here
// unlocks again.
void TForm_TimeSig::Lock() {
  Locked = true;
  for (QWidget* w : std::initializer_list<QWidget*>{SpinNumerator, SpinDenominator, TTSC, TTSCB, TNoB})
    w->setEnabled(false);
}

void TForm_TimeSig::NumeratorChanged(int value) {
  if (setting_ || Locked) return;
  Numerator = static_cast<uint8_t>(value);
  TimeSigSpinLook(SpinNumerator, true);
  TimeSigSpinLook(SpinDenominator, true);
  Press(nullptr);
  Notify(1);
}

void TForm_TimeSig::DenominatorStepped(int steps) {
  if (Locked) return;
  // A held 0 could not be doubled, so counting starts from at least 1. Three steps up from 4 give
  // 8, 16 and 32, and a fourth stays at 32; down from 1, the 0 of 1 / 2 is raised to 1.
  int d = std::max<int>(Denominator, 1);
  for (int i = 0; i < std::abs(steps); ++i) d = steps > 0 ? std::min(d * 2, 32) : std::max(d / 2, 1);
  Denominator = static_cast<uint8_t>(d);
  setting_ = true;
  SpinDenominator->setValue(d);
  setting_ = false;
  TimeSigSpinLook(SpinNumerator, true);
  TimeSigSpinLook(SpinDenominator, true);
  Press(nullptr);
  Notify(2);
}

void TForm_TimeSig::SymbolClick(TLC* button, WParam kind, int numerator, int denominator) {
  if (Locked) return;
  Press(button);
  // No metre brings 0/0, below the spins' range, so they keep the numbers they show.
  if (kind != 5) ShowSpins(false, numerator, denominator);
  else ShowSpins(false, SpinNumerator->value(), SpinDenominator->value());
  Notify(kind);
}

bool TForm_TimeSig::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress && !Locked) {
    // A click on a spin goes back to the numbers shown.
    TimeSigSpinLook(SpinNumerator, true);
    TimeSigSpinLook(SpinDenominator, true);
    Press(nullptr);
    Notify(1);
  }
  // The press is passed on, so one on an arrow can send this notice and then that of the step.
  return QWidget::eventFilter(o, e);
}

void TForm_TimeSig::closeEvent(QCloseEvent* e) {
  // Kind 6 tells the window that the chooser is closing, sent while the handle is still
  // registered.
  Notify(6);
  QWidget::closeEvent(e);
}

}  // namespace vocaris
