#pragma once
// The help window of every program of the suite: the pages of one help file
// (a folder of HTML pages named after their topic numbers) in a text browser,
// with back, forward, contents, print and a search over the pages of that
// file. One window per program: opening another topic shows it in the same
// window and raises it. Links to other pages of the help stay in the window;
// links of a scheme a program has registered (the musical examples) go to its
// handler; web addresses go to the desktop. What cannot be shown is said in a
// box.

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSplitter;
class QTextBrowser;
class QToolBar;

namespace vocaris {

class THelpWindow : public QWidget {
public:
  // The program's help window, or null while none is open.
  static THelpWindow* Current();
  // Shows `page` (a file of the help folder of `helpFile`) in the program's
  // help window, making the window when there is none; raises it.
  static THelpWindow* ShowPage(const QString& helpFile, const QString& page);

  ~THelpWindow() override;

  QString HelpFile() const { return helpFile_; }
  // The file shown (absolute path), empty when none.
  QString Page() const;
  // Shows a page of the current help file; false, with a box, when it
  // cannot be read.
  bool OpenPage(const QString& page);
  // The same topic in another help file (the other language); the contents
  // page when that file has no such page.
  void SwitchHelpFile(const QString& helpFile);
  // Looks for pages holding every word of `words` (case and accents
  // ignored); the results list shows their titles. Returns their paths.
  QStringList Search(const QString& words);
  // A link of a page, as a click on it.
  void FollowLink(const QUrl& link);
  void Print();
  // Whether the help shown is the English one.
  bool English() const;

  QAction* BackAction = nullptr;
  QAction* ForwardAction = nullptr;
  QAction* ContentsAction = nullptr;
  QAction* PrintAction = nullptr;
  QLineEdit* SearchEdit = nullptr;
  QPushButton* SearchButton = nullptr;
  QListWidget* Results = nullptr;
  QLabel* ResultsLabel = nullptr;
  QTextBrowser* Browser = nullptr;

private:
  THelpWindow();
  void SetHelpFile(const QString& helpFile);
  void Relabel();
  void SayPageMissing(const QString& page);
  void UpdateTitle();
  void KeepAboveWindowsOnTop();
  void FollowModalWindow();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void PlaceOnScreen();
  QString Text(const char* french, const char* english) const { return English() ? QString::fromUtf8(english) : QString::fromUtf8(french); }

  struct TIndexedPage {
    QString path, title, text;  // text: folded for the search
  };
  const QList<TIndexedPage>& Index();

  QString helpFile_;
  QString folder_;
  QList<TIndexedPage> index_;
  bool indexed_ = false;
  bool historyOfOtherHelp_ = false;
  QToolBar* toolBar_ = nullptr;
  QSplitter* splitter_ = nullptr;
};

// Folds a text for the search: lower case, accents removed.
QString FoldForSearch(const QString& text);

}  // namespace vocaris
