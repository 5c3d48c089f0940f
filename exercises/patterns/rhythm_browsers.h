#pragma once
// The pattern and series browsers: the rows of `Pattern` or `SerieRyt`,
// filtered by category and by a level range, to pick one to load. A row's
// level is changed in place (a click on its level, a new value, Enter); a
// row is deleted with Ctrl+Delete under the supervisor password. The
// browser's selected row is the data module's current row.

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QWidget>

#include "exercises/patterns/pattern_window_parts.h"
#include "exercises/patterns/rhythm_data.h"
#include "platform/messages.h"

namespace vocaris {

// A dialog, so that it can also be run modally (the curriculum editor's
// import); the rhythm window shows it modeless.
class TRhythmBrowser : public QDialog, public TMessageReceiver {
public:
  TRhythmBrowser(TDataModule2& data, bool series, QWidget* owner, bool frenchTexts = false);
  ~TRhythmBrowser() override;
  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;
  WindowHandle Handle() const { return handle_; }

  void RunQuery();
  virtual void ImportClick();
  void Relabel();
  // The combo text that lists everything.
  bool AllCategories() const;
  int RowCount() const { return grid_rows_; }
  // Selects row `index` of the grid (and the data module's current row).
  void SelectRow(int index);
  void EditLevelAt(int gridRow, QPoint where);
  void PostLevel();
  void AskDelete();

  QTableWidget* Grid;
  QComboBox* Combo_Categorie;
  QLabel *Label_AllCategories, *Label_Category, *Label_Level, *Label_Between, *Label_LevelOff, *Label_Signature,
      *Label_Comment;
  QWidget* Box_Level;
  QSpinBox *Spin_Inf, *Spin_Sup;
  QPlainTextEdit* Memo_Comment;
  QLineEdit* Edit_Level;
  QPushButton *Button_Import, *Button_Cancel, *Button_How, *Button_Why;
  bool LevelSort = true;
  // A click on a row's level edits it in place.
  bool LevelEditing = true;
  // The help topic of "Pourquoi ?" (the window's own).
  int WhyTopic = 0;
  WindowHandle NotifyWindow = 0;
  QString ProposedCategory;

protected:
  // Everything ShowFilteredCommon does but showing the window.
  void PrepareFiltered(WindowHandle notify, const QString& category, int lower, int upper);
  void ShowFilteredCommon(WindowHandle notify, const QString& category, int lower, int upper);
  void FillCategories();
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void changeEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  // Escape closes it as the cancel button does.
  void reject() override { close(); }
  QString Text(int number) const { return PatternText(number, french_); }
  QString Colon() const;
  TDataModule2& data_;
  const bool series_;
  const bool french_;
  uint8_t context_ = 0;

private:
  void SwitchLevelSort();
  void ShowCurrent();
  void LayOut();
  QString CurrentName() const;
  WindowHandle handle_ = 0;
  int grid_rows_ = 0;
  int levelEditRow_ = -1;
  bool filling_ = false;
};

class TForm_ShowPattern : public TRhythmBrowser {
public:
  explicit TForm_ShowPattern(TDataModule2& data, QWidget* owner = nullptr, bool frenchTexts = false)
      : TRhythmBrowser(data, false, owner, frenchTexts) {}
  void ShowFiltered(WindowHandle notify, const QString& category, int lower, int upper);
};

class TForm_ShowSerie : public TRhythmBrowser {
public:
  explicit TForm_ShowSerie(TDataModule2& data, QWidget* owner = nullptr) : TRhythmBrowser(data, true, owner) {}
  void ShowFiltered(WindowHandle notify, uint8_t context, const QString& category, int lower, int upper);
};

}  // namespace vocaris
