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
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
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
#include "platform/system_log.h"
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

// Two programs of one account may run at once over one settings file (two
// starts, two computers sharing the home folder). A file beside the settings
// holds two kernel locks of its own (let go with the process): Store, the
// claim of storing the kept sessions (one program stores them, another
// leaves them to it), and Lists, held over each read and write back of the
// lists of sessions and notes, so that no program undoes another's change
// and a session stored is noted for its pupil once. Nested holds on a thread
// are one.
class TKeptLock {
public:
  enum TWhich { Store = 0, Lists = 1 };
  // Lists waits a few seconds for another program's change; Store does not wait.
  explicit TKeptLock(TWhich which) : which_(which) {
    if (Depth()++ > 0) return;
    const QByteArray path = QFile::encodeName(RegistryHiveFile(RegistryRoot::CurrentUser)) + ".kept-lock";
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // No file to lock in: the settings cannot be written either, so nothing changes there.
    if (fd_ < 0) return;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = which;
    lock.l_len = 1;
    for (int waited = 0;; waited += 10) {
      if (::fcntl(fd_, F_OFD_SETLK, &lock) == 0) return;
      if (which == Store || (errno != EAGAIN && errno != EACCES) || waited >= 5000) break;
      ::usleep(10000);
    }
    held_ = false;
  }
  ~TKeptLock() {
    if (fd_ >= 0) ::close(fd_);  // lets the lock go
    --Depth();
  }
  TKeptLock(const TKeptLock&) = delete;
  TKeptLock& operator=(const TKeptLock&) = delete;
  // False when another program holds it (or held it past the wait).
  bool Held() const { return held_; }

private:
  int& Depth() const {
    thread_local int depth[2] = {0, 0};
    return depth[which_];
  }
  TWhich which_;
  int fd_ = -1;
  bool held_ = true;
};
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
// A note for a pupil's next login, in the settings; false when they refused it.
bool NoteInSettings(const QJsonObject& note) {
  const TKeptLock lists(TKeptLock::Lists);
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(kVocarisUserKey, true)) return false;
  QJsonArray kept = QJsonDocument::fromJson(reg.ReadString(kKeptValue).value_or(QString()).toUtf8()).array();
  kept.append(note);
  return reg.WriteString(kKeptValue, QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact)));
}
}  // namespace

void NoteSessionKeptAtSessionEnd(const QString& pupil, const QString& sessionName, int mark) {
  NoteInSettings(
      {{QStringLiteral("pupil"), pupil}, {QStringLiteral("session"), sessionName}, {QStringLiteral("mark"), mark}});
}

namespace {
// A lost session's cause as its note names it (NoteSessionLostAtSessionEnd),
// in the interface language: the base's, or with `settings` the settings'.
QString LostCauseText(const QString& cause, bool settings) {
  const bool en = InterfaceLanguage == 1;
  static const struct {
    bool settings;
    const char* name;
    const char* english;
    const char* french;
  } causes[] = {
      {false, "readOnly", "the base was read-only", "la base était en lecture seule"},
      {false, "diskFull", "the disk was full", "le disque était plein"},
      {false, "damaged", "the base was damaged", "la base était endommagée"},
      {false, "inUse", "the base was in use", "la base était occupée"},
      {false, "refused", "the base refused it", "la base l'a refusée"},
      {true, "diskFull", "the disk of your settings was full", "le disque de vos réglages était plein"},
      {true, "notAFolder", "a file stood where the settings folder should be",
       "un fichier était à la place du dossier des réglages"},
      {true, "locked", "another program was writing your settings", "un autre programme écrivait vos réglages"},
      {true, "notAllowed", "this account could not write its settings", "ce compte ne pouvait pas écrire ses réglages"},
      {true, "other", "your settings could not be written", "vos réglages ne pouvaient pas être écrits"},
  };
  for (const auto& c : causes)
    if (c.settings == settings && cause == QLatin1String(c.name)) return QString::fromUtf8(en ? c.english : c.french);
  return QString();
}
}  // namespace

QStringList TakeSessionsKeptAtSessionEnd(const QString& of) {
  const TKeptLock lists(TKeptLock::Lists);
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
    // A session neither the base nor the settings took as the desktop's
    // session ended: lost. Told as what happened, in the words of now (the
    // advice of the moment, to free space and try again, is no longer
    // anything to act on), for the pupil to show the teacher.
    if (o.contains(QStringLiteral("failed"))) {
      const QString base = LostCauseText(o.value(QStringLiteral("baseCause")).toString(), false);
      const QString settings = LostCauseText(o.value(QStringLiteral("settingsCause")).toString(), true);
      const auto within = [](const QString& cause) {
        return cause.isEmpty() ? cause : QStringLiteral(" (%1)").arg(cause);
      };
      texts << (english ? QStringLiteral("%1, your session %2 (mark: %3 out of 20) could not be saved when the "
                                         "computer's session ended%4, nor kept on this computer%5. It is lost: show "
                                         "this message to your teacher.")
                        : QStringLiteral("%1, votre séance %2 (note\u00A0: %3 sur 20) n'a pas pu être enregistrée "
                                         "à la fermeture de la session de l'ordinateur%4, ni gardée sur cet "
                                         "ordinateur%5. Elle est perdue\u00A0: montrez ce message à votre "
                                         "professeur."))
                   .arg(pupil, QuotedNameInText(session.trimmed()), QString::number(mark), within(base),
                        within(settings));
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

// Takes one kept session out of the list as it stands now (or, with
// `letGo`, let go because its pupil record was deleted) and notes it for its
// pupil's next login, unless another program took it out first (and noted
// it). False when the settings refused the list without it.
void NoteStored(const TKeptSession& k, bool letGo);
bool LetKeptGo(const QVariant& kept, const TKeptSession& k, bool letGo = false) {
  const TKeptLock lists(TKeptLock::Lists);
  QVariantList now = ReadKept();
  const auto it = std::find_if(now.begin(), now.end(), [&kept](const QVariant& v) { return SameKept(v, kept); });
  if (it == now.end()) return true;
  now.erase(it);
  if (!WriteKept(now)) return false;
  NoteStored(k, letGo);
  return true;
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
void NoteStored(const TKeptSession& k, bool letGo) {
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
  const TKeptLock lists(TKeptLock::Lists);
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

// The notes the settings refused wait under the system's folder for
// temporary files that outlive a restart (/var/tmp), one file per settings
// file, a JSON object a line. Any account may make names there, so a folder
// is used only when it is this account's and closed to others: first
// vocaris-<uid>; when another account took that name (a folder, a link, a
// file, a fifo) or it is open to others, a folder of a random name
// vocaris-<uid>-<16 hex digits>, which nobody can make before us. The next
// start finds the notes again in every folder of those names that is this
// account's and closed to others, and nowhere else.
constexpr qint64 kLostNotesMaxBytes = 1 << 20;  // one file's notes, at most
constexpr qint64 kLostNoteMaxLine = 64 * 1024;  // one note, at most

QByteArray LostNotesRoot() {
  const QByteArray root = qgetenv("VOCARIS_CLOSING_NOTES_ROOT");
  return root.isEmpty() ? QByteArrayLiteral("/var/tmp") : root;
}

QByteArray LostNotesFolderName() { return "vocaris-" + QByteArray::number(qint64(::geteuid())); }

// The folder `name` of `root`, opened without following a link; -1 when it
// is not this account's folder closed to others.
int OpenPrivateFolder(int root, const QByteArray& name) {
  const int fd = ::openat(root, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The names of `root` that a folder of notes may have, the usual one first.
QList<QByteArray> LostNotesFolderNames(int root) {
  QList<QByteArray> names {LostNotesFolderName()};
  const QByteArray prefix = LostNotesFolderName() + '-';
  const int fd = ::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!dir) {
    if (fd >= 0) ::close(fd);
    return names;
  }
  QList<QByteArray> random;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name.startsWith(prefix) && name.size() == prefix.size() + 16) random << name;
  }
  ::closedir(dir);
  std::sort(random.begin(), random.end());
  return names + random;
}

// A new folder of a random name, this account's alone; -1 when none can be made.
int MakeRandomNotesFolder(int root) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const QByteArray name = LostNotesFolderName() + '-' +
                            QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
    if (::mkdirat(root, name.constData(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    const int fd = ::openat(root, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && ::fchmod(fd, 0700) == 0) return fd;  // whatever the creation mask left
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return -1;
}

// This settings file's notes, named by its path.
QByteArray LostNotesName() {
  return "closing-notes-" +
         QCryptographicHash::hash(QFile::encodeName(RegistryHiveFile(RegistryRoot::CurrentUser)),
                                  QCryptographicHash::Sha256)
             .toHex()
             .left(16);
}

// Adds `line` to the notes of `folder`, never past what their reader takes.
bool AppendLostNote(int folder, const QByteArray& line) {
  const QByteArray name = LostNotesName();
  const int fd =
      ::openat(folder, name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size + line.size() <= kLostNotesMaxBytes;
  ok = ok && WriteAllBytes(fd, line);
  ok = ::close(fd) == 0 && ok;
  // A file this write left empty (no room for a line) is not left behind.
  if (!ok && S_ISREG(st.st_mode) && st.st_size == 0) ::unlinkat(folder, name.constData(), 0);
  return ok;
}

bool NoteOutsideSettings(const QJsonObject& note) {
  const QByteArray line = QJsonDocument(note).toJson(QJsonDocument::Compact) + '\n';
  if (line.size() > kLostNoteMaxLine) return false;
  const int root = ::open(LostNotesRoot().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return false;
  ::mkdirat(root, LostNotesFolderName().constData(), 0700);
  bool ok = false;
  for (const QByteArray& name : LostNotesFolderNames(root)) {
    const int folder = OpenPrivateFolder(root, name);
    if (folder < 0) continue;
    ok = AppendLostNote(folder, line);
    ::close(folder);
    if (ok) break;
  }
  if (!ok) {
    const int folder = MakeRandomNotesFolder(root);
    if (folder >= 0) {
      ok = AppendLostNote(folder, line);
      ::close(folder);
    }
  }
  ::close(root);
  return ok;
}

// The notes of one folder go into the settings, and their file goes once
// every line was read and every note taken; a folder of a random name left
// empty goes too.
void MoveLostNotesOf(int root, const QByteArray& folderName) {
  const int folder = OpenPrivateFolder(root, folderName);
  if (folder < 0) return;
  const QByteArray name = LostNotesName();
  const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // Read a line at a time: a file made larger than a writer allows (by an
    // earlier version) is still read whole before it goes.
    QFile file;
    bool moved = file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
    while (moved && !file.atEnd()) {
      const QByteArray line = file.readLine(kLostNoteMaxLine);
      if (line.isEmpty() && file.error() != QFileDevice::NoError) moved = false;
      const QJsonObject note = QJsonDocument::fromJson(line).object();
      if (note.value(QStringLiteral("pupil")).isString() && note.contains(QStringLiteral("failed")))
        moved = NoteInSettings(note) && moved;
    }
    moved = moved && file.error() == QFileDevice::NoError;
    file.close();
    if (moved) ::unlinkat(folder, name.constData(), 0);
  }
  if (fd >= 0) ::close(fd);
  ::close(folder);
  if (folderName != LostNotesFolderName()) ::unlinkat(root, folderName.constData(), AT_REMOVEDIR);
}

void MoveLostNotesIntoSettings() {
  // One program moves the notes: another finds them gone.
  const TKeptLock lists(TKeptLock::Lists);
  const int root = ::open(LostNotesRoot().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return;
  for (const QByteArray& name : LostNotesFolderNames(root)) MoveLostNotesOf(root, name);
  ::close(root);
}

// What kept the session out of the base, as a name the telling turns into
// words of its language; empty when unknown. `why` holds the sentence
// StoreFaultText gave it.
QString BaseCauseOf(const QString& why) {
  const std::pair<TStoreFault, const char*> causes[] = {{TStoreFault::ReadOnly, "readOnly"},
                                                        {TStoreFault::DiskFull, "diskFull"},
                                                        {TStoreFault::Damaged, "damaged"},
                                                        {TStoreFault::InUse, "inUse"}};
  for (const auto& [fault, name] : causes)
    if (why.contains(StoreFaultText(fault))) return QString::fromLatin1(name);
  return QStringLiteral("refused");
}

QString SettingsCauseOf(TSettingsFault fault) {
  switch (fault) {
    case TSettingsFault::DiskFull: return QStringLiteral("diskFull");
    case TSettingsFault::NotAFolder: return QStringLiteral("notAFolder");
    case TSettingsFault::Locked: return QStringLiteral("locked");
    case TSettingsFault::NotAllowed: return QStringLiteral("notAllowed");
    case TSettingsFault::Other: return QStringLiteral("other");
    case TSettingsFault::None: break;
  }
  return QString();
}

}  // namespace

void NoteSessionLostAtSessionEnd(const TStoredSession& session, const QString& why) {
  // The settings' refusal of the session, just before.
  const TSettingsFault settings = LastSettingsWriteFault().Kind;
  const QJsonObject note {{QStringLiteral("pupil"), session.Pupil},
                          {QStringLiteral("session"), session.SessionName},
                          {QStringLiteral("mark"), session.Mark},
                          {QStringLiteral("failed"), why.isEmpty() ? QStringLiteral("-") : why},
                          {QStringLiteral("baseCause"), BaseCauseOf(why)},
                          {QStringLiteral("settingsCause"), SettingsCauseOf(settings)}};
  if (NoteInSettings(note) || NoteOutsideSettings(note)) return;
  // Nowhere to keep it: the system's log has it for the administrator (the
  // program's error output goes nowhere once its window is gone).
  LogToSystem(SessionWithMark(session.Pupil, session.SessionName, session.Mark) + QStringLiteral(": ") + why);
}

void ForgetKeptSession(const TStoredSession& session) {
  const TKeptLock lists(TKeptLock::Lists);
  QVariantList now = ReadKept();
  for (qsizetype i = 0; i < now.size(); ++i) {
    const QVariant v = now[i];
    if (v.toMap().value(QStringLiteral("row")).toMap() != session.Row) continue;
    now.removeAt(i);
    // Stored and still listed: the next store of the kept sessions takes it out.
    if (!WriteKept(now)) g_storedNotDropped.append(v);
    ForgetRefusal(v);
    return;
  }
}

bool StoreKeptSessions() {
  if (ReadKept().isEmpty()) return true;
  // Nothing is tried while the base cannot take it: the sessions stay kept.
  if (BaseReadOnly) return false;
  // Another program of this account is storing them: they are its to store.
  const TKeptLock claim(TKeptLock::Store);
  if (!claim.Held()) return false;
  // Tried now, reads included: a base held stays for the next try, never
  // waited for here (the program's own store thread may be the one waiting).
  const TStoreWait tryNow;
  const QVariantList kept = ReadKept();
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
      if (!LetKeptGo(v, k)) return false;
      g_storedNotDropped.removeAll(v);
      continue;
    }
    // A session is stored only while the settings take the list back: one
    // stored and then left in a list nobody can write would be stored again
    // at the next start.
    if (const TKeptLock lists(TKeptLock::Lists); !WriteKept(ReadKept())) return false;
    QString refusal;
    switch (InBase(k, v.toMap().value(QStringLiteral("base")).toString())) {
      case TKeptInBase::Unreadable: return false;
      case TKeptInBase::PupilNotHere:
        // Its own base may come back (the network's, out of reach now).
        noneLeft = false;
        continue;
      case TKeptInBase::PupilGone:
        // The pupil was deleted with every result: nobody's session now.
        if (!LetKeptGo(v, k, true)) return false;
        ForgetRefusal(v);
        continue;
      case TKeptInBase::RowHeld:
        // Stored by an earlier run that could not take it out of the list.
        if (!LetKeptGo(v, k)) return false;
        ForgetRefusal(v);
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
          if (!LetKeptGo(v, k)) {
            g_storedNotDropped.append(v);
            return false;
          }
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
  QStringList lines;
  {
    // Taken under the lists' lock, so that two programs never both tell one.
    const TKeptLock lists(TKeptLock::Lists);
    const QVariantList stored = ReadKept(kStoredValue);
    QVariantList others;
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
    // Only those still kept: another program may have stored one since.
    const QVariantList stillKept = ReadKept();
    for (const auto& [v, refusal] : std::as_const(g_refused)) {
      const QVariant& refused = v;  // a binding of its own: a lambda may not take a structured one
      if (!std::any_of(stillKept.cbegin(), stillKept.cend(),
                       [&refused](const QVariant& k) { return SameKept(k, refused); }))
        continue;
      const TKeptSession k = KeptOf(v.toMap());
      const qint64 kc = CodeOf(k);
      if (k.Session.Pupil != pupil || (kc != 0 && code != 0 && kc != code)) continue;
      lines << (english
                    ? QStringLiteral("%1, your session %2 (mark: %3 out of 20), kept on this computer, could not be "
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
  }
  if (!lines.isEmpty()) ShowMessage(lines.join(QLatin1Char('\r')));
}

void TellSessionsOfLastRun() {
  MakeUserSettingsPrivate();
  MoveLostNotesIntoSettings();
  StoreKeptSessions();
}

}  // namespace vocaris
