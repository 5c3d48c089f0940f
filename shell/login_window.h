#pragma once
// The login window: a pupil opens his or her record, creates a new one, or
// (with the supervisor password) deletes one; the window also sets the
// pupil's own password, the curriculum mode and the session time limit.
// When the chosen user changes it tells the main window with MsgLoginDone
// (LParam = this window's handle) and the main window reads the public fields
// before the call returns; when it closes it posts MsgChildClosed (WParam 25).
//
// The rules it applies live in shell/login_rules.h; the windows it opens for
// passwords in shell/password_dialogs.h.

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>

#include "platform/messages.h"
#include "shell/login_rules.h"

namespace vocaris {

class TUser;
class TForm_PassWord;
class TDataModule1;

// A label that reacts to a click (the curriculum name, the progress panel).
class TClickLabel : public QLabel {
public:
  using QLabel::QLabel;
  std::function<void()> OnClick;

protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
};

// A horizontal up-down control: two arrows and a position kept between a
// minimum and a maximum. An arrow that would take the position past its limit
// does nothing; otherwise the position moves by one and OnClick hears which
// arrow it was. The login window keeps the position in the middle of its range
// (the number of users, with twice that as the maximum), so the arrows can
// always walk to either end of the list.
class TUpDown : public QWidget {
public:
  explicit TUpDown(QWidget* parent);
  void SetRange(int minimum, int maximum);
  void SetMax(int maximum) { SetRange(min_, maximum); }
  void SetPosition(int position);
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  // What a click on an arrow does (also called by tests).
  void Click(bool next);
  void setToolTip(const QString& text);
  std::function<void(bool next)> OnClick;
  QToolButton *Prior, *Next;

private:
  int min_ = 0, max_ = 1000, position_ = 0;
};

class TForm_UserName : public QWidget, public TMessageReceiver {
public:
  enum Mode { OpenMode = 0, CreateMode = 1, DeleteMode = 2 };
  // Tag of a window that could not open the users table: the creator frees it unshown.
  static constexpr int kRefusedTag = 122;

  // `loggedIn`: the main window's user, whose record is then offered for closing.
  explicit TForm_UserName(QWidget* owner, const TUser* loggedIn = nullptr);
  ~TForm_UserName() override;

  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;
  WindowHandle Handle() const { return handle_; }
  void Relabel();

  // Read by the main window when it handles MsgLoginDone.
  QString LoginName;
  uint16_t LoginCode = 0;
  QString LoginSchema;
  QString LoginCycles;
  int Tag = 0;

  // Window state.
  QString OpenUserName;
  bool UserIsOpen = false;
  bool SupervisorGranted = false;
  bool AwaitingSupervisorPassword = false;
  bool PasswordChangeOpen = false;
  int RecordPosition = 0;
  int HelpContext = 16;
  Mode CurrentMode() const { return mode_; }
  // The record shown, as read from the users table.
  const std::optional<TUserRow>& ShownRow() const { return row_; }

  // The enrolment of the shown record changed: read it again and show its
  // curriculum (the chooser calls it after its writes).
  void CurriculumChanged();

  // The curriculum chooser and the progress window (shell/curriculum_choice.h
  // by default); tests may replace them.
  static std::function<void(TForm_UserName&)> OpenCurriculumChooserHook;
  // The progress window of LoginSchema for LoginName; returns its modal result
  // (12: the curriculum editor was started, and this window closes).
  static std::function<int(TForm_UserName&)> OpenProgressWindowHook;
  // Replaces the menu's start of the results explorer (which starts it
  // unless the one started earlier still runs).
  static std::function<void()> StartExplorerHook;

  QGroupBox* RadioGroup1;
  QRadioButton* RadioItems[3];
  QLabel *Label_Prompt1, *Label_Prompt2, *Label_Browse;
  // Says, in create mode, that the name reached the longest a name may be.
  QLabel* Label_NameLimit;
  QLineEdit* Edit1;
  QLabel* DBText1;
  TUpDown* UpDown1;
  QPushButton* Button_Open;
  QCheckBox* CheckBox1;
  QPushButton* Button1;
  QPushButton* Button_ChangePassWord;
  QLabel* Label_PassWord;
  QFrame* Panel1;
  TClickLabel* Label1;
  QLabel* Label2;
  TClickLabel* Label3;
  QCheckBox* CheckBox_Evolution;
  QWidget* TimePanel;
  QCheckBox* CheckBox2;
  QTimeEdit* DateTimePicker1;
  TClickLabel* Panel5;
  QFrame* SessionPanel;
  QLabel *Label_LastSession, *Label_LastsessionDate, *Label_LastSessionScore;
  QLabel *Label_Session, *Label_Date, *Label_Score;
  QMenu* PopupMenu1;
  QAction *Explorer, *PassWord, *Quit;

  // What the controls do (also called by tests).
  void RadioGroup1Click(int index);
  void Edit1Change();
  void Button_OpenClick();
  // A step of the browse, after UpDown1 has moved its position.
  void UpDown1Click(bool next);
  void Button1Click();
  void Button_ChangePassWordClick();
  void CheckBox_EvolutionClick();
  void CheckBox2Click();
  void DateTimePicker1Change();
  void Label3Click();
  void Panel5Click();
  void ExplorerClick();
  void PassWordClick();
  void QuitClick();
  // The first activation: follows the users table.
  void FormActivate();

protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void changeEvent(QEvent* e) override;

private:
  enum class ShowKind { Search, Browse, Activation };
  void BuildControls();
  void RefreshModeTexts();
  void SetOpenCaption(const QString& text);
  void LayOut();
  void SetMode(Mode mode);
  void EnterOpenMode();
  void EnterCreateMode();
  // A name in the field holds kLongestUserName letters at most.
  void KeepNameLimit();
  void ShowNameLimit();
  void EnterDeleteMode();
  void EnterSelectionState();
  void LogOut();
  void ReloadNames();
  void ShowRecord(int index, ShowKind kind);
  void ShowNothing();
  void ShowCurriculum(bool followEvolution);
  void ShowLastSession();
  void SetPrompts(const QString& first, const QString& second);
  void SetWindowColour(const QColor& colour);
  void SetEditLook(bool password, const QColor& base, const QColor& text);
  void SetEditTextQuietly(const QString& text);
  void SetChecksQuietly(bool evolution, bool limited, const QTime& time);
  void UpdateTimePanel();
  // A record's settings change only after its own password (when it has
  // one), asked at the first change while the window is open.
  bool MayChangeShownRecord();
  // The check marks and the time as the shown record holds them.
  void RestoreShownChecks();
  void UpdatePasswordHint();
  bool WriteShownUser(const QVariantMap& values);
  void ReopenOnShown();
  void OpenModeButton();
  void CreateModeButton();
  void DeleteModeButton();
  void OpenSupervisorPasswordChange();
  void CloseVocarUser();

  WindowHandle handle_ = 0;
  Mode mode_ = OpenMode;
  QStringList names_;
  int current_ = -1;
  std::optional<TUserRow> row_;
  bool settingChecks_ = false;
  bool settingEdit_ = false;
  QString nameBefore_;  // the name field as it was before its last change
  bool activated_ = false;
  bool closing_ = false;
  QPointer<TForm_PassWord> supervisorPrompt_;
  TDataModule1* module_ = nullptr;  // the shared data module this window made
  QString passwordGivenFor_;        // the record whose own password was typed here
};

// The process-wide reference the main window keeps to the login window.
extern TForm_UserName* Form_UserName;

}  // namespace vocaris
