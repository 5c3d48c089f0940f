#pragma once
// The pattern editor: the figure catalogue as 108 clickable cells (rows 1-12
// by 9 columns), each marked for use as written (red disc, `KeepMark`) and
// for development (green square, `DevelopMark`); row, column and select-all
// buttons mark many cells at once; tie buttons say which figures begin tied
// to the note before; a magnified cell chooses which notes develop; the
// rest-permission window sets which values may be rests. Patterns are loaded
// through the pattern browser and saved through the save dialog into table
// `Pattern`; when the editor closes it hands the whole pattern to its notify
// window (the rhythm window) by messages.

#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <array>

#include "exercises/patterns/pattern_window_parts.h"
#include "exercises/patterns/rhythm_pattern.h"
#include "platform/messages.h"

namespace vocaris {

class TDataModule2;
class TForm_Pattern;
class TForm_TimeSig;
class TForm_SilNote;
class TForm_ShowPattern;
class TFOrm_PatDialog;

// One figure cell of rows 1-12.
class TRytCell : public QWidget {
public:
  TRytCell(QWidget* parent, TForm_Pattern& editor, int row, int column);
  int Row, Column;
  bool Hovered = false;

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

private:
  TForm_Pattern& editor_;
};

// Row (1-12), column (1-9) and select-all (13) buttons: a square zone for
// `DevelopMark`, a disc zone for `KeepMark`; select-all has two more zones
// that clear the marks.
class TButtonSelect : public QWidget {
public:
  enum class Kind { Row, Column, All };
  enum class Zone { None, Square, Disc, ClearDevelop, ClearKeep };
  TButtonSelect(QWidget* parent, TForm_Pattern& editor, Kind kind, int number);
  Zone ZoneAt(QPoint p) const;
  Kind ButtonKind;
  int Number;
  Zone HoverZone = Zone::None;

protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent*) override;

private:
  TForm_Pattern& editor_;
};

class TButtonTied : public QWidget {
public:
  TButtonTied(QWidget* parent, TForm_Pattern& editor, int number);
  int Number;
  bool Set = false;
  bool Partial = false;

protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

private:
  TForm_Pattern& editor_;
};

// The magnified cell: the figure larger, one check box per note.
class TForm_conteneur : public QWidget {
public:
  TForm_conteneur(TForm_Pattern& editor, int row, int column);
  ~TForm_conteneur() override;
  std::array<QCheckBox*, 3> Boxes{};
  int Row, Column;

protected:
  void paintEvent(QPaintEvent*) override;
  void hideEvent(QHideEvent*) override;
  void changeEvent(QEvent* e) override;

private:
  void BoxToggled(int i, bool on);
  TForm_Pattern& editor_;
  bool ready_ = false;
  bool closed_ = false;
};

class TForm_Pattern : public QWidget, public TMessageReceiver {
public:
  // `frenchTexts`: the curriculum editor's copy, which speaks French only.
  explicit TForm_Pattern(TDataModule2& data, QWidget* owner = nullptr, bool frenchTexts = false);
  ~TForm_Pattern() override;
  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;
  WindowHandle Handle() const { return handle_; }

  // The windows the editor works with; it makes those it is not given.
  void SetTimeSigChooser(TForm_TimeSig* chooser) { timeSig_ = chooser; }
  TForm_TimeSig* TimeSigChooser();
  TForm_SilNote* RestWindow();
  TForm_ShowPattern* Browser();
  TFOrm_PatDialog* SaveDialog();

  // Operations of the owner window.
  void LoadCurrent();
  void LoadCurrentAndClose();
  void RefreshGrid();
  void SaveAsNew(const QString& comment);
  void RecountMarks();
  virtual void UpdateCaption();
  void Relabel();
  // A curriculum cycle: looked at, not changed.
  void Lock();

  // What a click does; `button` 0 left, 1 right.
  virtual void CellClick(int row, int column, int button);
  virtual void SelectZone(TButtonSelect::Kind kind, int number, TButtonSelect::Zone zone);
  virtual void TieClick(int number);
  void AllTiedClick();
  void OpenMagnified(int row, int column);
  void RefreshTieButtons();

  // Menu items.
  virtual void ImportClick();
  void SaveClick();
  void SignatureClick();
  void RestsClick();
  // A figure marked either way (kept, or developed from) makes a pattern the
  // generator can use: it can be saved and is handed over.
  bool HasMarks() const {
    for (int f = 0; f < 3; ++f)
      if (KeepDepth[f] || DevelopDepth[f]) return true;
    return false;
  }
  bool CanSave() const { return !Locked && HasMarks(); }

  // The pattern.
  TFigureGrid Grid = FigureCatalogue();
  TPatternGrid Compact{};
  TRestPermissions Rests{};
  TTieFlags Ties{};
  std::array<uint8_t, 18> KeepCount{}, DevelopCount{};
  std::array<uint8_t, 3> KeepDepth{}, DevelopDepth{};
  uint8_t Numerator = 4, Denominator = 4;
  int16_t TimeSignatureKind = 0;
  QString Status;
  bool SavedFlag = false;  // true: differs from what was last saved
  bool AllTiedChecked = false;
  QString CategoryText;
  QString UserName;
  WindowHandle NotifyWindow = 0;
  WindowHandle TimeSigPartner = 0;
  int PatternLevelInf = -1, PatternLevelSup = 200;
  bool Locked = false;
  bool Large = true;
  int HelpContext = 4008;

  QMenuBar* MenuBar;
  QMenu *Menu_Library, *Menu_Details, *Menu_Help;
  QAction *Item_Import, *Item_Save, *Item_Close, *Item_Signature, *Item_Rests, *Item_AllTied, *Item_HelpCreate;
  QWidget* Canvas;
  std::array<std::array<TRytCell*, 9>, 12> Cells{};
  std::array<TButtonSelect*, 12> RowButtons{};
  std::array<TButtonSelect*, 9> ColumnButtons{};
  TButtonSelect* SelectAllButton;
  std::array<TButtonTied*, 9> TieButtons{};
  TForm_conteneur* Magnified = nullptr;

  // Pictures shared by the cells: plain, develop, keep, both, hovered.
  QImage Picture[5];
  QImage TieGlyph;
  QSize CellSize, PictureCell;

protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  // The title: the fixed text, the status, the tie-all state.
  virtual QString CaptionText() const;
  // The question asked when the name to save under is taken.
  virtual QString NameTakenQuestion(const QString& proposal) const;
  QString UnsavedQuestion() const;
  // The windows the editor opens, made on first use.
  virtual TForm_ShowPattern* MakeBrowser();
  virtual TFOrm_PatDialog* MakeSaveDialog();
  virtual TForm_SilNote* MakeRestWindow();
  QString Text(int number) const { return PatternText(number, french_); }
  TDataModule2& data_;
  const bool french_;

private:
  friend class TRytCell;
  void ToggleMark(int row, int column, bool develop);
  void SetCellMark(int row, int column, bool develop, uint8_t value);
  void Count(int row, bool develop, bool raise);
  void HandOver();
  WindowHandle handle_ = 0;
  TForm_TimeSig* timeSig_ = nullptr;
  TForm_SilNote* silNote_ = nullptr;
  TForm_ShowPattern* browser_ = nullptr;
  TFOrm_PatDialog* saveDialog_ = nullptr;
};

}  // namespace vocaris
