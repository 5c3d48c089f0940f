#pragma once
// The window that lists the cycles of one module stored in the curriculum
// base: the teacher filters them by category, level and type, picks one to
// open in the editor, tidies a row (name, category, level, comment) and
// deletes cycles that no curriculum uses.
//
// The filter narrows this window's own list only: the module's cycle table is
// never filtered for the rest of the editor, so after an import (or a close)
// the save dialog, the readers and the viewer see every cycle. Between
// showings the type filter ("Autre") is kept; SetDataSource clears the
// category and level filters.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTableWidget>
#include <QTextEdit>
#include <optional>

namespace vocaris::plancraft {

class TDataModuleShemaDir;

class TForm2 : public QDialog {
public:
  enum : int { ResultClosed = 1, ResultEmpty = 2, ResultImport = 3 };

  explicit TForm2(TDataModuleShemaDir& data, QWidget* parent = nullptr);

  // Module code 1 intervals, 2 intonation, 3 melody, 4 rhythm; unchecks
  // "Catégories" and "Niveau".
  void SetDataSource(int moduleCode);
  void ClearChoice() { typeClause_ = -1; }
  // The cycles of the editor's curriculum of this module, by name.
  QStringList CurriculumCycles;
  // The row current when the window closed.
  QString ChosenName() const;
  static QString LastImportCycleName;

  void ApplyFilter();
  void ButtonImportClick();
  void ButtonDeleteClick();
  void CycleChanged();
  // The level boxes as the filter reads them.
  void NormaliseLevels();
  // False while the list shown could not be read from the base (the grid
  // is then empty and a line over it says so, never a list without cycles).
  bool ListRead() const { return listRead_; }

  QTableWidget* Grid;
  QLabel *Label4, *Label3, *Label_Clients, *Label_Comment, *StatusBar1;
  QLabel* Label_ListNote = nullptr;  // made the first time the list cannot be read
  QPushButton *Button_Import, *Button_Abort, *Button_DelFrame;
  QCheckBox *CheckBox_Categories, *CheckBox_Other, *CheckBox_Level;
  QComboBox *DBLookupComboBox1, *ComboBox1;
  QLineEdit *Edit_low, *Edit_high;
  QTextEdit* DBRichEdit1;
  QPlainTextEdit* DBMemo2;
  int ModuleCode = 1;

protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

private:
  struct Row {
    QString Nom, Categorie, Comment, TypeText;
    int Level = 0;
    QStringList Client;
  };
  QString Table() const;
  void Reload(const QString& keepName);
  void CellEdited(int row, int column);
  // False when the base refused the comment (said, and kept on the
  // clipboard); `staying`: the editor goes on showing it, still to save.
  bool SaveComment(bool staying = false);
  void FillCategories();
  void ShowReadNote();
  // Says a refusal of the base: over a held base the action's one box.
  void SayRefused(const QString& text);
  TDataModuleShemaDir& data_;
  QList<Row> rows_;
  int typeClause_ = -1;
  int typeIndex_ = -1;
  int commentRow_ = -1;
  bool filling_ = false;
  bool listRead_ = true;
};

// The comment lines of a stored cycle (module index 0-3), read for an
// import; nothing when the base did not give them.
std::optional<QStringList> ReadCycleComment(QSqlDatabase db, int moduleIndex, const QString& name);
// Says that the cycle chosen in the import window was not imported because
// the base did not give it: over a held base the action's one box, in the
// editor's words for a busy base.
void SayCycleNotImported(TDataModuleShemaDir& data, const QString& name);

}  // namespace vocaris::plancraft
