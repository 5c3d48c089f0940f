#pragma once
// The curriculum editor's form of the rhythm material's windows: the pattern
// editor on the figure grid, the pattern browser of the library (also run
// modally for the rhythm cycle panel's import), and the name prompt. They
// share the training program's windows and differ where the editor works
// otherwise: French texts only, a pattern handed in and read back by the
// caller instead of messages at closing, the row-1 button's upper zone
// marking figures as written, the tie-all flag following the eight column
// ties, and a pattern name that a change of figure empties.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "plancraft/pattern_library.h"
#include "exercises/patterns/pattern_editor.h"
#include "exercises/patterns/rhythm_browsers.h"

namespace vocaris::plancraft {

constexpr const char* kPatternNotSavedStatus = "  : non enregistré";
constexpr const char* kNoPatternSelectedStatus = "Pas de modèle sélectionné";

class TForm_ShowPattern2 : public vocaris::TForm_ShowPattern {
public:
  // The result of ExecDialog when a pattern was chosen with "Importer".
  static constexpr int kOpenResult = 10;
  explicit TForm_ShowPattern2(TDataModule2& data, QWidget* owner = nullptr);
  // Levels clamped to -1..200, the upper raised to the lower; with a notify
  // window the browser shows itself modeless and tells it the choice with
  // MsgPatternChosen (WParam 2); without one the caller runs it modally.
  void ShowPatternBrowser(WindowHandle notify, const QString& category, int lower, int upper);
  // "Importer": nothing without a row in the list.
  void ImportClick() override;
  // Shows the main window's status (the base in use) at the bottom.
  QLabel* StatusBar1;
};

class TForm_GetName : public QDialog {
public:
  explicit TForm_GetName(QWidget* parent = nullptr);
  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton *Button_Apply, *Button_Cancel;
};

class TForm_Pattern : public vocaris::TForm_Pattern {
public:
  explicit TForm_Pattern(TDataModule2& data, QWidget* owner = nullptr);

  // The caller's pattern in, the edited one out.
  void SetPattern(const TEditorPattern& pattern);
  TEditorPattern Pattern() const;
  // Expands the compact grid into the figures, recounts, sets the tie
  // buttons and the time signature shown, repaints.
  void ShowPatternInEditor();
  bool PatternHasSelection() const;

  void CellClick(int row, int column, int button) override;
  void SelectZone(TButtonSelect::Kind kind, int number, TButtonSelect::Zone zone) override;
  void TieClick(int number) override;
  // The library over every level and category.
  void ImportClick() override;
  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;

  QString PatternName;
  // A figure's flag was inverted since the editor opened or last loaded.
  bool CellsChanged = false;

protected:
  void closeEvent(QCloseEvent* e) override;
  QString CaptionText() const override;
  QString NameTakenQuestion(const QString& proposal) const override;
  TForm_ShowPattern* MakeBrowser() override;
  TFOrm_PatDialog* MakeSaveDialog() override;
  TForm_SilNote* MakeRestWindow() override;
};

}  // namespace vocaris::plancraft
