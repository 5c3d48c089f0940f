#pragma once
// The time-signature chooser: a numerator and a denominator (the
// denominator moves in powers of two), or one of the symbols common time,
// alla breve and no metre. It reports every change the user makes to its
// notify window (MsgTimeSignature: 1 numerator or a click on a spin, 2
// denominator, with numerator x 65536 + denominator; 3 common time, 4 alla
// breve, 5 no metre; 6 when it closes). Changes made by SetSignature send
// nothing.

#include <QSpinBox>
#include <QWidget>
#include <cstdint>

#include "platform/messages.h"

namespace vocaris {

// A square button with a face up and a face down (pressed).
class TLC : public QWidget {
public:
  enum class Sign { CommonTime, AllaBreve, NoMetre };
  TLC(QWidget* parent, Sign sign);
  bool Pressed = false;
  Sign Kind;
  // The words of the no-metre face, one line each.
  QString Caption;
  std::function<void()> OnClick;

protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
};

class TForm_TimeSig : public QWidget, public TMessageReceiver {
public:
  // `frenchTexts`: the curriculum editor's copy, which speaks French only.
  explicit TForm_TimeSig(QWidget* owner = nullptr, bool frenchTexts = false);
  ~TForm_TimeSig() override;
  MsgResult HandleMessage(uint32_t, WParam, LParam) override { return 0; }
  WindowHandle Handle() const { return handle_; }

  void SetSignature(int numerator, int denominator);
  void SetSignatureSymbol(int numerator, int denominator, int kind);
  void Lock();
  void Relabel();

  uint8_t Numerator = 4;
  uint8_t Denominator = 4;
  WindowHandle NotifyWindow = 0;
  bool Locked = false;

  QSpinBox *SpinNumerator, *SpinDenominator;
  TLC *TTSC, *TTSCB, *TNoB;

protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  void Notify(WParam kind);
  void ShowSpins(bool white, int numerator, int denominator);
  void Press(TLC* button);
  void NumeratorChanged(int value);
  void DenominatorStepped(int steps);
  void SymbolClick(TLC* button, WParam kind, int numerator, int denominator);
  WindowHandle handle_ = 0;
  const bool french_;
  bool setting_ = false;
  friend class TDenominatorSpin;
};

}  // namespace vocaris
