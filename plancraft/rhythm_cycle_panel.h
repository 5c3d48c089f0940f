#pragma once
// The rhythm cycle panel of the curriculum editor: the activity (rhythm
// reading or dictation), the tap tolerance at the start and at the end of
// the cycle (the final never above the initial), the proposed tempo, the
// working parameters (bars per series, note size, display options), the
// session objective, and up to sixteen rhythm patterns in cycle order.

#include <QFrame>
#include <QRadioButton>
#include <QToolButton>
#include <array>

#include "curriculum/cycle_storage.h"
#include "plancraft/dir_panel.h"
#include "plancraft/editor_controls.h"
#include "plancraft/pattern_panel.h"

namespace vocaris::plancraft {

class TBoxTolerence;

// The button that opens the rhythm display dialog on the cycle's display
// flags, bars per series and note size.
class TParamButton : public TMelo_Bouton {
public:
  explicit TParamButton(QWidget* parent);
  // The dialog; in a read-only panel its confirm button is hidden and
  // nothing is kept.
  void OpenDialog();

  int DisplayFlags = 127;
  uint8_t NumBar = 3;
  uint8_t NoteSize = 9;
};

// Reading (0) or dictation (1).
class TRadioModeRytho : public QFrame {
public:
  explicit TRadioModeRytho(QWidget* owner);
  int ItemIndex() const { return Dictation->isChecked() ? 1 : 0; }
  void SetItemIndex(int index);
  QRadioButton *Reading, *Dictation;
};

// A pair of arrows that moves a position by its increment.
class TRytUpDown : public QWidget {
public:
  TRytUpDown(QWidget* parent, int minimum, int maximum, int increment);
  int Position() const { return position_; }
  void SetPosition(int position);
  std::function<void()> Changed;
  QToolButton *Up, *Down;

private:
  void Step(int direction);
  int min_, max_, increment_, position_;
};

class TPanelRytDir : public TDirPanel {
public:
  static constexpr int kMaxPatterns = 16;

  explicit TPanelRytDir(QWidget* owner);
  ~TPanelRytDir() override;

  // Opens the pattern editor on an empty pattern and adds what it gives.
  void AddNewPattern();
  // A pattern chosen in the library.
  void ImportPattern();
  void RemoveLastPattern();
  void RemoveAllPatterns();
  // Places a new pattern panel at the layout cursor; nothing with sixteen.
  TPatternPanel* AppendPattern(const TPatternContent& pattern);

  void SetReadOnly(bool readOnly) override;
  void CheckComplete() override;
  void ShowAsAdded() override;
  void ShowAsModified() override;
  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;

  void SetTolerances(int initial, int final);
  void ActivityClick();
  int Tempo() const;
  void SetTempoValue(int tempo);

  // The cycle as the panel shows it, for the base and the `.rit` files
  // (`Nom` left empty).
  TRythmoCycleRow CycleRow() const;
  // Shows a stored cycle (its patterns included).
  void LoadCycle(const TRythmoCycleRow& row);

  TRytUpDown* TempoUpDown;
  TPanelTimeLimit* TimeLimit;
  int StartTolerance = 90;
  int EndTolerance = 50;
  TBoxTolerence *BoxStart, *BoxEnd;
  TParamButton* ParamButton;
  TRadioModeRytho* ActivityGroup;
  int PatternCount = 0;
  std::array<TPatternPanel*, kMaxPatterns + 1> Patterns{};  // 1-16
  QPoint LayoutCursor{3, 75};

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void LayOut();
  void PatternsChanged();
  bool loading_ = false;
};

}  // namespace vocaris::plancraft
