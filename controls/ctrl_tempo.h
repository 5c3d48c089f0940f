#pragma once
// The small gradient boxes with which the exercise windows set their numbers:
// a title, the number in an edit field and round "+" and "-" buttons. Here the
// shared pieces (the up/down button, the bases with step-1 and step-10
// buttons) and the tempo controls: TCTempo (40 to 400, steps 1 and 10 with
// auto-repeat) and TRytmBoxTempo, the rhythm window's box that also shows the
// beat unit as a note-value glyph.

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "controls/gdip_buttons.h"
#include "controls/panels.h"
#include "platform/messages.h"

namespace vocaris {

class TUpDoButton : public TCustomEllipseButton {
public:
  // Direction 0 up ("+", adds), 1 down ("-", subtracts).
  TUpDoButton(QWidget* owner, uint8_t direction);

  uint8_t Direction = 0;
  uint8_t Step = 1;
  int32_t Minimum = 0, Maximum = 100;
  QLineEdit* Edit = nullptr;
  QTimer* RepeatTimer = nullptr;  // shared by the buttons of one control, or none
  TColor NormalColor = clRed;

  // One step on the linked edit; a text that is not a number counts as 0.
  void StepOnce();
  // The button being held, which the repeat timer steps; none when no button is held.
  static TUpDoButton* Held();

protected:
  void Resized() override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

private:
  void StepFrom(int notANumber);
};

// A gradient box with a title, an edit field and step-1 "+" and "-" buttons.
class TCtrlBase : public TCustomPanel32 {
public:
  explicit TCtrlBase(QWidget* parent = nullptr);

  // Colour sets of the buttons, as Windows colours: normal, pressed and
  // mouse-over, each first and last stop.
  virtual void SetButtonColors(TColor normal1, TColor normal2, TColor down1, TColor down2, TColor up1, TColor up2);

  TUpDoButton* Plus1() const { return plus1_; }
  TUpDoButton* Minus1() const { return minus1_; }
  QLineEdit* Edit() const { return edit_; }
  QLabel* Title() const { return title_; }

  TColor TittleColor() const { return tittleColor_; }
  void SetTittleColor(TColor color);  // nothing when equal to the stored value
  int GWidth() const { return gWidth_; }
  int GHeight() const { return gHeight_; }
  void SetGWidth(int value);
  void SetGHeight(int value);
  QString EditHint() const { return editHint_; }
  void SetEditHint(const QString& text);
  bool CtrShowhint() const { return showHint_; }
  virtual void SetCtrShowhint(bool value);
  bool Updating() const { return updating_; }
  bool Locked() const { return locked_; }

  std::function<void(TCtrlBase& sender)> OnChange;

  virtual void ArrangeControls() = 0;

protected:
  // Writes the edit without running the control's own change handling.
  void ShowInEdit(const QString& text);
  // The edit's number, or `notANumber`.
  int EditNumber(int notANumber, bool* isNumber = nullptr) const;
  void SetEditColours(TColor background, TColor text, bool bold = false);
  void SetTitle(const QString& text, const QString& fontName, TColor colour, bool bold);
  // The title's font height shrinks until the title fits between the borders.
  void FitTitle(int fontHeight);
  void ApplyHint(QWidget* w, const QString& text) const;
  virtual void EditChanged() = 0;
  // Left and Down step "-" once, Up and Right "+" (controls that take arrows).
  virtual void EditKeyDown(int key);
  // Enter, or the focus leaving the edit.
  virtual void EditingFinished() {}
  void Changed();
  void resizeEvent(QResizeEvent*) override;

  TUpDoButton* plus1_;
  TUpDoButton* minus1_;
  QLineEdit* edit_;
  QLabel* title_;
  TColor tittleColor_ = 0;
  int gWidth_ = 0, gHeight_ = 0;
  QString editHint_;
  bool showHint_ = true;
  bool updating_ = false;
  bool locked_ = false;
  int titleFontHeight_ = 0;
  bool arranging_ = false;

  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Adds step-10 "+" and "-" buttons.
class TCtrlBase2 : public TCtrlBase {
public:
  explicit TCtrlBase2(QWidget* parent = nullptr);
  void SetButtonColors(TColor normal1, TColor normal2, TColor down1, TColor down2, TColor up1, TColor up2) override;
  TUpDoButton* Plus10() const { return plus10_; }
  TUpDoButton* Minus10() const { return minus10_; }

protected:
  TUpDoButton* plus10_;
  TUpDoButton* minus10_;
};

class TCtrlTempo2 : public TCtrlBase2 {
public:
  explicit TCtrlTempo2(QWidget* parent = nullptr);

  int Tempo() const { return tempo_; }
  // Clamped to 40..400 and shown, without OnChange.
  void SetTempo(int value);
  // Shown clamped, neither stored nor reported.
  void ShowTempo(int value);
  void SetTempoHint_1(const QString& text);
  void SetTempoHint10(const QString& text);
  QString TempoHint_1() const { return hint1_; }
  QString TempoHint10() const { return hint10_; }
  void SetCtrShowhint(bool value) override;
  QTimer* RepeatTimer() const { return timer_; }
  // One tick of the repeat timer: from now on every 20 ms, one step of the held button.
  void RepeatTimerTick();
  void ArrangeControls() override;

protected:
  void EditChanged() override;
  void EditKeyDown(int key) override;
  void EditingFinished() override;
  void Click() override;

  int tempo_ = 0;
  QString hint1_, hint10_;
  QTimer* timer_;
};

class TCTempo : public TCtrlTempo2 {
public:
  explicit TCTempo(QWidget* parent = nullptr);
};

// What the beat glyph of the rhythm tempo box shows.
struct TBeatGlyphLook {
  float Duration = 384;  // ticks, 1536 to the whole note
  int Size = 10;
  int Left = 0;
  int ReferenceLine = 0;  // y of the note head's middle
  TColor Background = clWhite;
  TColor Colour = clNavy;
};
// Makes the beat glyph: a child of `box` that sends MsgValDrawClick to it when
// clicked. The program installs the notation's glyph; the box draws a plain
// note of its own until then.
using TBeatGlyphFactory = std::function<QWidget*(QWidget* box, const TBeatGlyphLook& look)>;
void SetBeatGlyphFactory(TBeatGlyphFactory factory);

class TRytmCtrlTempo2 : public TCtrlTempo2, public TMessageReceiver {
public:
  explicit TRytmCtrlTempo2(QWidget* parent = nullptr);

  void SetBeatUnit(float value);
  float BeatValue() const { return beatValue_; }
  int GlyphSize() const { return glyphSize_; }
  QWidget* Glyph() const { return glyph_; }
  QLabel* EqualsLabel() const { return equals_; }
  // A control of the rhythm window that a click on the glyph shows under the box.
  QPointer<QWidget> AttachedPanel;
  int HelpContext = 4022;
  void TogglePanel();
  void ArrangeControls() override;
  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override;

private:
  QLabel* equals_ = nullptr;
  QPointer<QWidget> glyph_;
  int glyphSize_ = 0;
  TColor glyphBackground_ = clWhite;
  float beatValue_ = 384;
};
using TRytmBoxTempo = TRytmCtrlTempo2;

}  // namespace vocaris
