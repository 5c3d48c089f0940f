/*
 * Drives the password change dialog and the password prompt as a user would, by filling Edit1 and
 * calling the button handlers directly. Where a function runs the dialog itself, the test installs
 * a handler in testing::Dialogs() that plays the user; otherwise the test builds the dialog and
 * reads from a TTestWindow the messages it sends. Stored results are read back through the
 * registry or tried with CheckSupervisorPassword(). The tests share process-wide state (the dialog
 * record, the language, an environment variable, the elevation routine), so whatever a test
 * changes must be put back before the next one.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>

#include "controls/control_support.h"
#include "controls/tests/control_test_support.h"
#include "dbstructure/passwords.h"
#include "foundation/message_tables.h"
#include "platform/elevation.h"
#include "platform/registry.h"
#include "platform/testing/scripted_pkexec.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"
#include "shell/base_dir.h"
#include "shell/login_rules.h"
#include "shell/password_dialogs.h"

namespace vocaris {
namespace {

using testing::TRecordedMessage;
using testing::TTestWindow;

// Types the entries into the change dialog, OK after each, then Abort when
// `quit`; returns the dialog's result.
std::function<int(QDialog&)> TypeNewPassword(QStringList entries, bool quit = false) {
  // Both arguments are captured by value because the returned function runs after
  // TypeNewPassword() has returned. The cast is to a reference, so a dialog of another type throws
  // std::bad_cast instead of being driven wrongly.
  return [entries, quit](QDialog& d) {
    auto& change = dynamic_cast<TForm_PassWordChange&>(d);
    for (const QString& e : entries) {
      change.Edit1->setText(e);
      change.Button_OkClick();
    }
    // With entries {"abc"} and quit set, the OK click has already led to the confirmation step, so
    // Abort is tested there; with no entries it is tested in the first step.
    if (quit) change.Button_AbortClick();
    return change.result();
  };
}

// Plays the user of the prompt: types the tries in turn until one is accepted, then gives up with
// Button2 if none was and `quit` is set.
std::function<int(QDialog&)> TypePassword(QStringList tries, bool quit = true) {
  return [tries, quit](QDialog& d) {
    auto& prompt = dynamic_cast<TForm_PassWord&>(d);
    for (const QString& t : tries) {
      // Checked before typing, so tries listed after the right password are not entered into a
      // prompt that has already accepted.
      if (prompt.result() == QDialog::Accepted) break;
      testing::Type(prompt.Edit1, t);
      prompt.Button1Click();
    }
    // Button2 is left alone after an acceptance, so that the result returned below is still the
    // one the accepted try produced.
    if (prompt.result() != QDialog::Accepted && quit) prompt.Button2Click();
    return prompt.result();
  };
}

class PasswordDialogs : public ::testing::Test {
protected:
  // The record of shown dialogs is shared by the whole process; emptying it here makes Shown()
  // report this test's messages alone.
  void SetUp() override { testing::Dialogs().Clear(); }
  // Language 0 is French, the one the tests start from. Some tests switch to 1, and the reset
  // happens even when an assertion ends them early.
  void TearDown() override { InterfaceLanguage = 0; }
  QStringList Shown() { return testing::Dialogs().ShownTexts(); }
  // Gives nullopt when the suite's key cannot be opened, so a test dereferences the result only
  // after storing a password or asserting that there is one.
  std::optional<QString> StoredPassword() {
    TRegistry reg(RegistryRoot::LocalMachine);
    if (!reg.OpenKeyReadOnly(SuiteMachineKey())) return std::nullopt;
    return reg.ReadString(kSupervisorPasswordValue);
  }
};

TEST_F(PasswordDialogs, ANewOwnPasswordIsTypedTwiceHiddenAndAtMostTenCharacters) {
  TForm_PassWordChange d(nullptr, kOwnPasswordMode);
  EXPECT_EQ(d.windowTitle(), "Vocaris - " + GetMessageText(402));
  EXPECT_EQ(d.Edit1->echoMode(), QLineEdit::Password);
  // Twelve characters are typed and the last two, "kl", are dropped by the field's limit.
  testing::Type(d.Edit1, "abcdefghijkl");
  EXPECT_EQ(d.Edit1->text(), "abcdefghij");
  EXPECT_EQ(d.Label1->text(), GetMessageText(349));
  // The first OK only moves to the confirmation step: new label, new button text and an emptied
  // field, so the second entry is typed without the first to lean on.
  d.Button_OkClick();
  EXPECT_TRUE(d.Confirming());
  EXPECT_EQ(d.Label1->text(), GetMessageText(352));
  EXPECT_EQ(d.Button_Ok->text(), GetMessageText(354));
  EXPECT_EQ(d.Edit1->text(), "");
}

TEST_F(PasswordDialogs, AskNewPasswordReturnsTheConfirmedTextAnEmptyOneOrNothingWhenQuit) {
  // `entries` are typed in order with OK after each. Blanks around an entry are ignored but those
  // inside count: " do re " and "do re" agree on "do re". In the third case "abd" does not confirm
  // "abc", message 353 appears and the dialog starts over, so the first "xyz" is a new entry and
  // the second confirms it. An empty string means a confirmed empty password, nullopt that the
  // user quit.
  struct Case {
    QStringList entries;
    bool quit;
    std::optional<QString> result;
    QStringList shown;
  } cases[] = {
      {{" do re ", "do re"}, false, QString("do re"), {}},
      {{"", ""}, false, QString(""), {}},  // confirmed empty: no password
      {{"abc", "abd", "xyz", "xyz"}, false, QString("xyz"), {GetMessageText(353)}},
      {{"abc"}, true, std::nullopt, {}},  // quitting keeps the old password
      {{}, true, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so the 353 of the mismatch is not counted again in the cases that
    // follow it.
    testing::Dialogs().Clear();
    testing::Dialogs().SetDialogHandler(TypeNewPassword(c.entries, c.quit));
    EXPECT_EQ(AskNewPassword(), c.result) << c.entries.join('|').toStdString();
    EXPECT_EQ(Shown(), c.shown);
  }
}

TEST_F(PasswordDialogs, TheSupervisorChangeStoresAHashTellsItsOwnerAndRefusesBlanks) {
  TTestWindow owner;
  // The dialog disposes of itself once closed, so the test keeps a QPointer, which turns null on
  // deletion, and never deletes it.
  QPointer<TForm_PassWordChange> d = new TForm_PassWordChange(&owner, 0, owner.handle);
  EXPECT_TRUE(d->isVisible());
  // An entry of blanks alone is refused with message 351, and the dialog stays in its first step.
  // The "Portee" entered next is therefore a first entry, not a confirmation.
  d->Edit1->setText("   ");
  d->Button_OkClick();
  EXPECT_EQ(Shown(), QStringList{GetMessageText(351)});
  EXPECT_FALSE(d->Confirming());
  d->Edit1->setText("Portee");
  d->Button_OkClick();
  d->Edit1->setText("Portee");
  d->Button_OkClick();
  // The owner receives exactly one message. Abandoning the change sends the same values, so the
  // message tells that the dialog closed, not that the password changed.
  EXPECT_EQ(owner.Take(), (std::vector<TRecordedMessage>{{MsgPasswordChangeClosed, 0, 15}}));
  // No event loop runs in the test, so the dialog's postponed deletion takes place only when its
  // event is delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(d.isNull());
  ASSERT_TRUE(StoredPassword());
  EXPECT_TRUE(IsPasswordHash(*StoredPassword()));
  // Stored as "Portee", accepted as "PORTEE": letter case does not count for the supervisor
  // password, unlike a user's own password.
  EXPECT_TRUE(CheckSupervisorPassword("PORTEE"));
  // The refusal of the blanks, then the word that the new password holds.
  EXPECT_EQ(Shown(), (QStringList{GetMessageText(351), LoginText(TLoginText::SupervisorPasswordChanged)}));
}

// On an installed computer the account may not write the computer's
// settings: the value goes to the system's elevation (the helper run by
// pkexec); when that does not write it either, message 98 says how to.
TEST_F(PasswordDialogs, WhereTheAccountMayNotWriteTheSettingsTheSystemsElevationWritesTheValue) {
  // Kept so that the real settings path can be restored after each attempt that points it at an
  // unwritable place.
  const QByteArray machine = qgetenv("VOCARIS_REGISTRY_MACHINE");
  // An ordinary file named "blocker" is created, and the settings path is then set below it. A
  // file cannot serve as a folder, so the write fails even for root, whom permission bits would
  // not stop.
  QFile blocker(testing::TestRoot() + "/blocker");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  QString helper, given;
  int status = 0;
  // Replaces the elevation with a routine that notes what it was given and returns `status`.
  // Everything is captured by reference: the loop can change the answer between attempts, and the
  // routine must be removed before these variables go out of scope.
  SetSupervisorElevationForTesting([&](const QString& program, const QString& value) {
    helper = program;
    given = value;
    return status;
  });
  // Makes one full change, entry and confirmation, while the settings cannot be written. The
  // environment is restored before returning, so the checks that follow see the usual settings.
  const auto changeWhereTheAccountMayNotWrite = [&machine] {
    testing::Dialogs().Clear();
    qputenv("VOCARIS_REGISTRY_MACHINE", QByteArray(testing::TestRoot().toUtf8() + "/blocker/machine.ini"));
    TTestWindow owner;
    auto* d = new TForm_PassWordChange(&owner, 0, owner.handle);
    for (const char* typed : {"Clavecin", "Clavecin"}) {
      d->Edit1->setText(typed);
      d->Button_OkClick();
    }
    qputenv("VOCARIS_REGISTRY_MACHINE", machine);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  // A refusal keeps message 98; a session where nothing could ask says so.
  for (int answer : {0, 126, 127, kElevationNoAgent, kElevationNotStarted}) {
    SCOPED_TRACE(answer);
    status = answer;
    // Without this, a value left by the previous answer could satisfy the checks although nothing
    // was handed over this time.
    given.clear();
    changeWhereTheAccountMayNotWrite();
    EXPECT_TRUE(helper.endsWith("/VocarisSupervisorPassword"));
    EXPECT_TRUE(IsSupervisorPasswordValue(given)) << given.toStdString();
    EXPECT_TRUE(CheckPassword("clavecin", given));  // the folded password's hash, never the password
    // Answer 0 counts as a success and gives the usual confirmation, 126 and 127 give message 98,
    // and the two kElevation codes give the text about the missing agent.
    const QString said = answer == 0                     ? LoginText(TLoginText::SupervisorPasswordChanged)
                         : answer == 126 || answer == 127 ? GetMessageText(98)
                                                          : LoginText(TLoginText::SupervisorPasswordNoAgent);
    EXPECT_EQ(Shown(), QStringList{said});
  }
  // Puts the system's own routine back, which the next block needs, and drops the references to
  // this test's locals.
  SetSupervisorElevationForTesting(nullptr);
  {
    // The system's own routine, started from a menu with no agent: pkexec
    // has no terminal to ask in either, and nothing refused the rights.
    const testing::TScriptedPkexec pkexec("menu start", testing::kPkexecNoTerminal);
    changeWhereTheAccountMayNotWrite();
    EXPECT_EQ(Shown(), QStringList{LoginText(TLoginText::SupervisorPasswordNoAgent)});
  }
  EXPECT_TRUE(GetMessageText(98).contains("sudo Netstall --complete --supervisor-password"));
  EXPECT_FALSE(GetMessageText(98).contains("registre"));
  // The text must name the missing agent in both languages, offer the same command as message 98,
  // and still be distinct from that message.
  for (int language : {0, 1}) {
    InterfaceLanguage = static_cast<uint8_t>(language);
    const QString noAgent = LoginText(TLoginText::SupervisorPasswordNoAgent);
    EXPECT_TRUE(noAgent.contains(language == 1 ? "no authentication agent" : "aucun agent d'authentification"));
    EXPECT_TRUE(noAgent.contains("sudo Netstall --complete --supervisor-password"));
    EXPECT_NE(noAgent, GetMessageText(98));
  }
  InterfaceLanguage = 0;
}

// What the elevated helper writes: a salted hash of the suite's form or the
// blank marker, nothing else (no text that would add lines to the settings).
TEST_F(PasswordDialogs, OnlyAStoredFormOfAPasswordIsASupervisorValue) {
  // A genuine value, from which several of the bad ones are made by a single change.
  const QString hash = SupervisorPasswordValueOf("Orgue");
  EXPECT_TRUE(IsSupervisorPasswordValue(hash));
  EXPECT_TRUE(IsSupervisorPasswordValue(kBlankPasswordEntry));
  // The candidates are an empty string, plain text, the true hash with lines added, with a
  // trailing space, with another algorithm name or cut to 40 characters, a header with nothing
  // after it, and a word that is not the marker. A check that looked only at the beginning would
  // let some of them through.
  for (const QString& bad : {QString(), QString("kestrivol"), hash + "\n[SOFTWARE\\Ormavel\\Vocaris]\nVocarBase=/tmp",
                             hash + " ", QString(hash).replace("argon2id", "argon2i"), hash.left(40),
                             QString("$argon2id$v=19$m=65536,t=2,p=1$$"), QString("blankentry")}) {
    EXPECT_FALSE(IsSupervisorPasswordValue(bad)) << bad.toStdString();
    // The storing function has to refuse too, not just the predicate, so a caller that skips the
    // check still cannot write such a value.
    EXPECT_FALSE(StoreSupervisorPasswordValue(bad)) << bad.toStdString();
  }
  EXPECT_TRUE(StoreSupervisorPasswordValue(hash));
  EXPECT_TRUE(CheckSupervisorPassword("orgue"));
}

TEST_F(PasswordDialogs, QuittingOrAMismatchLeavesTheSupervisorPasswordAsItWas) {
  ASSERT_TRUE(StoreSupervisorPassword("ancien"));
  // The whole stored string is compared. The hash is salted, so even storing the same password
  // afresh would alter it and be noticed.
  const QString before = *StoredPassword();
  TTestWindow owner;
  auto* d = new TForm_PassWordChange(&owner, 0, owner.handle);
  d->Edit1->setText("nouveau");
  d->Button_OkClick();
  // "nouvel" does not confirm "nouveau": message 353 is shown and Confirming() is false again, so
  // Abort is then pressed in the first step.
  d->Edit1->setText("nouvel");
  d->Button_OkClick();
  EXPECT_EQ(Shown(), QStringList{GetMessageText(353)});
  EXPECT_FALSE(d->Confirming());
  d->Button_AbortClick();
  EXPECT_EQ(owner.Take(), (std::vector<TRecordedMessage>{{MsgPasswordChangeClosed, 0, 15}}));
  EXPECT_EQ(*StoredPassword(), before);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PasswordDialogs, TheBlankMarkerSwitchesProtectionOffOnlyAfterAConfirmation) {
  for (ModalResult answer : {mrNo, mrYes}) {
    // Stored anew for each answer, so both rounds start from a protected state.
    ASSERT_TRUE(StoreSupervisorPassword("ancien"));
    testing::Dialogs().Clear();
    // Queued beforehand because the question is asked, and answered, inside the second OK click.
    testing::Dialogs().QueueAnswer(answer);
    TTestWindow owner;
    auto* d = new TForm_PassWordChange(&owner, 0, owner.handle);
    for (int i = 0; i < 2; ++i) {
      d->Edit1->setText(kBlankPasswordEntry);
      d->Button_OkClick();
    }
    // Fatal on purpose: the next lines index the first entry, which must exist.
    ASSERT_EQ(testing::Dialogs().Shown().size(), 1);
    EXPECT_EQ(testing::Dialogs().Shown()[0].type, DialogType::Confirmation);
    EXPECT_EQ(testing::Dialogs().Shown()[0].text, LoginText(TLoginText::ConfirmNoSupervisorPassword));
    // No keeps the old password in force. Yes stores the marker itself, after which an empty entry
    // passes and the old password no longer does.
    if (answer == mrNo) {
      EXPECT_TRUE(CheckSupervisorPassword("ancien"));
      EXPECT_FALSE(CheckSupervisorPassword(""));
    } else {
      EXPECT_EQ(*StoredPassword(), QString(kBlankPasswordEntry));
      EXPECT_TRUE(CheckSupervisorPassword(""));
      EXPECT_FALSE(CheckSupervisorPassword("ancien"));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(PasswordDialogs, AnOwnPasswordIsCheckedExactlyAgainstItsHash) {
  const QString hash = HashPassword("Sol La");
  // "sol la" is refused with message 348 and "Sol La" accepted, so one run shows both that letter
  // case counts and that the prompt stays open for another try.
  testing::Dialogs().SetDialogHandler(TypePassword({"sol la", "Sol La"}));
  EXPECT_TRUE(AskUserPassword(hash));
  EXPECT_EQ(Shown(), QStringList{GetMessageText(348)});  // the other letter case was refused first
  testing::Dialogs().Clear();
  testing::Dialogs().SetDialogHandler(TypePassword({"sol la"}));
  EXPECT_FALSE(AskUserPassword(hash));
  testing::Dialogs().SetDialogHandler(TypePassword({}));
  EXPECT_FALSE(AskUserPassword(hash));
  // ExpectedPassword is static and would outlive the prompt, so it must be empty again however the
  // questions ended.
  EXPECT_TRUE(TForm_PassWord::ExpectedPassword.isEmpty());
}

TEST_F(PasswordDialogs, TheSupervisorPromptTellsItsAnswerWindowWithTheCaptionsWParam) {
  ASSERT_TRUE(StoreSupervisorPassword("Clef"));
  TTestWindow answer;
  // `make` builds the prompt in one of three ways and `w` is the wParam expected from it: 0 for
  // the plain constructor, 1 for the caption of message 398, 3 for mode 3.
  struct Case {
    std::function<TForm_PassWord*()> make;
    WParam w;
  } cases[] = {
      {[] { return new TForm_PassWord(nullptr); }, 0},
      {[] { return TForm_PassWord::CreateWithCaption(nullptr, GetMessageText(398)); }, 1},
      {[] { return TForm_PassWord::CreateWithMode(nullptr, 3); }, 3},
  };
  for (const Case& c : cases) {
    // An accepted prompt only hides, so its creator has to free it; here the unique_ptr does.
    std::unique_ptr<TForm_PassWord> p(c.make());
    p->AnswerWindow = answer.handle;
    p->show();
    EXPECT_EQ(p->Edit1->echoMode(), QLineEdit::Password);
    // One wrong letter: message 348, an emptied field and no message to the answer window, which
    // hears of acceptance alone.
    testing::Type(p->Edit1, "clez");
    p->Button1Click();
    EXPECT_EQ(Shown(), QStringList{GetMessageText(348)});
    EXPECT_EQ(p->Edit1->text(), "");
    EXPECT_TRUE(answer.Take().empty());
    testing::Dialogs().Clear();
    testing::Type(p->Edit1, "CLEF");
    p->Button1Click();
    // The lParam is the prompt's own handle, which lets the receiver tell which prompt was
    // accepted.
    EXPECT_EQ(answer.Take(), (std::vector<TRecordedMessage>{{MsgPasswordAccepted, c.w, p->Handle()}}));
    EXPECT_FALSE(p->isVisible());  // hidden, not freed
  }
}

TEST_F(PasswordDialogs, OpenDialogsFollowTheLanguageSwitchButKeepTheirCreatorsTexts) {
  // Built with the French text of message 398 as its caption. After the switch the button must
  // show the English text of the same number, not that of 394, which a plain prompt shows.
  std::unique_ptr<TForm_PassWord> validate(TForm_PassWord::CreateWithCaption(nullptr, FrenchMessageText(398)));
  std::unique_ptr<TForm_PassWord> plain(new TForm_PassWord(nullptr));
  std::unique_ptr<TForm_PassWord> own(new TForm_PassWord(nullptr));
  // These two texts are set by the creator and must survive the switch untouched.
  own->Label_Enter->setText("Code du professeur");
  own->Button1->setText("Effacer");
  QPointer<TForm_PassWordChange> change = new TForm_PassWordChange(nullptr, 0);
  change->Edit1->setText("Clef");
  change->Button_OkClick();  // now in the confirmation step
  InterfaceLanguage = 1;
  // The casts give the braced list a single element type, which the loop needs to deduce it.
  for (QWidget* w : {static_cast<QWidget*>(validate.get()), static_cast<QWidget*>(plain.get()),
                     static_cast<QWidget*>(own.get()), static_cast<QWidget*>(change.data())})
    AnnounceLanguageChange(w);
  EXPECT_EQ(validate->Button1->text(), EnglishMessageText(398));
  EXPECT_EQ(validate->Label_Enter->text(), EnglishMessageText(342));
  EXPECT_EQ(validate->Button3->text(), EnglishMessageText(395));
  EXPECT_EQ(validate->windowTitle(), EnglishMessageText(402));
  EXPECT_EQ(plain->Button1->text(), EnglishMessageText(394));
  EXPECT_EQ(own->Label_Enter->text(), "Code du professeur");
  EXPECT_EQ(own->Button1->text(), "Effacer");
  ASSERT_FALSE(change.isNull());
  // The label keeps to the confirmation step, message 352; falling back to 349 would ask for a
  // first entry although one is already waiting.
  EXPECT_EQ(change->Label1->text(), EnglishMessageText(352));
  EXPECT_EQ(change->Button_Ok->text(), EnglishMessageText(354));
  EXPECT_EQ(change->Button_Abort->text(), EnglishMessageText(263));
  change->Button_AbortClick();
}

TEST_F(PasswordDialogs, Screenshots) {
  for (uint8_t lang : {0, 1}) {
    InterfaceLanguage = lang;
    const QString suffix = lang == 1 ? "en" : "fr";
    TForm_PassWord prompt(nullptr);
    prompt.show();
    testing::Type(prompt.Edit1, "abc");
    EXPECT_TRUE(prompt.grab().save(testing::ScreenshotPath("password_" + suffix + ".png")));
    TForm_PassWordChange change(nullptr, kOwnPasswordMode);
    change.show();
    testing::Type(change.Edit1, "abc");
    // Moves to the confirmation step before the picture is taken, so the width check below
    // measures Button_Ok with its longer-lived second caption, message 354.
    change.Button_OkClick();
    EXPECT_TRUE(change.grab().save(testing::ScreenshotPath("password_change_" + suffix + ".png")));
    // A caption 60 pixels wide needs a button of at least 72, in both languages.
    for (QPushButton* b : {prompt.Button1, prompt.Button2, prompt.Button3, change.Button_Ok, change.Button_Abort})
      EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()) + 12) << b->text().toStdString();
  }
}

}  // namespace
}  // namespace vocaris
