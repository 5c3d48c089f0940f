#pragma once
// The curriculum progress window: a curriculum as a tree of its cycles, one
// node per entry nested by step. Opened by the login window as the pupil's
// progress view (each cycle completed, in training or not started, computed
// from the pupil's `CurrentCycle`; a supervisor may re-activate another cycle
// with F5, which rewrites `CurrentCycle` once the supervisor password is
// accepted), and by the curriculum chooser as a plain preview. From both, a
// link starts the curriculum editor (modal result 12).
//
// Entries without a cycle table (harmony) get no node; every node keeps the
// position of its entry in `Cadres`, so states and re-activation always work
// on entry positions.

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTextEdit>
#include <QTreeWidget>
#include <cstdint>
#include <vector>

#include "platform/messages.h"
#include "shell/password_dialogs.h"

namespace vocaris {

class TForm_PassWord;

// ---------------------------------------------------------------- rules

enum TCycleSituation : uint8_t { csNone = 0, csCompleted = 1, csTraining = 2, csNotStarted = 3 };

// One code per entry from the pupil's progress: every entry completed, the
// open cycles in training, the entries below an open cycle (greater steps,
// up to the first that is not) not started; all not started without progress.
std::vector<uint8_t> ComputeCycleStates(const QStringList& cadres, const QString& currentCycle);

// F5 on entry p: p in training, the deeper entries right after it not
// started, the entries above it (smaller steps, walking back to the first
// entry of step 0) completed, the others without state; and the new
// `CurrentCycle`: one line for p with its starting state.
struct TReactivation {
  std::vector<uint8_t> Situation;
  QString CurrentCycle;
};
TReactivation ReactivateCycle(const QStringList& cadres, int p);

// The place of each node: the entry it shows, its parent node (-1 for a
// root) and its depth.
struct TTreeNodePlan {
  int Entry = 0;
  int Parent = -1;
  int Level = 0;
};
std::vector<TTreeNodePlan> PlanTree(const QStringList& cadres);

// What a node tells of its cycle (looked up in its module's table).
struct TInfoNode {
  QString CycleName;
  QString ModuleName;
  int Digit = 0;
  int Kind = 0;  // activity kind 1..12, 0 for a missing cycle
  bool Harmonic = false;
  int Tempo = 0;
  uint8_t Missing = 0;
  uint8_t State = 0;
  QString Caption() const;
  QString Activity() const;
  QString StateText() const;
  int NodeImage() const;      // 7 + kind, or digit + 3 for a missing cycle
  int SelectedImage() const;  // node image + 12, or digit + 31
};
TInfoNode DescribeCycle(const QString& entry);

// The two situations, kept between openings of the window until reset.
std::vector<uint8_t>& StoredSituation();
std::vector<uint8_t>& WorkingSituation();

// ---------------------------------------------------------------- window

class TForm_ShemaOrganize : public QDialog, public TMessageReceiver {
public:
  explicit TForm_ShemaOrganize(QWidget* owner = nullptr);
  ~TForm_ShemaOrganize() override;

  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;
  WindowHandle Handle() const { return handle_; }

  // The tree of the entries, with a title for the preview.
  void BuildTree(const QStringList& entries, const QString& title = QString());
  void ResetProgressWindow();
  // The pupil view of a curriculum.
  void ShowProgress(const QString& curriculum, const QString& pupil);
  void Relabel();

  // What the controls do (also called by tests).
  void ReactivateSelected();  // F5
  void ToolButton8Click();    // apply
  void ToolButton9Click();    // restore
  void ToolButton7Click();    // close
  void Label2Click();         // the curriculum editor
  void ShowDetails(QTreeWidgetItem* item);

  bool PasswordAccepted() const { return passwordAccepted_; }
  bool Modified() const { return modified_; }
  QString NewCurrentCycle() const { return newCurrentCycle_; }
  // The node of an entry, or null (no node for entries without a cycle table).
  QTreeWidgetItem* ItemOfEntry(int entry) const;
  const TInfoNode* NodeOfItem(QTreeWidgetItem* item) const;
  TForm_PassWord* PasswordPrompt() const { return prompt_.data(); }

  QWidget *TopPanel, *SidePanel;
  QLabel *Label3, *Label5, *Label1, *Label2, *Label_modifState;
  QPushButton *ToolButton1, *ToolButton3, *ToolButton7, *ToolButton9, *ToolButton8;
  QTreeWidget* TreeView1;
  QTextEdit* Memo1;

protected:
  void changeEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  void ApplySituation(const std::vector<uint8_t>& situation);
  void SetTitle(bool modified);
  void LeaveModifiedLook();
  void StoreNewCurrentCycle();
  void LayOut();

  WindowHandle handle_ = 0;
  QStringList entries_;
  QString title_;
  QString curriculum_, pupil_;
  std::vector<TInfoNode> nodes_;  // one per entry (entries without a node stay empty)
  std::vector<QTreeWidgetItem*> items_;
  QTreeWidgetItem* hovered_ = nullptr;
  QString newCurrentCycle_;
  bool passwordAccepted_ = false;
  bool modified_ = false;
  bool pupilView_ = false;
  QPointer<TForm_PassWord> prompt_;
};

// The login window's progress view of its pupil: the modal result (12 when
// the curriculum editor was started).
int ShowPupilProgress(QWidget* owner, const QString& curriculum, const QString& pupil);

}  // namespace vocaris
