#include "shell/unsaved_session.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QDataStream>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <thread>
#include <optional>
#include <chrono>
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
#include "platform/quit_signals.h"
#include "platform/registry.h"
#include "platform/save_file.h"
#include "platform/system.h"
#include "platform/system_log.h"
#include "shell/base_dir.h"
#include "shell/base_session.h"
#include "shell/data_module.h"
#include "shell/login_rules.h"
#include "shell/session_report.h"
#include "shell/main_window.h"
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
// Notes for pupils' next logins, in the settings, in one write; false when
// they refused them.
bool NotesInSettings(const QList<QJsonObject>& notes) {
  if (notes.isEmpty()) return true;
  const TKeptLock lists(TKeptLock::Lists);
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(kVocarisUserKey, true)) return false;
  QJsonArray kept = QJsonDocument::fromJson(reg.ReadString(kKeptValue).value_or(QString()).toUtf8()).array();
  for (const QJsonObject& note : notes) kept.append(note);
  return reg.WriteString(kKeptValue, QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact)));
}
bool NoteInSettings(const QJsonObject& note) { return NotesInSettings({note}); }
}  // namespace

namespace {
// What ended the session of a note: the computer's session (its logout),
// or the program stopped on its own (a signal: `kill`, the system's stop).
// A note of an earlier version says neither: it wrote one at both.
QJsonObject WithHowItEnded(QJsonObject note) {
  const int signal = TerminationSignalReceived();
  note.insert(QStringLiteral("ended"), signal != 0 && signal != kSessionManagerDie ? QStringLiteral("program")
                                                                                   : QStringLiteral("session"));
  return note;
}
QString WhenItEnded(const QJsonObject& note) {
  const QString ended = note.value(QStringLiteral("ended")).toString();
  const bool en = InterfaceLanguage == 1;
  if (ended == QLatin1String("program"))
    return en ? QStringLiteral("when the program was stopped") : QStringLiteral("à l'arrêt du programme");
  if (ended == QLatin1String("session"))
    return en ? QStringLiteral("when the computer's session ended")
              : QStringLiteral("à la fermeture de la session de l'ordinateur");
  return en ? QStringLiteral("when the program ended") : QStringLiteral("à la fin du programme");
}

}  // namespace

void NoteSessionKeptAtSessionEnd(const QString& pupil, const QString& sessionName, int mark) {
  NoteInSettings(WithHowItEnded(
      {{QStringLiteral("pupil"), pupil}, {QStringLiteral("session"), sessionName}, {QStringLiteral("mark"), mark}}));
}

namespace {
// A cause of a lost session by name, the base's or the settings', with
// words in each language.
struct TCauseWords {
  bool settings;
  const char* name;
  const char* english;
  const char* french;
};

// A lost session's cause as its note names it (NoteSessionLostAtSessionEnd),
// in the interface language: the base's, or with `settings` the settings'.
QString LostCauseText(const QString& cause, bool settings) {
  const bool en = InterfaceLanguage == 1;
  static const TCauseWords causes[] = {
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
      {true, "notOwn", "a folder of your settings was not this account's own",
       "un dossier de vos réglages n'était pas à ce compte"},
      {true, "other", "your settings could not be written", "vos réglages ne pouvaient pas être écrits"},
  };
  for (const auto& c : causes)
    if (c.settings == settings && cause == QLatin1String(c.name)) return QString::fromUtf8(en ? c.english : c.french);
  return QString();
}
}  // namespace

namespace {
// The cause a note's words say, as LostCauseText names it: the base's, or
// with `settings` the settings'; empty when they say none.
QString CauseSaidIn(const QString& said, bool settings) {
  // What the sentences of the time said of each cause.
  static const TCauseWords words[] = {
      // The settings' words first: "disk ... full" is said of both.
      {true, "diskFull", "disk that holds your settings is full", "disque de vos réglages est plein"},
      {true, "notAFolder", "where the settings folder should be", "à la place du dossier des réglages"},
      {true, "locked", "is writing your settings", "écrit vos réglages"},
      {true, "notAllowed", "may not write its settings", "ne peut pas écrire ses réglages"},
      {true, "notOwn", "is not this account's own folder", "n'est pas un dossier de ce compte"},
      {true, "other", "settings cannot be written", "réglages ne peuvent pas être écrits"},
      {false, "readOnly", "is read-only", "en lecture seule"},
      {false, "diskFull", "The disk is full", "Le disque est plein"},
      {false, "damaged", "is damaged", "est endommagée"},
      {false, "inUse", "is in use", "est occupée"},
  };
  for (const auto& w : words)
    if (w.settings == settings &&
        (said.contains(QLatin1String(w.english)) || said.contains(QString::fromUtf8(w.french))))
      return QString::fromLatin1(w.name);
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
      // A note of an earlier version names no causes: they are read from
      // what it said then, in either language.
      const QString said = o.value(QStringLiteral("failed")).toString();
      const QString base = LostCauseText(o.contains(QStringLiteral("baseCause"))
                                             ? o.value(QStringLiteral("baseCause")).toString()
                                             : CauseSaidIn(said, false),
                                         false);
      const QString settings = LostCauseText(o.contains(QStringLiteral("settingsCause"))
                                                 ? o.value(QStringLiteral("settingsCause")).toString()
                                                 : CauseSaidIn(said, true),
                                             true);
      const auto within = [](const QString& cause) {
        return cause.isEmpty() ? cause : QStringLiteral(" (%1)").arg(cause);
      };
      texts << (english ? QStringLiteral("%1, your session %2 (mark: %3 out of 20) could not be saved %6%4, nor "
                                         "kept on this computer%5. It is lost: show this message to your teacher.")
                        : QStringLiteral("%1, votre séance %2 (note\u00A0: %3 sur 20) n'a pas pu être enregistrée "
                                         "%6%4, ni gardée sur cet ordinateur%5. Elle est perdue\u00A0: montrez ce "
                                         "message à votre professeur."))
                   .arg(pupil, QuotedNameInText(session.trimmed()), QString::number(mark), within(base),
                        within(settings), WhenItEnded(o));
      continue;
    }
    texts << (english ? QStringLiteral("%1, your session %2 (mark: %3 out of 20) was saved as it stood %4.")
                      : QStringLiteral("%1, votre séance %2 (note\u00A0: %3 sur 20) a été enregistrée telle quelle %4."))
                 .arg(pupil, QuotedNameInText(session.trimmed()), QString::number(mark), WhenItEnded(o));
  }
  if (others.isEmpty())
    reg.DeleteValue(kKeptValue);
  else if (others.size() != kept.size())
    reg.WriteString(kKeptValue, QString::fromUtf8(QJsonDocument(others).toJson(QJsonDocument::Compact)));
  return texts;
}

// ---------------------------------------------------------------- kept sessions

namespace {

// A list of kept sessions is written as their maps in the toolkit's stream
// (which keeps a byte array a byte array), after a mark and the stream's
// digest, in base 64: an earlier version kept them so in one value of the
// user's settings, and each session's own file (below) holds a list of one. The stream takes a list's length as it
// finds it and makes room for that many items first: stray bytes read as a
// length would have it ask for gigabytes, so only a stream its digest vouches
// for is read. The sessions stored since, to be told to their pupils, are
// kept the same way in a value of their own.
const QByteArray kKeptMark = QByteArrayLiteral("VKS1");
const QString kStoredValue = QStringLiteral("KeptSessionsStored");
// The pupils' settings kept until the base takes them, the same way.
const QString kKeptFieldsValue = QStringLiteral("KeptPupilFields");

QByteArray KeptDigest(const QByteArray& stream) { return QCryptographicHash::hash(stream, QCryptographicHash::Sha256); }

QVariantList DecodeKept(const QByteArray& text) {
  const QByteArray bytes = QByteArray::fromBase64(text);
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

// The settings written with a list of sessions, for tests that count them.
std::atomic<int> g_keptListWrites{0};

QByteArray EncodeKept(const QVariantList& kept) {
  QByteArray stream;
  QDataStream out(&stream, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_6_0);
  out << kept;
  return (kKeptMark + KeptDigest(stream) + stream).toBase64();
}

QVariantList ReadKept(const QString& value) {
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(kVocarisUserKey, false)) return {};
  return DecodeKept(reg.ReadString(value).value_or(QString()).toLatin1());
}

bool WriteKept(const QVariantList& kept, const QString& value) {
  ++g_keptListWrites;
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(kVocarisUserKey, true)) return false;
  if (kept.isEmpty()) return !reg.ValueExists(value) || reg.DeleteValue(value);
  return reg.WriteString(value, QString::fromLatin1(EncodeKept(kept)));
}

// Each kept session is a file of its own in a folder beside the settings
// (keeping one more writes that file alone), named by the moment it was
// kept so that the names sort in the order the sessions ended: the same
// encoding as a list of one. Once the base holds its row, the file takes
// the name of a stored one (.stored) before it goes: a run ended between the
// two is not taken for one that never stored it, whatever the base holds by
// then. The sessions an earlier version kept in the settings' value are
// still read there, before the others; one of them stored is marked by a
// file of its own, named by its content.
const QString kKeptSuffix = QStringLiteral(".vks");
const QString kStoredSuffix = QStringLiteral(".stored");
// A kept file that cannot be read back is set aside under its name and this
// suffix, in the same folder: never read again, never deleted.
const QString kDamagedSuffix = QStringLiteral(".damaged");
// Keys a list's entry carries that its session does not: its file, every
// file that holds the same session (a session kept again, or both in its
// file and in an earlier version's list), and whether its row went in.
const QString kFileKey = QStringLiteral("file");
const QString kPlacesKey = QStringLiteral("places");
const QString kCommittedKey = QStringLiteral("committed");

// A kept file is one session in base 64: a comment a pupil typed may make it
// long, never this long. A larger file is no kept session and is not read.
constexpr qint64 kKeptFileMaxBytes = 16 << 20;

QString KeptFolder() { return RegistryHiveFile(RegistryRoot::CurrentUser) + QLatin1String(".kept"); }

QString LegacyKeptName(const QVariant& v) {
  return QStringLiteral("00000000000000000000-") +
         QString::fromLatin1(KeptDigest(EncodeKept({v})).toHex().left(16));
}

// What the read of a kept file found.
enum class TKeptRead { Read, Gone, Unreadable, NotNow };

// The kept file `file` of the open folder `dir`, read at its own size.
TKeptRead ReadKeptFileAt(int dir, const QString& file, QVariantMap& m) {
  const int fd = ::openat(dir, QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Taken out or renamed meanwhile by another program of the account;
    // out of descriptors or memory: the next read will do.
    if (errno == ENOENT) return TKeptRead::Gone;
    if (errno == EMFILE || errno == ENFILE || errno == ENOMEM || errno == EINTR) return TKeptRead::NotNow;
    return TKeptRead::Unreadable;  // not readable by this account, a link, anything but a file
  }
  const auto closing = qScopeGuard([fd] { ::close(fd); });
  struct stat st {};
  if (::fstat(fd, &st) != 0) return TKeptRead::NotNow;
  if (!S_ISREG(st.st_mode) || st.st_size > kKeptFileMaxBytes) return TKeptRead::Unreadable;
  QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
  qsizetype got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == ENOMEM ? TKeptRead::NotNow : TKeptRead::Unreadable;
    if (n == 0) break;
    got += n;
  }
  bytes.truncate(got);
  const QVariantList one = DecodeKept(bytes);
  if (one.size() != 1 || !one[0].canConvert<QVariantMap>()) return TKeptRead::Unreadable;
  m = one[0].toMap();
  return TKeptRead::Read;
}

// The kept session of name `name`, under either of its suffixes (a file
// marked stored meanwhile is found under its other name). A file that
// cannot be read is named in `unreadable`.
std::optional<QVariantMap> ReadKeptFile(int dir, const QString& name, QStringList* unreadable) {
  for (const QString& suffix : {kKeptSuffix, kStoredSuffix}) {
    QVariantMap m;
    switch (ReadKeptFileAt(dir, name + suffix, m)) {
      case TKeptRead::Gone: continue;
      case TKeptRead::NotNow: return std::nullopt;
      case TKeptRead::Unreadable:
        if (unreadable) *unreadable << name + suffix;
        return std::nullopt;
      case TKeptRead::Read: break;
    }
    m.insert(kFileKey, name);
    m.insert(kPlacesKey, QStringList{name});
    if (suffix == kStoredSuffix) m.insert(kCommittedKey, true);
    return m;
  }
  return std::nullopt;
}

// Two entries hold the same session when they are the same pupil's same
// row, whatever else was kept with them (what the pupil was told, for one
// kept again).
bool SameSession(const QVariant& a, const QVariant& b) {
  const QVariantMap x = a.toMap(), y = b.toMap();
  return x.value(QStringLiteral("pupil")) == y.value(QStringLiteral("pupil")) &&
         x.value(QStringLiteral("row")) == y.value(QStringLiteral("row"));
}

// Where the session `v` is kept: its files, and an earlier version's list.
QStringList PlacesOf(const QVariant& v) { return v.toMap().value(kPlacesKey).toStringList(); }

// The folder of the kept sessions, opened when it is the account's own
// (-1 otherwise): a link or another account's folder at its name would hand
// this pupil sessions she never played. The caller closes it.
int OpenKeptFolder() {
  const QFileInfo kept(KeptFolder());
  const int settings = OpenOwnFolder(AT_FDCWD, kept.absolutePath());
  const int own = settings < 0 ? -1 : OpenOwnFolder(settings, kept.fileName());
  if (settings >= 0) ::close(settings);
  return own;
}

// The kept sessions, oldest first, each once however many places hold it.
// The names of the files that cannot be read go to `unreadable`.
QVariantList ReadKeptSessions(QStringList* unreadable = nullptr) {
  const int own = OpenKeptFolder();
  const auto closing = qScopeGuard([own] {
    if (own >= 0) ::close(own);
  });
  // Reached through its descriptor, never through its names again.
  const QDir dir(QStringLiteral("/proc/self/fd/%1").arg(own));
  const QStringList files =
      own < 0 ? QStringList()
              : dir.entryList({QLatin1Char('*') + kKeptSuffix, QLatin1Char('*') + kStoredSuffix},
                              QDir::Files | QDir::System, QDir::Name);
  QStringList names;
  for (const QString& file : files) {
    const QString name = file.left(file.lastIndexOf(QLatin1Char('.')));
    if (names.isEmpty() || names.last() != name) names << name;
  }
  QVariantList all;
  // A session found again is one entry: marked stored when any of its
  // places says so, its earliest file named first.
  QMultiHash<QString, qsizetype> bySession;
  const auto add = [&](QVariantMap m) {
    const QString key = m.value(QStringLiteral("pupil")).toString() + QLatin1Char('\n') +
                        m.value(QStringLiteral("row")).toMap().value(QStringLiteral("DateS")).toString() +
                        QLatin1Char('\n') +
                        m.value(QStringLiteral("row")).toMap().value(QStringLiteral("TimeS")).toString();
    for (auto it = bySession.constFind(key); it != bySession.cend() && it.key() == key; ++it) {
      QVariantMap first = all[*it].toMap();
      if (!SameSession(first, m)) continue;
      const QStringList places = PlacesOf(first) + PlacesOf(m);
      first.insert(kPlacesKey, places);
      if (first.value(kFileKey).toString().isEmpty()) first.insert(kFileKey, m.value(kFileKey));
      if (m.value(kCommittedKey).toBool()) first.insert(kCommittedKey, true);
      all[*it] = first;
      return;
    }
    bySession.insert(key, all.size());
    all << m;
  };
  for (const QVariant& v : ReadKept(kUnsavedValue))
    if (!names.contains(LegacyKeptName(v))) add(v.toMap());
  for (const QString& name : names)
    if (const auto m = ReadKeptFile(own, name, unreadable)) add(*m);
  return all;
}

// Keeps one more session: its file alone is written.
bool AddKeptSession(const QVariantMap& m) {
  // Microseconds, never the same twice in a run: sessions kept in a row keep their order.
  static std::atomic<qint64> last{0};
  const qint64 now = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  qint64 seen = last.load();
  qint64 moment = std::max(now, seen + 1);
  while (!last.compare_exchange_weak(seen, moment)) moment = std::max(now, seen + 1);
  const QString name = QString::number(moment).rightJustified(20, QLatin1Char('0')) + QLatin1Char('-') +
                       QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, QLatin1Char('0'));
  return WriteSettingsSideFile(KeptFolder() + QLatin1Char('/') + name + kKeptSuffix, EncodeKept({m}));
}

// Whether the settings take a write now: the notes of the sessions stored,
// written back as they stand.
bool SettingsTakeNotes() {
  TRegistry reg(RegistryRoot::CurrentUser);
  return reg.OpenKey(kVocarisUserKey, true) &&
         reg.WriteString(kStoredValue, QString::fromLatin1(EncodeKept(ReadKept(kStoredValue))));
}

QVariantMap WithoutListKeys(QVariantMap m) {
  m.remove(kFileKey);
  m.remove(kPlacesKey);
  m.remove(kCommittedKey);
  return m;
}

// The row of kept session `v` is in the base: said at once, before anything
// else is written, so that a run ended now is not taken for one that did
// not store it.
bool MarkKeptStored(const QVariant& v) {
  const QVariantMap m = v.toMap();
  if (m.value(kCommittedKey).toBool()) return true;
  const QString file = m.value(kFileKey).toString();
  if (file.isEmpty())
    return WriteSettingsSideFile(KeptFolder() + QLatin1Char('/') + LegacyKeptName(v) + kStoredSuffix,
                                 EncodeKept({WithoutListKeys(m)}));
  const QByteArray from = QFile::encodeName(KeptFolder() + QLatin1Char('/') + file + kKeptSuffix);
  const QByteArray to = QFile::encodeName(KeptFolder() + QLatin1Char('/') + file + kStoredSuffix);
  return ::rename(from.constData(), to.constData()) == 0;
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

// Kept sessions the base refused for a cause of their own, with what it
// said: told to their pupil at login while they stay kept (interface thread).
QList<std::pair<QVariant, QString>> g_refused;

void ForgetRefusal(const QVariant& kept) {
  g_refused.removeIf([&kept](const auto& r) { return SameSession(r.first, kept); });
}

// The pupil record a session was made for: its code (0 in rows that carry
// none).
qint64 CodeOf(const TKeptSession& k) { return k.Session.Row.value(QStringLiteral("User Code")).toLongLong(); }

// The note of a kept session stored (or, with `letGo`, let go because its
// pupil record was deleted), for its pupil's next login.
QVariant StoredNote(const TKeptSession& k, bool letGo) {
  QVariantMap note{{QStringLiteral("pupil"), k.Session.Pupil},
                   {QStringLiteral("session"), k.Session.SessionName},
                   {QStringLiteral("mark"), k.Session.Mark},
                   {QStringLiteral("code"), CodeOf(k)}};
  if (letGo) {
    note.insert(QStringLiteral("letGo"), true);
    note.insert(QStringLiteral("day"), k.Session.Row.value(QStringLiteral("DateS")));
  }
  return note;
}

// Takes the kept sessions `gone` out of the list as it stands now, and
// notes `notes` for their pupils' next login: false when the settings
// refused them. One another program took out first is noted by it, not
// here. The notes are written first, one for each session however many
// places held it: a run ended before the list's change finds the sessions
// again (marked stored, or in the base) and notes nothing twice.
bool LetKeptGo(const QVariantList& gone, const QList<std::pair<QVariant, QVariant>>& notes) {
  if (gone.isEmpty()) return true;
  const TKeptLock lists(TKeptLock::Lists);
  const QVariantList now = ReadKeptSessions();
  QVariantList legacy = ReadKept(kUnsavedValue);
  const qsizetype legacyBefore = legacy.size();
  QVariantList stored = ReadKept(kStoredValue);
  const qsizetype before = stored.size();
  QStringList files;
  QVariantList done;
  for (const QVariant& v : gone) {
    if (std::any_of(done.cbegin(), done.cend(), [&v](const QVariant& d) { return SameSession(d, v); })) continue;
    const auto it = std::find_if(now.begin(), now.end(), [&v](const QVariant& k) { return SameSession(k, v); });
    if (it == now.end()) continue;
    done << v;
    // Every place that holds it goes: its files, and an earlier version's
    // entries with their marks of stored.
    QStringList names = PlacesOf(*it);
    for (qsizetype i = legacy.size() - 1; i >= 0; --i) {
      if (!SameSession(legacy[i], v)) continue;
      names << LegacyKeptName(legacy[i]);
      legacy.removeAt(i);
    }
    files += names;
    // The note names the place it was made for, its file before an
    // earlier version's entry: a run ended once the list was written finds
    // it again in that file.
    const bool noted = std::any_of(stored.cbegin(), stored.cend(), [&names](const QVariant& n) {
      const QString kept = n.toMap().value(QStringLiteral("kept")).toString();
      return !kept.isEmpty() && names.contains(kept);
    });
    if (noted) continue;
    for (const auto& [of, note] : notes) {
      if (!SameSession(of, v)) continue;
      QVariantMap named = note.toMap();
      if (!names.isEmpty()) named.insert(QStringLiteral("kept"), names.first());
      stored.append(named);
      break;
    }
  }
  if (stored.size() != before && !WriteKept(stored, kStoredValue)) return false;
  if (legacy.size() != legacyBefore && !WriteKept(legacy, kUnsavedValue)) return false;
  for (const QString& name : std::as_const(files))
    for (const QString& suffix : {kKeptSuffix, kStoredSuffix})
      QFile::remove(KeptFolder() + QLatin1Char('/') + name + suffix);
  return true;
}

// The moment kept file `file` was kept, as its name says (empty for a name
// of another form: an earlier version's mark, a file put there by hand).
QDateTime KeptMomentOf(const QString& file) {
  bool numeric = false;
  const qint64 micros = file.left(20).toLongLong(&numeric);
  if (!numeric || micros <= 0 || file.size() <= 20 || file.at(20) != QLatin1Char('-')) return {};
  return QDateTime::fromMSecsSinceEpoch(micros / 1000);
}

// Kept files that cannot be read back (damaged, not readable by this
// account, larger than any session) would stay for ever, neither stored nor
// told: each is set aside in the same folder under its name and ".damaged",
// never deleted, for the administrator to look at; the administrator's
// journal names it, and the next pupil to log in here is told, since
// nothing left says whose session it was. Under the claim of storing the
// kept sessions: one program sets each aside and notes it once.
void SetAsideUnreadableKept() {
  const TKeptLock lists(TKeptLock::Lists);
  QStringList unreadable;
  ReadKeptSessions(&unreadable);
  if (unreadable.isEmpty()) return;
  const int own = OpenKeptFolder();
  if (own < 0) return;
  const auto closing = qScopeGuard([own] { ::close(own); });
  const bool en = InterfaceLanguage == 1;
  QVariantList stored = ReadKept(kStoredValue);
  for (const QString& file : std::as_const(unreadable)) {
    // Never over a file set aside before: the first free name.
    QString aside = file + kDamagedSuffix;
    int moved = -1;
    for (int n = 2; n < 1000; ++n) {
      moved = ::renameat2(own, QFile::encodeName(file).constData(), own, QFile::encodeName(aside).constData(),
                          RENAME_NOREPLACE);
      if (moved == 0 || errno != EEXIST) break;
      aside = file + QLatin1Char('.') + QString::number(n) + kDamagedSuffix;
    }
    // Left where it is when it cannot be moved: tried again at the next start.
    if (moved != 0) continue;
    const QString path = QDir::toNativeSeparators(KeptFolder() + QLatin1Char('/') + aside);
    const QDateTime moment = KeptMomentOf(file);
    AppendAdministrationJournal(
        {en ? QStringLiteral("A session kept on this computer could not be read back; it was not saved, and its file "
                             "was set aside:")
            : QStringLiteral("Une séance gardée sur cet ordinateur n'a pas pu être relue\u00A0; elle n'a pas été "
                             "enregistrée, et son fichier a été mis de côté\u00A0:"),
         path,
         (en ? QStringLiteral("Kept on: ") : QStringLiteral("Gardée le\u00A0: ")) +
             (moment.isValid() ? moment.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QStringLiteral("?")),
         (en ? QStringLiteral("Account: ") : QStringLiteral("Compte\u00A0: ")) + AccountName() +
             QStringLiteral(", ") + CurrentComputerName()});
    stored.append(QVariantMap{{QStringLiteral("damaged"), path},
                              {QStringLiteral("moment"), moment.isValid() ? moment.toString(Qt::ISODate) : QString()}});
  }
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

// What the base `db` holds of kept session `k`, kept for the base in folder
// `keptFor`, `baseNow` being the folder of the base in use.
TKeptInBase InBase(const TKeptSession& k, const QString& keptFor, QSqlDatabase db, const QString& baseNow) {
  if (!db.isOpen()) return TKeptInBase::Unreadable;
  {
    // The same record, not another of the same name: codes are never reused.
    const qint64 code = CodeOf(k);
    QSqlQuery q(db);
    q.prepare(code != 0 ? QStringLiteral("SELECT 1 FROM \"VocarUser\" WHERE \"Prénom\" = ? AND \"Code\" = ?")
                        : QStringLiteral("SELECT 1 FROM \"VocarUser\" WHERE \"Prénom\" = ?"));
    q.addBindValue(k.Session.Pupil);
    if (code != 0) q.addBindValue(code);
    if (!q.exec()) return TKeptInBase::Unreadable;
    if (!q.next()) {
      if (!SameFolder(keptFor, baseNow)) return TKeptInBase::PupilNotHere;
      // A record of that code under another name (renamed since) is not
      // gone: the session waits rather than be let go.
      if (code == 0) return TKeptInBase::PupilGone;
      QSqlQuery renamed(db);
      renamed.prepare(QStringLiteral("SELECT 1 FROM \"VocarUser\" WHERE \"Code\" = ?"));
      renamed.addBindValue(code);
      if (!renamed.exec()) return TKeptInBase::Unreadable;
      return renamed.next() ? TKeptInBase::PupilNotHere : TKeptInBase::PupilGone;
    }
  }
  switch (RowUnderKey(db, k.Session.Row)) {
    case TRowUnderKey::Unreadable: return TKeptInBase::Unreadable;
    case TRowUnderKey::None: return TKeptInBase::Free;
    case TRowUnderKey::Same: return TKeptInBase::RowHeld;
    case TRowUnderKey::Other: break;
  }
  return TKeptInBase::OtherRowHeld;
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
    case TSettingsFault::NotOwn:
      return en ? QStringLiteral("%1 is not this account's own folder (a link, or another account's folder put in "
                                 "its place): nothing is written there; remove it, the program makes its own again")
                      .arg(path)
                : QStringLiteral("%1 n'est pas un dossier de ce compte (un lien, ou le dossier d'un autre compte mis "
                                 "à sa place)\u00A0: rien n'y est écrit\u00A0; supprimez-le, le programme refait le "
                                 "sien")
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
  if (AddKeptSession(KeptMap(session, why, atDesktopEnd))) return {true, QString()};
  return {false, SettingsFaultText(LastSettingsWriteFault())};
}

QList<TKeptSession> KeptUnsavedSessions() {
  QList<TKeptSession> list;
  for (const QVariant& v : ReadKeptSessions()) list.append(KeptOf(v.toMap()));
  return list;
}

QString KeptSessionNote() {
  return InterfaceLanguage == 1
             ? QStringLiteral("The session is kept on this computer: it will be saved by itself with the next session "
                              "saved, or at the next start or login, and you will be told at your next login.")
             : QStringLiteral("La séance est gardée sur cet ordinateur\u00A0: elle sera enregistrée d'elle-même avec la "
                              "prochaine séance enregistrée, ou au prochain démarrage ou à la prochaine connexion, et "
                              "vous en serez averti à votre prochaine connexion.");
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
    // All the notes of the file go into the settings in one write.
    QList<QJsonObject> notes;
    while (moved && !file.atEnd()) {
      const QByteArray line = file.readLine(kLostNoteMaxLine);
      if (line.isEmpty() && file.error() != QFileDevice::NoError) moved = false;
      const QJsonObject note = QJsonDocument::fromJson(line).object();
      if (note.value(QStringLiteral("pupil")).isString() && note.contains(QStringLiteral("failed"))) notes << note;
    }
    moved = moved && file.error() == QFileDevice::NoError && NotesInSettings(notes);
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
    case TSettingsFault::NotOwn: return QStringLiteral("notOwn");
    case TSettingsFault::Other: return QStringLiteral("other");
    case TSettingsFault::None: break;
  }
  return QString();
}

}  // namespace

void NoteSessionLostAtSessionEnd(const TStoredSession& session, const QString& why) {
  // The settings' refusal of the session, just before.
  const TSettingsFault settings = LastSettingsWriteFault().Kind;
  const QJsonObject note = WithHowItEnded({{QStringLiteral("pupil"), session.Pupil},
                          {QStringLiteral("session"), session.SessionName},
                          {QStringLiteral("mark"), session.Mark},
                          {QStringLiteral("failed"), why.isEmpty() ? QStringLiteral("-") : why},
                          {QStringLiteral("baseCause"), BaseCauseOf(why)},
                          {QStringLiteral("settingsCause"), SettingsCauseOf(settings)}});
  if (NoteInSettings(note) || NoteOutsideSettings(note)) return;
  // Nowhere to keep it: the system's log has it for the administrator (the
  // program's error output goes nowhere once its window is gone).
  // The marks that keep a name's direction in a box are nothing in a log
  // line but bytes in the way of whoever reads or searches it.
  QString line = SessionWithMark(session.Pupil, session.SessionName, session.Mark) + QStringLiteral(": ") + why;
  line.removeIf([](QChar c) {
    const char16_t u = c.unicode();
    return u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
  });
  LogToSystem(line);
}

namespace {

// The text of a kept session's refusal for a cause of its own, without the
// heading that says it was not saved.
QString RefusalOf(const TKeptSession& k, const TStoreFailure& failure) {
  if (failure.KeyHeld)
    return InterfaceLanguage == 1
               ? QStringLiteral("the base already holds another session of yours begun at the same moment (%1 %2).")
                     .arg(KeptDay(k.Session.Row.value(QStringLiteral("DateS"))),
                          k.Session.Row.value(QStringLiteral("TimeS")).toString().left(8))
               : QStringLiteral("la base contient déjà une autre de vos séances commencée au même moment (%1 %2).")
                     .arg(KeptDay(k.Session.Row.value(QStringLiteral("DateS"))),
                          k.Session.Row.value(QStringLiteral("TimeS")).toString().left(8));
  QStringList lines = StoreFailureText(failure, nullptr, true).split(QLatin1Char('\r'));
  lines.removeFirst();
  return lines.join(QLatin1Char('\r'));
}

// One pass over kept sessions, oldest first, on `module`'s connections,
// the claim of storing them held: each is stored into its own pupil record,
// or found there already, or let go with its deleted record; one the base
// refuses for a cause of its own stays kept and the next ones still go in;
// a cause of the whole base (read-only, full, damaged, in use) stops there.
// With `until`, the pass ends with that one. What it did is written back to
// the settings in one go (LetKeptGo): a pass cut short (a kill) leaves
// sessions listed that the next pass finds in the base.
struct TKeptPass {
  QVariantList gone;                              // out of the list
  QList<std::pair<QVariant, QVariant>> notes;     // each with its note for its pupil's login
  QList<std::pair<QVariant, QString>> refused;    // kept, refused for a cause of their own
  bool wholeBase = false;                         // stopped by a cause of the whole base
  bool untilIn = false;                           // `until` is in the base
  bool noneLeft = true;
  TStoreFailure failure;                          // of that stop, or of `until`'s refusal
};

TKeptPass PassOverKept(const QVariantList& kept, TDataModule1& module, const QString& baseNow,
                       const QVariant* until = nullptr, const std::function<bool(const QVariant&)>& skip = {}) {
  TKeptPass pass;
  for (const QVariant& v : kept) {
    const bool last = until && SameSession(v, *until);
    const TKeptSession k = KeptOf(v.toMap());
    if (!last && skip && skip(v)) {
      pass.noneLeft = false;
      continue;
    }
    // Its row went in before a run ended without letting it go: stored,
    // whatever the base holds now (a teacher may have deleted it since).
    if (v.toMap().value(kCommittedKey).toBool()) {
      pass.gone << v;
      if (!last) pass.notes.append({v, StoredNote(k, false)});
      if (last) pass.untilIn = true;
      if (last) break;
      continue;
    }
    TStoreFailure failure;
    switch (InBase(k, v.toMap().value(QStringLiteral("base")).toString(), module.Base(), baseNow)) {
      case TKeptInBase::Unreadable:
        // Read with the store's own bound: a base held, or gone.
        pass.wholeBase = true;
        pass.noneLeft = false;
        pass.failure.SqliteCode = 5;
        return pass;
      case TKeptInBase::PupilNotHere:
        // Its own base may come back (the network's, out of reach now).
        pass.noneLeft = false;
        break;
      case TKeptInBase::PupilGone:
        // The pupil was deleted with every result: nobody's session now.
        pass.gone << v;
        pass.notes.append({v, StoredNote(k, true)});
        break;
      case TKeptInBase::RowHeld:
        // Stored already (by another program, or by a run that could not
        // take it out of the list).
        MarkKeptStored(v);
        pass.gone << v;
        if (!last) pass.notes.append({v, StoredNote(k, false)});
        if (last) pass.untilIn = true;
        break;
      case TKeptInBase::OtherRowHeld:
        failure.KeyHeld = true;
        pass.refused.append({v, RefusalOf(k, failure)});
        pass.noneLeft = false;
        if (last) pass.failure = failure;
        break;
      case TKeptInBase::Free:
        if (StoreSessionRow(k.Session.Row, k.Session.Pupil, k.Session.LastSession, &failure, &module)) {
          MarkKeptStored(v);
          pass.gone << v;
          if (!last) pass.notes.append({v, StoredNote(k, false)});
          if (last) pass.untilIn = true;
          break;
        }
        pass.noneLeft = false;
        if (const TStoreFault fault = ClassifyStoreFailure(failure);
            fault != TStoreFault::Other && fault != TStoreFault::SameMoment) {
          // The next ones would be refused too: they wait with this one.
          pass.wholeBase = true;
          pass.failure = failure;
          return pass;
        }
        pass.refused.append({v, RefusalOf(k, failure)});
        if (last) pass.failure = failure;
        break;
    }
    if (last) break;
  }
  return pass;
}

// Whether `row` is still a kept session (another program may have stored it).
bool StillKept(const QVariantMap& row) {
  const TKeptLock lists(TKeptLock::Lists);
  const QVariantList now = ReadKeptSessions();
  return std::any_of(now.cbegin(), now.cend(),
                     [&row](const QVariant& v) { return SameSessionKey(v.toMap().value(QStringLiteral("row")).toMap(), row); });
}

// Writes the kept fields of the base in folder `baseNow` with `module`; false
// when the base did not take them (they stay kept).
bool WriteKeptFields(TDataModule1& module, const QString& baseNow, TStoreFailure* failure);

// On the program's own thread: takes the claim of storing the kept
// sessions, waiting while another program holds it (it stores them then) up
// to the wait's end, or until `done` says the work is no longer ours. False
// when not taken.
bool ClaimBehind(std::optional<TKeptLock>& claim, const std::function<bool()>& over,
                 const std::function<bool()>& done = {}) {
  for (;;) {
    claim.emplace(TKeptLock::Store);
    if (claim->Held()) return true;
    claim.reset();
    if ((done && done()) || over()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

// Kept session `s` is no longer in the kept list: true when the base holds
// its row. Otherwise it was lost from the list (an earlier version's write
// over the settings, say) and is kept again, to go in now or at the next try.
bool StoredOrKeptAgain(const TStoredSession& s, TDataModule1& module, TStoreFailure& failure) {
  if (module.Base().isOpen() && RowUnderKey(module.Base(), s.Row) == TRowUnderKey::Same) return true;
  TStoreFailure held;
  held.SqliteCode = 5;
  const TKeptLock lists(TKeptLock::Lists);
  if (!StillKept(s.Row)) AddKeptSession(KeptMap(s, StoreFailureText(held, nullptr, true), false));
  failure = held;
  return false;
}

// The store behind of kept session `s`, on the program's own thread: once
// the claim of storing the kept sessions is its own (another program may be
// storing them: it waits, and a session that program stored is in), the
// kept sessions before `s` go in first, then `s`.
bool StoreKeptBehind(const TStoredSession& s, const QString& baseNow, TDataModule1& module, TStoreFailure& failure,
                     const std::function<bool()>& over) {
  std::optional<TKeptLock> claim;
  if (!ClaimBehind(claim, over, [&s] { return !StillKept(s.Row); })) {
    // Stored by the program that held the claim, when the base says so.
    if (!StillKept(s.Row)) return StoredOrKeptAgain(s, module, failure);
    failure.SqliteCode = 5;
    return false;
  }
  const auto find = [&s](const QVariantList& kept) {
    return std::find_if(kept.cbegin(), kept.cend(), [&s](const QVariant& v) {
      return SameSessionKey(v.toMap().value(QStringLiteral("row")).toMap(), s.Row);
    });
  };
  QVariantList kept = ReadKeptSessions();
  if (find(kept) == kept.cend()) {
    // Stored and taken out of the list by another program meanwhile, or lost
    // from it: kept again, it goes in now after those before it.
    if (StoredOrKeptAgain(s, module, failure)) return true;
    kept = ReadKeptSessions();
    if (find(kept) == kept.cend()) return false;
  }
  const auto it = find(kept);
  const QVariant self = *it;
  const TKeptPass pass = PassOverKept(kept.mid(0, it - kept.cbegin() + 1), module, baseNow, &self);
  LetKeptGo(pass.gone, pass.notes);
  if (!pass.untilIn) {
    failure = pass.failure;
    return false;
  }
  // The pupil's settings of the same close follow their session.
  if (!pass.wholeBase) WriteKeptFields(module, baseNow, nullptr);
  return true;
}

void StoreKeptInBackground(const TStoredSession& s, QWidget* over) {
  TWriteBehind write;
  const QString baseNow = CurrentBaseDir;
  write.Work = [s, baseNow](TDataModule1& module, TStoreFailure& failure, const std::function<bool()>& over) {
    return StoreKeptBehind(s, baseNow, module, failure, over);
  };
  write.Done = [s](bool written, const TStoreFailure& failure) {
    g_refused.removeIf(
        [&s](const auto& r) { return SameSessionKey(r.first.toMap().value(QStringLiteral("row")).toMap(), s.Row); });
    if (written) return;
    // Still kept: its pupil, when still at this computer, is told once. (At
    // the run's end the stores behind are given up with nothing told, and
    // the next start stores it.)
    if (!Form_Vocaris || Form_Vocaris->CurrentUser.Name != s.Pupil) return;
    ShowMessageBox(StoreFailureText(failure, nullptr, true) + QLatin1Char('\r') + KeptSessionNote(),
                   DialogType::Error, DialogButton::OK);
  };
  write.SessionRow = s.Row;
  write.Over = over;
  WriteBehind(std::move(write));
}

}  // namespace

TStoreOutcome StoreOrKeepSession(const TStoredSession& s, QString* notSaved, TStoreFault* fault, bool atDesktopEnd,
                                 QWidget* over) {
  // Sessions wait behind for the base already: this one goes in after them.
  if (BackgroundStoresPending() && !BaseReadOnly) {
    TStoreFailure held;
    held.SqliteCode = 5;
    const QString why = StoreFailureText(held, nullptr, true);
    if (KeepUnsavedSession(s, why, atDesktopEnd).Kept) {
      if (fault) *fault = TStoreFault::InUse;
      if (notSaved) *notSaved = why;
      TStoreWait::NoteBaseFoundHeld();
      StoreKeptInBackground(s, over);
      return TStoreOutcome::Kept;
    }
  }
  TStoreFault cause = TStoreFault::None;
  QString why;
  {
    const TStoreWait tryNow;
    if (StoreSession(s, &why, &cause)) {
      if (fault) *fault = TStoreFault::None;
      return TStoreOutcome::Stored;
    }
  }
  if (fault) *fault = cause;
  if (notSaved) *notSaved = why;
  if (cause != TStoreFault::InUse) return TStoreOutcome::Failed;
  TStoreWait::NoteBaseFoundHeld();
  // Kept before anything waits for the base: whatever ends the program from
  // now on finds the session in the settings.
  if (!KeepUnsavedSession(s, why, atDesktopEnd).Kept) return TStoreOutcome::Failed;
  StoreKeptInBackground(s, over);
  return TStoreOutcome::Kept;
}

bool SaveSessionResult(const TResultat& r, const QString& comment) {
  if (r.UserCode == 0) return false;
  QString notSaved;
  if (StoreOrKeepSession(SessionRowOf(r, comment), &notSaved, nullptr, false) != TStoreOutcome::Failed) return true;
  ShowMessageBox(notSaved, DialogType::Error, DialogButton::OK);
  return false;
}

bool StoreKeptSessions() {
  QStringList unreadable;
  if (ReadKeptSessions(&unreadable).isEmpty() && unreadable.isEmpty() && ReadKept(kKeptFieldsValue).isEmpty())
    return true;
  if (!unreadable.isEmpty()) {
    // Whatever the base: they need none of it.
    const TKeptLock claim(TKeptLock::Store);
    if (claim.Held()) SetAsideUnreadableKept();
  }
  // Nothing is tried while the base cannot take it: the sessions stay kept.
  if (BaseReadOnly) return false;
  // Another program of this account (or this program's own thread) is
  // storing them: they are its to store.
  const TKeptLock claim(TKeptLock::Store);
  if (!claim.Held()) return false;
  // Tried now, reads included: a base held stays for the next try, never
  // waited for here.
  const TStoreWait tryNow;
  const QVariantList kept = ReadKeptSessions();
  // A session is stored only while the settings take the notes of those
  // stored back: one stored and then left in a list nobody can write would be
  // let go by nobody, or its pupil never told.
  if (const TKeptLock lists(TKeptLock::Lists);
      !kept.isEmpty() && !SettingsTakeNotes())
    return false;
  // The store's own connections, the program's users table's lock given back first.
  if (DataModule1 && DataModule1->Table_User.IsOpen()) DataModule1->Table_User.Close();
  const std::unique_ptr<TDataModule1> module = TDataModule1::CreateForStore();
  // The program's own thread stores some already: their outcome decides.
  const auto behind = [](const QVariant& v) { return StoredInBackground(v.toMap().value(QStringLiteral("row")).toMap()); };
  const TKeptPass pass = PassOverKept(kept, *module, CurrentBaseDir, nullptr, behind);
  for (const QVariant& v : pass.gone) ForgetRefusal(v);
  for (const auto& [v, refusal] : pass.refused) {
    ForgetRefusal(v);
    g_refused.append({v, refusal.trimmed().isEmpty()
                             ? (InterfaceLanguage == 1 ? QStringLiteral("the base refused it, without saying why.")
                                                       : QStringLiteral("la base l'a refusée, sans en dire la raison."))
                             : refusal});
  }
  if (!LetKeptGo(pass.gone, pass.notes)) return false;
  if (pass.wholeBase) return false;
  // The pupils' settings kept after them.
  const bool fieldsWritten = WriteKeptFields(*module, CurrentBaseDir, nullptr);
  return pass.noneLeft && fieldsWritten;
}

// ---------------------------------------------------------------- kept settings

namespace {

// The fields of the pupil's record that a kept field was changed under,
// beside its own value: a curriculum place is a place in the curriculum the
// pupil was enrolled in (none: not enrolled), so it goes in only while she
// is still enrolled in that one. Kept in `was` with the field's own value.
QStringList KeptAgainst(const QString& field) {
  if (field == QLatin1String("CurrentCycle")) return {QStringLiteral("Schema")};
  return {};
}

bool WriteKeptFields(TDataModule1& module, const QString& baseNow, TStoreFailure* failure) {
  const QVariantList kept = ReadKept(kKeptFieldsValue);
  if (kept.isEmpty()) return true;
  // Each entry written, with what the base holds after it of each field.
  QList<std::pair<QVariant, QVariantMap>> written;
  bool all = true;
  for (const QVariant& v : kept) {
    const QVariantMap m = v.toMap();
    if (!SameFolder(m.value(QStringLiteral("base")).toString(), baseNow)) {
      all = false;
      continue;
    }
    const QString pupil = m.value(QStringLiteral("pupil")).toString();
    const QVariantMap values = m.value(QStringLiteral("values")).toMap();
    const QVariantMap was = m.value(QStringLiteral("was")).toMap();
    QSqlQuery q(module.Base());
    q.prepare(QStringLiteral("SELECT 1 FROM \"VocarUser\" WHERE \"Prénom\" = ?"));
    q.addBindValue(pupil);
    if (!q.exec()) {
      if (failure) failure->SqliteCode = 5;
      all = false;
      break;
    }
    // A record deleted since takes nothing: its settings go with it.
    QVariantMap holds;
    if (q.next()) {
      const TLockFaultsHeld lockFaults;
      module.Table_User.Open();
      bool ok = true;
      // One field at a time, each only over the value it was changed from
      // and while what it belongs to is as it was: a value another computer
      // stored since stays, and this run's is let go.
      for (auto it = values.cbegin(); ok && it != values.cend(); ++it) {
        QList<QVariantMap> keys{{{QString::fromUtf8("Prénom"), pupil}}};
        QStringList against;
        if (was.contains(it.key())) against << it.key();
        for (const QString& f : KeptAgainst(it.key()))
          if (was.contains(f)) against << f;
        for (const QString& f : std::as_const(against)) {
          const QVariant from = was.value(f);
          // An empty text read may have been no value at all.
          const bool orNone = from.typeId() == QMetaType::QString && from.toString().isEmpty();
          for (qsizetype k = keys.size() - 1; k >= 0; --k) {
            if (orNone) {
              QVariantMap none = keys[k];
              none.insert(f, QVariant());
              keys.append(none);
            }
            keys[k].insert(f, from);
          }
        }
        for (const QVariantMap& key : std::as_const(keys))
          if (ok) ok = module.Table_User.Update(key, {{it.key(), it.value()}});
      }
      if (ok) {
        // What went in: a field kept again meanwhile then goes in over it.
        const QStringList fields = values.keys();
        QStringList quoted;
        for (const QString& f : fields) quoted << QLatin1Char('"') + f + QLatin1Char('"');
        QSqlQuery now(module.Base());
        now.prepare(QStringLiteral("SELECT %1 FROM \"VocarUser\" WHERE \"Prénom\" = ?")
                        .arg(quoted.join(QStringLiteral(", "))));
        now.addBindValue(pupil);
        if (now.exec() && now.next())
          for (int i = 0; i < fields.size(); ++i) holds.insert(fields[i], now.value(i));
      }
      module.Table_User.Close();
      if (!ok) {
        if (failure) {
          failure->Lock = lockFaults.Fault();
          if (failure->Lock.Kind == TLockFault::None) failure->SqliteCode = 5;
        }
        all = false;
        break;
      }
    }
    written.append({v, holds});
  }
  if (written.isEmpty()) return all;
  // Taken out as written. Values kept meanwhile for the same pupil stay: a
  // field this run changed again now goes in over the value just written,
  // one the base refused stays refused.
  const TKeptLock lists(TKeptLock::Lists);
  QVariantList now = ReadKept(kKeptFieldsValue);
  for (const auto& [v, holds] : std::as_const(written)) {
    const QVariantMap w = v.toMap();
    for (qsizetype i = 0; i < now.size(); ++i) {
      if (now[i] == v) {
        now.removeAt(i);
        break;
      }
      QVariantMap m = now[i].toMap();
      if (m.value(QStringLiteral("pupil")) != w.value(QStringLiteral("pupil")) ||
          !SameFolder(m.value(QStringLiteral("base")).toString(), w.value(QStringLiteral("base")).toString()))
        continue;
      const QVariantMap wrote = w.value(QStringLiteral("values")).toMap();
      QVariantMap values = m.value(QStringLiteral("values")).toMap();
      QVariantMap was = m.value(QStringLiteral("was")).toMap();
      for (auto it = wrote.cbegin(); it != wrote.cend(); ++it) {
        if (!values.contains(it.key())) continue;
        if (SameSetting(values.value(it.key()), it.value())) {
          values.remove(it.key());
          was.remove(it.key());
          for (const QString& f : KeptAgainst(it.key())) was.remove(f);
        } else if (holds.contains(it.key()) && SameSetting(holds.value(it.key()), it.value())) {
          was.insert(it.key(), holds.value(it.key()));
        }
      }
      m.insert(QStringLiteral("values"), values);
      m.insert(QStringLiteral("was"), was);
      if (values.isEmpty())
        now.removeAt(i);
      else
        now[i] = m;
      break;
    }
  }
  WriteKept(now, kKeptFieldsValue);
  return all;
}

}  // namespace

bool KeepPupilFields(const QString& pupil, const QVariantMap& values, const QVariantMap& was) {
  const TKeptLock lists(TKeptLock::Lists);
  QVariantList kept = ReadKept(kKeptFieldsValue);
  // One entry a pupil and base: the later values of a field over the earlier,
  // the value it was first changed from kept with it.
  QVariantMap entry{{QStringLiteral("pupil"), pupil}, {QStringLiteral("base"), CurrentBaseDir}};
  QVariantMap merged, mergedWas;
  for (qsizetype i = 0; i < kept.size(); ++i) {
    const QVariantMap m = kept[i].toMap();
    if (m.value(QStringLiteral("pupil")).toString() != pupil ||
        !SameFolder(m.value(QStringLiteral("base")).toString(), CurrentBaseDir))
      continue;
    merged = m.value(QStringLiteral("values")).toMap();
    mergedWas = m.value(QStringLiteral("was")).toMap();
    kept.removeAt(i);
    break;
  }
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    if (!merged.contains(it.key())) {
      if (was.contains(it.key())) mergedWas.insert(it.key(), was.value(it.key()));
      // With what it was changed under.
      for (const QString& f : KeptAgainst(it.key())) {
        if (was.contains(f))
          mergedWas.insert(f, was.value(f));
        else
          mergedWas.remove(f);
      }
    }
    merged.insert(it.key(), it.value());
  }
  entry.insert(QStringLiteral("values"), merged);
  if (!mergedWas.isEmpty()) entry.insert(QStringLiteral("was"), mergedWas);
  kept.append(entry);
  return WriteKept(kept, kKeptFieldsValue);
}

bool SameSetting(const QVariant& a, const QVariant& b) {
  if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
  if (a.typeId() == b.typeId()) return a == b;
  const auto numeric = [](const QVariant& v) {
    switch (v.typeId()) {
      case QMetaType::Bool: case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
      case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char:
      case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Double: return true;
      default: return false;
    }
  };
  if (numeric(a) && numeric(b)) return a.toDouble() == b.toDouble();
  const auto text = [](const QVariant& v) {
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
  };
  if (text(a) && text(b)) return a.toByteArray() == b.toByteArray();
  return a == b;
}

QVariantMap KeptPupilFields(const QString& pupil) {
  for (const QVariant& v : ReadKept(kKeptFieldsValue)) {
    const QVariantMap m = v.toMap();
    if (m.value(QStringLiteral("pupil")).toString() == pupil &&
        SameFolder(m.value(QStringLiteral("base")).toString(), CurrentBaseDir))
      return m.value(QStringLiteral("values")).toMap();
  }
  return {};
}

void WriteKeptPupilFieldsBehind() {
  TWriteBehind write;
  const QString baseNow = CurrentBaseDir;
  write.Work = [baseNow](TDataModule1& module, TStoreFailure& failure, const std::function<bool()>& over) {
    // Under the claim of the kept sessions' store: one program writes them.
    std::optional<TKeptLock> claim;
    if (!ClaimBehind(claim, over)) {
      failure.SqliteCode = 5;
      return false;
    }
    return WriteKeptFields(module, baseNow, &failure);
  };
  // Kept until written: nothing to say meanwhile.
  WriteBehind(std::move(write));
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
      if (m.contains(QStringLiteral("damaged"))) {
        // Nothing says whose it was: told to whoever logs in first.
        const QDateTime moment = QDateTime::fromString(m.value(QStringLiteral("moment")).toString(), Qt::ISODate);
        const QString when =
            !moment.isValid() ? QString()
            : english         ? QStringLiteral(" on %1 at %2")
                                    .arg(KeptDay(moment.date().toString(Qt::ISODate)),
                                         moment.time().toString(QStringLiteral("h:mm AP")))
                              : QStringLiteral(" le %1 à %2")
                                    .arg(KeptDay(moment.date().toString(Qt::ISODate)),
                                         moment.time().toString(QStringLiteral("HH:mm")));
        lines << (english ? QStringLiteral("A session kept on this computer%1 could not be read back: it has not been "
                                           "saved. Its file has been set aside (%2) and the administrator's journal "
                                           "names it. If it was yours, tell your teacher.")
                          : QStringLiteral("Une séance gardée sur cet ordinateur%1 n'a pas pu être relue : elle "
                                           "n'a pas été enregistrée. Son fichier a été mis de côté (%2) et le journal "
                                           "de l'administrateur le nomme. Si c'était la vôtre, dites-le à votre "
                                           "professeur."))
                     .arg(when, m.value(QStringLiteral("damaged")).toString());
        continue;
      }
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
    const QVariantList stillKept = ReadKeptSessions();
    for (const auto& [v, refusal] : std::as_const(g_refused)) {
      const QVariant& refused = v;  // a binding of its own: a lambda may not take a structured one
      if (!std::any_of(stillKept.cbegin(), stillKept.cend(),
                       [&refused](const QVariant& k) { return SameSession(k, refused); }))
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
  // A run of this computer that was killed left its session record in the
  // base it had open: the base in use, or the local one it fell back on.
  const QString local = GetLocalBaseDir();
  RemoveKilledRunsOfThisComputer(local);
  if (!CurrentBaseDir.isEmpty() && !SameFolder(CurrentBaseDir, local)) RemoveKilledRunsOfThisComputer(CurrentBaseDir);
  MakeUserSettingsPrivate();
  MoveLostNotesIntoSettings();
  StoreKeptSessions();
}

int KeptListWritesForTesting() { return g_keptListWrites.load(); }

}  // namespace vocaris
