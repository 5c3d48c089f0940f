#pragma once
// Naming and storing the rhythm material. The pattern save dialog asks for a
// pattern's name, level, category and comment and hands them to the pattern
// editor, which writes the row; the series save dialog asks the same of a
// rhythm series and writes the `SerieRyt` row itself; the category editor
// lists `Categorie`, adds categories and deletes them under the supervisor
// password. New categories typed in a save dialog are added as they are
// saved.

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include "exercises/patterns/pattern_window_parts.h"
#include "exercises/patterns/rhythm_data.h"
#include "exercises/patterns/rhythm_series.h"
#include "platform/messages.h"

namespace vocaris {

// The fields and the comment button shared by both save dialogs.
class TRhythmSaveDialog : public QWidget {
public:
  TRhythmSaveDialog(TDataModule2& data, bool series, QWidget* owner, bool frenchTexts = false);
  void CommentClick();
  void Relabel();
  // Clears the box and fills it with every category; the proposed one is
  // put in it when it is a category.
  void FillCategories(const QString& proposed);
  void ClearFields();

  QLabel *Label_Name, *Label_Level, *Label_Category;
  QLineEdit *Edit_Name, *Edit_Level;
  QComboBox* Combo_Categorie;
  QPlainTextEdit* Memo_Comment;
  QPushButton *Button_Save, *Button_Cancel, *Button_Comment;
  WindowHandle NotifyWindow = 0;

protected:
  void changeEvent(QEvent* e) override;
  QString Text(int number) const { return PatternText(number, french_); }
  TDataModule2& data_;
  const bool series_;
  const bool french_;
  int normalHeight_ = 0;
};

class TFOrm_PatDialog : public TRhythmSaveDialog {
public:
  explicit TFOrm_PatDialog(TDataModule2& data, QWidget* owner = nullptr, bool frenchTexts = false);
  void ShowForPattern(WindowHandle notify, const QString& proposedCategory);
  void RecordClick();
};

class TForm_SerieDial : public TRhythmSaveDialog {
public:
  explicit TForm_SerieDial(TDataModule2& data, QWidget* owner = nullptr);
  // kind 1 (common time) and 2 (alla breve) store the symbol codes.
  void ShowForSeries(const TRhythmList* series, int count, int numerator, int denominator, int kind, int tempo,
                     WindowHandle notify, const QString& proposedCategory);
  // True when a row was written.
  bool SaveClick();
  QString SavedName;

private:
  const TRhythmList* series_list_ = nullptr;
  int count_ = 0, numerator_ = 4, denominator_ = 4, tempo_ = 70;
};

class TForm_Categorie : public QWidget, public TMessageReceiver {
public:
  TForm_Categorie(TDataModule2& data, const QString& proposedCategory, QWidget* owner = nullptr);
  ~TForm_Categorie() override;
  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;
  WindowHandle Handle() const { return handle_; }

  void NewClick();
  void SaveClick();
  void CancelClick();
  void DeleteClick();
  void ValidateClick();
  void Refresh();
  void Relabel();
  QString CurrentCategory() const;

  QTableWidget* Grid;
  QPushButton *Button_New, *Button_Delete;
  QLineEdit* Edit_Name;
  QLabel* Label_Password;
  QMenuBar* MenuBar;
  QMenu* Menu_Actions;
  QAction *Item_Validate, *Item_New, *Item_Quit;
  bool PasswordValidated = false;
  // Told with MsgChildClosed 22 when the editor closes (none: 0).
  WindowHandle NotifyWindow = 0;

protected:
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

private:
  bool Editing() const { return Edit_Name->isVisible(); }
  void AskPassword(bool validation);
  TDataModule2& data_;
  QString proposed_;
  WindowHandle handle_ = 0;
  bool validationAsked_ = false;
  bool promptOpen_ = false;
  bool wasActive_ = false;
};

}  // namespace vocaris
