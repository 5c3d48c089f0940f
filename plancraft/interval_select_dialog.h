#pragma once
// The editor's interval-selection dialog: the teacher opens or closes the
// intervals of a cycle on a table of interval cells, within what the cycle's
// scale and range allow. It works in place on two tables of the caller, both
// indexed by the interval 0..24: the weights (0 closed, anything else open;
// the editor uses 10) and the availability (non-zero: the interval may be
// chosen). Modal; "apply" gives 4, cancel (or closing the window) gives 1
// and leaves the weights as they were.

#include <QDialog>
#include <cstdint>

#include "curriculum/cycle_packing.h"
#include "plancraft/interval_tables.h"
#include "platform/messages.h"

class QLabel;
class QPushButton;

namespace vocaris::plancraft {

class TForm_Inter_Select;

// The dialog's table: a left click opens or closes one interval, a right
// click toggles every available interval from the clicked one up to the
// range's width, and the next right click reopens every closed one.
class TTableauSel : public TSpanivoDemo {
public:
  TTableauSel(TForm_Inter_Select* dialog, int clientHeight, int clientWidth, int columns);

  void CloseAtStart(int semitones) { SetOpen(semitones, false, PicClosedBlue); }

  int HelpTopic = 65;
  bool Removed = false;  // the right button's "removed" state

protected:
  void mousePressEvent(QMouseEvent* event) override;

private:
  TForm_Inter_Select* dialog_;
};

// Columns of the table for a range width: enough for the largest interval
// within it (second to fifteenth).
int IntervalSelectColumns(int rangeWidth);

class TForm_Inter_Select : public QDialog, public TMessageReceiver {
public:
  // range: high note x 256 + low note.
  TForm_Inter_Select(QWidget* owner, uint16_t range, int scaleType, TFlags25& weights, TFlags25& availability);
  ~TForm_Inter_Select() override;

  // Its handle goes to the owner when it opens; it answers nothing.
  MsgResult HandleMessage(uint32_t, WParam, LParam) override { return 0; }

  void BitBtn1Click();  // cancel
  void BitBtn2Click();  // apply
  void Panel1Click();
  void LabelClick();

  int RangeWidth() const { return rangeWidth_; }
  TFlags25& Weights() { return weights_; }
  TFlags25& Availability() { return availability_; }

  bool HelpMode = false;
  int HighestOpen = 0;
  TFlags25 SavedWeights{}, SavedAvailability{};
  TTableauSel* Table = nullptr;
  QLabel *Label1, *Label2, *Panel1;
  QPushButton *BitBtn1, *BitBtn2;

protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;

private:
  TFlags25& weights_;
  TFlags25& availability_;
  int rangeWidth_;
};

// The scale's name in the dialog's panel ("mode" for kinds 3 and 10).
QString IntervalSelectScaleName(int scaleType);

// Opens the dialog modally on the caller's tables; the apply button is
// disabled for a read-only cycle. True when the teacher applied (the weights
// then hold the choice); false when cancelled (the weights are as they were).
// `highestOpen`, when given, receives the widest open interval after apply.
bool SelectIntervals(QWidget* owner, uint16_t range, int scaleType, TFlags25& weights, TFlags25& availability,
                     bool readOnly = false, int* highestOpen = nullptr);

}  // namespace vocaris::plancraft
