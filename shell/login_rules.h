#pragma once
// The rules behind the login window, without a window: how names are compared
// and searched, what a new pupil's row gets, how a pupil and the pupil's
// results are deleted, how single fields of a pupil's row are written, and the
// supervisor password kept (hashed) in the machine settings.
//
// Every write finds the pupil's row by its exact name (and code, when known)
// and refuses when the row is not there, so a vanished row never leads to
// writing another pupil's data. Writes to VocarUser run under the users lock.

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <QStringList>
#include <QTime>
#include <QVariantMap>
#include <cstdint>
#include <optional>

namespace vocaris {

class TDataModule1;

// ---------------------------------------------------------------- names

// Deletes every blank.
QString RemoveBlanks(const QString& text);
// Equal for the duplicate test: blanks removed, letter case folded as the
// databases' name collation folds it (accented capitals included), then é, è,
// ê read as e and ô as o.
bool SameUserName(const QString& a, const QString& b);
// The message text naming a stored session name ("Spanivo", "Cantabo 2"...),
// empty for an unknown one.
QString SessionDisplayName(const QString& stored);

// The pupils' names in browsing order (letter case ignored).
QStringList UserNames(QSqlDatabase db);
// Index of the first name beginning with `prefix`, or -1.
int FindNameByPrefix(const QStringList& names, const QString& prefix, Qt::CaseSensitivity cs);
// The open-mode search: the first name beginning with the text (blanks
// removed, case ignored); when none does, the nearest name below it, found by
// lowering the text's last letter step by step while it is "a" or above.
// -1 when nothing is found.
int FindUserForTyping(const QStringList& names, const QString& typed);
// Whether a new name may not be created: a stored name begins with it (letter
// case respected), or a stored name is the same under SameUserName.
bool IsDuplicateUserName(const QStringList& names, const QString& typed);
// Whether the name holds the active-users separator, which no name may hold.
bool HasForbiddenNamePart(const QString& name);

// ---------------------------------------------------------------- rows

struct TUserRow {
  uint16_t Code = 0;
  QString Name;
  QString Schema;
  QString CurrentCycle;
  QString PassWord;  // stored form: a hash, or empty for none
  bool Evolution = false;
  bool TimeLimited = false;
  QTime TimeLimitation;
  QString LastSession;
  QDateTime LastDate;
  int LastScore = 0;
};

// The row of exactly this name, or nothing.
std::optional<TUserRow> ReadUserRow(QSqlDatabase db, const QString& exactName);

// The longest a pupil's name may be: the length of "Prénom" in the base.
constexpr int kLongestUserName = 25;

// ForbiddenName: the name holds the active-users separator, is longer than
// kLongestUserName letters (LetterCount) or holds a broken character.
enum class TCreateUserResult { Created, Duplicate, ForbiddenName, Failed };
// Appends a pupil row (Tuteur "0", DateEnter now, TimeLimitation 00:15:00,
// the password hashed when one is given) under the users lock, then gives it
// the settings of InitNewUserSettings.
TCreateUserResult CreateUser(TDataModule1& module, const QString& name, const QString& password);
// Copies the settings the current desktop user made without a login (the
// instrument, the intonation and melody settings records) into the new row.
bool InitNewUserSettings(TDataModule1& module, const QString& name);

// Deletes the pupil's result rows (under the results lock), takes the pupil
// off the pupil's curriculum, and deletes the pupil's row (under the users
// lock). False when the row of exactly this name is not there.
bool DeleteUser(TDataModule1& module, const QString& name);
// Takes `name` off the `Users` list of the curriculum `schema`; `Locked` is
// cleared when the list becomes empty. Nothing is written when the curriculum
// is not found.
bool LeaveCurriculum(TDataModule1& module, const QString& name, const QString& schema);

// Writes fields of the row found by its exact name and, when `code` is not 0,
// its code, under the users lock. False, with nothing written, when that row
// is not there.
bool WriteUserFields(TDataModule1& module, const QString& name, uint16_t code, const QVariantMap& values);
// The stored text of a time of day ("HH:MM:SS.zzz").
QString TimeText(const QTime& time);

// ---------------------------------------------------------------- supervisor password

constexpr const char* kDefaultSupervisorPassword = "kestrivol";
// Stored in `Password` only when the supervisor explicitly removed the
// password: protection is off, and only an empty entry is accepted.
constexpr const char* kBlankPasswordEntry = "BlankEntry";
// Values under the suite's machine key: the supervisor password's hash, and
// the hash of the installation's default password, used while no supervisor
// password was ever set (written on first need).
constexpr const char* kSupervisorPasswordValue = "Password";
constexpr const char* kDefaultPasswordValue = "DefaultPassword";

// What the supervisor check compares with: the stored `Password`, or while
// there is none, the default password's hash (written when missing).
QString StoredSupervisorPassword();
// Letter case is ignored. A password left in the clear by an older
// installation is accepted as before and then stored hashed.
bool CheckSupervisorPassword(const QString& typed);
bool SupervisorPasswordIsDefault();
// Said to the supervisor who has just used the installation's password: it
// is still the default, which anyone may know, and a new one is asked for.
QString DefaultPasswordWarning();
// Stores the hash of the (case-folded) password and reads it back; false when
// the machine settings could not be written.
bool StoreSupervisorPassword(const QString& password);
// Switches the supervisor protection off (the BlankEntry marker).
bool ClearSupervisorPassword();
// The one value a supervisor password may be stored as: a salted Argon2id
// hash of libsodium's form, or the BlankEntry marker. What the elevated
// helper accepts, nothing else.
bool IsSupervisorPasswordValue(const QString& value);
// Writes that value (checked first) and reads it back.
bool StoreSupervisorPasswordValue(const QString& value);
// The value that stores `password` (its case-folded hash).
QString SupervisorPasswordValueOf(const QString& password);

// Where the account may not write the computer's settings (an installed
// computer), the value is written by the suite's small helper
// VocarisSupervisorPassword, run by the system's elevation (pkexec) once the
// computer's administrator has given the password: the value goes on the
// helper's standard input, never on a command line. Its exit status (0
// written; 126 or 127 the rights not given, pkexec's own codes; nothing
// could ask for them: kElevationNoAgent, kElevationNotStarted).
using TSupervisorElevation = std::function<int(const QString& helper, const QString& value)>;
void SetSupervisorElevationForTesting(TSupervisorElevation elevation);
int StoreSupervisorPasswordThroughSystem(const QString& value);
// The helper's place: beside the programs.
QString SupervisorPasswordHelperPath();

// Texts of the login and password windows that the message tables do not
// hold (every number of the tables is taken), in the current interface language.
enum class TLoginText {
  ConfirmNoSupervisorPassword,
  ChangeSupervisorPassword,
  BrowseProfiles,
  SupervisorPasswordNoAgent,
  SupervisorPasswordChanged
};
QString LoginText(TLoginText which);

}  // namespace vocaris
