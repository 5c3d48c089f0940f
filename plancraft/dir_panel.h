#pragma once
// The frame of the editor's cycle panels (`TDirPanel`): title, cycle name,
// validation tempo, the cycle's state with respect to the base, the flags the
// main window's commands test, the read-only switch and the change
// notification that marks a stored cycle "modifié"; and the widgets with
// which the interval groups of a cycle are edited.

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QList>
#include <functional>

#include "curriculum/cycle_packing.h"
#include "plancraft/editor_controls.h"
#include "plancraft/interval_tables.h"
#include "platform/messages.h"

namespace vocaris::plancraft {

// The title of a cycle panel before its cycle has a name.
constexpr const char* kNewCycleTitle = "Cadre non enregistré";
// The shorter title of a new intonation, melody or rhythm cycle.
constexpr const char* kNewCycleShortTitle = "Nouveau";

class TDirPanel : public QFrame, public TMessageReceiver {
public:
  enum : uint8_t { StateNew = 0, StateStored = 1, StateChanged = 2 };

  explicit TDirPanel(QWidget* owner);
  ~TDirPanel() override;

  virtual void SetReadOnly(bool readOnly) { ReadOnly = readOnly; }
  virtual void CheckComplete() = 0;
  virtual void ShowAsAdded() = 0;
  virtual void ShowAsModified() = 0;
  // The replica command of the intonation and melody panels ("Emettre un
  // groupe de répliques"): the panel's checks, then the replication window
  // on the values its save would store. Other panels have none.
  virtual void EmitReplicas() {}

  // The change notification, after every edit: a stored cycle (state 1)
  // gets "modifié" under its title and state 2, and must be stored again
  // before it can join a curriculum.
  void MarkModified();
  void CycleSaved(const QString& name);
  void SetTempo(int value);
  void StripTitleMark();

  // The title as the program keeps it ("\r" between its lines).
  QString TitleText() const { return titleText_; }
  void SetTitleText(const QString& text);
  // The room the title may take (its lines wrapped, its letters made smaller
  // down to a floor until it fits), so that it never runs over what stands
  // beside or under it; an empty room leaves the title its own size.
  void SetTitleRoom(const QRect& room);

  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;

  bool ReadOnly = false;
  bool StartFixed = false, LowFixed = false, HighFixed = false;
  QLabel* TempoLabel = nullptr;
  QLabel* TitleLabel = nullptr;
  QString CycleName;
  TNewSPinEdit* TempoEdit = nullptr;
  uint8_t State = StateNew;
  uint8_t GroupView = 0;
  uint8_t ModuleIndex = 0;
  bool Complete = false;
  bool InCurriculum = false;
  int HelpContext = 0;
  // What the main window does when a stored cycle is first changed: hide
  // the bar that adds the cycle to the curriculum.
  std::function<void()> OnModified;

private:
  QString titleText_;
  QRect titleRoom_;
  int titlePixelSize_ = 0;  // the title font's own size, before any fitting
};

// The panel the main window shows, or null; the groups, time-limit panels
// and module panels call MarkCurrentCycleModified after every edit.
void SetCurrentCyclePanel(TDirPanel* panel);
TDirPanel* CurrentCyclePanel();
void MarkCurrentCycleModified();

// ---------------------------------------------------------------- check-box groups

// A check box of an interval group: an unmanaged box cannot be changed by
// the teacher; a managed one tells its group box.
class TCDCheckBox : public QCheckBox {
public:
  TCDCheckBox(int index, QWidget* parent);
  bool Managed = false;
  bool LockedState = false;
  uint8_t Index;

protected:
  void nextCheckState() override;
  void mousePressEvent(QMouseEvent* event) override;
};

QString IntervalBoxName(int interval);

class TGroupChechBox : public QGroupBox, public TMessageReceiver {
public:
  explicit TGroupChechBox(QWidget* parent, int count = 12);
  ~TGroupChechBox() override;

  void LayOut(int width);
  void ShowGroupStates();
  int CheckedCount() const;
  void BoxClicked(int n);
  void BoxRightClicked(int n);
  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;

  QList<TCDCheckBox*> Boxes;  // Boxes[i - 1] is interval i
  TFlags25* Selection = nullptr;
  const TFlags25* Allowed = nullptr;
  int Count;
};

// ---------------------------------------------------------------- progression group

class TPanelGroup : public QFrame, public TMessageReceiver {
public:
  enum : uint8_t { FormTable = 0, FormBoxes = 1 };
  // The group record's bytes 1-12 are the open intervals (table form; the
  // check-box form starts with all twelve open).
  TPanelGroup(QWidget* owner, uint8_t form, const TFlags25& record, int width, int height);
  ~TPanelGroup() override;

  void ShowOpenCount(int n);
  int OpenCount() const;
  // The height the check-box form needs at that width.
  int PreferredHeight(int width) const;
  // Sets the group from a stored word (bit k-1 set: interval k closed).
  void SetFromWord(uint16_t word);
  uint16_t Word() const { return FlagsToMask12(Selection); }
  void SetReadOnly(bool readOnly);
  void SetNumber(int n);
  // The zoom button of the table form: the group's intervals in the
  // interval-selection dialog, at full size.
  void ZoomClick();
  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;

  QLabel *TitleLabel, *OpenLabel, *CountLabel;
  QToolButton* ZoomButton = nullptr;
  uint8_t Form;
  TFlags25 Selection{};
  TTableauGroup* Table = nullptr;
  TGroupChechBox* Boxes = nullptr;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  QString title_;
};

}  // namespace vocaris::plancraft
