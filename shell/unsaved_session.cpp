#include "shell/unsaved_session.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QDataStream>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QSqlQuery>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dbstructure/schema.h"
#include "foundation/general_helpers.h"
#include "foundation/message_tables.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/save_file.h"
#include "shell/base_dir.h"
#include "shell/data_module.h"
#include "shell/login_rules.h"
#include "shell/session_report.h"
#include "shell/store_wait.h"

namespace vocaris {

namespace {
const QString kVocarisUserKey = QStringLiteral("Software\\Vocaris");
const QString kKeptValue = QStringLiteral("KeptAtSessionEnd");
const QString kUnsavedValue = QStringLiteral("UnsavedSessions");
}  // namespace

bool AskToSaveUnsavedSession(const TResultat& r) {
  if (r.Saved || r.Answers == 0 || r.UserCode == 0) return false;
  const QString text =
      (InterfaceLanguage == 1 ? QStringLiteral("%1, this session (mark: %2 out of 20) has not been saved yet.\r"
                                               "Do you want to save it?")
                              : QStringLiteral("%1, cette séance (note\u00A0: %2 sur 20) n'est pas encore "
                                               "enregistrée.\rVoulez-vous l'enregistrer\u00A0?"))
          .arg(NameInText(r.UserName))
          .arg(r.Mark);
  return MessageDlg(text, DialogType::Confirmation, DialogButton::Yes | DialogButton::No) == mrYes;
}

namespace {
void NoteSession(QJsonObject note) {
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(kVocarisUserKey, true)) return;
  QJsonArray kept = QJsonDocument::fromJson(reg.ReadString(kKeptValue).value_or(QString()).toUtf8()).array();
  kept.append(note);
  reg.WriteString(kKeptValue, QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact)));
}
}  // namespace

void NoteSessionKeptAtSessionEnd(const QString& pupil, const QString& sessionName, int mark) {
  NoteSession({{QStringLiteral("pupil"), pupil}, {QStringLiteral("session"), sessionName}, {QStringLiteral("mark"), mark}});
}

QStringList TakeSessionsKeptAtSessionEnd(const QString& of) {
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(kVocarisUserKey, false) || !reg.ValueExists(kKeptValue)) return {};
  const QJsonArray kept = QJsonDocument::fromJson(reg.ReadString(kKeptValue).value_or(QString()).toUtf8()).array();
  QJsonArray others;
  QStringList texts;
  const bool english = InterfaceLanguage == 1;
  for (const QJsonValue& v : kept) {
    const QJsonObject o = v.toObject();
    if (!of.isEmpty() && o.value(QStringLiteral("pupil")).toString() != of) {
      others.append(v);
      continue;
    }
    const QString pupil = NameInText(o.value(QStringLiteral("pupil")).toString());
    QString session = SessionDisplayName(o.value(QStringLiteral("session")).toString());
    if (session.isEmpty()) session = o.value(QStringLiteral("session")).toString();
    const int mark = o.value(QStringLiteral("mark")).toInt();
    // A failed store noted by an earlier version, without its row: told only.
    if (o.contains(QStringLiteral("failed"))) {
      QString reason = o.value(QStringLiteral("failed")).toString();
      if (reason == QLatin1String("-")) reason.clear();
      texts << (english ? QStringLiteral("%1, your session %2 (mark: %3 out of 20) could not be saved when the "
                                         "computer's session ended.")
                        : QStringLiteral("%1, votre séance %2 (note\u00A0: %3 sur 20) n'a pas pu être enregistrée "
                                         "à la fermeture de la session de l'ordinateur."))
                       .arg(pupil, QuotedNameInText(session.trimmed()))
                       .arg(mark) +
                   (reason.isEmpty() ? QString() : QLatin1Char('\r') + reason);
      continue;
    }
    texts << (english ? QStringLiteral("%1, your session %2 (mark: %3 out of 20) was saved as it stood when the "
                                       "computer's session ended.")
                      : QStringLiteral("%1, votre séance %2 (note\u00A0: %3 sur 20) a été enregistrée telle quelle "
                                       "à la fermeture de la session de l'ordinateur."))
                 .arg(pupil, QuotedNameInText(session.trimmed()))
                 .arg(mark);
  }
  if (others.isEmpty())
    reg.DeleteValue(kKeptValue);
  else if (others.size() != kept.size())
    reg.WriteString(kKeptValue, QString::fromUtf8(QJsonDocument(others).toJson(QJsonDocument::Compact)));
  return texts;
}

// ---------------------------------------------------------------- kept sessions

namespace {

// The kept sessions live in the user's settings as one value: their maps in
// the toolkit's stream (which keeps a byte array a byte array), after a mark
// and the stream's digest, in base 64. The stream takes a list's length as it
// finds it and makes room for that many items first: stray bytes read as a
// length would have it ask for gigabytes, so only a stream its digest vouches
// for is read. The sessions stored since, to be told to their pupils, are
// kept the same way in a value of their own.
const QByteArray kKeptMark = QByteArrayLiteral("VKS1");
const QString kStoredValue = QStringLiteral("KeptSessionsStored");

QByteArray KeptDigest(const QByteArray& stream) { return QCryptographicHash::hash(stream, QCryptographicHash::Sha256); }

QVariantList ReadKept(const QString& value = kUnsavedValue) {
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(kVocarisUserKey, false)) return {};
  const QByteArray bytes = QByteArray::fromBase64(reg.ReadString(value).value_or(QString()).toLatin1());
  const qsizetype head = kKeptMark.size() + KeptDigest({}).size();
  if (bytes.size() < head || !bytes.startsWith(kKeptMark)) return {};
  const QByteArray stream = bytes.mid(head);
  if (KeptDigest(stream) != bytes.mid(kKeptMark.size(), head - kKeptMark.size())) return {};
  QDataStream in(stream);
  in.setVersion(QDataStream::Qt_6_0);
  QVariantList kept;
  in >> kept;
  return in.status() == QDataStream::Ok ? kept : QVariantList();
}

bool WriteKept(const QVariantList& kept, const QString& value = kUnsavedValue) {
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(kVocarisUserKey, true)) return false;
  if (kept.isEmpty()) return !reg.ValueExists(value) || reg.DeleteValue(value);
  QByteArray stream;
  QDataStream out(&stream, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_6_0);
  out << kept;
  return reg.WriteString(value, QString::fromLatin1((kKeptMark + KeptDigest(stream) + stream).toBase64()));
}

// The base a session is kept for is the one in use when it was kept: a
// start that reaches another (the local base while the network's is out of
// reach) leaves it be.
QVariantMap KeptMap(const TStoredSession& s, const QString& why, bool atDesktopEnd) {
  return {{QStringLiteral("pupil"), s.Pupil},       {QStringLiteral("session"), s.SessionName},
          {QStringLiteral("mark"), s.Mark},         {QStringLiteral("row"), s.Row},
          {QStringLiteral("last"), s.LastSession},  {QStringLiteral("why"), why},
          {QStringLiteral("desktopEnd"), atDesktopEnd}, {QStringLiteral("base"), CurrentBaseDir}};
}

TKeptSession KeptOf(const QVariantMap& m) {
  TKeptSession k{};
  k.Session.Pupil = m.value(QStringLiteral("pupil")).toString();
  k.Session.SessionName = m.value(QStringLiteral("session")).toString();
  k.Session.Mark = m.value(QStringLiteral("mark")).toInt();
  k.Session.Row = m.value(QStringLiteral("row")).toMap();
  k.Session.LastSession = m.value(QStringLiteral("last")).toMap();
  k.Why = m.value(QStringLiteral("why")).toString();
  k.AtDesktopEnd = m.value(QStringLiteral("desktopEnd")).toBool();
  return k;
}

// Two looks at the list are the same session when every field is.
bool SameKept(const QVariant& a, const QVariant& b) { return a.toMap() == b.toMap(); }

// Takes one kept session out of the list as it stands now. False when the
// settings refused the list without it.
bool DropKept(const QVariant& kept) {
  QVariantList now = ReadKept();
  for (qsizetype i = 0; i < now.size(); ++i)
    if (SameKept(now[i], kept)) {
      now.removeAt(i);
      break;
    }
  return WriteKept(now);
}

// Kept sessions this run stored but could not take out of the settings
// afterwards: never stored a second time by this run.
QVariantList g_storedNotDropped;
// Kept sessions the base refused for a cause of their own, with what it
// said: told to their pupil at login while they stay kept.
QList<std::pair<QVariant, QString>> g_refused;

void ForgetRefusal(const QVariant& kept) {
  g_refused.removeIf([&kept](const auto& r) { return r.first == kept; });
}

// The pupil record a session was made for: its code (0 in rows that carry
// none).
qint64 CodeOf(const TKeptSession& k) { return k.Session.Row.value(QStringLiteral("User Code")).toLongLong(); }

// A kept session is stored (or, with `letGo`, let go because its pupil
// record was deleted): its pupil is told at their next login.
void NoteStored(const TKeptSession& k, bool letGo = false) {
  QVariantList stored = ReadKept(kStoredValue);
  QVariantMap note{{QStringLiteral("pupil"), k.Session.Pupil},
                   {QStringLiteral("session"), k.Session.SessionName},
                   {QStringLiteral("mark"), k.Session.Mark},
                   {QStringLiteral("code"), CodeOf(k)}};
  if (letGo) {
    note.insert(QStringLiteral("letGo"), true);
    note.insert(QStringLiteral("day"), k.Session.Row.value(QStringLiteral("DateS")));
  }
  stored.append(note);
  WriteKept(stored, kStoredValue);
}

bool SameFolder(const QString& a, const QString& b) {
  const auto clean = [](const QString& f) {
    const QString canonical = QFileInfo(f).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(f) : canonical;
  };
  return !a.isEmpty() && !b.isEmpty() && clean(a) == clean(b);
}

// What the base in use holds of a kept session before it is stored.
enum class TKeptInBase {
  Unreadable,     // the base could not be read: nothing is tried
  PupilGone,      // its pupil record was deleted from the base it was kept for
  PupilNotHere,   // not here: another base (or one that may be), or the record renamed
  RowHeld,        // the base holds its row, as kept
  OtherRowHeld,   // the base holds another row under its key
  Free
};

// A value read back from the base is the one kept when its bytes are, or its
// text is (numbers come back as another integer type).
bool SameValue(const QVariant& inBase, const QVariant& kept) {
  if (kept.typeId() == QMetaType::QByteArray) return inBase.toByteArray() == kept.toByteArray();
  return inBase.toString() == kept.toString();
}

TKeptInBase InBase(const TKeptSession& k, const QString& keptFor) {
  TDataModuleUse module;
  if (!module->Base().isOpen()) return TKeptInBase::Unreadable;
  const QVariantMap& row = k.Session.Row;
  {
    // The same record, not another of the same name: codes are never reused.
    const qint64 code = CodeOf(k);
    QSqlQuery q(module->Base());
    q.prepare(code != 0 ? QStringLiteral("SELECT 1 FROM \"VocarUser\" WHERE \"Prénom\" = ? AND \"Code\" = ?")
                        : QStringLiteral("SELECT 1 FROM \"VocarUser\" WHERE \"Prénom\" = ?"));
    q.addBindValue(k.Session.Pupil);
    if (code != 0) q.addBindValue(code);
    if (!q.exec()) return TKeptInBase::Unreadable;
    if (!q.next()) {
      if (!SameFolder(keptFor, CurrentBaseDir)) return TKeptInBase::PupilNotHere;
      // A record of that code under another name (renamed since) is not
      // gone: the session waits rather than be let go.
      if (code == 0) return TKeptInBase::PupilGone;
      QSqlQuery renamed(module->Base());
      renamed.prepare(QStringLiteral("SELECT 1 FROM \"VocarUser\" WHERE \"Code\" = ?"));
      renamed.addBindValue(code);
      if (!renamed.exec()) return TKeptInBase::Unreadable;
      return renamed.next() ? TKeptInBase::PupilNotHere : TKeptInBase::PupilGone;
    }
  }
  QStringList columns;
  for (auto it = row.cbegin(); it != row.cend(); ++it) columns << QuoteIdentifier(it.key());
  QSqlQuery q(module->Base());
  q.prepare(QStringLiteral("SELECT %1 FROM \"VocarData\" WHERE \"DateS\" = ? AND \"TimeS\" = ? AND \"Utilisateur\" = ?")
                .arg(columns.join(QLatin1Char(','))));
  q.addBindValue(row.value(QStringLiteral("DateS")));
  q.addBindValue(row.value(QStringLiteral("TimeS")));
  q.addBindValue(row.value(QStringLiteral("Utilisateur")));
  if (!q.exec()) return TKeptInBase::Unreadable;
  if (!q.next()) return TKeptInBase::Free;
  int i = 0;
  for (auto it = row.cbegin(); it != row.cend(); ++it, ++i)
    if (!SameValue(q.value(i), it.value())) return TKeptInBase::OtherRowHeld;
  return TKeptInBase::RowHeld;
}

// The kept session's name as the pupil reads it.
QString KeptSessionName(const QString& name) {
  QString session = SessionDisplayName(name);
  if (session.isEmpty()) session = name;
  return QuotedNameInText(session.trimmed());
}

// The day of a row ("2024-05-13") as a date is written in the interface language.
QString KeptDay(const QVariant& day) {
  const QDate date = QDate::fromString(day.toString(), Qt::ISODate);
  if (!date.isValid()) return day.toString();
  return date.toString(InterfaceLanguage == 1 ? QStringLiteral("M/d/yyyy") : QStringLiteral("dd/MM/yyyy"));
}

// Why the settings did not take the session, with what puts it right where
// that is known, in the interface language.
QString SettingsFaultText(const TSettingsWriteFault& fault) {
  const bool en = InterfaceLanguage == 1;
  const QString path = QDir::toNativeSeparators(fault.Path.isEmpty() ? RegistryHiveFile(RegistryRoot::CurrentUser)
                                                                      : fault.Path);
  switch (fault.Kind) {
    case TSettingsFault::DiskFull:
      return en ? QStringLiteral("the disk that holds your settings is full (%1): free some space on it").arg(path)
                : QStringLiteral("le disque de vos réglages est plein (%1)\u00A0: libérez-y de la place").arg(path);
    case TSettingsFault::NotAFolder:
      return en ? QStringLiteral("%1 is a file where the settings folder should be: move that file elsewhere").arg(path)
                : QStringLiteral("%1 est un fichier, à la place du dossier des réglages\u00A0: déplacez ce fichier "
                                 "ailleurs")
                      .arg(path);
    case TSettingsFault::Locked:
      return en ? QStringLiteral("another program is writing your settings (%1 is held): close that program").arg(path)
                : QStringLiteral("un autre programme écrit vos réglages (%1 est pris)\u00A0: fermez ce programme")
                      .arg(path);
    case TSettingsFault::NotAllowed:
      return en ? QStringLiteral("this account may not write its settings (%1): ask the administrator to give it "
                                 "that right back")
                      .arg(path)
                : QStringLiteral("ce compte ne peut pas écrire ses réglages (%1)\u00A0: demandez à "
                                 "l'administrateur de lui en rendre le droit")
                      .arg(path);
    case TSettingsFault::None:
    case TSettingsFault::Other: break;
  }
  const QString error = fault.Error ? QStringLiteral(": ") + WriteFailureCause(fault.Error) : QString();
  return en ? QStringLiteral("your settings cannot be written (%1%2)").arg(path, error)
            : QStringLiteral("vos réglages ne peuvent pas être écrits (%1%2)").arg(path, error);
}

}  // namespace

TKeepResult KeepUnsavedSession(const TStoredSession& session, const QString& why, bool atDesktopEnd) {
  QVariantList kept = ReadKept();
  kept.append(KeptMap(session, why, atDesktopEnd));
  if (WriteKept(kept)) return {true, QString()};
  return {false, SettingsFaultText(LastSettingsWriteFault())};
}

QList<TKeptSession> KeptUnsavedSessions() {
  QList<TKeptSession> list;
  for (const QVariant& v : ReadKept()) list.append(KeptOf(v.toMap()));
  return list;
}

QString KeptSessionNote() {
  return InterfaceLanguage == 1
             ? QStringLiteral("The session is kept on this computer: it will be saved by itself as soon as the base "
                              "allows it, and you will be told at your next login.")
             : QStringLiteral("La séance est gardée sur cet ordinateur\u00A0: elle sera enregistrée d'elle-même dès que "
                              "la base le permettra, et vous en serez averti à votre prochaine connexion.");
}

namespace {
// "Anne, your session « Rhythm reading » (mark: 6 out of 20)".
QString SessionWithMark(const QString& pupil, const QString& sessionName, int mark) {
  return (InterfaceLanguage == 1 ? QStringLiteral("%1, your session %2 (mark: %3 out of 20)")
                                 : QStringLiteral("%1, votre séance %2 (note\u00A0: %3 sur 20)"))
      .arg(NameInText(pupil), KeptSessionName(sessionName))
      .arg(mark);
}
}  // namespace

QString NotKeptQuestion(const TStoredSession& session, const QString& why) {
  const QString named = SessionWithMark(session.Pupil, session.SessionName, session.Mark);
  return InterfaceLanguage == 1
             ? QStringLiteral("%1 could not be kept on this computer either: %2.\r"
                              "Once that is put right, click Retry: the session will be saved, or kept. Cancel "
                              "lets it be lost: write its mark down for your teacher.")
                   .arg(named, why)
             : QStringLiteral("%1 n'a pas pu être gardée sur cet ordinateur non plus\u00A0: %2.\r"
                              "Une fois cela réglé, cliquez sur Réessayer\u00A0: la séance sera enregistrée, ou "
                              "gardée. Annuler la laisse perdre\u00A0: relevez sa note pour votre professeur.")
                   .arg(named, why);
}

QString NotKeptSentence(const QString& why) {
  return (InterfaceLanguage == 1 ? QStringLiteral("It could not be kept on this computer either: %1.")
                                 : QStringLiteral("Elle n'a pas pu être gardée sur cet ordinateur non plus\u00A0: %1."))
      .arg(why);
}

// ---------------------------------------------------------------- closing notes of lost sessions

namespace {

// The notes the settings refused wait in /var/tmp/vocaris-<uid> (another
// account may have made that name first: only a folder of this account that
// nobody else may enter is used), one file per settings file, a JSON object a
// line.
constexpr qint64 kLostNotesMaxBytes = 1 << 20;

// The folder, opened without following a link; -1 when it is not this
// account's private folder.
int OpenLostNotesFolder(bool make) {
  const QByteArray folder = QByteArrayLiteral("/var/tmp/vocaris-") + QByteArray::number(qint64(::geteuid()));
  if (make && ::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) return -1;
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// This settings file's notes, named by its path.
QByteArray LostNotesName() {
  return "closing-notes-" +
         QCryptographicHash::hash(QFile::encodeName(RegistryHiveFile(RegistryRoot::CurrentUser)),
                                  QCryptographicHash::Sha256)
             .toHex()
             .left(16);
}

bool NoteInSettings(const QJsonObject& note) {
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(kVocarisUserKey, true)) return false;
  QJsonArray kept = QJsonDocument::fromJson(reg.ReadString(kKeptValue).value_or(QString()).toUtf8()).array();
  kept.append(note);
  return reg.WriteString(kKeptValue, QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact)));
}

bool NoteOutsideSettings(const QJsonObject& note) {
  const int folder = OpenLostNotesFolder(true);
  if (folder < 0) return false;
  const QByteArray name = LostNotesName();
  const int fd =
      ::openat(folder, name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    ::close(folder);
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < kLostNotesMaxBytes;
  ok = ok && WriteAllBytes(fd, QJsonDocument(note).toJson(QJsonDocument::Compact) + '\n');
  ok = ::close(fd) == 0 && ok;
  // A file this write left empty (no room for a line) is not left behind.
  if (!ok && S_ISREG(st.st_mode) && st.st_size == 0) ::unlinkat(folder, name.constData(), 0);
  ::close(folder);
  return ok;
}

// The notes left outside the settings go into them, and their file goes.
void MoveLostNotesIntoSettings() {
  const int folder = OpenLostNotesFolder(false);
  if (folder < 0) return;
  const QByteArray name = LostNotesName();
  QByteArray bytes;
  const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kLostNotesMaxBytes) {
    bytes.resize(st.st_size);
    const ssize_t n = ::read(fd, bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.resize(n > 0 ? n : 0);
  }
  if (fd >= 0) ::close(fd);
  bool moved = true;
  for (const QByteArray& line : bytes.split('\n')) {
    const QJsonObject note = QJsonDocument::fromJson(line).object();
    if (note.value(QStringLiteral("pupil")).isString() && note.contains(QStringLiteral("failed")))
      moved = NoteInSettings(note) && moved;
  }
  if (fd >= 0 && moved) ::unlinkat(folder, name.constData(), 0);
  ::close(folder);
}

}  // namespace

void NoteSessionLostAtSessionEnd(const TStoredSession& session, const QString& why) {
  const QJsonObject note{{QStringLiteral("pupil"), session.Pupil},
                         {QStringLiteral("session"), session.SessionName},
                         {QStringLiteral("mark"), session.Mark},
                         {QStringLiteral("failed"), why.isEmpty() ? QStringLiteral("-") : why}};
  if (NoteInSettings(note) || NoteOutsideSettings(note)) return;
  // Nowhere to keep it: the desktop session's log (the program's error
  // output) has it at least.
  qWarning("Vocaris: %s", qPrintable(SessionWithMark(session.Pupil, session.SessionName, session.Mark) +
                                     QStringLiteral(": ") + why));
}

void ForgetKeptSession(const TStoredSession& session) {
  for (const QVariant& v : ReadKept())
    if (v.toMap().value(QStringLiteral("row")).toMap() == session.Row) {
      if (!DropKept(v)) g_storedNotDropped.append(v);
      ForgetRefusal(v);
      return;
    }
}

bool StoreKeptSessions() {
  const QVariantList kept = ReadKept();
  if (kept.isEmpty()) return true;
  // Nothing is tried while the base cannot take it: the sessions stay kept.
  if (BaseReadOnly) return false;
  const TDialogScript quiet(TDialogScript::Unattended);
  bool noneLeft = true;
  for (const QVariant& v : kept) {
    const TKeptSession k = KeptOf(v.toMap());
    // The program's own thread is storing it: its outcome decides.
    if (StoredInBackground(k.Session.Row)) {
      noneLeft = false;
      continue;
    }
    if (g_storedNotDropped.contains(v)) {
      if (!DropKept(v)) return false;
      g_storedNotDropped.removeAll(v);
      NoteStored(k);
      continue;
    }
    // A session is stored only while the settings take the list back: one
    // stored and then left in a list nobody can write would be stored again
    // at the next start.
    if (!WriteKept(ReadKept())) return false;
    QString refusal;
    switch (InBase(k, v.toMap().value(QStringLiteral("base")).toString())) {
      case TKeptInBase::Unreadable: return false;
      case TKeptInBase::PupilNotHere:
        // Its own base may come back (the network's, out of reach now).
        noneLeft = false;
        continue;
      case TKeptInBase::PupilGone:
        // The pupil was deleted with every result: nobody's session now.
        if (!DropKept(v)) return false;
        ForgetRefusal(v);
        NoteStored(k, true);
        continue;
      case TKeptInBase::RowHeld:
        // Stored by an earlier run that could not take it out of the list.
        if (!DropKept(v)) return false;
        ForgetRefusal(v);
        NoteStored(k);
        continue;
      case TKeptInBase::OtherRowHeld:
        refusal = InterfaceLanguage == 1
                      ? QStringLiteral("the base already holds another session of yours begun at the same moment "
                                       "(%1 %2).")
                            .arg(KeptDay(k.Session.Row.value(QStringLiteral("DateS"))),
                                 k.Session.Row.value(QStringLiteral("TimeS")).toString().left(8))
                      : QStringLiteral("la base contient déjà une autre de vos séances commencée au même moment "
                                       "(%1 %2).")
                            .arg(KeptDay(k.Session.Row.value(QStringLiteral("DateS"))),
                                 k.Session.Row.value(QStringLiteral("TimeS")).toString().left(8));
        break;
      case TKeptInBase::Free: {
        TStoreFault fault = TStoreFault::None;
        QString notSaved;
        if (StoreSession(k.Session, &notSaved, &fault)) {
          ForgetRefusal(v);
          if (!DropKept(v)) {
            g_storedNotDropped.append(v);
            return false;
          }
          NoteStored(k);
          continue;
        }
        // A cause of the whole base (read-only, full, damaged, in use) would
        // refuse the next ones too: they wait with this one.
        if (fault != TStoreFault::Other) return false;
        // Its cause, without the heading that says it was not saved.
        QStringList lines = notSaved.split(QLatin1Char('\r'));
        lines.removeFirst();
        refusal = lines.join(QLatin1Char('\r'));
        if (refusal.trimmed().isEmpty())
          refusal = InterfaceLanguage == 1 ? QStringLiteral("the base refused it, without saying why.")
                                           : QStringLiteral("la base l'a refusée, sans en dire la raison.");
        break;
      }
    }
    // Refused for a cause of its own: kept, and the next ones still go in.
    ForgetRefusal(v);
    g_refused.append({v, refusal});
    noneLeft = false;
  }
  return noneLeft;
}

void StoreKeptSessionsAtLogin(const QString& pupil, qint64 code) {
  StoreKeptSessions();
  const QVariantList stored = ReadKept(kStoredValue);
  QVariantList others;
  QStringList lines;
  const bool english = InterfaceLanguage == 1;
  // A note made for another record of this name (deleted since) is only
  // ever said as such.
  const auto ofThisPupil = [&](const QVariantMap& m) {
    const qint64 noted = m.value(QStringLiteral("code")).toLongLong();
    return m.value(QStringLiteral("pupil")).toString() == pupil && (noted == 0 || code == 0 || noted == code);
  };
  for (const QVariant& v : stored) {
    const QVariantMap m = v.toMap();
    const QString session = KeptSessionName(m.value(QStringLiteral("session")).toString());
    if (m.value(QStringLiteral("letGo")).toBool() && m.value(QStringLiteral("pupil")).toString() == pupil) {
      lines << (english ? QStringLiteral("%1, a session %2 of %3 kept on this computer under the name %1 was not "
                                         "saved: the profile it was made in has been deleted from the base since, "
                                         "with all its results, and your profile is another one. That session has "
                                         "been let go.")
                        : QStringLiteral("%1, une séance %2 du %3 gardée sur cet ordinateur au nom de %1 n'a pas été "
                                         "enregistrée\u00A0: le profil où elle a été faite a été supprimé de la base "
                                         "depuis, avec tous ses résultats, et votre profil en est un autre. Cette "
                                         "séance a été abandonnée."))
                   .arg(NameInText(pupil), session, KeptDay(m.value(QStringLiteral("day"))));
      continue;
    }
    if (m.value(QStringLiteral("letGo")).toBool() || !ofThisPupil(m)) {
      others.append(v);
      continue;
    }
    lines << (english ? QStringLiteral("%1, your session %2 (mark: %3 out of 20), which could not be saved, has now "
                                       "been saved.")
                      : QStringLiteral("%1, votre séance %2 (note\u00A0: %3 sur 20), qui n'avait pas pu être "
                                       "enregistrée, l'est maintenant."))
                 .arg(NameInText(pupil), session, QString::number(m.value(QStringLiteral("mark")).toInt()));
  }
  if (others.size() != stored.size()) WriteKept(others, kStoredValue);
  // This pupil's sessions the base refused just now, each for a cause of its own.
  for (const auto& [v, refusal] : std::as_const(g_refused)) {
    const TKeptSession k = KeptOf(v.toMap());
    const qint64 kc = CodeOf(k);
    if (k.Session.Pupil != pupil || (kc != 0 && code != 0 && kc != code)) continue;
    lines << (english ? QStringLiteral("%1, your session %2 (mark: %3 out of 20), kept on this computer, could not be "
                                       "saved:\r%4\rIt stays kept on this computer and will be tried again at your "
                                       "next login. If this message comes back, show it to your teacher.")
                      : QStringLiteral("%1, votre séance %2 (note\u00A0: %3 sur 20), gardée sur cet ordinateur, n'a "
                                       "pas pu être enregistrée\u00A0:\r%4\rElle reste gardée sur cet ordinateur et "
                                       "sera de nouveau essayée à votre prochaine connexion. Si ce message revient, "
                                       "montrez-le à votre professeur."))
                 .arg(NameInText(pupil), KeptSessionName(k.Session.SessionName), QString::number(k.Session.Mark),
                      refusal.trimmed());
  }
  // The sessions stored as the desktop's session ended, this pupil's only.
  lines += TakeSessionsKeptAtSessionEnd(pupil);
  if (!lines.isEmpty()) ShowMessage(lines.join(QLatin1Char('\r')));
}

void TellSessionsOfLastRun() {
  MakeUserSettingsPrivate();
  MoveLostNotesIntoSettings();
  StoreKeptSessions();
}

}  // namespace vocaris
