#pragma once
// The session clock of the exercise windows: a gradient panel with boxes for
// hours, minutes and seconds. It counts up from zero, or down from a time
// limit, telling its owner window WM_CLOCKALERT (5) when the countdown
// reaches zero; a click on the running clock stops it and asks the owner for
// a pause (WM_CLOCKSTOPPED), and the owner shows the pause window, which says
// WM_PAUSEENDED when it loses the focus. The owner starts, stops, resets and
// reads the clock; the clock decides nothing about the session.
//
// The clock keeps time by the process clock (platform/mm_timer.h, replaced
// by TVirtualClock in tests): each firing of its timer advances the display
// by the whole seconds that passed since it started, so the session time
// does not drift with the timer's lateness or precision.

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "controls/panels.h"
#include "foundation/date_time.h"
#include "platform/messages.h"

namespace vocaris {

class TShapedButton;

// Each of red, green and blue moves 70 % of the way to 255; the top byte is 0.
TColor LightenColour70(TColor colour);

class THorloge;

class TClockEdit : public TCustomPanel32 {
public:
  TClockEdit(QWidget* parent, TColor colour);
  QString Text() const { return text_; }
  void SetText(const QString& text);
  void SetActive(bool active);
  QPoint TextPosition() const { return textPos_; }
  TColor OwnColour() const { return ownColour_; }
  void SetBorder(int value) override;

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void Click() override;

private:
  void FitFont();
  void Centre();
  QString text_ = QStringLiteral("00");
  QPoint textPos_;
  TColor ownColour_;
};

class TVocarLabel : public QLabel {
public:
  TVocarLabel(const QString& text, QWidget* parent);

protected:
  void mouseReleaseEvent(QMouseEvent*) override;
};

class TVocarTimer : public QTimer {
public:
  explicit TVocarTimer(THorloge* clock);
  THorloge* Clock;
};

class THorloge : public TCustomPanel32 {
public:
  THorloge(QWidget* parent, int left, int top, TColor colour);
  // A stopped, reset clock `height` high (and twice as wide).
  static THorloge* CreateForForm(QWidget* form, int left, int top, int height, TColor colour);
  // The same, `size` wide.
  static THorloge* CreateForControl(QWidget* parent, int left, int top, int size, TColor colour);

  void SetClockHeight(int h);
  void SetClockWidth(int w);
  int GetHeight() const { return height(); }
  int GetWidth() const { return width(); }

  void Start();
  void Stop();
  void Reset();
  bool Running() const { return timer_ && timer_->isActive(); }

  // The three boxes as a time of day (0 when a box is not a number).
  TDateTime GetTime() const;
  QString GetElapsedText() const;
  static QString FormatTimeText(const QString& hhmmss);

  // One second: counts the boxes down (countdown) or up (chronometer).
  void Tick();
  // The timer's work: as many ticks as whole seconds passed since the start.
  void TimerFired();

  TClockEdit* HoursBox() const { return boxes_[0]; }
  TClockEdit* MinutesBox() const { return boxes_[1]; }
  TClockEdit* SecondsBox() const { return boxes_[2]; }
  TVocarLabel* UnitLabel(int i) const { return labels_[i]; }
  TVocarTimer* Timer() const { return timer_; }
  TColor ClockColour() const { return colour_; }

  WindowHandle MessageWindow = 0;
  TDateTime CountdownLimit = 0;
  bool Countdown = false;
  int RightEdge = 0, BottomEdge = 0;

  void Click() override;

protected:
  void changeEvent(QEvent*) override;

private:
  void SetHintNumber(uint32_t number);
  TClockEdit* boxes_[3] = {};
  TVocarLabel* labels_[3] = {};
  TVocarTimer* timer_ = nullptr;
  TColor colour_;
  uint32_t hintNumber_ = 423;
  int64_t startMicros_ = 0;
  int64_t ticked_ = 0;
};

// Limit 0: count up from zero; otherwise count down from the limit's time of day.
void SetClockCountdown(THorloge* clock, TDateTime limit);

// The pause window: created by the exercise window when the pupil stops the
// clock, shown modeless; when it loses the focus (its button closes it) it
// tells its owner WM_PAUSEENDED and goes.
class TForm_Suspend : public QWidget {
public:
  explicit TForm_Suspend(QWidget* owner);
  // Creates, shows and activates a pause window for the owner.
  static TForm_Suspend* ShowPause(QWidget* owner);
  QLabel* Label1() const { return label1_; }
  QLabel* Label2() const { return label2_; }
  QLabel* Label3() const { return label3_; }
  TShapedButton* BitBtnResume() const { return resume_; }
  void ReloadTexts();

protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent*) override;

private:
  void EndPause();
  QPointer<QWidget> owner_;
  QLabel* label1_;
  QLabel* label2_;
  QLabel* label3_;
  TShapedButton* resume_;
  bool ended_ = false;
};

}  // namespace vocaris
