#pragma once
// The results explorer's main window TForm_optel: find a pupil or a tutor by
// name, open their folder (their saved sessions), narrow the list by activity
// and by a date or a period, view a session's report, delete a session under
// the supervisor password, switch bases and start the attendance reports.

#include <QAbstractTableModel>
#include <QDate>
#include <QMainWindow>
#include <QProcess>
#include <functional>
#include <memory>
#include <optional>

#include "explorer/session_loader.h"
#include "explorer/session_queries.h"
#include "platform/messages.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QToolButton;

namespace vocaris {

class TCustomPanel32;
class TForm_PassWord;
class TForm_ouline;
class TForm_Tuteur;

// The start of the default period: one month before `today` (January goes to
// December of the year before; the day is capped at 28 from March and at 30
// from May, July, October and December).
QDate OneMonthEarlier(QDate today);

// The date fields of the date search as the teacher left them, corrected the
// way the search corrects them before it runs.
struct TDateFields {
  QString day, month, year;     // the single date
  QString dayA, monthA, yearA;  // the period's start
  QString dayB, monthB, yearB;  // the period's end
};
struct TDateSearch {
  TDateFields fields;  // after correction
  std::optional<QDate> date, from, to;  // empty when the fields make no date
};
TDateSearch CorrectDateFields(const TDateFields& typed, QDate today, QDate periodStartFallback);

// The name search of the name field: the record the list stops on, or -1 to
// stay where it is. `names` in list order.
int FindNearestName(const QStringList& names, const QString& typed);

// The session grid: five read-only columns over a session list.
class TSessionGridModel : public QAbstractTableModel {
public:
  explicit TSessionGridModel(TSessionList& list, QObject* parent = nullptr) : QAbstractTableModel(parent), list_(list) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : list_.Count(); }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 5; }
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void Reset() {
    beginResetModel();
    endResetModel();
  }

private:
  TSessionList& list_;
};

class TForm_optel : public QMainWindow, public TMessageReceiver {
public:
  // `commandLine`: the program's argument; its last character 1 starts on the
  // local base, 2 marks the designated remote base as in use.
  explicit TForm_optel(const QString& commandLine, QWidget* parent = nullptr);
  ~TForm_optel() override;

  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;
  WindowHandle Handle() const { return handle_; }

  // Handlers of the controls and menus.
  void Edit1Change();
  void UpDown1Click(bool next);
  void Button_OpenClick();
  void SwitchNameMode(TNameMode mode);
  void ComboBox1Change(int entry);
  void Button_dateClick();
  void OpenSessionReport();
  void Button_DeleteClick();
  void DeleteSelectedSession();
  // What a deletion says: nothing when it went as asked in the listed base.
  QString DeletionText(TDataModule2::TDeletion deletion, bool replaced, const QString& why) const;
  void valid_menuClick();
  void Button1Click();
  void BaseVocarislocale1Click();
  void BaseDistanteDesigneClick();
  void BaseChangeClick();
  // The tutor menu's three commands: the tutor window in mode 1, 2 or 3,
  // after the supervisor password.
  void TutorCommand(int mode);
  void Impression1Click();
  void ComboBox2Change(int language);
  void RelabelExplorer();
  // What the program does each time it becomes the active application.
  void Activated();

  // The teacher's "today" (tests set it).
  static std::function<QDate()> Today;
  // The report window opened by OpenSessionReport, while it is open.
  std::function<void(QWidget* report)> OnReportShown;

  TSessionList& Sessions() { return sessions_; }
  TDataModule2& Module() { return module_; }
  const TSessionLoader& Loader() const { return loader_; }
  QString OpenFolderName() const { return openFolder_; }
  bool PasswordValidated() const { return passwordValidated_; }
  int SelectedRow() const;
  void SelectRow(int row);
  QString CurrentName() const;
  TNameMode NameMode() const { return mode_; }
  QString CurrentBaseFolder() const { return module_.BaseFolder(); }
  // Whether the window has already said why a base did not open.
  bool BaseRefusalSaid() const { return baseRefusalSaid_; }
  QString StatusText() const;

  // Controls, named as the design names them.
  TCustomPanel32 *Panel321 = nullptr, *Panel4 = nullptr;
  QGroupBox* GroupBoxName = nullptr;
  QRadioButton *RadioButtonUser = nullptr, *RadioButtonTutor = nullptr;
  QLabel *Label_User = nullptr, *Label_Current = nullptr, *DBText1 = nullptr, *Label_Open = nullptr;
  QLineEdit* Edit1 = nullptr;
  QToolButton *UpDownLeft = nullptr, *UpDownRight = nullptr;
  QPushButton* Button_Open = nullptr;
  QCheckBox* CheckBox_Activite = nullptr;
  QLabel* Label_Activite = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QRadioButton *RadioButton_date = nullptr, *RadioButton_Periode = nullptr;
  QLineEdit *Edit_day = nullptr, *Edit_month = nullptr, *Edit_year = nullptr;
  QLineEdit *Edit_dayA = nullptr, *Edit_monthA = nullptr, *Edit_yearA = nullptr;
  QLineEdit *Edit_dayB = nullptr, *Edit_monthB = nullptr, *Edit_yearB = nullptr;
  QLabel *Label_Date = nullptr, *Label_DateEnter = nullptr, *Label_after = nullptr, *Label_before = nullptr;
  QPushButton* Button_date = nullptr;
  QLabel *Label_UserOpen = nullptr, *Label_PassValid = nullptr, *Label_Langue = nullptr;
  QComboBox* ComboBox2 = nullptr;
  QPushButton *Button_voir = nullptr, *Button_Delete = nullptr, *Button1 = nullptr, *Button_Exit = nullptr;
  QTableView* DBGrid1 = nullptr;
  QLabel* Label_NoSession = nullptr;  // over the list when a search found nothing, or could not read
  // Above the list once the base was replaced under the explorer: which
  // file, and that the lists now show the base at its name.
  QLabel* Label_BaseNote = nullptr;
  QLabel* StatusBar1 = nullptr;
  QAction *Voir_Menu = nullptr, *Delete_Menu = nullptr, *BaseVocarislocale1 = nullptr, *BaseDistanteDesigne = nullptr,
          *BaseChange = nullptr, *Impression1 = nullptr, *_Exit = nullptr, *valid_menu = nullptr,
          *change_menu = nullptr, *MenuTuteur = nullptr, *NewTuteur = nullptr, *TutorModif = nullptr,
          *TutorDelete = nullptr, *help_item = nullptr;
  QMenu *command_Menu = nullptr, *Pass_Menu = nullptr, *MenuSee = nullptr, *TuteurMenu = nullptr,
        *Help_Menu = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void BuildControls();
  void BuildMenus();
  // False when the base could not be read (the names are then empty).
  bool LoadNames();
  // The names, read when none are; false, said when the base is held, when
  // they cannot be.
  bool NamesRead();
  void ShowName(int index);
  // False when the list could not be read (said over it, and a held base
  // in a box).
  bool ShowSessions(const TSessionQuery& query);
  void CloseSessions();
  // Over the list: that no session matches, that it could not be read
  // (another program holding the base, or not), or nothing.
  enum class TListNote { None, NoSession, NotRead, Held };
  void ShowListNote(TListNote note);
  // A page of the list met unread while the grid drew: said once the
  // drawing is over, once for the list shown (or for the action that tried
  // it again).
  void SayPageUnread(bool held);
  // The teacher moved in the list: the rows in view that could not be read
  // are read again, and the note over the list goes once they are.
  void ReadShownRowsAgain();
  bool pageUnreadSaid_ = false;
  QString ListNoteText() const;
  TListNote listNote_ = TListNote::None;
  void SetStatus(const QString& text);
  void PasswordAccepted(int code);
  void EndReport();
  int ActivityEntry() const;
  void LayOutRight();
  // The panels, the note and the list over the window's whole size.
  void LayOutWindow();
  bool RunSwitch(const QString& folder, QAction* item);
  void AfterSwitch();
  // The module goes on with the base that took the opened one's place: the
  // names and the list read again there, and the note says why.
  void AfterFollow();
  void ShowBaseNote(bool shown);

  WindowHandle handle_ = 0;
  TDataModule2 module_;
  TSessionList sessions_;
  TSessionQuery lastQuery_;
  int moduleWatch_ = 0;
  bool relist_ = false;  // a list was open when the module let its base go
  TSessionGridModel* model_ = nullptr;
  TSessionLoader loader_;
  TResultat shown_;
  TNameMode mode_ = TNameMode::Pupil;
  QStringList names_;
  int namePos_ = 0;
  int pupilPos_ = 0, tutorPos_ = 0;
  bool pupilNameShown_ = false, tutorNameShown_ = false;
  bool namesSorted_ = false;
  QString openFolder_;
  bool folderOpen_ = false;
  bool passwordValidated_ = false;
  bool baseRefusalSaid_ = false;
  int lastActivity_ = -1;
  uint8_t openButtonState_ = 1;
  QDate periodFallback_;
  QString statusText_;
  std::unique_ptr<QProcess> report_;
  TForm_ouline* chooser_ = nullptr;  // kept hidden between uses after a hide
  bool shown_once_ = false;
  bool wasActive_ = false;
};

}  // namespace vocaris
