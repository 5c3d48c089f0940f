/*
 * Checks the rules behind the login window without opening it: how names are compared, found and
 * refused, how user rows are created, written and deleted, and how the supervisor password is kept
 * in the registry. The name functions are called directly on short lists. The database tests run
 * on the fixture's module and read the rows back with SQL of their own, so that a result does not
 * rest on the function under test. They also read the users lock file, which has to be free again
 * after a finished call. The password tests look at the stored registry values and at the hive
 * file itself.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlQuery>

#include "dbstructure/passwords.h"
#include "foundation/message_tables.h"
#include "foundation/param_records.h"
#include "platform/registry.h"
#include "platform/testing/test_env.h"
#include "shell/base_dir.h"
#include "shell/data_module.h"
#include "shell/login_rules.h"
#include "shell/testing/installed_base.h"

namespace vocaris {
namespace {

// A file that cannot be opened reads as empty, so a search in it finds nothing. That is why the
// password tests first make sure a value is stored, and only then that its clear text is absent
// from the hive.
QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The base class gives the module and the folder of the installed base. The helpers reach the rows
// through the module's own connection, so they see what the rules have written there.
class LoginRules : public testing::TBaseWithModule {
protected:
  // The language is a global of the process: without the reset, one set in a test would carry over
  // to the next.
  void TearDown() override {
    TBaseWithModule::TearDown();
    InterfaceLanguage = 0;
  }
  // The values go to the question marks in order. A failed ASSERT leaves only this helper: the
  // test is marked failed but runs on after the call.
  void Exec(const QString& sql, const QVariantList& bind = {}) {
    QSqlQuery q(module_->Base());
    ASSERT_TRUE(q.prepare(sql)) << sql.toStdString();
    for (const QVariant& v : bind) q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << sql.toStdString();
  }
  // The default database handle is invalid and stands for the main base; the curricula are read by
  // passing the schema base. Only the first column of the first row is returned. A failed query
  // and an absent row both give an invalid value, which reads as 0, false or an empty text.
  QVariant Value(const QString& sql, const QVariantList& bind = {}, QSqlDatabase db = {}) {
    QSqlQuery q(db.isValid() ? db : module_->Base());
    q.prepare(sql);
    for (const QVariant& v : bind) q.addBindValue(v);
    return q.exec() && q.next() ? q.value(0) : QVariant();
  }
  // A column name cannot be bound as a value, so it is put into the SQL text, quoted because some
  // columns contain blanks. The user's name is bound.
  QVariant UserField(const QString& name, const QString& field) {
    return Value(QStringLiteral("SELECT \"%1\" FROM VocarUser WHERE \"Prénom\" = ?").arg(field), {name});
  }
  void AddUser(const QString& name) { ASSERT_EQ(CreateUser(*module_, name, QString()), TCreateUserResult::Created); }
  // The rows differ only in the name, which is written exactly as given, so a test can store
  // results under another letter case than the user's row.
  void AddResult(const QString& user) {
    Exec("INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, Score) VALUES ('2024-05-10', '10:00:00.000', ?, "
         "'Spanivo', 12)",
         {user});
  }
  // The tests look at the raw bytes: a released lock begins with "free", a held one with what its
  // holder wrote.
  QByteArray UsersLock() { return testing::LockFileBytes("Vcusersdb.jlk"); }
};

// ---------------------------------------------------------------- names

TEST(LoginNames, SameUserNameIgnoresBlanksCaseAndTheFourAccents) {
  // Accents decide the less obvious rows: é and ô fold, so "Jérôme" equals "JEROME", while ë does
  // not, so "Gaël" and "Gael" stay two different people.
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Anne Marie", "annemarie", true},  {"Jérôme", "JEROME", true},   {"Hélène", "Helene", true},
      {"Ève", "eve", true},               {"ÉLODIE", "élodie", true},  // capitals folded as the collation folds them
      {"Gaël", "Gael", false},            {"Anne", "Annie", false},     {"Zoë", "Zoe", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SameUserName(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.same) << c.a << " / " << c.b;
  // Blanks go at both ends and inside, runs included: five of them here, leaving three letters.
  EXPECT_EQ(RemoveBlanks(" a b  c "), "abc");
}

TEST(LoginNames, TypingFindsByPrefixWithoutBlanksOrCaseElseTheNearestNameBelow) {
  // The result is an index into this list, which is in alphabetical order. "anne MA" loses its
  // blank and its case, becomes "annema" and is the beginning of entry 0.
  const QStringList names = {"Annemarie", "Bruno", "Céline", "Paul"};
  EXPECT_EQ(FindUserForTyping(names, "anne MA"), 0);
  EXPECT_EQ(FindUserForTyping(names, "BR"), 1);
  EXPECT_EQ(FindUserForTyping(names, QString::fromUtf8("cé")), 2);
  // "Bz": no name; lowering the last letter reaches "Bu"... down to "Br".
  EXPECT_EQ(FindUserForTyping(names, "Bz"), 1);
  // "Pb" steps down to "Pa".
  EXPECT_EQ(FindUserForTyping(names, "Pb"), 3);
  // Nothing below: the shown record does not change.
  EXPECT_EQ(FindUserForTyping(names, "Xy"), -1);
  // An empty list answers as a failed search does, so a caller has one value to test for.
  EXPECT_EQ(FindUserForTyping({}, "a"), -1);
}

TEST(LoginNames, ANewNameIsADuplicateWhenAStoredNameBeginsWithItOrIsTheSameName) {
  // Two rules apply. "Anne" is caught because "Annemarie" begins with it in the same letter case,
  // "Jerome" because the accents fold to the same name. "Annemaria" escapes both: it is as long as
  // the stored name and differs in its last letter.
  const QStringList names = {"Annemarie", QString::fromUtf8("Jérôme")};
  EXPECT_TRUE(IsDuplicateUserName(names, "Anne"));
  EXPECT_TRUE(IsDuplicateUserName(names, "ANNEMARIE"));
  EXPECT_TRUE(IsDuplicateUserName(names, "Jerome"));
  EXPECT_FALSE(IsDuplicateUserName(names, "anne"));  // a prefix only counts in its own letter case
  EXPECT_FALSE(IsDuplicateUserName(names, "Annemaria"));
  // The active-users file joins a name and a computer with this part, so a user of this name would
  // read there as Bob on PC2.
  EXPECT_TRUE(HasForbiddenNamePart("Bobg-730-PC2"));
}

TEST(LoginNames, SessionNamesMapToTheirMessages) {
  // The names the exercise's buttons, the session report and the explorer use.
  const std::pair<const char*, int> cases[] = {
      {"Lecture instrument", 603}, {"Lecture", 374},          {"Lecture chantée", 754},  {"Justavo 2", 1124},
      {"Spanivo", 1125},           {"Inter_Sens x", 605},     {"Cantabo", 1126},         {"Cantabo 1 voix", 1127},
      {"Cantabo 4 voix", 1130},    {"Cantabo vocal", 754},    {"Cantabo instr", 603},    {"Dictée Rythme", 1132},
      {"Lecture Rythme", 1133},
  };
  // Both sides come from the same message table, so the test holds whatever the wording. Several
  // names may share one message, as "Lecture chantée" and "Cantabo vocal" share 754.
  for (const auto& [stored, message] : cases)
    EXPECT_EQ(SessionDisplayName(QString::fromUtf8(stored)), GetMessageText(message)) << stored;
  // "Spanivo" has a message, but a longer name beginning with it has none: the answer is then
  // empty.
  EXPECT_EQ(SessionDisplayName("Spanivo 2"), QString());
}

// ---------------------------------------------------------------- rows

TEST_F(LoginRules, ANewUserGetsTheDefaultsTheDesktopSettingsAndAHashedPassword) {
  // The settings have to be in the registry before the user is created, since the creation copies
  // them into the new row.
  TRegistry reg(RegistryRoot::CurrentUser);
  ASSERT_TRUE(reg.OpenKey("Software\\Vocaris", true));
  reg.WriteInteger("Instrument", 7);
  // Only this one parameter block is stored under the exercise's key, so of the three validity
  // flags checked below only IntonParm2Valide may come out true.
  TIntonationMelodyParams intonation;
  intonation[0] = 1;
  intonation[7] = 48;
  ASSERT_TRUE(reg.OpenKey("Software\\Vocaris\\Justavo", true));
  reg.WriteBinaryData("Param4", QByteArray(reinterpret_cast<const char*>(intonation.Bytes.data()), 29));

  ASSERT_EQ(CreateUser(*module_, QString::fromUtf8("Anaïs"), "Secret1"), TCreateUserResult::Created);
  const QString name = QString::fromUtf8("Anaïs");
  EXPECT_EQ(UserField(name, "Tuteur").toString(), "0");
  // The first eight characters are hours, minutes and seconds; a fraction of a second after them
  // does not matter here.
  EXPECT_EQ(UserField(name, "TimeLimitation").toString().left(8), "00:15:00");
  EXPECT_FALSE(UserField(name, "DateEnter").isNull());
  // A hash cannot be compared with the typed text, so the field is checked for its form and then
  // through CheckPassword. A user's own password counts letter case, unlike the supervisor's.
  const QString stored = UserField(name, "PassWord").toString();
  EXPECT_TRUE(IsPasswordHash(stored));
  EXPECT_TRUE(CheckPassword("Secret1", stored));
  EXPECT_FALSE(CheckPassword("secret1", stored));
  EXPECT_EQ(UserField(name, "Instrument").toInt(), 7);
  EXPECT_TRUE(UserField(name, "IntonParm2Valide").toBool());
  EXPECT_FALSE(UserField(name, "MeloParm2Valide").toBool());
  EXPECT_FALSE(UserField(name, "InterParmvalide").toBool());
  TIntonationMelodyParams back;
  // The row holds the block as encoded text. Getting 48 back at index 7 shows that the bytes went
  // from the registry into the row unchanged in place.
  ASSERT_TRUE(DecodeIntonationParams(QString::fromLatin1(UserField(name, "JustavoParam").toByteArray()), back));
  EXPECT_EQ(back[7], 48);
  EXPECT_TRUE(UsersLock().startsWith("free"));

  // Without settings and without a password.
  ASSERT_TRUE(reg.DeleteKey("Software\\Vocaris"));
  ASSERT_EQ(CreateUser(*module_, "Bruno", QString()), TCreateUserResult::Created);
  // With the key deleted the instrument falls back to 1, so the 7 above did come from the
  // registry.
  EXPECT_EQ(UserField("Bruno", "Instrument").toInt(), 1);
  // No password is kept as an empty field, not as the hash of an empty text.
  EXPECT_EQ(UserField("Bruno", "PassWord").toString(), "");
}

TEST_F(LoginRules, DuplicateAndForbiddenNamesAreRefusedWithNothingWrittenAndTheLockFree) {
  AddUser("Annemarie");
  AddUser(QString::fromUtf8("Élodie"));
  // "Anne" is refused as the beginning of a stored name, the others as the same name once blanks,
  // case and accents are set aside.
  const char* refused[] = {"Anne", "annemarie", "ANNE MARIE", "élodie", "ELODIE"};
  for (const char* name : refused)
    EXPECT_EQ(CreateUser(*module_, QString::fromUtf8(name), QString()), TCreateUserResult::Duplicate) << name;
  EXPECT_EQ(CreateUser(*module_, "Bobg-730-PC2", QString()), TCreateUserResult::ForbiddenName);
  // One letter over the limit of 25 gives the same answer as a forbidden part. The name of exactly
  // 25 letters below is accepted, which fixes the limit from both sides.
  EXPECT_EQ(CreateUser(*module_, QString(26, QLatin1Char('x')), QString()), TCreateUserResult::ForbiddenName);
  EXPECT_EQ(Value("SELECT count(*) FROM VocarUser").toInt(), 2);
  ASSERT_EQ(CreateUser(*module_, QString(25, QLatin1Char('x')), QString()), TCreateUserResult::Created);
  EXPECT_TRUE(UsersLock().startsWith("free"));
  // A refusal is only returned: putting it into words is left to the window.
  EXPECT_TRUE(testing::Dialogs().Shown().isEmpty());
}

TEST_F(LoginRules, DeletingAUserDeletesItsResultsInAnyCaseAndLeavesItsCurriculum) {
  AddUser("Anne");
  AddUser("Annette");
  AddResult("Anne");
  AddResult("ANNE");
  AddResult("Annette");
  Exec("UPDATE VocarUser SET Schema = 'Piano 1' WHERE \"Prénom\" = 'Anne'");
  // The curricula lie in another database than the users, so this query needs its own connection.
  // Anne's row names Piano 1, where she is the only user, in other letter case; Piano 2 lists her
  // too but is not the curriculum of her row.
  QSqlQuery q(module_->SchemaBase());
  ASSERT_TRUE(q.exec("INSERT INTO ShemasDirector (Nom, Users, Locked) VALUES ('Piano 1', 'anne', 1), "
                     "('Piano 2', 'Anne\r\nAnnette', 1)"));

  ASSERT_TRUE(DeleteUser(*module_, "Anne"));
  EXPECT_EQ(Value("SELECT count(*) FROM VocarUser WHERE \"Prénom\" = 'Anne'").toInt(), 0);
  // Of three results the two under "Anne" and "ANNE" are gone. A count of 2 would mean that the
  // letter case was taken into account.
  EXPECT_EQ(Value("SELECT count(*) FROM VocarData").toInt(), 1);
  EXPECT_EQ(Value("SELECT Utilisateur FROM VocarData").toString(), "Annette");
  // Its curriculum loses it (and is no longer in use); another curriculum is left alone.
  EXPECT_EQ(Value("SELECT Users FROM ShemasDirector WHERE Nom = 'Piano 1'", {}, module_->SchemaBase()).toString(), "");
  EXPECT_FALSE(Value("SELECT Locked FROM ShemasDirector WHERE Nom = 'Piano 1'", {}, module_->SchemaBase()).toBool());
  EXPECT_TRUE(Value("SELECT Locked FROM ShemasDirector WHERE Nom = 'Piano 2'", {}, module_->SchemaBase()).toBool());
  EXPECT_TRUE(UsersLock().startsWith("free"));

  // A name that is only a prefix of a stored one deletes nothing.
  EXPECT_FALSE(DeleteUser(*module_, "Annet"));
  EXPECT_EQ(Value("SELECT count(*) FROM VocarData").toInt(), 1);
  EXPECT_EQ(Value("SELECT count(*) FROM VocarUser").toInt(), 1);
}

TEST_F(LoginRules, FieldWritesFindTheExactRowAndRefuseWhenItIsGone) {
  AddUser("Anne");
  AddUser("Annette");
  // The code is read while the row exists, as it is needed after the deletion to show that it no
  // longer matches.
  const uint16_t anne = static_cast<uint16_t>(UserField("Anne", "Code").toUInt());
  ASSERT_TRUE(WriteUserFields(*module_, "Anne", anne, {{"TimeLimited", true}, {"TimeLimitation", TimeText(QTime(1, 30))}}));
  EXPECT_TRUE(UserField("Anne", "TimeLimited").toBool());
  EXPECT_EQ(UserField("Anne", "TimeLimitation").toString(), "01:30:00.000");
  EXPECT_TRUE(UsersLock().startsWith("free"));

  // Anne is deleted from another computer: her progress never lands on Annette.
  Exec("DELETE FROM VocarUser WHERE \"Prénom\" = 'Anne'");
  // Annette's row begins with the same letters and is the one a search by prefix would hit.
  EXPECT_FALSE(WriteUserFields(*module_, "Anne", anne, {{"Evolution", true}}));
  EXPECT_FALSE(WriteUserFields(*module_, "Ann", 0, {{"Evolution", true}}));
  // Re-created with another code: the old code does not match either.
  Exec("INSERT INTO VocarUser (\"Prénom\") VALUES ('Anne')");
  EXPECT_FALSE(WriteUserFields(*module_, "Anne", anne, {{"Evolution", true}}));
  // None of the three refused writes reached a row, not even the new Anne's.
  EXPECT_EQ(Value("SELECT count(*) FROM VocarUser WHERE Evolution").toInt(), 0);
  EXPECT_TRUE(UsersLock().startsWith("free"));
}

TEST_F(LoginRules, AUsersLockHeldByAnotherComputerStopsTheWriteWhenTheUserGivesUp) {
  AddUser("Anne");
  QFile lock(base_ + "/NetDir/Vcusersdb.jlk");
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  lock.write("ljqzn31\r\nPC2\r\n");
  lock.close();
  // The answer has to be queued before the write, because the question comes up while that call is
  // still running.
  testing::Dialogs().QueueAnswer(mrCancel);  // stop waiting
  EXPECT_FALSE(WriteUserFields(*module_, "Anne", 0, {{"Evolution", true}}));
  EXPECT_FALSE(UserField("Anne", "Evolution").toBool());
  // Giving up leaves the other computer's lock byte for byte: it is neither taken over nor freed.
  EXPECT_EQ(UsersLock(), QByteArray("ljqzn31\r\nPC2\r\n"));
}

// ---------------------------------------------------------------- supervisor password

class SupervisorPassword : public ::testing::Test {
protected:
  void SetUp() override { testing::Dialogs().Clear(); }
  // An absent key and an absent value both give nullopt, which is not the same as a stored empty
  // text. Opening the key for reading only keeps a mere look from creating it.
  std::optional<QString> Stored(const char* value) {
    TRegistry reg(RegistryRoot::LocalMachine);
    if (!reg.OpenKeyReadOnly(SuiteMachineKey())) return std::nullopt;
    return reg.ReadString(value);
  }
  // Writes the text as it is, past the hashing of StoreSupervisorPassword, to set up what an
  // earlier installation may have left.
  void Store(const char* value, const QString& text) {
    TRegistry reg(RegistryRoot::LocalMachine);
    ASSERT_TRUE(reg.OpenKey(SuiteMachineKey(), true));
    ASSERT_TRUE(reg.WriteString(value, text));
  }
  // Searches the whole hive file with both sides in lower case, so a clear password is found under
  // whatever value and in whatever letter case it was written.
  bool HiveHolds(const QByteArray& text) {
    return FileBytes(RegistryHiveFile(RegistryRoot::LocalMachine)).toLower().contains(text.toLower());
  }
};

TEST_F(SupervisorPassword, TheDefaultIsWrittenHashedOnFirstNeedAndCheckedIgnoringCase) {
  // The absence is checked first, as the very next check writes the default.
  EXPECT_FALSE(Stored(kDefaultPasswordValue));
  EXPECT_TRUE(CheckSupervisorPassword("kestrivol"));
  const std::optional<QString> def = Stored(kDefaultPasswordValue);
  ASSERT_TRUE(def);
  EXPECT_TRUE(IsPasswordHash(*def));
  // The default has a value of its own: writing it does not count as setting a supervisor
  // password.
  EXPECT_FALSE(Stored(kSupervisorPasswordValue));
  EXPECT_FALSE(HiveHolds("kestrivol"));
  // This second check runs against the hash just stored, and still ignores letter case.
  EXPECT_TRUE(CheckSupervisorPassword("KestriVOL"));
  // No password set no longer lets any text through.
  for (const char* wrong : {"", "x", "BlankEntry", "kestrivo"}) EXPECT_FALSE(CheckSupervisorPassword(wrong)) << wrong;
  EXPECT_TRUE(SupervisorPasswordIsDefault());
}

TEST_F(SupervisorPassword, ANewPasswordIsStoredHashedAndIsNoLongerTheDefault) {
  ASSERT_TRUE(StoreSupervisorPassword(QString::fromUtf8("Clé du Prof")));
  ASSERT_TRUE(Stored(kSupervisorPasswordValue));
  EXPECT_TRUE(IsPasswordHash(*Stored(kSupervisorPasswordValue)));
  // Only the unaccented end of the password is searched for, so the encoding of its é in the hive
  // does not matter.
  EXPECT_FALSE(HiveHolds("prof"));
  EXPECT_TRUE(CheckSupervisorPassword(QString::fromUtf8("CLÉ DU PROF")));
  // Once a password is set, the default stops working beside it.
  EXPECT_FALSE(CheckSupervisorPassword("kestrivol"));
  EXPECT_FALSE(SupervisorPasswordIsDefault());
  // An entry of blanks alone is refused rather than stored.
  EXPECT_FALSE(StoreSupervisorPassword("   "));
}

TEST_F(SupervisorPassword, AClearPasswordOfAnOlderInstallationIsAcceptedOnceThenKeptHashed) {
  Store(kSupervisorPasswordValue, "Solfege");
  // A wrong entry comes first: only the right one may turn the clear text into a hash.
  EXPECT_FALSE(CheckSupervisorPassword("solfeg"));
  EXPECT_TRUE(CheckSupervisorPassword("SOLFEGE"));
  EXPECT_TRUE(IsPasswordHash(*Stored(kSupervisorPasswordValue)));
  // The same password passes again, this time against the hash.
  EXPECT_TRUE(CheckSupervisorPassword("solfege"));
  // An empty value is no password at all: the default applies.
  Store(kSupervisorPasswordValue, "");
  EXPECT_FALSE(CheckSupervisorPassword(""));
  EXPECT_TRUE(CheckSupervisorPassword("kestrivol"));
  // The marker in other letter case is an ordinary password.
  Store(kSupervisorPasswordValue, "blankentry");
  EXPECT_FALSE(CheckSupervisorPassword(""));
  EXPECT_FALSE(CheckSupervisorPassword("other"));
  EXPECT_TRUE(CheckSupervisorPassword("BLANKENTRY"));
}

TEST_F(SupervisorPassword, TheMarkerSwitchesProtectionOffOnlyForAnEmptyEntry) {
  // Clearing writes a marker instead of removing the value, because an absent value would bring
  // the default back.
  ASSERT_TRUE(ClearSupervisorPassword());
  EXPECT_EQ(Stored(kSupervisorPasswordValue), QString("BlankEntry"));
  EXPECT_TRUE(CheckSupervisorPassword(""));
  EXPECT_FALSE(CheckSupervisorPassword("anything"));
  EXPECT_FALSE(CheckSupervisorPassword("kestrivol"));
  // Protection switched off is a choice of its own, so the default is not reported as in use.
  EXPECT_FALSE(SupervisorPasswordIsDefault());
}

}  // namespace
}  // namespace vocaris
