#pragma once
// The range dialog of the interval exercise: the pupil bounds the first note
// of the questions on a small piano keyboard of 52 white keys (A0 to C8).
// Moving the mouse over a key plays and names its note; a left click sets or
// clears the low limit, a right click the high one; "Appliquer" gives the
// range to the engine and to the interval window and draws a new question.
//
//   TRangeKeys            the rules of the limits, without a window
//   TRangeOwner           what the dialog asks of the interval window
//   TClavierH             the drawn keyboard
//   TForm_Ambitus_Inter   the dialog
//
// Keys are numbered by diatonic step: 1 = A0, 2 = B0, 3 = C1 ... 52 = C8.

#include <QDialog>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "platform/messages.h"

class QLabel;

namespace vocaris {

class TSpanivo;
class TShapedButton;

// The octave number of the range dialogs: 7 - k, where k octaves bring the
// note into 108..119, one lower again below 1 (no octave 0: 36 is octave 1,
// 24 octave -1, 60 octave 3).
int RangeOctave(int note);
// The pitch-class name (at most 9 characters), a blank and the octave.
QString RangeNoteName(int note);

constexpr uint8_t kRangeKeyCount = 52;
constexpr uint8_t kNoHighKey = 53;  // the high limit removed
constexpr uint8_t kNoLowKey = 0;    // the low limit removed

// The key of a window's low limit (a black key counts as the white key
// below) and of its high limit (the white key above).
uint8_t LowLimitKey(int note);
uint8_t HighLimitKey(int note);

struct TRangeNotes {
  uint8_t Low = 0, High = 0;
  bool operator==(const TRangeNotes&) const = default;
};

// The limits as they are set on the keyboard. A limit changes in two clicks:
// the first removes the old mark, the second sets the new one; limits that
// would cross are refused.
struct TRangeKeys {
  // From the window's range: both limits marked.
  void Open(uint8_t rangeLowNote, uint8_t rangeHighNote);
  // Left button: clears the low limit, or sets it on `key`; false when
  // refused (at or above the high limit, or no key).
  bool ClickLow(uint8_t key);
  // Right button: clears the high limit, or sets it on `key`.
  bool ClickHigh(uint8_t key);
  // The range to apply: a removed limit is the keyboard's end; two limits on
  // one key give two notes a semitone apart.
  TRangeNotes Applied() const;

  uint8_t HighKey = kNoHighKey;
  uint8_t LowKey = kNoLowKey;
  bool HighSet = false, LowSet = false;
};

// What the range dialog asks of its owner, the interval window. The window
// derives from it (its TIntervalWindowLink reads of the range have the same
// signatures, so one override serves both).
class TRangeOwner {
public:
  virtual ~TRangeOwner() = default;
  // Told of the dialog: MsgDialogOpened (WParam 0, LParam the dialog) at its
  // creation, MsgExerciseTakeOver (0, 0) on each activation, MsgChildClosed
  // (WParam 4, LParam the dialog) posted when it closes.
  virtual WindowHandle Handle() const = 0;
  virtual uint8_t RangeLowNote() const = 0;
  virtual uint8_t RangeHighNote() const = 0;
  // The applied range, to keep with the window's settings.
  virtual void SetRangeNotes(uint8_t low, uint8_t high) = 0;
  // The engine of the interval-name table, else of the direction table; null
  // without a table (the dialog then applies nothing).
  virtual TSpanivo* RangeEngine() = 0;
  // The question in the applied range replaces the one asked: the engine
  // draws it, and the window forgets what the pupil tried on the old one.
  virtual void NewRangeQuestion();
  // The "Tessiture" menu item may be used again (the dialog lost focus).
  virtual void EnableRangeItem() {}
};

class TForm_Ambitus_Inter;

class TClavierH : public QWidget {
public:
  // At the bottom of the dialog, 5 pixels in.
  explicit TClavierH(TForm_Ambitus_Inter* dialog);

  // The key under x (0 in the left margin), as a mouse move reads it.
  int KeyAt(int x) const;
  // The rectangle of a white key, in the control.
  QRectF KeyRect(int key) const;
  // Draws the keys and the marks (hover, low, high) into Picture.
  void DrawKeyboard();
  // Redraws, names both limits on the dialog's panels.
  void UpdateLimitPanels();

  QImage Picture;
  uint8_t KeyWidth = 9;
  uint8_t BlackKeyWidth = 5;
  uint8_t WhiteKeyCount = kRangeKeyCount;
  uint8_t KeyHeight = 46;
  uint8_t BlackKeyHeight = 26;
  QColor OutlineColour = QColor(0x20, 0x20, 0x20);
  QColor HoverColour = QColor(0, 255, 255);  // aqua
  QColor HighColour = QColor(128, 128, 0);   // olive
  QColor LowColour = QColor(128, 0, 0);      // maroon

protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

private:
  TForm_Ambitus_Inter* dialog_;
};

class TForm_Ambitus_Inter : public QDialog, public TMessageReceiver {
public:
  // `owner` may be null: the dialog then plays on an engine of its own and
  // applies nothing.
  explicit TForm_Ambitus_Inter(TRangeOwner* owner, QWidget* parent = nullptr);
  ~TForm_Ambitus_Inter() override;

  MsgResult HandleMessage(uint32_t, WParam, LParam) override { return 0; }
  WindowHandle Handle() const { return handle_; }

  void Relabel();
  // A mouse move over the keyboard onto `key` (0: the margin, ignored).
  void HoverOver(int key);
  // Plays the note of a key through the engine and names it.
  void PreviewNote(uint8_t key);
  void ClickKey(Qt::MouseButton button, int x, int y);
  void BitBtnAnnulerClick();
  void BitBtnAppliquerClick();

  TSpanivo* Engine() const { return engine_; }

  TClavierH* Keyboard = nullptr;
  TRangeKeys Keys;
  uint8_t HoverKey = 0, PrevHoverKey = 0;
  bool HelpShown = false;
  WindowHandle NotifyWindow = 0;
  QLabel *Panel1, *Panel2, *Panel3, *Panel4, *Panel5, *Panel6, *Label1;
  TShapedButton *BitBtnAnnuler, *BitBtnAppliquer;

protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

private:
  void FormActivate();
  void FormDeactivate();
  void FormClose();
  void EnsureEngine();

  TRangeOwner* owner_;
  TSpanivo* engine_ = nullptr;
  std::unique_ptr<TSpanivo> ownEngine_;
  WindowHandle handle_ = 0;
  bool closed_ = false;
};

// Opens the range dialog modally over `parent` for the interval window and
// frees it when it closes; the dialog's result (Accepted after "Appliquer").
int OpenRangeDialog(TRangeOwner& owner, QWidget* parent);

}  // namespace vocaris
