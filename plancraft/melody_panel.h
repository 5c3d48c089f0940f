#pragma once
// The melody cycle panel of the curriculum editor (`TPanelMeloDir`): one
// melody-dictation cycle for one to four voices: the staff system of the
// target range, the scale, the intervals used, the overlap of the voice
// ranges, the ledger lines, the initial and target melody lengths, the
// minimum validation time and one session limit per voice count.

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "plancraft/dir_panel.h"
#include "plancraft/editor_staff_system.h"
#include "plancraft/interval_tables.h"
#include "plancraft/melody_commands.h"
#include "plancraft/pitch_cycle_parts.h"
#include "plancraft/scale_button.h"

namespace vocaris::plancraft {

class TForm_System;
class TPanelMeloDir;

// The overlap of the voice ranges of one voice count (2-4): coloured bars,
// one per voice, overlapping by overlap x 10 %.
class TOverlapButton : public TMelo_Bouton {
public:
  TOverlapButton(QWidget* owner, int voices, int overlap);
  void SetOverlap(int overlap);
  int Voices() const { return voices_; }
  int Overlap() const { return overlap_; }
  // The bars' rectangles, voice 1 first, as painted.
  std::array<QRect, 4> BarRects() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  int voices_, overlap_;
  int margin_ = 5;
};

class TPanelMeloDir : public TDirPanel {
public:
  // `loaded`: the cycle being loaded, or null for a new cycle.
  TPanelMeloDir(QWidget* owner, int linesDown, int linesUp, const TMeloCycleState* loaded);
  ~TPanelMeloDir() override;
  static TPanelMeloDir* CreateWithVoices(QWidget* owner, int linesDown, int linesUp,
                                         const TMeloCycleState* loaded = nullptr);

  // Shows a stored or imported cycle.
  void LoadCycle(const TMeloCycleState& s);
  // The cycle as the panel shows it; `voices` is the chosen voice count.
  TMeloCycleState CycleState(int voices) const;

  void EditIntervals();
  void ScaleButtonClick();
  void SystemChanged();
  void RebuildRangeSystem();
  void ShowVoiceStaves(int voices);
  // The voice count chosen on the main window: its overlap button alone
  // is enabled.
  void VoicesChosen(int voices);
  // Puts the session-limit panels on the main window's bars (or back on
  // the panel when `hosts` are null).
  void PlaceLimits(const std::array<QWidget*, 4>& hosts);

  void SetReadOnly(bool readOnly) override;
  // The replica command of the main window ("Emettre un groupe de répliques").
  void EmitReplicas() override;
  void CheckComplete() override;
  void ShowAsAdded() override;
  void ShowAsModified() override;
  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;

  // Completeness: a voice count is chosen (the main window tells).
  std::function<int()> ChosenVoices;
  // The main window's replica command for this panel.
  std::function<void()> Replicate;

  // ---------------------------------------------------------- values
  uint8_t Mode = 1, Tonic = 1;
  TScaleRecord ScaleRecord;
  TCycleIntervals Intervals;
  uint8_t LowNote = 57, HighNote = 84;
  uint8_t LinesDown = 4, LinesUp = 4;
  int VoiceCount = 1;
  uint8_t RangeClef = kMeloTrebleClef;

  // ---------------------------------------------------------- controls
  QList<QLabel*> Labels;
  TGammeButton* ScaleButton;
  QGroupBox* SystemGroup;
  QRadioButton *SystemOne, *SystemTwo;
  // The range system: one staff (or treble over bass) with the low-note
  // cell (role 2) and the high-note cell (role 3).
  std::unique_ptr<staves::TStaffs> RangeSystem;
  // The polyphony staves, voice 1 (soprano) to voice 4 (bass), one system each.
  std::array<std::unique_ptr<staves::TStaffs>, 4> VoiceStaves;
  std::array<QLabel*, 4> VoiceLabels{};
  QSpinBox *LinesDownEdit, *LinesUpEdit;
  TNewSPinEdit *StartEdit, *FinalEdit;
  QFrame* TablePanel;
  TTableauGroup* IntervalTable;
  QLabel* EditLink;
  std::array<TPanelTimeLimit*, 4> Limits{};
  std::array<TOverlapButton*, 3> OverlapButtons{};

  // ---------------------------------------------------------- dialogs
  // Each opens the editor's dialog; tests may put their own in its place.
  // The scale dialog on the scale button's tonic and mode (its OK disabled
  // when the panel is read-only); it reports by MsgChildClosed 9 and 10.
  std::function<void(TPanelMeloDir&)> OpenScaleDialog;
  // The interval-selection dialog on the panel's intervals, range and mode;
  // returns its modal result.
  std::function<int(TPanelMeloDir&)> OpenIntervalDialog;
  // The voice-overlap dialog (its slider hidden for a read-only cycle):
  // returns the chosen overlap + 1, or 0 when closed without a choice.
  std::function<int(int overlap, int voices, bool readOnly)> OpenOverlapDialog;
  // The staves-and-clefs dialog, on the range system (staff 0) or on a
  // polyphony staff (1-4); tests may replace it.
  std::function<void(TPanelMeloDir&, int staff)> OpenClefDialog;
  QPointer<TForm_System> ClefDialog;

  bool TwoStaves() const { return twoStaves_; }
  // The pitch a picker shows (role 2 low, 3 high); 0 when none.
  int PickerPitch(int role) const;
  static QColor FixedColour(int role);

protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QLabel* AddLabel(const QString& text, int x, int y, int size = 13, bool bold = false);
  void LayOut();
  void StaffClicked(LParam lParam);
  void StaffHover(WParam staffId, LParam lParam);
  int StepsFrom(int note, int steps, int staffNumber) const;
  void BuildRangeSystem();
  void BuildVoiceStaves();
  void StackVoiceStaves();
  void ShowRangeNotes();
  void ShowVoiceClefs();
  int VoiceRowTop(int voice) const;
  int RangeBottom() const;
  void IntervalsFollowRange();
  void OverlapClicked(int index);
  void LinesChanged();
  void Notify();
  bool building_ = true;
  bool twoStaves_ = false;
};

// Values every melody panel of a run shares: the overlaps for 2, 3 and 4
// voices and the clef kinds of the four polyphony staves.
std::array<uint8_t, 3>& MeloUnitOverlaps();
std::array<uint8_t, 4>& MeloUnitVoiceClefs();

// The pitch `steps` staff steps (letters) from `note`, with no key
// signature: the natural note of that letter.
int MeloStaffStep(int note, int steps);

}  // namespace vocaris::plancraft
