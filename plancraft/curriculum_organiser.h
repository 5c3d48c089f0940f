#pragma once
// The curriculum organiser: a curriculum shown as a tree whose depth gives
// every cycle its step, rearranged by drag and drop. The curriculum list
// window applies the new order and steps; the exchange-file dialog uses the
// window as a read-only preview of a curriculum file.

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>

#include "curriculum/curriculum_model.h"

namespace vocaris::plancraft {

class TDataModuleShemaDir;

// The tree: a dragged cycle, with its sub-tree, becomes the last child of the
// cycle it is dropped on, or the last root when dropped on empty space.
class TOrganizeTree : public QTreeWidget {
public:
  explicit TOrganizeTree(QWidget* parent = nullptr);
  // Moves `item` as the drop at `target` would (null: to the roots); false
  // when it stays (dropped on itself or inside its own sub-tree).
  bool MoveItem(QTreeWidgetItem* item, QTreeWidgetItem* target);
  // The end of a drag of the current node at `pos` (viewport coordinates).
  void DropAt(const QPoint& pos);
  std::function<void()> Dropped;

protected:
  void dropEvent(QDropEvent* event) override;
};

class TForm_ShemaOrganize : public QDialog {
public:
  // Item data of every node.
  enum : int { CycleTextRole = Qt::UserRole, ModuleRole, ActivityRole, MissingRole };

  explicit TForm_ShemaOrganize(TDataModuleShemaDir& data, QWidget* parent = nullptr);

  void BuildTree(const QStringList& cadres);
  // The tree back as a Cadres text, one line per node in tree order.
  QString TreeToCadres();
  void SetExternalFile(const QString& path);

  // Read-only preview of a curriculum file, until the window closes.
  bool ExternalPreview = false;
  QString ExternalName;
  QString ExternalFile;
  bool Modified = false;

  // What the window calls out to: the cycle viewer (module index, name), and
  // the curriculum list window, which removes the cycle of a grid row
  // (1-based) from `Curriculum`.
  std::function<void(int moduleIndex, const QString& name)> PreviewCycle;
  std::function<void(int row)> RemoveSelectedCycle;
  TShemaDirecteur* Curriculum = nullptr;

  void ShowNodeInfo(QTreeWidgetItem* item);
  void DeleteSelectedNode();
  void OpenViewerOnSelected();

  TOrganizeTree* TreeView1;
  QPushButton *Button_Expand, *Button_Collapse, *Button_Apply, *Button_Close;
  QPlainTextEdit* Memo1;
  QLabel* StatusBar1;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void DescribeCycle(QTreeWidgetItem* item, int digit, const QString& name);
  TDataModuleShemaDir& data_;
};

}  // namespace vocaris::plancraft
