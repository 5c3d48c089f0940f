#pragma once
// The note-name pad of pad reading: eight coloured cells named Do to Do at
// the bottom of the intonation window and a text line under them. A press on
// a cell names the note shown; the text line asks for the next question or,
// while it offers it, the solution. The pad also listens to every MIDI input
// (a white key names its note, a black key asks the solution, a release asks
// the next question) and answers the computer keyboard's answer keys at the
// pointer's place. Every answer goes to the exercise window as its input
// message (MsgStaffClick2); the window tells the pad its state with
// MsgPadState.

#include <QLabel>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "platform/messages.h"

namespace vocaris {

class TMidiInput;

class TForm_Lecture : public QWidget, public TMessageReceiver {
public:
  static constexpr int kCellHeight = 46;
  // `width` 0 takes the width from the owner's client area.
  static TForm_Lecture* CreateWithWidth(QWidget* owner, WindowHandle exerciseWindow, int width);
  ~TForm_Lecture() override;

  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override;
  WindowHandle Handle() const { return handle_; }

  // Sizes and places the pad at the bottom of its parent.
  void PlacePad();
  void SetPadWidth(int width);
  // Cells 1..8 over the cells (8 reads as 1), 9 the text line (10 while it
  // offers the solution).
  int CellAt(QPoint p) const;
  // The computer keyboard's answer keys: a left press at the pointer, a
  // wait, then a right press (the next question).
  void KeyAnswer(uint16_t key);
  void PadReleaseMidiInputs();
  void PadAcquireMidiInputs();
  // The names and the text line again in the current language.
  void Relabel();
  size_t MidiInputCount() const { return inputs_.size(); }
  // The exercise window's answer: the same cell may answer the next question.
  void ForgetLastCell() { lastSent_ = 0; }

  QLabel* Label1 = nullptr;  // the text line
  std::array<QLabel*, 9> NameLabels{};  // cells 1..8
  int CellWidth = 0;
  int PauseMs = 30;           // after a right answer, before the next question
  bool LastAnswerWrong = false;
  bool SolutionOffered = false;
  bool Closing = false;
  // Blocking waits (the key answers and the release pause); tests count them.
  std::function<void(int ms)> Wait;
  // Where the pointer is, for the key answers (the real pointer by default).
  std::function<QPoint()> PointerPos;

protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TForm_Lecture(QWidget* owner, WindowHandle exerciseWindow, int width);
  void Press(int button, QPoint at);
  void SendPadAnswer(int kind, int cell, bool rightButton);
  void Highlight(int cell);
  // Name `cell` centred on its pad, at the size its look gives it.
  void PlaceName(int cell);
  void OnMidi(uint32_t message);
  void DoWait(int ms);

  WindowHandle handle_ = 0;
  WindowHandle exercise_ = 0;
  int givenWidth_ = 0;
  int highlighted_ = 0;
  int lastSent_ = 0;
  int lineState_ = -1;  // the text line's last state (MsgPadState), -1 none
  int lineStep_ = 0;    // the step it names (state 5)
  std::vector<std::unique_ptr<TMidiInput>> inputs_;
};

}  // namespace vocaris
