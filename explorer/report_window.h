#pragma once
// The attendance-report program ReportVocarExplorer: its main window TForm1
// (kind of report, period, selected pupils, preview, printer, print, the
// header and footer), the header and footer editor TForm_config, and the
// program's start.

#include <QAbstractTableModel>
#include <QDialog>
#include <QHash>
#include <QSet>
#include <QPrinter>
#include <QSqlDatabase>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "dbstructure/base_database.h"
#include "explorer/attendance_report.h"

class QAbstractScrollArea;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableView;
class QTableWidget;
class QTextEdit;

namespace vocaris {

// The base folder a command line names after the marker "ndx12" (every
// character after it, as it stands), or an empty text without the marker.
QString ReportBaseFromCommandLine(const QString& commandLine);

// ---------------------------------------------------------------- header and footer

class TForm_config : public QDialog {
public:
  explicit TForm_config(QWidget* owner);

  void Button1Click();  // font
  void Button2Click();  // save
  void Button4Click();  // restore
  void ComboBox1Click(int item);
  void Relabel();

  QLabel *Label1 = nullptr, *Label2 = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QTextEdit *RichEdit1 = nullptr, *RichEdit2 = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void LoadFiles();
  void SetChanged(bool changed);
  void ShowAlignment();
  QTextEdit* current_ = nullptr;
  bool loading_ = false;
};

// ---------------------------------------------------------------- sessions grid

// The sessions a report draws on, for the window's grid: counted, then read
// a page at a time where the grid shows them. Everybody's sessions, or those
// of the named pupils (in date and time order, the names' order between
// sessions of one moment), within the period when it is on.
class TAttendanceGridModel : public QAbstractTableModel {
public:
  explicit TAttendanceGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
  // False when the sessions could not be counted (the grid is then empty).
  bool SetQuery(QSqlDatabase db, const QStringList* names, const TReportPeriod& period);
  // Empty, holding no connection.
  void Clear();
  void SetHeaders(const QStringList& headers);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Rows read at once.
  static constexpr int kPageRows = 64;
  // Called when a page of rows could not be read (the base held, or gone):
  // its rows stay unread, never kept as a page of none, and are not tried
  // again as the grid paints them (a held base would be waited for at every
  // repaint).
  void SetOnPageUnread(std::function<void()> onUnread) { onUnread_ = std::move(onUnread); }
  bool HasUnreadPage() const { return !unread_.isEmpty(); }
  // The pages that could not be read are tried again when next shown (the
  // pages read are kept): by a user's action, not a repaint.
  void RetryUnreadPages() { unread_.clear(); }
  // Reads now the pages of rows `first` to `last` not read yet.
  void ReadRows(int first, int last) const;

private:
  struct TCell {
    QString user, date;
  };
  const std::vector<TCell>& Page(int page) const;
  QSqlDatabase db_;
  QString where_, order_;
  QVariantList values_;
  int count_ = 0;
  QStringList headers_;
  mutable QHash<int, std::vector<TCell>> pages_;
  mutable QSet<int> unread_;
  std::function<void()> onUnread_;
};

// ---------------------------------------------------------------- main window

class TForm1 : public QWidget {
public:
  // `baseFolder`: the base whose results are reported.
  explicit TForm1(const QString& baseFolder, QWidget* parent = nullptr);
  ~TForm1() override;

  bool Connected() const { return db_.isOpen(); }
  // Whether the base did not open because another program holds it.
  bool OpenHeld() const { return !db_.isOpen() && HeldByAnotherProgram(opener_.Reason()); }
  // Why the base did not open, naming the file in the way; empty when open.
  QString OpenRefusal() const { return refusal_; }
  QString BaseFolder() const { return base_; }
  int ReportKind() const { return kind_; }
  QStringList SelectedUsers() const;
  QString CurrentUser() const;
  TReportPeriod Period() const;

  void SetReportKind(int kind);
  void Button5Click();  // add the users grid's pupil to the selection
  void Button6Click();  // remove the selected line
  void DateStartChange();
  void DateEndChange();
  void RebuildFilters();
  void ReloadTexts();  // the header and footer from their files
  void Button1Click();  // preview
  void Button2Click();  // print
  void Button4Click();  // printer set-up
  void Button7Click();  // header and footer
  void ComboBox2Change(int language);
  void Relabel();
  // Reads the tables again (the program came back to the front).
  void Refresh();

  // The report of the current choices, from the base now at the folder's
  // name (after a restore or a move made elsewhere, the one in its place).
  TReportPlan Plan();
  // Draws it on a printer made ready by the caller; false when there is nothing to print.
  bool PrintTo(QPrinter& printer);
  // The same for a plan already made.
  bool PrintPlan(const TReportPlan& plan, QPrinter& printer);

  static std::function<QDate()> Today;

  QGroupBox* GroupBox1 = nullptr;
  QRadioButton *SimpleList = nullptr, *GroupedList = nullptr, *userSelected = nullptr, *BulletinAll = nullptr,
               *BulletinSelect = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QLabel *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr, *Label_base = nullptr,
         *Panel7 = nullptr, *Label_langue = nullptr;
  QDateEdit *DateTimePicker_start = nullptr, *DateTimePicker_end = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr,
              *Button6 = nullptr, *Button7 = nullptr;
  QPushButton* Button_Help = nullptr;  // the program's help page
  QComboBox* ComboBox2 = nullptr;
  QListWidget* Memo1 = nullptr;
  QTableWidget* DBGrid1 = nullptr;
  QTableView* DBGrid2 = nullptr;
  TAttendanceGridModel* Sessions = nullptr;
  // Above the grids once the base was replaced under the program: which
  // file, and that what it shows and prints is the base at its name now.
  QLabel* Label_BaseNote = nullptr;
  // Over a grid whose read failed: that it could not be read (never an
  // empty list); hidden otherwise.
  QLabel *Label_UsersNote = nullptr, *Label_SessionsNote = nullptr;

protected:
  void changeEvent(QEvent* event) override;

private:
  void BuildControls();
  void FillUsers();
  // Goes on with the base that took the opened one's place, if one did: its
  // pupils and sessions shown again.
  void FollowBase();
  void SetBaseLabel();
  void SetBaseNote();
  // Both grids as wide as their headings, dates and row numbers.
  void FitGridWidths();
  void NameReportInLanguage();
  // A grid's read failed (`read` false) or not: its note, and a held base
  // said once for the action unless the program only came back to the front.
  void ShowReadNote(QAbstractScrollArea* grid, QLabel*& note, bool read);
  // The same when whether another program held the base was known earlier.
  void ShowReadNote(QAbstractScrollArea* grid, QLabel*& note, bool read, bool held);
  // The users grid, when its last read failed, read again by the action
  // that uses it (a press or a key in it, a report kind chosen, a pupil
  // added to the selection, a report asked for).
  void ReadUsersAgain();
  // Sessions met unread as the grid painted them: said over the grid once
  // the painting is over, once for the sessions listed (or for the action
  // that tried them again).
  void SaySessionsUnread(bool held);
  // The sessions grid's rows in view that could not be read, read again by
  // the action that shows the grid (a scroll, a key or a press in it, a
  // report asked for); the note over the grid goes once they are.
  // `wholeList`: also the sessions that could not be counted (the user's
  // own use of the list, a report asked for).
  void ReadSessionsAgain(bool wholeList = false);
  bool sessionsUnreadSaid_ = false;

  QString base_;
  TBaseDatabaseFile file_;
  TBaseDatabaseOpener opener_;
  QSqlDatabase db_;
  QString refusal_;
  int kind_ = 1;
  QPrinter printer_;
  std::unique_ptr<QTextDocument> header_, footer_;
  bool wasActive_ = false;
  bool building_ = true;  // no grid is filled before the window is whole
  bool refreshing_ = false;  // reading again as the program comes to the front
};

// What the program says when `main`'s base did not open. Started from the
// menu, the reason may also be the computer's (no base designated) or the
// account's (not in the suite's group).
QString ReportOpenProblem(const TForm1& main, bool fromMenu);

// The program: single instance, language, base from the command line.
int ReportMain(int argc, char** argv);

}  // namespace vocaris
