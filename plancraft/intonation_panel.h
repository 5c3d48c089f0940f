#pragma once
// The intonation cycle panel of the curriculum editor: the staff system on
// which the teacher fixes the start note and the target range, the scale,
// the intervals the cycle uses, the ledger lines allowed above and below the
// staff, the validation tempo and the session limit of each of the four
// activities (their panels live on the main window's activity bars).
//
// The panel keeps the notes, the fixed flags and the interval tables itself;
// the staves show them and report the pointer and the clicks by message.

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <array>
#include <functional>

#include "curriculum/cycle_packing.h"
#include "curriculum/exchange_files.h"
#include "plancraft/dir_panel.h"
#include "plancraft/editor_controls.h"
#include "plancraft/editor_staff_system.h"
#include "plancraft/interval_tables.h"
#include "plancraft/scale_button.h"
#include "foundation/general_helpers.h"

namespace vocaris::plancraft {

class TForm_System;

// What the loaders hand to a panel built for a stored cycle.
struct TIntonTransfer {
  uint8_t LowNote = 57, HighNote = 84, StartNote = 72;
  uint8_t Mode = 1, Tonic = 1;
  TFlags25 Selected{}, Allowed{};
};

// The transfer of a stored cycle: the intervals of its scale allowed, its
// own selected. An unknown mode leaves every interval allowed.
TIntonTransfer IntonTransferOf(const TIntonCycleRow& row);

class TPanelIntonDir : public TDirPanel {
public:
  enum : uint8_t { RoleStart = 1, RoleLow = 2, RoleHigh = 3 };
  static constexpr int kActivities = 4;

  // The panel of a new cycle (no transfer) or of a loaded one. `limitHosts`
  // are the four activity bars that carry the limit panels; a null host
  // leaves that limit on the panel itself.
  TPanelIntonDir(QWidget* owner, int linesBelow, int linesAbove, const TIntonTransfer* loaded,
                 const std::array<QWidget*, kActivities>& limitHosts = {});
  ~TPanelIntonDir() override;

  // ---------------------------------------------------------- commands of the panel
  void SystemClick();
  void LinesBelowChanged();
  void LinesAboveChanged();
  void RebuildStaves();
  void RangeToIntervals();
  void AllIntervals();
  void EditIntervalsClick();
  void ScaleButtonClick();

  // ---------------------------------------------------------- messages
  void StaffClicked(WParam staffId, LParam lParam);
  void StaffHover(WParam staffId, LParam role);
  void ClefClicked(WParam wParam, LParam staffNumber);
  void ChildClosed(WParam wParam, LParam lParam);
  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;

  // ---------------------------------------------------------- frame
  void SetReadOnly(bool readOnly) override;
  void EmitReplicas() override;
  void CheckComplete() override;
  void ShowAsAdded() override;
  void ShowAsModified() override;
  // Moves the limit panels onto other bars (the cycle viewer's).
  void SetLimitHosts(const std::array<QWidget*, kActivities>& hosts);

  // ---------------------------------------------------------- loading
  // Two staves (treble over bass) or one; the systems are built again.
  void SetTwoStaves(bool two);
  bool TwoStaves() const { return SystemGroup->checkedId() == 1; }
  // The clef kind of the single range staff (2 treble .. 8 bass); 9 with two
  // staves.
  uint8_t ClefCode() const;
  // One staff: the range staff and the start staff take that clef.
  void SetRangeClef(uint8_t kind);
  // Shows a stored cycle's three notes, fixed and coloured.
  void PlaceFixedNotes(uint8_t low, uint8_t high, uint8_t start);
  // The interval table shows `Selected` within `Allowed` again; with
  // `closeBeyondRange`, the intervals wider than the range are closed in the
  // table alone.
  void ShowIntervals(bool closeBeyondRange = false);

  // A stored cycle on a panel built with its transfer: staves and clef, the
  // three notes fixed, the intervals, the limit of each of its activities
  // and the tempo.
  void LoadCycle(const TIntonCycleRow& row, const TObjective& limit);

  // ---------------------------------------------------------- state
  uint8_t Mode = 1;
  uint8_t Tonic = 1;
  TScaleRecord ScaleRecord{};
  TFlags25 Usable{};
  TFlags25 Selected{};
  TFlags25 Previous{};
  TFlags25 Allowed{};
  TFlags25 Weights{};
  uint8_t LinesBelow = 4, LinesAbove = 4;
  uint8_t StartNote = 72, LowNote = 57, HighNote = 84;
  uint8_t StartStaffNumber = 1;

  QLabel *StartLabel, *LowLabel, *HighLabel, *RangeLabel, *ScaleLabel, *IntervalsLabel;
  QLabel* EditLink;
  QLabel *LinesLabel, *AboveLabel, *BelowLabel;
  TGammeButton* ScaleButton;
  QFrame* TablePanel;
  TTableauGroup* IntervalTable;
  QButtonGroup* SystemGroup;
  QGroupBox* SystemBox;
  QRadioButton *OneStaffButton, *TwoStavesButton;
  QSpinBox *LinesBelowEdit, *LinesAboveEdit;
  std::array<TPanelTimeLimit*, kActivities> Limits{};
  // The staff of the start note, continuing the staff of the range (its
  // low-note and high-note cells); two staves each in the two-staff system.
  std::unique_ptr<staves::TStaffs> RangeSystem;
  std::unique_ptr<staves::TStaffs> StartSystem;
  // The staff of a role (1 start, 2 low, 3 high) on staff `staffNumber`.
  staves::TStaff* PickerStaff(int role, int staffNumber = 1) const;

  // Whether one of the main window's activity buttons is checked.
  std::function<bool()> ActivityChosen;
  // The replica command of the main window's intonation commands.
  std::function<void()> OnEmitReplicas;
  // The clef dialog opened on the range staff, while it is open.
  QPointer<TForm_System> ClefDialog;
  void CloseClefDialog();

  // The notes of a fixed cell cannot be moved by the pointer.
  bool Fixed(int role) const;
  // Colour of a fixed note (the range staves' low red, high blue, start green).
  static QColor FixedColour(int role);

protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void LayOut();
  void BuildSystems();
  void SetFixed(int role, bool fixed);
  void ShowFixed(int role);
  void PlaceStartNote(int note);
  int ReadNote(int role, int staffNumber) const;
  void KeepPickerApart(int role, int staffNumber);
  void ComputeScale();
  bool building_ = true;
  uint8_t rangeClef_ = 2;
  // The limit panels on other windows' bars may go with those windows first.
  std::array<QPointer<TPanelTimeLimit>, kActivities> limitGuards_{};
};

}  // namespace vocaris::plancraft
