#pragma once
// The report of one rhythm session: title, date, start and duration, the
// counts, the tolerance (reading), the mark out of 20 and the bar graph of
// the five categories. The pupil prints it, writes a comment and asks for
// the session to be saved. The rhythm window opens it on a copy of its
// session record; the results explorer on a record read back from the base.

#include <QMainWindow>

#include "exercises/rhythm/rhythm_session.h"
#include "platform/messages.h"

class QAction;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QPrinter;

namespace vocaris {

class TBatucaTrainingRes;

class TForm_ResultatRyt : public QMainWindow {
 public:
  // `target`: the window told of the saving (MsgRhythmNotify 60, the comment
  // in LParam as a
  // const QString*) and of the closing (67, the comment, or 0 from the explorer).
  static TForm_ResultatRyt* CreateForSession(QWidget* owner, const TRytSession& session, WindowHandle target,
                                             bool fromExplorer = false);
  ~TForm_ResultatRyt() override;

  const TRytSession& Session() const { return session_; }
  QString Title() const { return title_; }
  QStringList Lines() const { return lines_; }
  // The legend under the graph (a reading's), and where each count line's
  // colour square is drawn (empty rectangles for the lines without one).
  QStringList Legend() const { return legend_; }
  QRect CountSwatch(int line) const;
  int LegendTop() const { return legendTop_; }
  // Where each line of the legend is drawn, wrapped within the window.
  const QList<QRect>& LegendRects() const { return legendRects_; }
  TBatucaTrainingRes* Graph() const { return graph_; }
  QString CommentText() const;
  void SetCommentText(const QString& text);

  void SaveClick();
  // The window's answer to the saving: a saving done is said to the pupil;
  // after a failure (told by the saving) Save is offered again. A session
  // kept and stored `behind` is not said saved yet: the note over the window
  // says when it is.
  void SaveDone(bool saved, bool behind = false);
  void PrintClick();
  void ShowComment();
  // The printout on a printer made ready by the caller.
  void PrintReport(QPrinter& printer);

  QAction *File1 = nullptr, *Print1 = nullptr, *Save1 = nullptr, *Exit1 = nullptr, *Comment1 = nullptr;
  QGroupBox* GroupBox_Memo = nullptr;
  QPlainTextEdit* Memo_RytResult = nullptr;
  QPushButton* Button_CloseMemo = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  TForm_ResultatRyt(QWidget* owner, const TRytSession& session, WindowHandle target, bool fromExplorer);
  void Relabel();
  void LayOut();
  void LayOutLines();

  TRytSession session_;
  QString title_;
  QStringList lines_;
  QStringList legend_;
  int legendTop_ = 0;
  QList<QRect> legendRects_;
  WindowHandle target_ = 0;
  bool fromExplorer_ = false;
  bool wasActive_ = false;
  bool modal_ = false;
  bool closingSent_ = false;
  int margin_ = 0, lineHeight_ = 0, top_ = 0;
  TBatucaTrainingRes* graph_ = nullptr;
};

}  // namespace vocaris
