#pragma once
// The interval cycle panel of the curriculum editor: a direction cycle (the
// pupil tells whether the second note goes up or down) or up to twelve
// progression groups of open intervals, with a validation tempo, an
// optional harmonic-only lock and a session limit.

#include <QCheckBox>
#include <vector>

#include "plancraft/dir_panel.h"
#include "curriculum/exchange_files.h"

namespace vocaris::plancraft {

class TPanelInterDir : public TDirPanel {
public:
  static constexpr int kMaxGroups = 12;

  // groupView 0: interval tables; 1: check boxes. A direction cycle builds
  // no group; the check-box groups start with every interval open and take
  // their words from LoadCycle.
  TPanelInterDir(QWidget* owner, uint8_t groupView, const std::vector<TFlags25>& records, int count, int tempo,
                 bool direction);
  ~TPanelInterDir() override;

  bool AddGroup();
  void RemoveLastGroup();
  void ClearGroups();
  void LayOutGroups();
  TGroupWords GetGroupWords() const;
  void DirectionClick();
  void TempoChanged();

  void SetReadOnly(bool readOnly) override;
  void CheckComplete() override;
  void ShowAsAdded() override;
  void ShowAsModified() override;

  // The cycle as the panel shows it, for the base and the exchange files.
  // `forBase`: a direction cycle counts no group.
  TInterCycleRow CycleRow(bool forBase) const;
  // Shows a stored cycle's groups, harmonic lock, tempo and limit.
  void LoadCycle(const TInterCycleRow& row);
  // A fresh cycle: one group with the twelve intervals open, tempo 56.
  void ResetAsNew(uint8_t groupView);

  int GroupCount = 0;
  int GroupWidth = 0;
  std::array<int, kMaxGroups + 1> GroupTop{};
  std::array<int, kMaxGroups + 1> GroupLeft{};
  std::array<TPanelGroup*, kMaxGroups + 1> Groups{};
  TPanelTimeLimit* TimeLimit;
  QCheckBox* DirectionBox;
  QCheckBox* HarmonicBox;
  // The main window's interval construction bar: shown for group cycles.
  std::function<void(bool)> ShowConstructionBar;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  TPanelGroup* MakeGroup(const TFlags25& record, int n);
  void PlaceGroups();
  int GroupHeight() const;
  bool building_ = true;
};

}  // namespace vocaris::plancraft
