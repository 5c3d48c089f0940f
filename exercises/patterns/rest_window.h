#pragma once
// The rest-permission window: for each of the 24 note values of a pattern,
// note only (0), note or rest (1) or rest only (2). It edits in place the 24
// bytes it is pointed at; a click on a value moves it to the next state.

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <array>

#include "exercises/patterns/pattern_window_parts.h"
#include "foundation/rhythm_packing.h"
#include "platform/messages.h"

namespace vocaris {

class TValDraw;

class TForm_SilNote : public QWidget, public TMessageReceiver {
public:
  explicit TForm_SilNote(QWidget* owner = nullptr, bool frenchTexts = false);
  ~TForm_SilNote() override;
  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;
  WindowHandle Handle() const { return handle_; }

  // The bytes edited from now on.
  void SetBytes(TRestPermissions* bytes) { bytes_ = bytes; }
  TRestPermissions* Bytes() const { return bytes_; }
  void ShowForPattern();
  void CycleState(int code);
  void Relabel();
  // The duration shown by rest code 1-24.
  static float CodeDuration(int code);
  static QColor StateColour(int state);

  bool Locked = false;
  // Each change sounds the beep (the curriculum editor's copy).
  bool BeepOnChange = false;
  std::array<TValDraw*, 24> Glyphs{};
  QLabel *Label_NoteOnly, *Label_NoteOrRest, *Label_RestOnly, *Label_Hint;
  QPushButton* Button_Help;

protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void changeEvent(QEvent* e) override;

private:
  void Recolour();
  QString Text(int number) const { return PatternText(number, french_); }
  const bool french_;
  TRestPermissions own_{};
  TRestPermissions* bytes_ = &own_;
  WindowHandle handle_ = 0;
  bool selfSending_ = false, glyphAnswered_ = false;
};

}  // namespace vocaris
