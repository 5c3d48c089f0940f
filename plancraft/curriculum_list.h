#pragma once
// The list of the cycles of the curriculum being edited, in their order:
// rows are moved by dragging their number, a cycle is removed, and the
// organiser arranges the steps.

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "curriculum/curriculum_model.h"

namespace vocaris::plancraft {

class TDataModuleShemaDir;
class TForm_ShemaOrganize;

class TForm_ShemaList : public QDialog {
public:
  TForm_ShemaList(TDataModuleShemaDir& data, TForm_ShemaOrganize& organiser, QWidget* parent = nullptr);

  // What the editor does before showing: attach its curriculum, its name,
  // and the result code back to 1.
  void Prepare(TShemaDirecteur* curriculum);
  void MarkModified();
  // Removes the cycle of a grid row (1-based; the selected row when 0).
  void RemoveSelectedCycle(int row = 0);
  // A row dragged by its number from row `from` to row `to` (1-based).
  void RowMoved(int from, int to);
  void ButtonOrganiseClick();
  void FillGrid();

  int ResultCode = 1;
  bool Marked = false;
  TShemaDirecteur* Curriculum = nullptr;

  QTableWidget* Grid;
  QPushButton *Button_Organise, *Button_Remove, *Button_Close;
  QLabel *Label_Name, *StatusBar1;

protected:
  void done(int result) override;

private:
  TDataModuleShemaDir& data_;
  TForm_ShemaOrganize& organiser_;
  bool filling_ = false;
};

}  // namespace vocaris::plancraft
