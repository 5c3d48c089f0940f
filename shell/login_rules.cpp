/*
 * Provides the name rules, pupil-row operations and supervisor password handling that the login
 * window calls. A write to a pupil's row builds a TUsersLockScope, looks the row up again under
 * the lock, then goes through Table_User; the scope ends with that table closed, so a caller that
 * needs it must open it again. Names are compared in two ways: exactly when a row is read or
 * written, and folded when searching, testing for duplicates or matching curriculum and result
 * entries. The supervisor password lives in the machine key: checks start from
 * StoredSupervisorPassword, and new values pass through StoreSupervisorPasswordValue, which tests
 * their form and reads them back.
 */
#include "shell/login_rules.h"

#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

#include "dbstructure/passwords.h"
#include "dbstructure/schema.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "foundation/param_records.h"
#include "platform/elevation.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "shell/base_dir.h"
#include "shell/data_module.h"

namespace vocaris {

namespace {

const QString kPrenom = QStringLiteral("Prénom");

QString Folded(const QString& text) { return FoldName(text); }

// The users table is closed, the users lock taken, and the table opened with
// the lock held by this caller; the close at the end releases the lock.
class TUsersLockScope {
public:
  explicit TUsersLockScope(TDataModule1& module) : module_(module) {
    module_.UsersLockByCaller = true;
    module_.Table_User.Close();
    module_.UsersLockByCaller = false;
    taken_ = TakeUsersLockFile(QLatin1String(kUsersLock));
    module_.UsersLockByCaller = true;
    // The table is opened even when the lock was not obtained, so the caller must test Taken()
    // before it writes.
    module_.Table_User.Open();
  }
  // Leaves the flag false and the table closed, whatever they were before the scope began. The
  // login window therefore reopens Table_User after each write it asks for.
  ~TUsersLockScope() {
    module_.UsersLockByCaller = false;
    module_.Table_User.Close();
    // Released only by the scope that took it: a lock file held by another program must stay.
    if (taken_) ReleaseLockFile(QLatin1String(kUsersLock));
  }
  bool Taken() const { return taken_; }

private:
  TDataModule1& module_;
  bool taken_ = false;
};

// A `code` of 0 means the code is not known and the name alone decides. A failed query gives false
// just as a missing row does, so callers refuse the write in both cases.
bool RowExists(QSqlDatabase db, const QString& name, uint16_t code) {
  QSqlQuery q(db);
  q.prepare(code != 0 ? QStringLiteral("SELECT 1 FROM VocarUser WHERE \"Prénom\" = ? AND Code = ?")
                      : QStringLiteral("SELECT 1 FROM VocarUser WHERE \"Prénom\" = ?"));
  q.addBindValue(name);
  if (code != 0) q.addBindValue(static_cast<int>(code));
  return q.exec() && q.next();
}

// Leaves the code out under the same condition as RowExists, so that an update aims at the row
// that was just tested.
QVariantMap RowKey(const QString& name, uint16_t code) {
  QVariantMap key{{kPrenom, name}};
  if (code != 0) key.insert(QStringLiteral("Code"), static_cast<int>(code));
  return key;
}

// Blank lines inside the text are kept and those at the end dropped: "A\r\nB\r\n" splits into "A",
// "B" and "", and gives "A", "B". An empty text gives an empty list, which LeaveCurriculum relies
// on to see that nobody is left.
QStringList SplitLines(const QString& text) {
  QString t = text;
  // The pair goes first; replacing single "\r" first would turn each "\r\n" into two line ends and
  // add empty entries.
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = t.split(QLatin1Char('\n'));
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// Whether the key opened is not reported here; a caller that must know asks HasCurrentKey() on the
// result.
TRegistry MachineKey(bool write) {
  TRegistry reg(RegistryRoot::LocalMachine);
  if (write)
    reg.OpenKey(SuiteMachineKey(), true);
  else
    reg.OpenKeyReadOnly(SuiteMachineKey());
  return reg;
}

// The supervisor password ignores letter case: the hash is made of the folded text.
QString SupervisorFold(const QString& text) { return text.toCaseFolded(); }

}  // namespace

// ---------------------------------------------------------------- names

QString RemoveBlanks(const QString& text) {
  QString out = text;
  // Only the ordinary space goes; tabs and no-break spaces stay in the name.
  out.remove(QLatin1Char(' '));
  return out;
}

bool SameUserName(const QString& a, const QString& b) {
  auto plain = [](const QString& s) {
    // Folding comes before the accents are replaced because only the small letters are listed
    // below. "Zoé L" and "ZOE l" both become "zoel"; an "ë" is not in the list and stays distinct.
    QString t = Folded(RemoveBlanks(s));
    for (const char16_t e : {u'é', u'è', u'ê'}) t.replace(QChar(e), QLatin1Char('e'));
    t.replace(QChar(u'ô'), QLatin1Char('o'));
    return t;
  };
  return plain(a) == plain(b);
}

QString SessionDisplayName(const QString& stored) {
  // The activity's name as its button, the session report and the explorer
  // give it.
  if (stored.startsWith(QLatin1String("Lecture in"))) return GetMessageText(603);
  // Compared whole, as "Cantabo" is below: other stored names begin with the same word and have
  // texts of their own.
  if (stored == QLatin1String("Lecture")) return GetMessageText(374);
  if (stored == QStringLiteral("Lecture chantée")) return GetMessageText(754);
  if (stored.startsWith(QLatin1String("Justavo"))) return GetMessageText(1124);
  if (stored == QLatin1String("Spanivo")) return GetMessageText(1125);
  if (stored.startsWith(QLatin1String("Inter_Sens"))) return GetMessageText(605);
  if (stored == QLatin1String("Cantabo")) return GetMessageText(1126);
  if (stored == QLatin1String("Cantabo vocal")) return GetMessageText(754);
  if (stored == QLatin1String("Cantabo instr")) return GetMessageText(603);
  // The number in the name picks the text: "Cantabo 2" gives 1126 + 2 = 1128.
  for (int v = 1; v <= 4; ++v)
    if (stored.startsWith(QStringLiteral("Cantabo %1").arg(v))) return GetMessageText(1126 + v);
  if (stored.startsWith(QStringLiteral("Dictée Ryt"))) return GetMessageText(1132);
  if (stored.startsWith(QLatin1String("Lecture Ry"))) return GetMessageText(1133);
  return QString();
}

QStringList UserNames(QSqlDatabase db) {
  QStringList names;
  QSqlQuery q(db);
  // Code settles the order of names the collation holds equal, so that browsing by index stays
  // steady from one reload to the next.
  q.prepare(QStringLiteral("SELECT \"Prénom\" FROM VocarUser ORDER BY \"Prénom\" COLLATE %1, Code")
                .arg(QLatin1String(kNoCaseCollation)));
  if (q.exec())
    while (q.next()) names << q.value(0).toString();
  return names;
}

// An empty prefix matches the first name, since every text starts with the empty one; only an
// empty list then gives -1.
int FindNameByPrefix(const QStringList& names, const QString& prefix, Qt::CaseSensitivity cs) {
  const QString p = cs == Qt::CaseInsensitive ? Folded(prefix) : prefix;
  for (int i = 0; i < names.size(); ++i) {
    const QString n = cs == Qt::CaseInsensitive ? Folded(names[i]) : names[i];
    if (n.startsWith(p)) return i;
  }
  return -1;
}

int FindUserForTyping(const QStringList& names, const QString& typed) {
  // Blanks are removed from the typed text but not from the stored names, so a name with a blank
  // inside may be missed here and found by the loop below.
  int found = FindNameByPrefix(names, RemoveBlanks(typed), Qt::CaseInsensitive);
  if (found >= 0) return found;
  // No name begins with it: step the last letter down to the nearest name below.
  QString text = typed;
  while (text.startsWith(QLatin1Char(' '))) text.remove(0, 1);
  text = text.toLower();
  while (!text.isEmpty()) {
    // The first pass tries the text with its inner blanks still in place: "jean p" finds "Jean
    // Paul" here, where "jeanp" could not.
    found = FindNameByPrefix(names, text, Qt::CaseInsensitive);
    if (found >= 0) return found;
    const QChar last = text.back();
    // Only the last letter ever moves. With "Alba" and "Bruno" stored, "bz" steps through "by",
    // "bx" and so on to "br" and gives index 1; "zz" runs out below "za" and gives -1. A text
    // ending in a digit stops at once, as digits lie below 97 ("a").
    if (last.unicode() < 97) break;
    text.back() = QChar(last.unicode() - 1);
  }
  return -1;
}

bool IsDuplicateUserName(const QStringList& names, const QString& typed) {
  // With "Martine" stored, "Martin" is refused, while a stored "Martin" does not bar "Martine".
  // The login window's check while typing uses SameUserName alone, so a name it lets through can
  // still come back from CreateUser as Duplicate.
  if (FindNameByPrefix(names, typed, Qt::CaseSensitive) >= 0) return true;
  return std::any_of(names.cbegin(), names.cend(), [&](const QString& n) { return SameUserName(n, typed); });
}

bool HasForbiddenNamePart(const QString& name) { return name.contains(QLatin1String(kActiveUserSeparator)); }

// ---------------------------------------------------------------- rows

std::optional<TUserRow> ReadUserRow(QSqlDatabase db, const QString& exactName) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT * FROM VocarUser WHERE \"Prénom\" = ?"));
  q.addBindValue(exactName);
  // A failed query and a missing row look the same to the caller: no value.
  if (!q.exec() || !q.next()) return std::nullopt;
  const QSqlRecord r = q.record();
  TUserRow row;
  row.Code = static_cast<uint16_t>(r.value(QStringLiteral("Code")).toUInt());
  row.Name = r.value(kPrenom).toString();
  row.Schema = r.value(QStringLiteral("Schema")).toString();
  row.CurrentCycle = r.value(QStringLiteral("CurrentCycle")).toString();
  row.PassWord = r.value(QStringLiteral("PassWord")).toString();
  row.Evolution = r.value(QStringLiteral("Evolution")).toBool();
  row.TimeLimited = r.value(QStringLiteral("TimeLimited")).toBool();
  // A missing or unreadable time becomes an invalid QTime; the login window then shows 00:15:00 in
  // its place.
  row.TimeLimitation = QTime::fromString(r.value(QStringLiteral("TimeLimitation")).toString(), Qt::ISODateWithMs);
  row.LastSession = r.value(QStringLiteral("Last Session")).toString();
  row.LastDate = QDateTime::fromString(r.value(QStringLiteral("Last date")).toString(), Qt::ISODateWithMs);
  row.LastScore = r.value(QStringLiteral("Last score")).toInt();
  return row;
}

// ReadUserRow parses this text back with Qt::ISODateWithMs, so the two forms must stay in step. A
// quarter of an hour is written "00:15:00.000".
QString TimeText(const QTime& time) { return time.toString(QStringLiteral("HH:mm:ss.zzz")); }

TCreateUserResult CreateUser(TDataModule1& module, const QString& name, const QString& password) {
  // The login window's field holds as much as "Prénom": every caller gets the same limit.
  // Counted in letters as the pupil sees them; a broken character (half of
  // one outside the basic plane) is never stored.
  if (HasForbiddenNamePart(name) || LetterCount(name) > kLongestUserName || !name.isValidUtf16())
    return TCreateUserResult::ForbiddenName;
  {
    TUsersLockScope lock(module);
    if (!lock.Taken()) return TCreateUserResult::Failed;
    // Checked again under the lock: another computer may have created it meanwhile.
    if (IsDuplicateUserName(UserNames(module.Base()), name)) return TCreateUserResult::Duplicate;
    QVariantMap row{{kPrenom, name},
                    {QStringLiteral("Tuteur"), QStringLiteral("0")},
                    {QStringLiteral("DateEnter"), QDateTime::currentDateTime()},
                    {QStringLiteral("TimeLimitation"), TimeText(QTime(0, 15))}};
    // Without a password the field is left out. The hash of an empty text would not be empty, and
    // the login window would take it for a password to ask for.
    if (!password.isEmpty()) {
      // A protection asked for and not obtained creates nothing.
      const QString hash = HashPassword(password);
      if (hash.isEmpty()) return TCreateUserResult::Failed;
      row.insert(QStringLiteral("PassWord"), hash);
    }
    if (!module.Table_User.Insert(row)) return TCreateUserResult::Failed;
  }
  // Called after the block because it builds a lock scope of its own; nested in the first, its end
  // would close the table and clear the flag while the outer scope was still in use. Its result
  // does not change the answer, since the row already exists.
  InitNewUserSettings(module, name);
  return TCreateUserResult::Created;
}

// The registry is read before the lock is taken, so the lock is held just for the row test and the
// update. A record that is missing keeps its default contents, which are encoded and written all
// the same with their "Parm2Valide" flag false.
bool InitNewUserSettings(TDataModule1& module, const QString& name) {
  int instrument = 1;
  TIntonationMelodyParams intonation, melody;
  bool intonationRead = false, melodyRead = false;
  TRegistry reg(RegistryRoot::CurrentUser);
  if (reg.OpenKeyReadOnly(QStringLiteral("Software\\Vocaris"))) {
    instrument = reg.ReadInteger(QStringLiteral("Instrument")).value_or(1);
    auto readRecord = [](const QString& key, TIntonationMelodyParams& record) {
      TRegistry sub(RegistryRoot::CurrentUser);
      if (!sub.OpenKeyReadOnly(key)) return false;
      const std::optional<QByteArray> bytes = sub.ReadBinaryData(QStringLiteral("Param4"));
      // The size must match exactly: the copy below writes into an array of fixed size, which a
      // longer value would overrun and a shorter one would fill only in part.
      if (!bytes || bytes->size() != static_cast<int>(record.Bytes.size())) return false;
      std::copy(bytes->cbegin(), bytes->cend(), record.Bytes.begin());
      return true;
    };
    intonationRead = readRecord(QStringLiteral("Software\\Vocaris\\Justavo"), intonation);
    melodyRead = readRecord(QStringLiteral("Software\\Vocaris\\Cantabo"), melody);
  }
  TUsersLockScope lock(module);
  // Code 0: CreateUser hands over the name without a code, so the row is found by name alone.
  if (!lock.Taken() || !RowExists(module.Base(), name, 0)) return false;
  return module.Table_User.Update(
      RowKey(name, 0),
      {{QStringLiteral("Instrument"), instrument},
       {QStringLiteral("InterParmvalide"), false},
       {QStringLiteral("IntonParmValide"), false},
       {QStringLiteral("JustavoParam"), FixedBytes(EncodeIntonationParams(intonation).toLatin1(), 32)},
       {QStringLiteral("IntonParm2Valide"), intonationRead},
       {QStringLiteral("CantaboParam"), FixedBytes(EncodeMelodyParams(melody).toLatin1(), 43)},
       {QStringLiteral("MeloParm2Valide"), melodyRead},
       {QStringLiteral("MeloParmvalide"), false}});
}

bool LeaveCurriculum(TDataModule1& module, const QString& name, const QString& schema) {
  if (schema.isEmpty()) return false;
  QString stored, users;
  {
    QSqlQuery q(module.SchemaBase());
    q.prepare(QStringLiteral("SELECT Nom, Users FROM ShemasDirector"));
    if (!q.exec()) return false;
    while (q.next())
      if (Folded(q.value(0).toString()) == Folded(schema)) {
        // The spelling in the base is kept as the key for the update, since `schema` may differ
        // from it in letter case.
        stored = q.value(0).toString();
        users = q.value(1).toString();
        break;
      }
  }
  if (stored.isEmpty()) return false;
  QStringList list = SplitLines(users);
  // Each line that folds to the same name goes, not just the first: "A", "B", "a" without "a"
  // leaves "B".
  list.erase(std::remove_if(list.begin(), list.end(), [&](const QString& u) { return Folded(u) == Folded(name); }),
             list.end());
  QVariantMap values{{QStringLiteral("Users"), list.join(QLatin1String("\r\n"))}};
  // `Locked` is left out of the update while another pupil remains, so its stored value stays.
  if (list.isEmpty()) values.insert(QStringLiteral("Locked"), false);
  return module.Table_Schema.Update({{QStringLiteral("Nom"), stored}}, values);
}

bool DeleteUser(TDataModule1& module, const QString& name) {
  TUsersLockScope lock(module);
  if (!lock.Taken()) return false;
  // Read before anything is deleted: the row supplies the curriculum to leave and the code for the
  // final key.
  const std::optional<TUserRow> row = ReadUserRow(module.Base(), name);
  if (!row) return false;
  // The results, under the results lock; a result row may spell the name in
  // another letter case.
  QStringList spellings;
  {
    QSqlQuery q(module.Base());
    // The spellings are gathered first and the query ended before any row is removed, so the
    // deletion does not change a result still being read.
    q.prepare(QStringLiteral("SELECT DISTINCT Utilisateur FROM VocarData"));
    if (q.exec())
      while (q.next())
        if (Folded(q.value(0).toString()) == Folded(name)) spellings << q.value(0).toString();
  }
  for (const QString& spelled : spellings) module.Table_Data.Remove({{QStringLiteral("Utilisateur"), spelled}});
  module.Table_Data.Close();
  if (!row->Schema.isEmpty()) LeaveCurriculum(module, name, row->Schema);
  // The pupil's row goes last: if an earlier step is interrupted, the row is still there and the
  // deletion can be asked for again. The result tells of this removal alone.
  return module.Table_User.Remove(RowKey(row->Name, row->Code));
}

bool WriteUserFields(TDataModule1& module, const QString& name, uint16_t code, const QVariantMap& values) {
  if (name.isEmpty()) return false;
  TUsersLockScope lock(module);
  // The login window passes the code it read with the row, so a profile deleted meanwhile and
  // created again under the same name with another code is not written to.
  if (!lock.Taken() || !RowExists(module.Base(), name, code)) return false;
  return module.Table_User.Update(RowKey(name, code), values);
}

// ---------------------------------------------------------------- supervisor password

QString StoredSupervisorPassword() {
  {
    // Looks for a non-empty `Password`, then for a `DefaultPassword` in hash form, and otherwise
    // makes the default's hash anew. The block ends the read-only use of the key before it is
    // opened for writing.
    const TRegistry reg = MachineKey(false);
    // An empty value counts as none: it would lock the supervisor out.
    if (reg.HasCurrentKey())
      if (const std::optional<QString> stored = reg.ReadString(QLatin1String(kSupervisorPasswordValue)))
        if (!stored->isEmpty()) return *stored;
    if (reg.HasCurrentKey())
      if (const std::optional<QString> def = reg.ReadString(QLatin1String(kDefaultPasswordValue)))
        if (IsPasswordHash(*def)) return *def;
  }
  // The default is hashed without folding, although CheckSupervisorPassword folds what was typed.
  // The two agree because the constant is already in small letters; a capital in it would make
  // every entry fail. If the key cannot be written, the fresh hash is still returned.
  const QString hash = HashPassword(QLatin1String(kDefaultSupervisorPassword));
  TRegistry reg = MachineKey(true);
  if (reg.HasCurrentKey()) reg.WriteString(QLatin1String(kDefaultPasswordValue), hash);
  return hash;
}

bool CheckSupervisorPassword(const QString& typed) {
  const QString stored = StoredSupervisorPassword();
  // Tested before the other forms, because the marker is not a hash and would otherwise be
  // compared as a password in the clear.
  if (stored == QLatin1String(kBlankPasswordEntry)) return typed.isEmpty();
  // Empty only when the default could not be hashed; nothing is accepted then.
  if (stored.isEmpty()) return false;
  if (IsPasswordHash(stored)) return CheckPassword(SupervisorFold(typed), stored);
  // Left in the clear by an older installation: compared as it always was, then hashed.
  if (typed.isEmpty() || QString::compare(typed, stored, Qt::CaseInsensitive) != 0) return false;
  // The stored text is passed on rather than the typed one; both fold to the same hash input. The
  // outcome is not looked at, as the entry was right either way.
  StoreSupervisorPassword(stored);
  return true;
}

bool SupervisorPasswordIsDefault() {
  const QString stored = StoredSupervisorPassword();
  if (stored == QLatin1String(kBlankPasswordEntry) || stored.isEmpty()) return false;
  const QString def = QLatin1String(kDefaultSupervisorPassword);
  // Tests the password itself, not which registry value it came from, so a supervisor who chose
  // the default again is also told so.
  if (IsPasswordHash(stored)) return CheckPassword(def, stored);
  return QString::compare(def, stored, Qt::CaseInsensitive) == 0;
}

QString DefaultPasswordWarning() {
  return InterfaceLanguage == 1
             ? QStringLiteral("The supervisor password is still the installation's default, which anyone can "
                              "read in the documentation.\rPlease choose a new one now.")
             : QStringLiteral("Le mot de passe du superviseur est encore celui de l'installation, que chacun peut "
                              "lire dans sa documentation.\rChoisissez-en un nouveau dès maintenant.");
}

bool StoreSupervisorPassword(const QString& password) {
  // Blanks alone are refused, but the password is hashed untrimmed: blanks before or after other
  // characters count.
  if (password.trimmed().isEmpty()) return false;
  const QString hash = SupervisorPasswordValueOf(password);
  if (hash.isEmpty() || !StoreSupervisorPasswordValue(hash)) return false;
  const TRegistry check = MachineKey(false);
  const std::optional<QString> back = check.ReadString(QLatin1String(kSupervisorPasswordValue));
  // The value's text was already compared when it was written; this checks that the password,
  // folded as at login, really opens it.
  return back && CheckPassword(SupervisorFold(password), *back);
}

QString SupervisorPasswordValueOf(const QString& password) {
  if (password.trimmed().isEmpty()) return QString();
  return HashPassword(SupervisorFold(password));
}

bool IsSupervisorPasswordValue(const QString& value) {
  if (value == QLatin1String(kBlankPasswordEntry)) return true;
  // $argon2id$v=19$m=<kib>,t=<passes>,p=<lanes>$<salt>$<hash>, unpadded base64.
  static const QRegularExpression form(QStringLiteral(
      "^\\$argon2id\\$v=19\\$m=[0-9]{1,8},t=[0-9]{1,4},p=[0-9]{1,3}\\$[A-Za-z0-9+/]{11,88}\\$[A-Za-z0-9+/]{22,172}$"));
  // The length limit is tighter than the pattern: with every part at its longest the pattern would
  // allow 300 characters.
  return value.size() <= 256 && form.match(value).hasMatch();
}

bool StoreSupervisorPasswordValue(const QString& value) {
  if (!IsSupervisorPasswordValue(value)) return false;
  TRegistry reg = MachineKey(true);
  if (!reg.HasCurrentKey() || !reg.WriteString(QLatin1String(kSupervisorPasswordValue), value)) return false;
  const TRegistry check = MachineKey(false);
  // Read through a newly opened key. A value that is absent compares unequal, so a lost write
  // gives false.
  return check.ReadString(QLatin1String(kSupervisorPasswordValue)) == value;
}

namespace {
// Empty until a test sets it, and an empty function means that pkexec is used. It lasts as long as
// the program, so a test must set an empty one to get the normal path back.
TSupervisorElevation& Elevation() {
  static TSupervisorElevation elevation;
  return elevation;
}
}  // namespace

void SetSupervisorElevationForTesting(TSupervisorElevation elevation) { Elevation() = std::move(elevation); }

QString SupervisorPasswordHelperPath() { return ProgramFile(QStringLiteral("VocarisSupervisorPassword")); }

int StoreSupervisorPasswordThroughSystem(const QString& value) {
  // Refused before any rights are asked for, so the administrator is not troubled for a value that
  // would not be stored.
  if (!IsSupervisorPasswordValue(value)) return 1;
  const QString helper = SupervisorPasswordHelperPath();
  if (Elevation()) return Elevation()(helper, value);
  // The accepted forms hold only ASCII characters, so the conversion to Latin-1 loses nothing.
  return RunThroughPkexec(helper, {}, value.toLatin1() + '\n');
}

// A marker rather than an empty value: StoredSupervisorPassword counts an empty one as none and
// would bring the default password back.
bool ClearSupervisorPassword() { return StoreSupervisorPasswordValue(QLatin1String(kBlankPasswordEntry)); }

QString LoginText(TLoginText which) {
  const bool en = InterfaceLanguage == 1;
  switch (which) {
    case TLoginText::ConfirmNoSupervisorPassword:
      return en ? QStringLiteral("Remove the supervisor password?\rAnyone will then be able to delete profiles.")
                : QStringLiteral("Supprimer le mot de passe du superviseur ?\rToute personne pourra alors effacer des "
                                 "dossiers.");
    case TLoginText::ChangeSupervisorPassword:
      return en ? QStringLiteral("Change the supervisor password") : QStringLiteral("Changer le mot de passe du superviseur");
    case TLoginText::SupervisorPasswordChanged:
      return en ? QStringLiteral("The supervisor password has been changed.")
                : QStringLiteral("Le mot de passe du superviseur a été changé.");
    case TLoginText::BrowseProfiles:
      return en ? QStringLiteral("Browse the profiles") : QStringLiteral("Consulter les dossiers");
    case TLoginText::SupervisorPasswordNoAgent:
      return en ? QStringLiteral("The password was not changed.\rWriting this setting to the computer's settings "
                                 "requires its administrator's rights, but the system could not ask for them: no "
                                 "authentication agent runs in this session.\rTo change it, the computer's "
                                 "administrator can type in a terminal:\rsudo Netstall --complete "
                                 "--supervisor-password")
                : QStringLiteral("Le mot de passe n'a pas été modifié.\rL'écriture de ce réglage dans les réglages "
                                 "de l'ordinateur demande les droits de son administrateur, mais le système n'a pas "
                                 "pu les demander : aucun agent d'authentification ne tourne dans cette session.\r"
                                 "Pour le changer, l'administrateur de l'ordinateur peut taper dans un terminal :\r"
                                 "sudo Netstall --complete --supervisor-password");
  }
  // Each of the five texts returns above; this serves only a value outside the enumeration.
  // Without a default case, the compiler can warn when a new text is left out of the switch.
  return QString();
}

}  // namespace vocaris
