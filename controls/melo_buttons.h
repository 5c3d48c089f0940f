#pragma once
// The command buttons across the top of the melody and rhythm exercise
// windows. Each sizes and places itself by fractions of the current exercise
// window, takes its captions and hints from the message tables and reports
// clicks to that window with WM_EXERCISEBUTTON (WParam the button's Tag);
// the window decides what a click means. Also the metronome and erase
// buttons of the rhythm window, which talk to a target window.

#include <QImage>
#include <QTimer>
#include <vector>

#include "controls/bouton.h"
#include "platform/messages.h"

namespace vocaris {

// The lower end of the command buttons' faces: a steel blue dark enough for
// their white (or, under the mouse, yellow) captions to read at 4.5:1 or
// more down to the bottom, where the light cyan they had read at 1.3:1.
constexpr TColor kButtonLowColour = 0xA06000;

// The window passed to the most recent constructor of the buttons below:
// sizes, places and messages of the command buttons use it. Only one
// exercise window is open at a time.
QWidget* CurrentExerciseForm();
// Set while the training button is in its stop state; the command button
// ignores clicks meanwhile.
extern bool TrainingBusy;

// Font height of a new exercise button: the 113-pixel width times a factor
// chosen by the screen width.
int ExerciseButtonFontHeight(int screenWidth);

class TMelo_Bouton : public TBouton {
public:
  // Numbers of captions and hints (used from index 1); `screenSized` sizes
  // the button from the screen instead of the window.
  TMelo_Bouton(QWidget* form, int captionCount, int hintCount, bool screenSized = false);

  std::vector<uint32_t> CaptionIds, HintIds;  // index 0 unused
  bool ScreenSized = false;
  uint8_t State = 0;

  // Placement in the window; the window calls one of them again when resized.
  virtual void SizeToForm();
  virtual void SizeToFormSmall();
  // Captions and hints from the tables in the current language.
  virtual void ReloadTexts();

protected:
  int ClientWidth() const;
  int ClientHeight() const;
  void PlaceAt(double leftFraction, double topFraction);  // negative: keep
  // Sends (or posts) WM_EXERCISEBUTTON to the current exercise window.
  void SendCommand(WParam w, LParam l = 0);
  void PostCommand(WParam w, LParam l = 0);
  void ShowCaption(int index);  // caption line 0 := text of CaptionIds[index]
  void ShowHint(int number) { SetHint(GetText(number)); }
  static QString GetText(uint32_t number);
  // Sets the caption, hint, colours, visibility and Tag a button starts with.
  void Init(std::initializer_list<uint32_t> captions, std::initializer_list<uint32_t> hints, TColor colour,
            TColor colour1, bool visible, int tag);

  // Runs after the base mouse-up with the button and position of the click.
  virtual void Clicked(Qt::MouseButton button, QPointF pos) = 0;
  // The base mouse-up step, then Clicked.
  void MouseUp(Qt::MouseButton button, QPointF pos);

  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void changeEvent(QEvent*) override;
};

// Exit and return buttons: hint "To get out of" and what they leave.
QString ExitButtonHint();

class TExit_Button : public TMelo_Bouton {
public:
  explicit TExit_Button(QWidget* form, bool screenSized = false);
  void SizeToForm() override;
  void SizeToFormSmall() override;
  void ReloadTexts() override;

protected:
  void Clicked(Qt::MouseButton button, QPointF pos) override;
};

class TBack_Button : public TMelo_Bouton {
public:
  explicit TBack_Button(QWidget* form, bool screenSized = false);
  void SizeToForm() override;
  void SizeToFormSmall() override;
  void ReloadTexts() override;

protected:
  void Clicked(Qt::MouseButton button, QPointF pos) override;
};

class TCommand_Button : public TMelo_Bouton {
public:
  explicit TCommand_Button(QWidget* form, bool screenSized = false);
  void SizeToForm() override;
  void SizeToFormSmall() override;
  void ReloadTexts() override;
  // 0 start, 1 replay, 2 next, 3 and 4 stop, 6 listen; other states are only stored.
  void SetState(uint8_t state);
  // Shows caption n (1..4) and its hint without storing a state.
  void ShowState(int n);
  void SetStateCaption(int n, uint32_t number);
  // A left click at (1, 1), when visible.
  void Press();

protected:
  void Clicked(Qt::MouseButton button, QPointF pos) override;
};

class TSolution_Button : public TMelo_Bouton {
public:
  explicit TSolution_Button(QWidget* form, bool screenSized = false);
  void SizeToForm() override;
  void SizeToFormSmall() override;
  void ReloadTexts() override;
  // Shows an answer: the text and hint given, yellow with a navy caption; State 1.
  void ShowAnswer(const QString& caption, const QString& hint);
  void ResetLook();
  bool AnswerShown() const { return State == 1; }

protected:
  void Clicked(Qt::MouseButton button, QPointF pos) override;

private:
  QString answerHint_;
};

class TSuspend_Button : public TMelo_Bouton {
public:
  explicit TSuspend_Button(QWidget* form, bool screenSized = false);
  void SizeToForm() override;
  void SizeToFormSmall() override;
  void ReloadTexts() override;
  void Reset();
  bool Suspended() const { return State == 1; }
  TColor NormalColor = 0xFF0000;

protected:
  void Clicked(Qt::MouseButton button, QPointF pos) override;
};

class TPlayTest_Button : public TMelo_Bouton {
public:
  explicit TPlayTest_Button(QWidget* form, bool screenSized = false);
  void SizeToForm() override;
  void SizeToFormSmall() override;

protected:
  void Clicked(Qt::MouseButton button, QPointF pos) override;
};

class TNext_Button : public TMelo_Bouton {
public:
  explicit TNext_Button(QWidget* form, bool screenSized = false);
  void SizeToForm() override;
  void SizeToFormSmall() override;

protected:
  void Clicked(Qt::MouseButton button, QPointF pos) override;
};

// Correction, sung reading and MIDI reading: they start one row up and their
// placements set only Left.
class TPreCorrection_Button : public TMelo_Bouton {
public:
  TPreCorrection_Button(QWidget* form, int captionCount, int hintCount, bool screenSized);
  void SizeToForm() override;
  void SizeToFormSmall() override;
  // Caption 1, Tag 10, State 0.
  virtual void ShowIdle() {}
  // 1: caption 1, Tag 10, State 0; 2: caption 2, Tag 9, State 1.
  virtual void ShowMode(int mode) { (void)mode; }
};

class TCorrection_Button : public TPreCorrection_Button {
public:
  explicit TCorrection_Button(QWidget* form, bool screenSized = false);

protected:
  void Clicked(Qt::MouseButton button, QPointF pos) override;
};

// The sung-reading (TSing_Button) and MIDI-reading (TMidi_Button) toggles:
// 9 starts the reading, 10 stops it.
class TReading_Button : public TPreCorrection_Button {
public:
  TReading_Button(QWidget* form, uint32_t caption, bool screenSized);
  void ShowIdle() override;
  void ShowMode(int mode) override;
  void ReloadTexts() override;

protected:
  void Clicked(Qt::MouseButton button, QPointF pos) override;
};

class TSing_Button : public TReading_Button {
public:
  explicit TSing_Button(QWidget* form, bool screenSized = false) : TReading_Button(form, 816, screenSized) {}
};

class TMidi_Button : public TReading_Button {
public:
  explicit TMidi_Button(QWidget* form, bool screenSized = false) : TReading_Button(form, 820, screenSized) {}
};

class TTraining_Button : public TMelo_Bouton {
public:
  explicit TTraining_Button(QWidget* form, bool screenSized = false);
  void SizeToForm() override;
  void SizeToFormSmall() override;
  void ReloadTexts() override;
  // 0 ready, 1 armed, 3 running (the command button waits meanwhile).
  void SetState(uint8_t state);
  // Tab runs a right click, Enter a left click, when visible.
  void PressKey(int key);
  void PressTab() { PressKey(9); }
  void PressEnter() { PressKey(13); }
  uint8_t SubState = 1;

protected:
  void Clicked(Qt::MouseButton button, QPointF pos) override;
};

// The metronome button: tells its target WM_TICTAC 10 (start) or 11 (stop);
// the target answers 1 (running), 2 (stopped) and 0 for each beat. The start
// and every beat flash the whole face for a moment, so that the beat can be
// followed by eye without the click; with L the beat's place in the bar (1 the
// first beat, 0 none), the flash shows that number, the first beat in its own
// colour.
class TTicTac_Button : public QWidget, public TMessageReceiver {
public:
  explicit TTicTac_Button(QWidget* form);
  virtual void PlaceOnForm();
  void DrawIdle();
  void DrawTick();
  WindowHandle TargetHandle = 0;
  bool Running = false;
  uint8_t Frame = 0;
  int ShownFrame() const { return shown_; }  // 0 idle, 1 first tick, 2 second tick
  int Beat() const { return beat_; }          // the place in the bar of the last beat shown
  bool Flashing() const { return flashing_; }
  int Flashes() const { return flashes_; }    // beats flashed since the button was made
  static constexpr int kFlashMs = 120;
  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override;

protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

private:
  void Flash(LParam beat);
  QImage bitmap_;
  int shown_ = 0;
  int beat_ = 0;
  bool flashing_ = false;
  int flashes_ = 0;
  QTimer* flashEnd_ = nullptr;
};

// The erase button: armed by its target (WM_ERASEBUTTON 0), one click tells
// the target WM_ERASEBUTTON 20 and disarms it; 1 disarms it.
class TErase_Button : public QWidget, public TMessageReceiver {
public:
  explicit TErase_Button(QWidget* form);
  virtual void PlaceOnForm();
  void SetLanguage(int language);
  void DrawFrame(int frame);
  WindowHandle TargetHandle = 0;
  bool Armed = false;
  uint8_t Value = 0;
  int ShownFrame() const { return shown_; }
  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override;

protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void changeEvent(QEvent*) override;

private:
  QImage bitmap_;
  int shown_ = 0;
};

}  // namespace vocaris
