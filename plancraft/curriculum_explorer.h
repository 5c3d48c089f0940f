#pragma once
// The explorer of the curricula stored in the base in use: the list (all, or
// those recommended for an instrument), each one's instruments, cycles,
// comment and enrolled pupils; the comment can be edited, the list copied,
// an unlocked curriculum deleted, and the chosen curriculum handed to the
// editor, which opens it or merges it into its own.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include "curriculum/cycle_storage.h"

namespace vocaris::plancraft {

class TDataModuleShemaDir;

class TForm_ShemaExplor : public QDialog {
public:
  explicit TForm_ShemaExplor(TDataModuleShemaDir& data, QWidget* parent = nullptr);

  void RefreshList();
  // "Ouvrir": the chosen curriculum's name, Locked, comment and Cadres text
  // are kept for the editor; result 4.
  void ButtonOpenClick();
  void ButtonDeleteClick();
  void CopyList();
  // The Cadres lines as the teacher reads them: "0-  Gammes  (Spanivo)".
  static QString CadresDisplayText(const QStringList& cadres);

  // Outputs after a close with 4.
  QString ChosenName, ChosenComment, ChosenCadres, ChosenInstruments;
  bool ChosenLocked = false;

  QTableWidget* Grid;
  QPlainTextEdit *Memo_Instruments, *Memo_Cadres, *Memo_Users, *Memo_Comment;
  QLabel *Label_Instruments, *Label_Cadres, *Label_Users, *Label_Comment, *StatusBar1;
  QPushButton *Button_Open, *Button_Close, *Button_Delete;
  QCheckBox* CheckBox_Instrument;
  QComboBox* ComboBox_Instrument;
  // Over the list when it could not be read: why, and the way on.
  QLabel* Label_ListNote = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void RowChanged();
  // False when the base refused the comment (said, and kept on the
  // clipboard); `staying`: the editor goes on showing it, still to save.
  bool SaveComment(bool staying = false);
  void UpdateDeleteButton();
  void ShowReadNote(bool read);
  TDataModuleShemaDir& data_;
  QList<TCurriculumRow> rows_;
  int commentRow_ = -1;
  bool filling_ = false;
};

}  // namespace vocaris::plancraft
