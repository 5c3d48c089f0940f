#pragma once
// The interval selection dialog of the melody and intonation windows: the
// pupil chooses on the interval grid which intervals a note-sequence engine
// may use. Only the intervals of the current scale, up to the width of the
// engine's range, can be switched. Modeless; it closes as soon as it loses
// the focus.
//
// The owner's protocol (numbered messages to the owner's handle):
//   MsgDialogOpened (0, dialog handle)         at creation
//   MsgChildClosed (12, widest open interval)  when it closes: the widest
//                                              interval after "Appliquer", 0 otherwise
// The engine's weights change only on "Appliquer".

#include <QDialog>
#include <array>
#include <cstdint>
#include <memory>

#include "exercises/intervals/interval_tables.h"
#include "exercises/melody/dialog_parts.h"
#include "platform/messages.h"

class QLabel;
class QPushButton;

namespace vocaris {

class TJustavo;

// Columns of the grid for a range width (RangeHigh - RangeLow): as many as
// show the intervals up to that width; 15 for 0 and from 24 on.
int SelectionColumnCount(int rangeWidth);

// "Appliquer" on the engine's weights: closed intervals get 0, open ones
// keep their weight (0 becomes 10). The widest open interval, 0 when none.
uint8_t ApplyIntervalSelection(const std::array<bool, 25>& openFlags, std::array<uint8_t, 25>& weights);

class TForm_Inter_Select;

// The grid of the dialog: a right click removes an interval and all wider
// ones, the next right click restores them all.
class TTableauSel : public TSpanivoDemo {
public:
  // Laid out in `host`; cells of client width div 15 - 1 by client height
  // div 11 where the grid does not choose its own.
  TTableauSel(TForm_Inter_Select* dialog, QWidget* host, int clientHeight, int clientWidth, int top, int left,
              int cols, int rows);

  // A click on the cell last hovered.
  void ClickCell(Qt::MouseButton button);

  int32_t HelpTopic = 65;
  bool RestoreNext = false;

protected:
  void mousePressEvent(QMouseEvent* event) override;

private:
  TForm_Inter_Select* dialog_;
};

class TForm_Inter_Select : public TExerciseDialog, public TMessageReceiver {
public:
  // CreateForEngine. `engine` may be null: the dialog then works on an
  // engine of its own.
  TForm_Inter_Select(WindowHandle owner, TJustavo* engine, QWidget* parent = nullptr);
  ~TForm_Inter_Select() override;

  MsgResult HandleMessage(uint32_t, WParam, LParam) override { return 0; }
  WindowHandle Handle() const { return handle_; }
  TJustavo* Engine() const { return engine_; }

  void Relabel() override;
  void BitBtn2Click();  // "Appliquer"
  void BitBtn1Click();  // "Annuler"

  bool HelpShown = false;
  bool WhatsThis = false;
  TTableauSel* Table = nullptr;
  uint8_t ResultInterval = 0;
  std::array<bool, 25> SelectedSnapshot{};
  std::array<uint8_t, 25> WeightSnapshot{};
  QLabel *Label1, *Label2, *Panel1;
  QPushButton *BitBtn2, *BitBtn1;

protected:
  bool event(QEvent* event) override;
  void EscapePressed() override { BitBtn1Click(); }
  void closeEvent(QCloseEvent* event) override;

private:
  void FormClose();

  WindowHandle owner_;
  TJustavo* engine_;
  std::unique_ptr<TJustavo> ownEngine_;
  WindowHandle handle_ = 0;
  bool closed_ = false;
};

// Creates the dialog for the owner and shows it modeless; it frees itself
// when it closes.
TForm_Inter_Select* OpenIntervalSelectionDialog(WindowHandle owner, TJustavo* engine, QWidget* parent = nullptr);

}  // namespace vocaris
