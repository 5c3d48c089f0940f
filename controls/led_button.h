#pragma once
// The LED and its small solution button under each note of the melody
// answer line. TLedButton places and drives the pair; TLed shows the note's
// state (audible, silent, right, wrong, being played) and reports clicks to
// its container; TLButton asks for the solution of that note.

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "controls/bouton.h"

namespace vocaris {

// The Windows mouse-button messages that the LED sends to its container, which
// reads them as a click at x 9, y NoteIndex.
constexpr uint32_t kLedLeftButtonDown = 0x0201;
constexpr uint32_t kLedRightButtonDown = 0x0204;

class TLedButton;

class TLed : public QWidget {
public:
  explicit TLed(QWidget* container);
  TColor LedColor = clGray;
  TLedButton* Owner = nullptr;
  uint8_t NoteIndex = 0;
  int Tag = 0;
  // Redraws the LED into its bitmap at the current size.
  void DrawLed();
  const QImage& Bitmap() const { return bitmap_; }

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void changeEvent(QEvent*) override;

private:
  QWidget* container_;
  QImage bitmap_;
};

class TLButton : public TBouton {
public:
  explicit TLButton(QWidget* container);
  uint8_t NoteIndex = 0;

protected:
  void mouseReleaseEvent(QMouseEvent*) override;
  void changeEvent(QEvent*) override;

private:
  QWidget* container_;
};

class TLedButton {
public:
  TLedButton(uint8_t noteIndex, QWidget* container);  // CreateIndexed
  ~TLedButton();
  TLedButton(const TLedButton&) = delete;
  TLedButton& operator=(const TLedButton&) = delete;

  void Arrange();
  void SetLeftOffset(int value);  // negative gives 0
  int LeftOffset() const { return leftOffset_; }

  void ShowBlue();     // audible: State 2
  void ShowYellow();   // being played
  void ShowSkyBlue();
  void ShowGreen();    // right: State 1
  void ShowRed();      // wrong: State 3
  void ShowMuted();    // grey, Muted
  void Mute() { ShowMuted(); }
  void Unmute();
  void RestoreColor();
  void SetVisible(bool value);

  uint8_t State = 0;  // 0 none, 1 right, 2 audible, 3 wrong
  bool Muted = false;
  bool Visible = true;
  uint8_t NoteIndex;
  TLed* Led() const { return led_; }
  TLButton* Button() const { return button_; }

private:
  void Show(TColor colour);
  QPointer<QWidget> container_;
  QPointer<TLed> led_;
  QPointer<TLButton> button_;
  int leftOffset_ = 0;
  int lastHeight_ = 0;
};

}  // namespace vocaris
