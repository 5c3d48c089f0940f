/*
 * Drives the real login window on a freshly installed base with three users and checks what the
 * pupil sees, what is written and what the main window is told. A test opens the window, types
 * into its name field and presses its buttons; prompts are answered by a handler or a queued
 * answer set beforehand. The results are read from three places: a database connection of the
 * tests' own, the active-users file, and the messages received by a test window registered as the
 * main window. Closing only schedules the window's deletion, so tests that follow it to its end
 * send the deferred deletions themselves.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTextBoundaryFinder>

#include "controls/testing/french_texts.h"
#include "shell/testing/readable_texts.h"

#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <tuple>
#include <QPointer>
#include <QSqlQuery>
#include <QThread>

#include "controls/control_support.h"
#include "controls/testing/contrast.h"
#include "controls/tests/control_test_support.h"
#include "dbstructure/connection.h"
#include "dbstructure/passwords.h"
#include "dbstructure/user.h"
#include "foundation/general_helpers.h"
#include "foundation/message_tables.h"
#include "foundation/text_codec.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"
#include "shell/base_dir.h"
#include "shell/data_module.h"
#include "shell/login_window.h"
#include "shell/session_report.h"
#include "shell/password_dialogs.h"
#include "shell/routing.h"
#include "platform/system.h"
#include "shell/testing/installed_base.h"

namespace vocaris {
namespace {

using testing::TRecordedMessage;
using testing::TTestWindow;

// The classes have no meta-object of their own, so findChild cannot tell them apart.
template <typename T>
T* ChildOf(QWidget* w) {
  // Searches all levels of children and returns the first dialog of the wanted class, or null,
  // which the callers assert against before using it.
  for (QDialog* d : w->findChildren<QDialog*>())
    if (auto* t = dynamic_cast<T*>(d)) return t;
  return nullptr;
}

// The scripted pupil's answers to the password dialogs: the password typed
// at the prompt, then OK; a new password typed and confirmed.
int AnswerPassword(QDialog& d, const QString& password) {
  // The cast to a reference throws if another dialog came up, so an unexpected prompt cannot be
  // answered by mistake. The result is returned as the dialog's own run would give it.
  auto& p = dynamic_cast<TForm_PassWord&>(d);
  p.Edit1->setText(password);
  p.Button1Click();
  return p.result();
}

int ChangePasswordTo(QDialog& d, const QString& password) {
  auto& c = dynamic_cast<TForm_PassWordChange&>(d);
  // The dialog takes the new password in two rounds through the same field: the first OK accepts
  // it, the second confirms it.
  for (int i = 0; i < 2; ++i) {
    c.Edit1->setText(password);
    c.Button_OkClick();
  }
  return c.result();
}

// What the main window reads when the login is announced.
struct TLoginSeen {
  QString name;
  // Together with an empty name, 0 is how a logout is announced: nobody is logged in.
  uint16_t code = 0;
  bool evolution = false;
  bool limited = false;
};

// The users are chosen for their differences: Anne has a curriculum and a last session, Bruno has
// neither, and Paul has a password. The tests' own connection stays apart from the window's, so
// rows can be changed behind its back as another computer would.
class LoginWindow : public ::testing::Test {
protected:
  void SetUp() override {
    base_ = testing::MakeInstalledBase();
    testing::Dialogs().Clear();
    // Registered before any window opens, since the login window sends its messages to the main
    // window known at that time.
    SetMainWindow(main_.handle);
    // Copies the window's fields at the moment the message arrives, as the main window has to:
    // afterwards the window closes and is freed. Messages from any other handle are passed over.
    main_.onMessage = [this](uint32_t msg, WParam, LParam l) {
      if (msg != MsgLoginDone || window_.isNull() || l != window_->Handle()) return;
      seen_.push_back({window_->LoginName, window_->LoginCode, window_->CheckBox_Evolution->isChecked(),
                       window_->CheckBox2->isChecked()});
    };
    {
      // The block ends the seeding module before a window under test creates the shared one.
      TDataModule1 seed;
      ASSERT_EQ(CreateUser(seed, "Anne", QString()), TCreateUserResult::Created);
      ASSERT_EQ(CreateUser(seed, "Bruno", QString()), TCreateUserResult::Created);
      ASSERT_EQ(CreateUser(seed, "Paul", "Fa Sol"), TCreateUserResult::Created);
    }
    db_ = OpenVocarDatabase(base_ + "/Base/Base.abs", "login-test", OpenMode::ExistingOnly);
    Exec("UPDATE VocarUser SET Schema = 'Piano 1', \"Last Session\" = 'Spanivo', \"Last score\" = 14, "
         "\"Last date\" = '2024-05-10T10:00:00.000' WHERE \"Prénom\" = 'Anne'");
  }
  void TearDown() override {
    // The order matters. The window goes first, with what it left for deferred deletion; then the
    // member lets go of its connection, as Qt wants no handle left in use when a connection is
    // removed. A window already freed has set the pointer to null, and deleting null does nothing.
    delete window_.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    db_ = QSqlDatabase();
    CloseVocarDatabase("login-test");
    // Main window, computer name and language are kept for the whole process, so they are put back
    // for the next test.
    SetMainWindow(0);
    ClearComputerName();
    InterfaceLanguage = 0;
  }
  // Only the latest window is remembered. A test that opens several deletes each one, or lets its
  // deferred deletion run, before the next.
  TForm_UserName* Open(const TUser* user = nullptr) {
    window_ = new TForm_UserName(nullptr, user);
    // The constructor decides whether the base can be used and marks a refusal in Tag; such a
    // window is never shown here.
    if (window_->Tag != TForm_UserName::kRefusedTag) window_->show();
    return window_;
  }
  // The window as the main window opens it over the logged-in pupil's record.
  TForm_UserName* OpenLoggedIn(const QString& name) {
    // This record lives only during the call, so the window can use the pointer it gets in its
    // constructor and not later.
    TUser user;
    user.Name = name;
    user.Code = CodeOf(name);
    return Open(&user);
  }
  void Exec(const QString& sql, const QVariantList& bind = {}) {
    QSqlQuery q(db_);
    ASSERT_TRUE(q.prepare(sql)) << sql.toStdString();
    for (const QVariant& v : bind) q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << sql.toStdString();
  }
  // A failed query and an absent row both give an invalid value, so a test can ask with isNull
  // whether a user still exists.
  QVariant Value(const QString& sql, const QVariantList& bind = {}) {
    QSqlQuery q(db_);
    q.prepare(sql);
    for (const QVariant& v : bind) q.addBindValue(v);
    return q.exec() && q.next() ? q.value(0) : QVariant();
  }
  QVariant UserField(const QString& name, const QString& field) {
    return Value(QStringLiteral("SELECT \"%1\" FROM VocarUser WHERE \"Prénom\" = ?").arg(field), {name});
  }
  uint16_t CodeOf(const QString& name) { return static_cast<uint16_t>(UserField(name, "Code").toUInt()); }
  QString ActiveUsers() {
    // The file is in Windows-1252 and is decoded before comparing. A missing file and an empty one
    // both give an empty text: nobody is listed.
    QFile f(base_ + "/NetDir/Utilisateurs_actifs.jlk");
    return f.open(QIODevice::ReadOnly) ? FromWindows1252(f.readAll()) : QString();
  }
  void SetActiveUsers(const QString& text) {
    QFile f(base_ + "/NetDir/Utilisateurs_actifs.jlk");
    // Opening for writing empties the file, so the given text replaces the list instead of adding
    // to it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ToWindows1252(text));
  }
  std::vector<TRecordedMessage> MainMessages() {
    // Messages still waiting in the queue have to be delivered before the record is taken, or the
    // last ones would be missing.
    QCoreApplication::sendPostedEvents();
    return main_.Take();
  }
  QStringList Shown() { return testing::Dialogs().ShownTexts(); }

  QString base_;
  QSqlDatabase db_;
  TTestWindow main_;
  // Becomes null by itself when the window is freed, which is how the tests tell a closed window
  // from a deleted one.
  QPointer<TForm_UserName> window_;
  std::vector<TLoginSeen> seen_;
};

TEST_F(LoginWindow, OpeningARecordAnnouncesTheLoginMarksTheUserActiveAndClosesTheWindow) {
  TForm_UserName* w = Open();
  EXPECT_EQ(w->CurrentMode(), TForm_UserName::OpenMode);
  EXPECT_EQ(w->windowTitle(), GetMessageText(320));
  // The shared module lives as long as the window: it is there now and has to be gone once the
  // window is freed.
  EXPECT_EQ(DataModule1 != nullptr, true);
  // The blank is ignored in the search, so the typed text still finds Anne and her record fills
  // the labels.
  testing::Type(w->Edit1, "an ne");
  EXPECT_EQ(w->DBText1->text(), "Anne");
  EXPECT_EQ(w->Button_Open->text(), GetMessageText(329) + NameInText("Anne"));
  EXPECT_EQ(w->Label3->text(), "Piano 1");
  EXPECT_EQ(w->Label_Session->text(), GetMessageText(1125));
  EXPECT_EQ(w->Label_Score->text(), "14 / 20");
  w->Button_Open->click();
  // The login has already been announced when the click returns, before any waiting event is
  // handled.
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].name, "Anne");
  EXPECT_EQ(seen_[0].code, CodeOf("Anne"));
  EXPECT_EQ(w->LoginSchema, "Piano 1");
  // A line is the name, a fixed separator, the computer's name and a line end. Comparing the whole
  // file also shows that there is only one line.
  EXPECT_EQ(ActiveUsers(), "Anneg-730-PC1\r\n");
  // Kept now, as the handle is needed for the comparison and the window is about to go.
  const WindowHandle handle = w->Handle();
  // The login has to come before the closing: the main window reads the name and the code from a
  // window that still exists.
  EXPECT_EQ(MainMessages(), (std::vector<TRecordedMessage>{{MsgLoginDone, 0, handle}, {MsgChildClosed, 25, 0}}));
  // No event loop runs here, so the deletion scheduled by the closing happens only when its event
  // is sent by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window_.isNull());
  EXPECT_EQ(DataModule1, nullptr);
  EXPECT_TRUE(QFile(base_ + "/NetDir/Vcusersdb.jlk").open(QIODevice::ReadOnly));
}

TEST_F(LoginWindow, ARecordOpenOnAnotherComputerCanBeNeitherOpenedNorDeleted) {
  // Lists Bruno on PC2, while the tests run as PC1.
  SetActiveUsers("Brunog-730-PC2\r\n");
  const QString refusal = GetMessageText(1205) + "\r" + GetMessageText(1206) + "PC2";
  TForm_UserName* w = Open();
  testing::Type(w->Edit1, "Bru");
  w->Button_Open->click();
  EXPECT_EQ(Shown(), QStringList{refusal});
  EXPECT_TRUE(seen_.empty());
  EXPECT_TRUE(w->isVisible());

  testing::Dialogs().Clear();
  // Delete mode uses the same field twice: first for the supervisor password, then, once it is
  // accepted, for the name to delete.
  w->RadioGroup1Click(TForm_UserName::DeleteMode);
  testing::Type(w->Edit1, "kestrivol");
  w->Button_Open->click();
  testing::Type(w->Edit1, "Bru");
  w->Button_Open->click();
  // The order is part of the check: the warning about the default password belongs to the first
  // click, the refusal to the second.
  EXPECT_EQ(Shown(), (QStringList{DefaultPasswordWarning(), refusal}));
  EXPECT_EQ(UserField("Bruno", "Code").isNull(), false);
  EXPECT_EQ(ActiveUsers(), "Brunog-730-PC2\r\n");
}

TEST_F(LoginWindow, AProtectedRecordOpensOnlyWithItsOwnPasswordAndHidesItsLastSession) {
  TForm_UserName* w = Open();
  testing::Type(w->Edit1, "Paul");
  // The record is found and shown, but its last session is replaced by a message and its score by
  // asterisks until the password is given.
  EXPECT_EQ(w->Label_Session->text(), GetMessageText(691));
  EXPECT_EQ(w->Label_Score->text(), "** / 20");
  // Button1 confirms the wrong entry, which brings the refusal; Button2 then quits the prompt, so
  // the handler returns as for a pupil who gives up.
  testing::Dialogs().SetDialogHandler([](QDialog& d) {
    auto& p = dynamic_cast<TForm_PassWord&>(d);
    p.Edit1->setText("fa sol");  // other letter case
    p.Button1Click();
    p.Button2Click();
    return p.result();
  });
  w->Button_Open->click();
  EXPECT_TRUE(seen_.empty());
  EXPECT_EQ(Shown(), QStringList{GetMessageText(348)});
  // The same window is used again: a failed prompt must leave it ready for another try.
  testing::Dialogs().SetDialogHandler([](QDialog& d) { return AnswerPassword(d, "Fa Sol"); });
  w->Button_Open->click();
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].name, "Paul");
}

// The administration reserves the base while the pupil types her password
// (after the window found the base free): the login is refused as for a
// reserved base, announced to nobody, and the reservation stands alone.
TEST_F(LoginWindow, ALoginStraddlingTheAdministrationsReservationIsRefused) {
  TForm_UserName* w = Open();
  testing::Type(w->Edit1, "Paul");
  const QString users = GetNetDir() + "/" + kActiveUsersFile;
  // The handler runs while the prompt is open, which is what puts the reservation after the
  // window's first look at the file and before the name would be listed.
  testing::Dialogs().SetDialogHandler([&](QDialog& d) {
    EXPECT_TRUE(testing::WriteBytes(users, QByteArray(kAdministrationLine) + "\r\n"));
    return AnswerPassword(d, "Fa Sol");
  });
  w->Button_Open->click();
  EXPECT_EQ(Shown(), QStringList{GetMessageText(1207)});
  EXPECT_TRUE(seen_.empty());
  EXPECT_TRUE(w->isVisible());
  // Compared byte for byte: the refused login neither added a line nor rewrote the file.
  EXPECT_EQ(testing::FileBytes(users), QByteArray(kAdministrationLine) + "\r\n");
}

// An active-users file too large to be read whole is never replaced: the
// pupil logs in unlisted, told so with the file and why, in her language.
TEST_F(LoginWindow, ALoginTheActiveUsersFileCannotListIsSaidAndGoesThrough) {
  const QString users = GetNetDir() + "/" + kActiveUsersFile;
  // A line has 16 bytes and the limit is 1,048,576, which 65,536 lines reach exactly. The loop
  // goes on until the size is above it, so it stops at 65,537 lines.
  QByteArray large;
  while (large.size() <= (1 << 20)) large += "Pupilg-730-PC2\r\n";
  ASSERT_TRUE(testing::WriteBytes(users, large));
  // The same login in French, then in English. The messages and the announcements are cleared in
  // each round, so the counts below belong to that round alone.
  for (const auto& [language, words] : {std::tuple{0, "Votre nom n'a pas pu être inscrit"},
                                        std::tuple{1, "Your name could not be written"}}) {
    SCOPED_TRACE(language);
    InterfaceLanguage = uint8_t(language);
    testing::Dialogs().Clear();
    seen_.clear();
    TForm_UserName* w = Open();
    testing::Type(w->Edit1, "an ne");
    w->Button_Open->click();
    ASSERT_EQ(Shown().size(), 1);
    const QString said = Shown()[0];
    // Checks the beginning, the file's path and the reason, and leaves the rest of the wording
    // free.
    EXPECT_TRUE(said.startsWith(QString::fromUtf8(words)) && said.contains(QDir::toNativeSeparators(users)) &&
                said.contains(language ? "It is larger than 1 MB." : "Il dépasse 1 Mo."))
        << said.toStdString();
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].name, "Anne");
    // The large list has to stay as it was, though the login itself went through.
    EXPECT_EQ(testing::FileBytes(users), large);
    // Frees the closed window now, before the next round puts another one in its place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(LoginWindow, ClosingTheLoggedInRecordAnnouncesNobodyAndLeavesTheActiveUsers) {
  // Puts Bruno on the list as his earlier login would have, since opening the window over a record
  // does not show who listed him.
  AddActiveUser("Bruno");
  TForm_UserName* w = OpenLoggedIn("Bruno");
  EXPECT_TRUE(w->UserIsOpen);
  EXPECT_FALSE(w->Edit1->isVisible());
  // The message is trimmed and joined with one blank, so the expected text does not depend on
  // blanks at its ends.
  EXPECT_EQ(w->Button_Open->text(), GetMessageText(337).trimmed() + " " + NameInText("Bruno"));
  w->Button_Open->click();
  ASSERT_EQ(seen_.size(), 1u);
  // Closing sends the same message as a login. The empty name and the code 0 make it a logout, and
  // the main window needs no second kind of message.
  EXPECT_EQ(seen_[0].name, "");
  EXPECT_EQ(seen_[0].code, 0);
  EXPECT_EQ(ActiveUsers(), "");
}

TEST_F(LoginWindow, OpeningAnotherRecordOverTheLoggedInOneTakesTheEarlierPupilOffTheActiveUsers) {
  AddActiveUser("Bruno");
  TForm_UserName* w = OpenLoggedIn("Bruno");
  w->UpDown1->Prior->click();  // browsed away from the logged-in record
  ASSERT_EQ(w->DBText1->text(), "Anne");
  // The window is no longer on the logged-in record, so the button now opens the shown one instead
  // of closing Bruno's.
  EXPECT_FALSE(w->UserIsOpen);
  w->Button_Open->click();
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].name, "Anne");
  // Both halves count: the list would otherwise keep Bruno as active after Anne took his place.
  // The order of lines is not checked.
  EXPECT_FALSE(ActiveUsers().contains("Bruno"));
  EXPECT_TRUE(ActiveUsers().contains("Anne"));
}

TEST_F(LoginWindow, ChoosingCreateOrDeleteLogsTheLoggedInUserOut) {
  for (int mode : {TForm_UserName::CreateMode, TForm_UserName::DeleteMode}) {
    AddActiveUser("Bruno");
    seen_.clear();
    TForm_UserName* w = OpenLoggedIn("Bruno");
    // Choosing the mode is enough to log out, before anything has been created or deleted.
    w->RadioGroup1Click(mode);
    ASSERT_EQ(seen_.size(), 1u) << mode;
    EXPECT_EQ(seen_[0].name, "");
    EXPECT_EQ(seen_[0].code, 0);
    EXPECT_EQ(ActiveUsers(), "");
    // The next round opens another window, and the fixture remembers only one.
    delete window_.data();
  }
}

TEST_F(LoginWindow, CreatingAUserWithAPasswordThenOpeningIt) {
  TForm_UserName* w = Open();
  w->RadioGroup1Click(TForm_UserName::CreateMode);
  EXPECT_TRUE(w->CheckBox1->isVisible());
  // Without a name there is nothing to create, so the button appears only after typing.
  EXPECT_FALSE(w->Button_Open->isVisible());
  // Blanks in front of a name are dropped while it is typed, so the field, the button and later
  // the row agree on it.
  testing::Type(w->Edit1, QString::fromUtf8("  Zoé"));
  EXPECT_EQ(w->Edit1->text(), QString::fromUtf8("Zoé"));
  EXPECT_EQ(w->Button_Open->text(), GetMessageText(330) + QString::fromUtf8("Zoé"));
  EXPECT_TRUE(w->Button_Open->isVisible());
  w->CheckBox1->setChecked(true);
  // The tick only asks for protection. The password dialog comes up when the button is pressed, so
  // its handler has to be set before the click.
  testing::Dialogs().SetDialogHandler([](QDialog& d) { return ChangePasswordTo(d, "Do Mi"); });
  w->Button_Open->click();
  const QString stored = UserField(QString::fromUtf8("Zoé"), "PassWord").toString();
  EXPECT_TRUE(IsPasswordHash(stored));
  EXPECT_TRUE(CheckPassword("Do Mi", stored));
  EXPECT_EQ(UserField(QString::fromUtf8("Zoé"), "Tuteur").toString(), "0");
  // After the creation the window returns to open mode on the new record, but nobody is logged in
  // yet: that takes another press, hence no announcement.
  EXPECT_EQ(w->CurrentMode(), TForm_UserName::OpenMode);
  EXPECT_EQ(w->DBText1->text(), QString::fromUtf8("Zoé"));
  EXPECT_TRUE(w->RadioItems[0]->isEnabled());
  EXPECT_TRUE(seen_.empty());
}

TEST_F(LoginWindow, CreateModeRefusesDuplicatesForbiddenNamesAndAQuitPassword) {
  TForm_UserName* w = Open();
  w->RadioGroup1Click(TForm_UserName::CreateMode);
  // This is Anne's name apart from case and blank, so the window says so while it is typed and
  // offers no button.
  testing::Type(w->Edit1, "an ne");
  EXPECT_EQ(w->Label_Prompt1->text(), GetMessageText(325));
  EXPECT_EQ(w->Label_Prompt2->text(), GetMessageText(326));
  EXPECT_FALSE(w->Button_Open->isVisible());

  // These two are refused only at the press of the button. "Ann" is not Anne's name but the
  // beginning of it, and "Bobg-730-" contains the part reserved for the active-users file.
  struct Case {
    const char* name;
    QString message;
  } cases[] = {
      {"Ann", GetMessageText(323) + GetMessageText(324)},  // a stored name begins with it
      {"Bobg-730-", GetMessageText(840) + "g-730-" + GetMessageText(841)},
  };
  for (const Case& c : cases) {
    testing::Dialogs().Clear();
    w->Edit1->clear();
    testing::Type(w->Edit1, c.name);
    ASSERT_TRUE(w->Button_Open->isVisible()) << c.name;
    w->Button_Open->click();
    EXPECT_EQ(Shown(), QStringList{c.message});
  }
  // Protection asked for, then the password dialog quit: nothing is created.
  testing::Dialogs().Clear();
  w->Edit1->clear();
  testing::Type(w->Edit1, "Marc");
  w->CheckBox1->setChecked(true);
  // Rejecting at once, without touching the fields, is what quitting the dialog returns.
  testing::Dialogs().SetDialogHandler([](QDialog&) { return int(QDialog::Rejected); });
  w->Button_Open->click();
  // Still the three users the fixture created: no name tried in this test became a row.
  EXPECT_EQ(Value("SELECT count(*) FROM VocarUser").toInt(), 3);
  EXPECT_TRUE(QFile(base_ + "/NetDir/Vcusersdb.jlk").open(QIODevice::ReadOnly));
}

TEST_F(LoginWindow, DeletingNeedsTheSupervisorPasswordThenDeletesTheUserAndItsResults) {
  // One result for each of two users, so that the count after the deletion shows whether only
  // Anne's went.
  Exec("INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, Score) VALUES "
       "('2024-05-10', '10:00:00.000', 'Anne', 'Spanivo', 12), ('2024-05-11', '10:00:00.000', 'Bruno', 'Spanivo', 9)");
  TForm_UserName* w = Open();
  w->RadioGroup1Click(TForm_UserName::DeleteMode);
  EXPECT_TRUE(w->AwaitingSupervisorPassword);
  // The name field serves as the password field here, so what is typed must not be readable.
  EXPECT_EQ(w->Edit1->echoMode(), QLineEdit::Password);
  // The pupils never read the supervisor password on this window.
  for (QLabel* l : w->findChildren<QLabel*>())
    EXPECT_FALSE(l->isVisible() && l->text().contains("kestrivol", Qt::CaseInsensitive)) << l->text().toStdString();
  // One letter short of the default. The window has to stay at the password and grant nothing.
  testing::Type(w->Edit1, "kestrivo");
  w->Button_Open->click();
  EXPECT_EQ(Shown(), QStringList{GetMessageText(348)});
  EXPECT_TRUE(w->AwaitingSupervisorPassword);
  EXPECT_FALSE(w->SupervisorGranted);

  testing::Dialogs().Clear();
  testing::Type(w->Edit1, "KESTRIVOL");
  w->Button_Open->click();
  EXPECT_TRUE(w->SupervisorGranted);
  // Still the installation's default: the supervisor is told and asked for a new one.
  EXPECT_EQ(Shown(), QStringList{DefaultPasswordWarning()});
  EXPECT_TRUE(w->PasswordChangeOpen);
  // This dialog stays open beside the window instead of running inside the click, so the test
  // looks for it among the window's children and fills it in directly.
  auto* change = ChildOf<TForm_PassWordChange>(w);
  ASSERT_NE(change, nullptr);
  for (int i = 0; i < 2; ++i) {
    change->Edit1->setText("Clef de sol");
    change->Button_OkClick();
  }
  EXPECT_FALSE(w->PasswordChangeOpen);
  EXPECT_FALSE(SupervisorPasswordIsDefault());
  // With the password accepted the field goes back to readable text, as a name is typed there
  // next.
  EXPECT_EQ(w->Edit1->echoMode(), QLineEdit::Normal);
  EXPECT_TRUE(w->Button_ChangePassWord->isVisible());
  // No record is chosen yet, so there is nothing the button could delete.
  EXPECT_FALSE(w->Button_Open->isVisible());
  testing::Type(w->Edit1, "anne");
  EXPECT_EQ(w->Button_Open->text(), GetMessageText(347) + " " + NameInText("Anne"));

  testing::Dialogs().Clear();
  // The question comes up during the click, so its answer has to be waiting already. Abort keeps
  // Anne and returns the window to open mode.
  testing::Dialogs().QueueAnswer(mrAbort);
  w->Button_Open->click();
  EXPECT_EQ(w->CurrentMode(), TForm_UserName::OpenMode);
  EXPECT_FALSE(UserField("Anne", "Code").isNull());

  // Granted once, delete mode opens straight on the selection.
  w->RadioGroup1Click(TForm_UserName::DeleteMode);
  EXPECT_FALSE(w->AwaitingSupervisorPassword);
  testing::Type(w->Edit1, "anne");
  testing::Dialogs().Clear();
  testing::Dialogs().QueueAnswer(mrYes);
  w->Button_Open->click();
  ASSERT_EQ(testing::Dialogs().Shown().size(), 1);
  EXPECT_EQ(testing::Dialogs().Shown()[0].text, GetMessageText(355) + "Anne  \r" + GetMessageText(356));
  EXPECT_TRUE(UserField("Anne", "Code").isNull());
  // Only Bruno's result is left.
  EXPECT_EQ(Value("SELECT count(*) FROM VocarData").toInt(), 1);
  EXPECT_EQ(w->CurrentMode(), TForm_UserName::OpenMode);
  // The deleted record must not remain as the window's login.
  EXPECT_EQ(w->LoginCode, 0);
}

TEST_F(LoginWindow, TheCurriculumPanelWritesEvolutionAndTheTimeLimitOfTheShownUserOnly) {
  TForm_UserName* w = Open();
  testing::Type(w->Edit1, "Bruno");
  // Without a curriculum there is no mode to choose, so the box is disabled for Bruno and the
  // label says he is not enrolled.
  EXPECT_FALSE(w->CheckBox_Evolution->isEnabled());
  EXPECT_EQ(w->Label3->text(), GetMessageText(744));
  w->Edit1->clear();
  testing::Type(w->Edit1, "Anne");
  ASSERT_TRUE(w->CheckBox_Evolution->isEnabled());
  EXPECT_FALSE(w->TimePanel->isVisible());
  // A click writes to the row at once; there is no separate saving. The controls open one after
  // the other: this box shows the time panel, and the limit's box in it shows the time field.
  w->CheckBox_Evolution->click();
  EXPECT_TRUE(UserField("Anne", "Evolution").toBool());
  EXPECT_TRUE(w->TimePanel->isVisible());
  EXPECT_FALSE(w->DateTimePicker1->isVisible());
  w->CheckBox2->click();
  EXPECT_TRUE(UserField("Anne", "TimeLimited").toBool());
  EXPECT_TRUE(w->DateTimePicker1->isVisible());
  // Setting the time counts as the pupil's change and is written too, as text with milliseconds.
  w->DateTimePicker1->setTime(QTime(0, 45));
  EXPECT_EQ(UserField("Anne", "TimeLimitation").toString(), "00:45:00.000");
  EXPECT_TRUE(QFile(base_ + "/NetDir/Vcusersdb.jlk").open(QIODevice::ReadOnly));
  // The main window reads the check marks with the login.
  w->Button_Open->click();
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_TRUE(seen_[0].evolution);
  EXPECT_TRUE(seen_[0].limited);
  // Bruno was shown in this window before Anne, so a write that kept to the earlier record would
  // show here.
  EXPECT_FALSE(UserField("Bruno", "Evolution").toBool());
  EXPECT_FALSE(UserField("Bruno", "TimeLimited").toBool());
}

// A protected record's curriculum mode, time limit and limit length change
// only after its own password: a wrong or quit prompt writes nothing and
// puts the control back; the right one is asked once for the window.
TEST_F(LoginWindow, AProtectedRecordsSettingsChangeOnlyAfterItsPassword) {
  // Everything is switched on from the start, so each of the three settings has a value that can
  // visibly change and the time field is in use.
  Exec("UPDATE VocarUser SET Schema = 'Piano 1', Evolution = 1, TimeLimited = 1, TimeLimitation = '00:15:00.000' "
       "WHERE \"Prénom\" = 'Paul'");
  // One row for each setting: the action on its control, its column, and the text read back before
  // and after. A true column reads as "1".
  struct Case {
    const char* what;
    std::function<void(TForm_UserName*)> change;
    const char* field;
    QString stored, changed;
  };
  const Case cases[] = {
      {"evolution", [](TForm_UserName* w) { w->CheckBox_Evolution->click(); }, "Evolution", "1", "0"},
      {"limit", [](TForm_UserName* w) { w->CheckBox2->click(); }, "TimeLimited", "1", "0"},
      {"length", [](TForm_UserName* w) { w->DateTimePicker1->setTime(QTime(0, 40)); }, "TimeLimitation",
       "00:15:00.000", "00:40:00.000"},
  };
  // Compares the three controls together, so a refused change that moved another control is
  // noticed as well.
  auto state = [](TForm_UserName* w) {
    return std::make_tuple(w->CheckBox_Evolution->isChecked(), w->CheckBox2->isChecked(), w->DateTimePicker1->time());
  };
  // Each setting gets a window of its own, as a password accepted in one window is not asked for
  // there again and would hide a missing prompt.
  for (const Case& c : cases) {
    TForm_UserName* w = Open();
    testing::Type(w->Edit1, "Paul");
    ASSERT_TRUE(w->CheckBox_Evolution->isChecked()) << c.what;
    const auto before = state(w);
    int prompts = 0;
    // Quit, then a wrong password: the stored setting and the control stay.
    for (const char* typed : {"", "fa sol"}) {
      testing::Dialogs().SetDialogHandler([&](QDialog& d) {
        ++prompts;
        if (*typed == 0) return int(QDialog::Rejected);
        auto& p = dynamic_cast<TForm_PassWord&>(d);
        p.Edit1->setText(typed);
        p.Button1Click();
        p.Button2Click();
        return p.result();
      });
      c.change(w);
      EXPECT_EQ(UserField("Paul", c.field).toString(), c.stored) << c.what << " " << typed;
      EXPECT_TRUE(state(w) == before) << c.what << " " << typed;
    }
    // One prompt for each attempt: neither a second question for the same change nor a change
    // without one.
    EXPECT_EQ(prompts, 2) << c.what;
    // The right password: written, and not asked again in this window.
    testing::Dialogs().SetDialogHandler([&](QDialog& d) {
      ++prompts;
      return AnswerPassword(d, "Fa Sol");
    });
    c.change(w);
    EXPECT_EQ(UserField("Paul", c.field).toString(), c.changed) << c.what;
    EXPECT_EQ(prompts, 3) << c.what;
    // Another setting after the accepted password: the count stays at 3, so the password holds for
    // the whole window and not for one control.
    w->DateTimePicker1->setTime(QTime(0, 50));
    EXPECT_EQ(prompts, 3) << c.what;
    delete window_.data();
    // Puts back the starting values for the next setting, after the window that could still write
    // is gone.
    Exec("UPDATE VocarUser SET Evolution = 1, TimeLimited = 1, TimeLimitation = '00:15:00.000' "
         "WHERE \"Prénom\" = 'Paul'");
    testing::Dialogs().Clear();
  }
  // A record without a password is never asked for one.
  TForm_UserName* w = Open();
  testing::Type(w->Edit1, "Anne");
  // Turns any prompt into a failure.
  testing::Dialogs().SetDialogHandler([](QDialog&) {
    ADD_FAILURE() << "no password to ask";
    return int(QDialog::Rejected);
  });
  w->CheckBox_Evolution->click();
  EXPECT_TRUE(UserField("Anne", "Evolution").toBool());
}

// The help sends the pupil to "Parcours de formation": the heading opens the
// curriculum library as the curriculum's name (or "Non inscrit") under it does.
TEST_F(LoginWindow, TheTrainingPathHeadingAndTheNameUnderItOpenTheCurriculumLibrary) {
  int opened = 0;
  // The hook is shared by all login windows and the new one refers to a local counter, so the
  // earlier hook has to be back before the test ends.
  const auto kept = TForm_UserName::OpenCurriculumChooserHook;
  TForm_UserName::OpenCurriculumChooserHook = [&](TForm_UserName&) { ++opened; };
  TForm_UserName* w = Open();
  for (const char* name : {"Anne", "Bruno"}) {  // enrolled, not enrolled
    w->Edit1->clear();
    testing::Type(w->Edit1, name);
    ASSERT_EQ(w->Label1->text(), GetMessageText(690));
    // Counts anew for each pupil: one opening for the heading and one for the name under it make
    // 2.
    opened = 0;
    testing::PointAndClick(w->Label1);
    testing::PointAndClick(w->Label3);
    EXPECT_EQ(opened, 2) << name;
    EXPECT_EQ(w->Label1->toolTip(), GetMessageText(1198));
    EXPECT_EQ(w->Label1->cursor().shape(), Qt::PointingHandCursor);
  }
  TForm_UserName::OpenCurriculumChooserHook = kept;
}

TEST_F(LoginWindow, AShownRecordDeletedElsewhereIsNeverWrittenThroughAnotherRow) {
  // Annette's name begins with Anne's and she has a curriculum, so hers is the row a loose search
  // would take once Anne's is gone.
  Exec("INSERT INTO VocarUser (\"Prénom\", Schema) VALUES ('Annette', 'Piano 1')");
  TForm_UserName* w = Open();
  testing::Type(w->Edit1, "Anne");
  ASSERT_EQ(w->DBText1->text(), "Anne");
  // Deleted through the tests' own connection: the window still shows Anne and lets the box be
  // clicked.
  Exec("DELETE FROM VocarUser WHERE \"Prénom\" = 'Anne'");
  w->CheckBox_Evolution->click();
  EXPECT_EQ(Value("SELECT count(*) FROM VocarUser WHERE Evolution").toInt(), 0);
}

TEST_F(LoginWindow, TheOwnPasswordChangesOnlyWhenConfirmedAndQuittingKeepsIt) {
  TForm_UserName* w = Open();
  testing::Type(w->Edit1, "Paul");
  const QString before = UserField("Paul", "PassWord").toString();
  // Counts the dialogs: 0 is the prompt for the old password, 1 the entry of the new one.
  int step = 0;
  // The old password, then the new one quit.
  testing::Dialogs().SetDialogHandler([&step](QDialog& d) {
    return step++ == 0 ? AnswerPassword(d, "Fa Sol") : int(QDialog::Rejected);
  });
  w->Button1->click();
  EXPECT_EQ(step, 2);
  // The stored hash is compared as text. Even the same password stored anew might give another
  // text, so equality means that nothing was written.
  EXPECT_EQ(UserField("Paul", "PassWord").toString(), before);

  step = 0;
  testing::Dialogs().SetDialogHandler([&step](QDialog& d) {
    return step++ == 0 ? AnswerPassword(d, "Fa Sol") : ChangePasswordTo(d, "");
  });
  w->Button1->click();
  EXPECT_EQ(UserField("Paul", "PassWord").toString(), "");  // a confirmed empty entry removes it
  // Without a password the session is no longer hidden by its message. Paul has none recorded, so
  // the label is empty.
  EXPECT_EQ(w->Label_Session->text(), QString());
}

TEST_F(LoginWindow, TheSupervisorPasswordIsChangedFromTheMenuAfterThePrompt) {
  TForm_UserName* w = Open();
  // Called as the menu entry does. The prompt stays open beside the window, so it is found as a
  // child and not answered by a handler.
  w->PassWordClick();
  auto* prompt = ChildOf<TForm_PassWord>(w);
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->Button1->text(), GetMessageText(398));
  prompt->Edit1->setText("kestrivol");
  // The right password leads straight on to the change dialog, which the window notes in
  // PasswordChangeOpen.
  prompt->Button1Click();
  EXPECT_TRUE(w->PasswordChangeOpen);
  auto* change = ChildOf<TForm_PassWordChange>(w);
  ASSERT_NE(change, nullptr);
  for (int i = 0; i < 2; ++i) {
    change->Edit1->setText("Maestro");
    change->Button_OkClick();
  }
  EXPECT_FALSE(w->PasswordChangeOpen);
  // Typed in another letter case than it was set, as the supervisor password ignores it.
  EXPECT_TRUE(CheckSupervisorPassword("maestro"));
  EXPECT_FALSE(w->Label_PassWord->isVisible());  // the default is no longer named
}

TEST_F(LoginWindow, ClosedWhileTheSupervisorDialogIsOpenTheWindowWaitsForItBeforeItIsFreed) {
  TForm_UserName* w = Open();
  w->RadioGroup1Click(TForm_UserName::DeleteMode);
  testing::Type(w->Edit1, "kestrivol");
  w->Button_Open->click();
  w->Button_ChangePassWord->click();
  auto* change = ChildOf<TForm_PassWordChange>(w);
  ASSERT_NE(change, nullptr);
  w->close();
  // The main window is told of the closing at once, though the object has to live on for its
  // dialog.
  EXPECT_EQ(MainMessages(), (std::vector<TRecordedMessage>{{MsgChildClosed, 25, 0}}));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The deferred deletions have been sent and the window is still there: it is the dialog's
  // parent, and a Qt parent takes its children with it when it is deleted.
  ASSERT_FALSE(window_.isNull());
  EXPECT_FALSE(w->isVisible());
  // Ending the dialog releases the waiting window. The next deferred deletion then frees it, and
  // the password is the old one, as the change was given up.
  change->Button_AbortClick();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window_.isNull());
  EXPECT_TRUE(CheckSupervisorPassword("kestrivol"));
}

TEST_F(LoginWindow, BrowsingStepsThroughTheUsersAndStopsAtBothEnds) {
  TForm_UserName* w = Open();
  EXPECT_EQ(w->DBText1->text(), "Anne");
  // False steps back and true steps forward. At the first user a step back changes nothing.
  w->UpDown1Click(false);
  EXPECT_EQ(w->DBText1->text(), "Anne");
  w->UpDown1Click(true);
  EXPECT_EQ(w->DBText1->text(), "Bruno");
  // Positions count from 1, so Bruno, the second of three, is at 2.
  EXPECT_EQ(w->RecordPosition, 2);
  // The first of these steps reaches Paul; the second finds nobody after him and stays.
  w->UpDown1Click(true);
  w->UpDown1Click(true);
  EXPECT_EQ(w->DBText1->text(), "Paul");
  EXPECT_EQ(w->Button_Open->text(), GetMessageText(329) + NameInText("Paul"));
}

TEST_F(LoginWindow, TheBrowseArrowsKeepTheirPositionInTheMiddleOfTheirRange) {
  TForm_UserName* w = Open();
  // Three users: the position starts at 3, the maximum is 6.
  EXPECT_EQ(w->UpDown1->Min(), 0);
  EXPECT_EQ(w->UpDown1->Position(), 3);
  EXPECT_EQ(w->UpDown1->Max(), 6);
  w->UpDown1->Next->click();
  EXPECT_EQ(w->DBText1->text(), "Bruno");
  EXPECT_EQ(w->UpDown1->Position(), 4);
  // Past the last user the position still moves, up to its maximum, where the arrow stops.
  for (int i = 0; i < 5; ++i) w->UpDown1->Next->click();
  EXPECT_EQ(w->UpDown1->Position(), 6);
  EXPECT_EQ(w->DBText1->text(), "Paul");
  // Every user is still reached on the way back, whatever was pressed before.
  w->UpDown1->Prior->click();
  EXPECT_EQ(w->DBText1->text(), "Bruno");
  w->UpDown1->Prior->click();
  EXPECT_EQ(w->DBText1->text(), "Anne");
  // The two steps back have brought the position to 4, so ten more presses run it down to 0, with
  // Anne still shown.
  for (int i = 0; i < 10; ++i) w->UpDown1->Prior->click();
  EXPECT_EQ(w->UpDown1->Position(), 0);
  // Two presses from the lower end lead over Bruno to Paul, so the end of the range keeps no user
  // out of reach.
  w->UpDown1->Next->click();
  w->UpDown1->Next->click();
  EXPECT_EQ(w->DBText1->text(), "Paul");
  // Typing a name puts the position back at the number of users.
  testing::Type(w->Edit1, "Bru");
  EXPECT_EQ(w->UpDown1->Position(), 3);

  // Creating a user doubles the new count as the maximum.
  w->RadioGroup1Click(TForm_UserName::CreateMode);
  testing::Type(w->Edit1, "Zoé");
  w->Button_OpenClick();
  EXPECT_EQ(w->CurrentMode(), TForm_UserName::OpenMode);
  // Four users now, so the maximum is 8.
  EXPECT_EQ(w->UpDown1->Max(), 8);
  EXPECT_TRUE(w->UpDown1->isVisible());
  EXPECT_TRUE(w->UpDown1->isEnabled());
}

TEST_F(LoginWindow, AnEmptyBaseOpensInCreateModeAndAMissingBaseRefusesToOpen) {
  // Emptied before the window opens, since it chooses its first mode from the users it finds.
  Exec("DELETE FROM VocarUser");
  TForm_UserName* w = Open();
  EXPECT_EQ(w->CurrentMode(), TForm_UserName::CreateMode);
  // With no record to open, the open mode cannot be chosen.
  EXPECT_FALSE(w->RadioItems[0]->isEnabled());
  delete window_.data();

  QFile::remove(base_ + "/Base/Base.abs");
  w = Open();
  // The constructor has refused and said so; the window exists only to carry this mark and is
  // never shown.
  EXPECT_EQ(w->Tag, TForm_UserName::kRefusedTag);
  // Said as a folder that cannot be found, with the folder: not as a base in use.
  ASSERT_EQ(Shown().size(), 1);
  EXPECT_TRUE(Shown()[0].startsWith("Le dossier de la base"));
  EXPECT_TRUE(Shown()[0].contains(QDir::toNativeSeparators(base_)));
  delete window_.data();
  // A refused window must not leave the shared module behind.
  EXPECT_EQ(DataModule1, nullptr);
}

// Something that is no database at the base's database name (a FIFO a pupil
// put there) is named as what keeps the base from opening, in the
// interface's language: not said as a base in use by another program, nor
// as a folder that cannot be found.
TEST_F(LoginWindow, AFifoAtTheDatabasesNameIsNamedAsTheCause) {
  const QString main = base_ + "/Base/Base.abs";
  // Moved aside and not deleted, so the same base can be put back at the end.
  ASSERT_TRUE(QFile::rename(main, main + ".kept"));
  // Opening a FIFO for reading normally waits until something writes to it, so the window must
  // find out what it is before reading from it, or the test would hang here.
  ASSERT_EQ(::mkfifo(QFile::encodeName(main).constData(), 0660), 0);
  for (const int language : {0, 1}) {
    SCOPED_TRACE(language);
    InterfaceLanguage = uint8_t(language);
    testing::Dialogs().Clear();
    TForm_UserName* w = Open();
    EXPECT_EQ(w->Tag, TForm_UserName::kRefusedTag);
    ASSERT_EQ(Shown().size(), 1);
    // The first words tell this case from the two others: a base in use and a missing folder.
    EXPECT_TRUE(Shown()[0].startsWith(language ? "The database cannot be opened:" : "La base de données ne peut pas être ouverte :"))
        << Shown()[0].toStdString();
    EXPECT_TRUE(Shown()[0].contains(main + QString::fromUtf8(language ? " is a FIFO (a named pipe), not a regular file"
                                                                       : " est un tube nommé (FIFO), pas un fichier ordinaire")))
        << Shown()[0].toStdString();
    delete window_.data();
  }
  InterfaceLanguage = 0;
  // The FIFO has to go first: Qt's rename does not replace an existing file.
  ASSERT_TRUE(QFile::remove(main));
  ASSERT_TRUE(QFile::rename(main + ".kept", main));
}

TEST_F(LoginWindow, ALanguageChangeRelabelsTheModeTextsAndTheShownRecord) {
  TForm_UserName* w = Open();
  testing::Type(w->Edit1, "Bru");
  InterfaceLanguage = 1;
  // Asks for the new words directly, without the announcement a language switch makes. Bruno has
  // to remain the shown record.
  w->Relabel();
  EXPECT_EQ(w->Button_Open->text(), EnglishMessageText(329) + NameInText("Bruno"));
  EXPECT_EQ(w->Label_Prompt2->text(), EnglishMessageText(328));
  EXPECT_EQ(w->Label3->text(), EnglishMessageText(744));
  // Changes the mode while the words are English, so the switch back also covers the texts of
  // delete mode.
  w->RadioGroup1Click(TForm_UserName::DeleteMode);
  InterfaceLanguage = 0;
  w->Relabel();
  EXPECT_EQ(w->Label_Prompt1->text(), FrenchMessageText(693));
  EXPECT_EQ(w->Button_Open->text(), FrenchMessageText(344));
}

TEST_F(LoginWindow, AnOpenWindowFollowsTheLanguageSwitchItsMenuIncluded) {
  TForm_UserName* w = Open();
  EXPECT_EQ(w->PassWord->text(), FrenchMessageText(399));
  EXPECT_EQ(w->Quit->text(), FrenchMessageText(84));
  // Kept for comparison: a text that stayed French would otherwise pass unnoticed, as the last
  // expectation alone does not name the words.
  const QString french = w->Explorer->text();
  InterfaceLanguage = 1;
  // Goes the way of the application, where the window itself reacts to the change, instead of
  // calling Relabel.
  AnnounceLanguageChange(w);  // what the main window's language switch does
  EXPECT_EQ(w->windowTitle(), EnglishMessageText(320));
  EXPECT_EQ(w->RadioItems[1]->text(), EnglishMessageText(334));
  EXPECT_EQ(w->Button_Open->text(), EnglishMessageText(329) + NameInText("Anne"));
  EXPECT_EQ(w->PassWord->text(), EnglishMessageText(399));
  EXPECT_EQ(w->Quit->text(), EnglishMessageText(84));
  EXPECT_NE(w->Explorer->text(), french);
  EXPECT_EQ(w->Explorer->text(), LoginText(TLoginText::BrowseProfiles));
}

TEST_F(LoginWindow, TheMenuStartsTheResultsExplorerOnlyWhenNoneRuns) {
  TForm_UserName* w = Open();
  w->ExplorerClick();  // not installed: nothing, and nothing said
  EXPECT_EQ(ExplorerProcess, nullptr);
  EXPECT_TRUE(Shown().isEmpty());

  const QString out = testing::TestRoot() + "/explorer_args.txt";
  // A small shell script takes the place of the explorer at the path where the window looks for
  // it.
  QFile file(CompanionPath("VocarExplorer.exe"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The script adds its number of arguments to a file and then keeps running for 30 seconds, so
  // that the second click meets a running program. With exec the sleep replaces the shell, and
  // ending the process ends both.
  file.write(QString("#!/bin/sh\necho \"[$#]\" >> '%1'\nexec sleep 30\n").arg(out).toUtf8());
  file.close();
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  w->ExplorerClick();
  ASSERT_NE(ExplorerProcess, nullptr);
  QProcess* first = ExplorerProcess.get();
  w->ExplorerClick();  // still running: left alone
  EXPECT_EQ(ExplorerProcess.get(), first);
  // Waits for the script to show itself, at most 150 times 20 ms, which is 3 seconds. The short
  // pause after it leaves time for the line to be written.
  for (int i = 0; i < 150 && !QFile::exists(out); ++i) QThread::msleep(20);
  QThread::msleep(50);
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // A second start would have added a second line, and an argument would have changed the number.
  EXPECT_EQ(f.readAll().trimmed(), "[0]");  // one start, without a command line
  // Stops the script, which would otherwise run on after the test.
  EndChildProgram(ExplorerProcess);
}

TEST_F(LoginWindow, AnEmptiedNameLeavesNoButtonActingOnTheRecordNoLongerShown) {
  TForm_UserName* w = Open();
  testing::Type(w->Edit1, "Bru");
  EXPECT_TRUE(w->Button1->isVisible());
  w->Edit1->clear();
  // With no name there is no shown record, so the buttons for opening it and changing its password
  // must go: a press would act on Bruno unseen.
  EXPECT_FALSE(w->Button1->isVisible());
  EXPECT_FALSE(w->Button_Open->isVisible());
  EXPECT_FALSE(w->DBText1->isVisible());
  testing::Type(w->Edit1, "Pa");
  EXPECT_TRUE(w->Button1->isVisible());
  EXPECT_EQ(w->DBText1->text(), "Paul");
}

// A long name is shortened on the open button, shown whole in its tip, and
// the login still goes to the pupil who was found.
TEST_F(LoginWindow, ALongNameFitsTheOpenButtonAndIsWholeInItsTip) {
  const QString name = QStringLiteral("Wilhelmine Montmorency-Wu");  // the longest a name may be
  {
    // Created before the window opens, so that its list already contains the long name.
    TDataModule1 seed;
    ASSERT_EQ(CreateUser(seed, name, QString()), TCreateUserResult::Created);
  }
  TForm_UserName* w = Open();
  testing::Type(w->Edit1, "Wilhelmine");
  const QString full = GetMessageText(329) + NameInText(name);
  EXPECT_NE(w->Button_Open->text(), full);
  // The character is the ellipsis, the sign that the text was cut and did not merely run out of
  // room.
  EXPECT_TRUE(w->Button_Open->text().contains(QChar(0x2026)));
  // Eight pixels are left for the button's edges, so the text is not drawn over them.
  EXPECT_LE(w->Button_Open->fontMetrics().horizontalAdvance(w->Button_Open->text()), w->Button_Open->width() - 8);
  EXPECT_EQ(w->Button_Open->toolTip(), full);
  testing::PointAndClick(w->Button_Open);
  ASSERT_EQ(seen_.size(), 1u);
  // The login takes the name from the record, not from the shortened text on the button.
  EXPECT_EQ(seen_[0].name, name);
}

// A new name reaches the longest a name may be, typed or pasted: the window
// says so before the profile exists, readable over its background, and the
// profile made holds what was shown.
TEST_F(LoginWindow, ANewNameThatReachesItsLengthIsToldBeforeTheProfileExists) {
  const QString forty = QString::fromUtf8("Marie-Amélie de La Rochefoucauld-Montmorency").left(40);
  ASSERT_EQ(forty.size(), 40);
  // What the window should keep of the forty letters. The accented letter is a single code unit
  // here, so cutting by units and by letters gives the same text.
  const QString kept = forty.left(kLongestUserName);
  struct Way {
    const char* name;
    uint8_t lang;
    bool pasted;
  } ways[] = {{"typed, French", 0, false}, {"pasted, English", 1, true}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    InterfaceLanguage = way.lang;
    TForm_UserName* w = Open();
    w->RadioGroup1Click(TForm_UserName::CreateMode);
    // Stops one letter short, at 24, where nothing is to be said yet.
    testing::Type(w->Edit1, forty.left(kLongestUserName - 1));
    EXPECT_FALSE(w->Label_NameLimit->isVisible());
    if (way.pasted) {
      w->Edit1->clear();
      w->Edit1->insert(forty);
    } else {
      // Only the rest is typed, beginning with the 25th letter: that one fills the field and the
      // following ones are refused.
      testing::Type(w->Edit1, forty.mid(kLongestUserName - 1));
    }
    EXPECT_EQ(w->Edit1->text(), kept);
    ASSERT_TRUE(w->Label_NameLimit->isVisible());
    EXPECT_EQ(w->Label_NameLimit->text(), way.lang == 1 ? "A name has 25 characters at most."
                                                        : QString::fromUtf8("Un nom a 25 caractères au plus."));
    // Nothing has been created so far: the limit is told while the name can still be changed.
    EXPECT_EQ(Value("SELECT count(*) FROM VocarUser").toInt(), 3);
    // The window is pictured with the words and without them; the pixels that differ are the
    // letters, measured against the background that is really behind them. The text is put back
    // for the checks that follow.
    const QImage shot = w->grab().toImage();
    const QString text = w->Label_NameLimit->text();
    w->Label_NameLimit->setText(QString());
    const QImage bare = w->grab().toImage();
    w->Label_NameLimit->setText(text);
    const testing::TTextContrast c =
        testing::MeasureTextContrast(shot, bare, w->Label_NameLimit->palette().color(QPalette::WindowText),
                                     w->Label_NameLimit->geometry());
    // Makes sure that letters were drawn at all, as a contrast measured on hardly any pixels would
    // say nothing.
    EXPECT_GT(c.InkPixels, 20);
    // 4.5 to 1 is the least contrast the WCAG guidelines ask for in ordinary text.
    EXPECT_GE(c.Lowest, 4.5);
    EXPECT_TRUE(w->grab().save(testing::ScreenshotPath(QStringLiteral("login_name_limit_%1.png")
                                                           .arg(way.lang == 1 ? "en" : "fr"))));
    // The words follow a language switch while they show.
    InterfaceLanguage = 1 - way.lang;
    AnnounceLanguageChange(w);
    EXPECT_EQ(w->Label_NameLimit->text(), way.lang == 1 ? QString::fromUtf8("Un nom a 25 caractères au plus.")
                                                        : "A name has 25 characters at most.");
    EXPECT_TRUE(w->Label_NameLimit->isVisible());
    InterfaceLanguage = way.lang;
    AnnounceLanguageChange(w);
    // A letter less: nothing more to say.
    w->Edit1->backspace();
    EXPECT_FALSE(w->Label_NameLimit->isVisible());
    delete window_.data();
  }
  TForm_UserName* w = Open();
  w->RadioGroup1Click(TForm_UserName::CreateMode);
  w->Edit1->insert(forty);
  w->Button_Open->click();
  EXPECT_EQ(UserField(kept, "Prénom").toString(), kept);
  EXPECT_FALSE(w->Label_NameLimit->isVisible());  // the window moved on to the profile
}

// A name's length is counted in the letters the pupil sees: a letter outside
// the basic plane or with a combining accent is one, however many code units
// it takes. At the limit, typed letter by letter or pasted, the field keeps
// whole letters, the limit is said, and the profile holds the name whole; a
// broken character or a letter too many is refused by the rule itself.
TEST_F(LoginWindow, ANamesLimitIsCountedInLettersAndNoLetterIsCutOrStoredBroken) {
  // Qt stores this ideograph as a surrogate pair, so cutting between its two units would leave a
  // broken character.
  const QString wide = QString::fromUcs4(U"\U00020000");     // two code units
  const QString accented = QStringLiteral("e\u0301");       // e and a combining acute
  const struct {
    const char* name;
    // Each name counts 26 letters in its own way: 24 plain ones, the ideograph and a last one; 20
    // plain and 6 accented; 26 ideographs.
    QString letters;  // 26 letters, the last outside the limit
  } names[] = {
      {"a letter outside the basic plane last", QString(24, QLatin1Char('a')) + wide + QLatin1Char('b')},
      {"combining accents", QString(20, QLatin1Char('b')) + accented.repeated(6)},
      {"an ideographic name", wide.repeated(26)},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.name);
    ASSERT_EQ(LetterCount(n.letters), 26);
    const QString kept = LeftLetters(n.letters, kLongestUserName);
    // The 25 letters kept take 26, 30 and 50 code units, so a limit counted in units would cut all
    // three too early.
    ASSERT_GT(kept.size(), kLongestUserName);  // more code units than letters
    for (const bool pasted : {false, true}) {
      SCOPED_TRACE(pasted ? "pasted" : "typed");
      TForm_UserName* w = Open();
      w->RadioGroup1Click(TForm_UserName::CreateMode);
      if (pasted) {
        w->Edit1->insert(n.letters);
      } else {
        // Splits the name where a reader sees letters, so both units of an ideograph, or a letter
        // and its accent, arrive as one key press. At the end the finder gives -1, which stops the
        // loop.
        QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, n.letters);
        for (qsizetype at = 0, next; (next = letters.toNextBoundary()) > 0; at = next)
          testing::Key(w->Edit1, Qt::Key_unknown, n.letters.mid(at, next - at));
      }
      EXPECT_EQ(w->Edit1->text(), kept);
      EXPECT_TRUE(w->Edit1->text().isValidUtf16());
      EXPECT_TRUE(w->Label_NameLimit->isVisible());
      // At the limit a combining accent typed alone joins no letter.
      testing::Key(w->Edit1, Qt::Key_unknown, QStringLiteral("\u0301"));
      EXPECT_EQ(w->Edit1->text(), kept);
      delete window_.data();
    }
    // The windows above only tried the field. This one creates the user, to see that the row holds
    // the same whole letters.
    TForm_UserName* w = Open();
    w->RadioGroup1Click(TForm_UserName::CreateMode);
    w->Edit1->insert(n.letters);
    w->Button_Open->click();
    EXPECT_EQ(UserField(kept, "Prénom").toString(), kept);
    delete window_.data();
    // Her sessions' rows carry the name whole too.
    TResultat r;
    // A result is linked to its pupil by name, so a name shortened here would no longer belong to
    // her.
    r.UserName = kept;
    EXPECT_EQ(ResultRowValues(r, QVariant(), QString())["Utilisateur"].toString(), kept);
  }
  // At the limit an accent typed as its own key still makes the last letter
  // an accented one, as a dead key gives it (the name keeps 25 letters); a
  // second accent on it is refused.
  for (const QString& accent : {QStringLiteral("\u0301"), QStringLiteral("\u0300"), QStringLiteral("\u0308")}) {
    TForm_UserName* w = Open();
    w->RadioGroup1Click(TForm_UserName::CreateMode);
    const QString full = QString::fromUtf8("Marie-Amélie Dupont-Brise");
    // The name is exactly at the limit and ends in a plain e, the case in which an accent adds a
    // code unit but no letter.
    ASSERT_EQ(LetterCount(full), kLongestUserName);
    testing::Type(w->Edit1, full);
    testing::Key(w->Edit1, Qt::Key_unknown, accent);
    // 26 code units now, and still 25 letters.
    EXPECT_EQ(w->Edit1->text(), full + accent);
    EXPECT_EQ(LetterCount(w->Edit1->text()), kLongestUserName);
    EXPECT_TRUE(w->Label_NameLimit->isVisible());
    testing::Key(w->Edit1, Qt::Key_unknown, QStringLiteral("\u0301"));
    EXPECT_EQ(w->Edit1->text(), full + accent);
    w->Button_Open->click();
    EXPECT_EQ(UserField(full + accent, "Prénom").toString(), full + accent);
    delete window_.data();
  }
  TDataModule1 module;
  // Calls the rule without the window, whose field would have stopped both names: this one has 26
  // letters, the next ends in half of a surrogate pair.
  EXPECT_EQ(CreateUser(module, QString(25, QLatin1Char('c')) + wide, QString()), TCreateUserResult::ForbiddenName);
  EXPECT_EQ(CreateUser(module, QStringLiteral("Lou") + wide.left(1), QString()), TCreateUserResult::ForbiddenName);
}

// Below the limit an accent typed alone joins the letter before it, as the
// pupil's keyboard means; a name of the longest kind shows whole, or cut with
// "…", left of the browse arrows, never under them.
TEST_F(LoginWindow, AnAccentJoinsItsLetterBelowTheLimitAndALongNameShowsBesideTheArrows) {
  TForm_UserName* w = Open();
  w->RadioGroup1Click(TForm_UserName::CreateMode);
  testing::Type(w->Edit1, "Zoe");
  testing::Key(w->Edit1, Qt::Key_unknown, QStringLiteral("\u0301"));
  // The accent stays a code unit of its own; the field does not turn the pair into a single é.
  EXPECT_EQ(w->Edit1->text(), QStringLiteral("Zoe\u0301"));
  delete window_.data();
  TDataModule1 module;
  // Both names have the full 25 letters. The first is made of the widest capital, the worst case
  // for the room beside the arrows.
  for (const QString& name : {QString(25, QLatin1Char('W')), QStringLiteral("Wilhelmina Maximilienne X")}) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_EQ(CreateUser(module, name, QString()), TCreateUserResult::Created);
    w = Open();
    testing::Type(w->Edit1, name);
    ASSERT_TRUE(w->DBText1->isVisible());
    const QString shown = w->DBText1->text();
    // Either the whole name, or a true beginning of it followed by the ellipsis: anything else
    // would show another name.
    EXPECT_TRUE(shown == name || (shown.endsWith(QChar(0x2026)) && name.startsWith(shown.chopped(1)))) << shown.toStdString();
    EXPECT_LE(w->DBText1->fontMetrics().horizontalAdvance(shown), w->DBText1->contentsRect().width());
    EXPECT_LE(w->DBText1->geometry().right(), w->UpDown1->geometry().left());
    // A long name may be set smaller, but not below 12 pixels; from there on it has to be cut. The
    // short name at the end shows the normal 17.
    EXPECT_GE(w->DBText1->font().pixelSize(), 12);
    delete window_.data();
  }
  w = Open();
  testing::Type(w->Edit1, "Anne");
  EXPECT_EQ(w->DBText1->text(), "Anne");
  EXPECT_EQ(w->DBText1->font().pixelSize(), 17);
}

// A greyed (disabled) text still reads at 4.5:1 on the window's aqua: the
// curriculum mode of a pupil who is not enrolled, measured on the window.
TEST_F(LoginWindow, DisabledTextsStayReadable) {
  for (uint8_t lang : {0, 1}) {
    InterfaceLanguage = lang;
    TForm_UserName* w = Open();
    testing::Type(w->Edit1, "Bruno");
    QCheckBox* box = w->CheckBox_Evolution;
    ASSERT_FALSE(box->isEnabled());
    // Pictures the window with and without the box's text, so that the difference is the greyed
    // letters alone.
    const QImage shot = w->grab().toImage();
    const QString text = box->text();
    box->setText(QString());
    const QImage bare = w->grab().toImage();
    box->setText(text);
    // The palette keeps a separate colour for disabled widgets; the ordinary one would measure a
    // text that is not on show.
    const QColor ink = box->palette().color(QPalette::Disabled, QPalette::WindowText);
    const testing::TTextContrast c =
        testing::MeasureTextContrast(shot, bare, ink, QRect(box->mapTo(w, QPoint(0, 0)), box->size()));
    EXPECT_GT(c.InkPixels, 20);
    EXPECT_GE(c.Lowest, 4.5) << text.toStdString();
    delete window_.data();
  }
}

TEST_F(LoginWindow, Screenshots) {
  // The words on show: no doubled blank, no blank before an English colon.
  auto wordsRead = [](QWidget* w, uint8_t lang) {
    QStringList texts;
    for (QLabel* l : w->findChildren<QLabel*>())
      if (l->isVisible()) texts << l->text().split('\n');
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
      if (b->isVisible()) texts << b->text();
    for (const QString& t : texts) {
      EXPECT_FALSE(t.trimmed().contains("  ")) << "[" << t.toStdString() << "]";
      // Only for English: French typography puts a blank before the colon.
      if (lang == 1) EXPECT_FALSE(t.contains(QRegularExpression("\\w +:"))) << t.toStdString();
    }
  };
  for (uint8_t lang : {0, 1}) {
    InterfaceLanguage = lang;
    const QString suffix = lang == 1 ? "en" : "fr";
    TForm_UserName* w = Open();
    testing::Type(w->Edit1, "Anne");
    // Ticks both boxes so that the time panel and the time field are in the picture; the clicks
    // also write to Anne's row.
    w->CheckBox_Evolution->click();
    w->CheckBox2->click();
    EXPECT_TRUE(w->grab().save(testing::ScreenshotPath("login_open_" + suffix + ".png")));
    testing::ExpectLabelsReadable(w);
    testing::ExpectNoFrenchText(w);
    wordsRead(w, lang);
    w->RadioGroup1Click(TForm_UserName::CreateMode);
    testing::Type(w->Edit1, "Wilhelmine");
    EXPECT_TRUE(w->grab().save(testing::ScreenshotPath("login_create_" + suffix + ".png")));
    testing::ExpectLabelsReadable(w);
    testing::ExpectNoFrenchText(w);
    wordsRead(w, lang);
    w->RadioGroup1Click(TForm_UserName::DeleteMode);
    EXPECT_TRUE(w->grab().save(testing::ScreenshotPath("login_delete_" + suffix + ".png")));
    wordsRead(w, lang);
    // With the supervisor password accepted: choosing the record to delete.
    testing::Type(w->Edit1, "kestrivol");
    w->Button_OpenClick();
    testing::Type(w->Edit1, "Bru");
    EXPECT_TRUE(w->Button_ChangePassWord->isVisible());
    EXPECT_TRUE(w->grab().save(testing::ScreenshotPath("login_delete_select_" + suffix + ".png")));
    for (QLabel* l : w->findChildren<QLabel*>()) {
      // Texts that wrap or contain line breaks are left out, as their width on one line says
      // nothing about whether they fit.
      if (l->isVisible() && !l->wordWrap() && !l->text().contains('\n')) {
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width()) << l->text().toStdString();
      }
    }
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
      if (b->isVisible() && !b->text().isEmpty()) {
        // The same eight pixels for the button's edges as for a long name on the open button.
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), b->width() - 8) << b->text().toStdString();
      }
    }
    delete window_.data();
    // Undoes what the two clicks wrote, so that the next language begins with the same record and
    // its clicks tick the boxes again.
    Exec("UPDATE VocarUser SET Evolution = 0, TimeLimited = 0");

    // The logged-in pupil's record, offered for closing.
    w = OpenLoggedIn("Bruno");
    EXPECT_TRUE(w->grab().save(testing::ScreenshotPath("login_close_" + suffix + ".png")));
    wordsRead(w, lang);
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
      if (b->isVisible() && !b->text().isEmpty()) {
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), b->width() - 8) << b->text().toStdString();
      }
    }
    delete window_.data();
  }
}

}  // namespace
}  // namespace vocaris
