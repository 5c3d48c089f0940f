#pragma once
// The value chooser (the rhythm window's writing box): the palette with
// which the pupil writes a rhythm in dictation. It holds a current value (a
// base value 1-8, note or rest, dotted, double-dotted or triplet, tied or
// not) and sends the rhythm canvas the commands (MsgEditSigns): 0 write the
// current value, 1 remove the last sign, 2 erase all, 3 bar line. The pupil
// chooses a value and its dot, triplet or tie, then writes it with "note" or
// "rest" (or with the large glyph, which writes what it shows).

#include <QLabel>
#include <QWidget>
#include <array>

#include "platform/messages.h"

namespace vocaris {

class TContextHelp;
class TValDraw;

class TForm_ValSelect : public QWidget, public TMessageReceiver {
public:
  explicit TForm_ValSelect(QWidget* owner = nullptr);
  ~TForm_ValSelect() override;
  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;
  WindowHandle Handle() const { return handle_; }

  void ShowExtraRow();
  void HideExtraRow();
  void Relabel();
  // A click on glyph `tag`; `button` 0 left, else another button.
  void GlyphClick(int tag, int button);

  // The current value.
  int BaseValue = 3;
  bool Rest = false;
  int Modifier = 0;  // 0 none, 1 dotted, 2 double-dotted, 3 triplet
  bool Tie = false;
  float Duration = 384;
  bool ExtraRow = false;
  WindowHandle CommandTarget = 0;
  WindowHandle RhythmWindow = 0;

  std::array<TValDraw*, 16> Glyphs{};  // by tag 1-15; [0] unused
  TValDraw* Large = nullptr;
  QLabel *Label_EraseAll, *Label_BarLine;
  // The current value's name and length, on a line of its own at the
  // bottom: the narrow title bar would cut them.
  QLabel* Label_Value;
  QRect BackArrowRect, StripRect, ExtraRowRect;
  // F1 and the title bar's help button: the popup help of the zone clicked.
  TContextHelp* Help;
  // The chooser's own help (its large glyph's), where no zone has one.
  static constexpr int kWindowHelp = 5342;
  // The popup help context of a point of the window (0 outside every zone).
  int HelpZoneAt(QPoint pos) const;

protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  void Command(WParam command);
  void Recompute();
  void ShowStates();
  void PlaceValueLine();
  WindowHandle handle_ = 0;
  int pointed_ = 0;
  bool arrowHot_ = false, eraseHot_ = false, barHot_ = false;
  bool glyphAnswered_ = false;
};

}  // namespace vocaris
