#pragma once
// The tap tolerance of a rhythm cycle: how many milliseconds a tap may come
// early or late and still count. `TBoxTolerence` shows one tolerance of the
// rhythm cycle panel as a caption over a bar whose width is the tolerance;
// a click opens `TForm_Tolerance`, a dialog with a vertical slider, and the
// box tells its parent the confirmed value.

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>

namespace vocaris::plancraft {

constexpr int kToleranceMin = 20;
constexpr int kToleranceMax = 120;

// The colour of a tolerance on the scale the box and the dialog share, as
// its Windows colour text ("$00BBGGRR"); empty outside 20-120 ms.
QString ToleranceColourText(int value);
// The same colour; `fallback` outside the scale.
QColor ToleranceColour(int value, const QColor& fallback);

class TForm_Tolerance : public QDialog {
public:
  TForm_Tolerance(QWidget* owner, int value);

  // The value the dialog was opened with; after OK, the slider's.
  int Value() const { return value_; }
  void OkClick();
  void CancelClick();

  static constexpr int kHelpContext = 4026;
  QLabel *Label1, *Label2, *Label3, *Label4, *Label5;
  QSlider* TrackBar1;
  QPushButton *BitBtn_Ok, *BitBtn_No;

  // Where the bar is drawn, for the tests.
  QRect BarRect() const { return QRect(barPos_, bar_.size()); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void TrackBarChange();
  int opened_;
  int value_;
  QPixmap bar_;
  QPoint barPos_;
  // The title-bar help button was pressed: the next help request on a
  // control shows that control's popup help.
  bool helpPending_ = false;
};

class TBoxTolerence : public QFrame {
public:
  enum : uint8_t { KindInitial = 1, KindFinal = 2 };
  explicit TBoxTolerence(QWidget* owner);

  void SetCaptionText(const QString& text);
  void UpdateCaption();
  // The value shown, without asking or telling anybody.
  void SetValue(int value);

  // Opens the dialog; on OK takes its value and sends the parent
  // MsgToleranceBoxChanged (WParam: the kind when the value stayed, the
  // kind + 2 when it changed; LParam: the value).
  void BoxClick();

  // Half the bar's width for the value: full width stands for 120 ms.
  int BarHalfWidth() const;

  QLabel* CaptionLabel;
  QString CaptionText;
  int Value = 90;
  uint8_t Kind = KindInitial;
  bool ReadOnly = false;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool hasText_ = false;
};

}  // namespace vocaris::plancraft
