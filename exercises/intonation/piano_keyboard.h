#pragma once
// The keyboards of instrumental reading (and of dictation with "Dictée
// instrumentale"): an on-screen piano (TPianoClavier, one TPianoKey per
// note) in the full keyboard window (TForm_GrandClavier), which also listens
// to every MIDI input so that a MIDI keyboard answers too; and the small
// volume window of the sound support in sung reading
// (TForm_SoundSupportInterface). The keys answer the intonation window with
// its input message (MsgStaffClick2); the window marks right and wrong keys
// back with MsgPadState.

#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QWidget>
#include <array>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "platform/messages.h"

namespace vocaris {

class TMidiInput;
class TPianoClavier;
class TWaveToMidiControl;

// The piano's keys from a range: widened to white keys (a black low note one
// step down, not below 21; a black high note one step up, not above 108).
struct TPianoRange {
  int low = 21, high = 108;
  int whiteCount = 0;
};
TPianoRange PianoRangeOf(int low, int high);
bool IsBlackPianoKey(int note);
// The left edges of the keys for a white-key width W (index note - low).
std::vector<int> PianoKeyLefts(const TPianoRange& r, int whiteWidth);

// Middle C labelled with a C-clef picture instead of its name; the keyboard
// window's close box switches it.
extern bool MiddleCPicture;

// The keyboard window's caption strip: its text and, at its right, a close
// box. Dragging the strip does not move the keyboard: it asks the owner to
// switch between the whole keyboard and the exercise range (OnDrag). The close
// box does not close it: it switches the middle C label (OnCloseBox).
class TKeyboardCaption : public QWidget {
public:
  explicit TKeyboardCaption(QWidget* parent);
  void setText(const QString& text);
  QString text() const { return text_; }
  QRect CloseBox() const;
  // Tall enough for its letters, descenders included, whatever the font.
  int PreferredHeight() const { return std::max(16, fontMetrics().height() + 4); }
  std::function<void()> OnDrag, OnCloseBox;

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

private:
  QString text_;
  QPoint pressedAt_;
  bool pressed_ = false, dragSent_ = false, pressedOnBox_ = false;
};

class TPianoKey : public QWidget {
public:
  TPianoKey(TPianoClavier* piano, int note);
  int Note;
  bool Black;
  uint8_t State = 0;  // 0 normal, 1 hot or right, 2 wrong
  WindowHandle NotifyWindow = 0;

protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

private:
  TPianoClavier* piano_;
};

class TPianoClavier : public QWidget {
public:
  TPianoClavier(QWidget* owner, WindowHandle notify, int height, int maxWidth, int high, int low);
  void ResizeKeyboard(int maxWidth, int height);
  void MarkRight(int note);
  void MarkWrong(int note);
  void ClearMark();
  // The answer keys press the hot key; the wait before KeyNext (ms), or -1.
  int KeyAnswer(uint16_t key);
  void KeyNext(uint16_t key, int wait);
  void SetNotifyWindow(WindowHandle window);
  void SetHot(TPianoKey* key);
  TPianoKey* Key(int note) const;
  TPianoKey* HotKey() const { return hot_; }
  const TPianoRange& Range() const { return range_; }
  int WhiteWidth() const { return whiteWidth_; }
  int MarkedNote = 0;
  std::function<void(int ms)> Wait;

private:
  void LayoutKeys();
  TPianoRange range_;
  std::array<TPianoKey*, 128> keys_{};
  QPointer<TPianoKey> hot_;
  int whiteWidth_ = 0;
};

class TForm_GrandClavier : public QWidget, public TMessageReceiver {
public:
  TForm_GrandClavier(QWidget* owner, uint16_t range, int height, int width, WindowHandle notify);
  ~TForm_GrandClavier() override;
  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override;
  WindowHandle Handle() const { return handle_; }

  void ResizeKeyboard(int width, int height);
  void RebuildKeyboard(uint16_t range);
  void KeyboardReleaseMidiInputs();
  void KeyboardAcquireMidiInputs();
  size_t MidiInputCount() const { return inputs_.size(); }
  TPianoClavier* Piano() const { return piano_; }
  // The caption and tip again in the current language, in their state.
  void Relabel();

  TKeyboardCaption* Caption = nullptr;
  int PauseMs = 20;
  bool LastAnswerWrong = false;
  std::function<void(int ms)> Wait;

private:
  void OnMidi(uint32_t message);
  WindowHandle handle_ = 0;
  WindowHandle notify_ = 0;
  int height_, width_;
  int captionState_ = 0;  // 0 the keyboard's use, 1 answer, 2 go on
  TPianoClavier* piano_ = nullptr;
  std::vector<std::unique_ptr<TMidiInput>> inputs_;
};

class TForm_SoundSupportInterface : public QWidget {
public:
  TForm_SoundSupportInterface(QWidget* owner, TWaveToMidiControl* detector);
  void PlaceOver(int left, int top, int height, int width);
  void Relabel();
  QSlider* TrackBarVolume = nullptr;
  QLabel *TrackBarVolumeCaption = nullptr, *StaticTextVol = nullptr, *StaticText_Assist = nullptr;

protected:
  void paintEvent(QPaintEvent*) override;

private:
  TWaveToMidiControl* detector_;
};

}  // namespace vocaris
