#include "dbstructure/base_database.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <utility>

#include "platform/base_folder.h"

namespace vocaris {

namespace {

QString FolderWithoutSeparator(QString folder) {
  while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))) folder.chop(1);
  return folder;
}

QString Shown(const QString& path) { return QDir::toNativeSeparators(path); }

// How the database layer words a file refused for its second name.
constexpr const char* kSecondName = " has more than one name (a hard link)";

QString InTheWay(const QString& path, bool english, const struct stat* st, bool folderExpected) {
  if (!st) return (english ? QStringLiteral("%1 cannot be found.") : QStringLiteral("%1 est introuvable.")).arg(Shown(path));
  if (S_ISLNK(st->st_mode))
    return (english ? QStringLiteral("%1 is a link: it is not followed in a base.")
                    : QStringLiteral("%1 est un lien : il n'est jamais suivi dans une base."))
        .arg(Shown(path));
  if (folderExpected)
    return (english ? QStringLiteral("%1 is not a folder.") : QStringLiteral("%1 n'est pas un dossier.")).arg(Shown(path));
  if (S_ISDIR(st->st_mode))
    return (english ? QStringLiteral("%1 is a folder where a database file belongs.")
                    : QStringLiteral("%1 est un dossier, là où doit être un fichier de base de données."))
        .arg(Shown(path));
  // What stands there is said when it is a kind a user can look up.
  if (S_ISFIFO(st->st_mode))
    return (english ? QStringLiteral("%1 is a FIFO (a named pipe), not a regular file.")
                    : QStringLiteral("%1 est un tube nommé (FIFO), pas un fichier ordinaire."))
        .arg(Shown(path));
  if (S_ISCHR(st->st_mode) || S_ISBLK(st->st_mode) || S_ISSOCK(st->st_mode))
    return (english ? QStringLiteral("%1 is a device or a socket, not a regular file.")
                    : QStringLiteral("%1 est un périphérique ou une prise, pas un fichier ordinaire."))
        .arg(Shown(path));
  return (english ? QStringLiteral("%1 is not a regular file.") : QStringLiteral("%1 n'est pas un fichier ordinaire."))
      .arg(Shown(path));
}

}  // namespace

bool HeldByAnotherProgram(const QString& englishReason) {
  return englishReason.contains(QLatin1String("locked"), Qt::CaseInsensitive) ||
         englishReason.contains(QLatin1String("busy"), Qt::CaseInsensitive);
}

QString TBaseDatabaseFile::Path() const { return Rel.isEmpty() ? Root : Root + QLatin1Char('/') + Rel; }

TBaseDatabaseFile BaseDatabaseOf(const QString& baseRoot, VocarDatabase which) {
  const QString root = FolderWithoutSeparator(baseRoot);
  const bool main = which == VocarDatabase::Main;
  const QString sub = main ? QStringLiteral("Base") : QStringLiteral("ShemaBase");
  const QString name = main ? QStringLiteral("Base.abs") : QStringLiteral("SchemaBase.abs");
  struct stat st {};
  const bool inSub = ::lstat(QFile::encodeName(root + QLatin1Char('/') + sub).constData(), &st) == 0;
  return {root, inSub ? sub + QLatin1Char('/') + name : name};
}

TBaseDatabaseFile BaseDatabaseAt(const QString& file) {
  const QString path = FolderWithoutSeparator(file);
  const int slash = int(path.lastIndexOf(QLatin1Char('/')));
  if (slash < 0) return {QStringLiteral("."), path};
  return {slash == 0 ? QStringLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

QSqlDatabase OpenBaseDatabase(const TBaseDatabaseFile& file, const QString& connectionName, OpenMode mode,
                              QString* error) {
  if (file.IsEmpty()) {
    CloseVocarDatabase(connectionName);
    if (error) *error = QStringLiteral("no base folder");
    return QSqlDatabase();
  }
  return OpenBaseDatabase(file.Root, file.Rel, connectionName, mode, error);
}

QString BaseRefusalInLanguage(const QString& raw, bool english) {
  // The driver's words that Qt joins to SQLite's by a blank ("disk I/O
  // error Unable to execute statement"), in English or as the toolkit's
  // French says them, go on a line of their own.
  static const QRegularExpression driverWords(
      QStringLiteral("(?<=\\S) (Unable to (?:execute statement|fetch row|begin transaction|commit transaction|"
                     "prepare statement|bind parameters)|Error opening database|"
                     "Impossible (?:d'exécuter l'instruction|de récupérer la ligne|de démarrer la transaction|"
                     "de soumettre la transaction|de préparer l'instruction|de lier les paramètres)|"
                     "Erreur lors de l'ouverture de la base de données)"));
  const QString why = QString(raw).replace(driverWords, QStringLiteral("\r\\1"));
  if (english) {
    // SQLite's and the driver's own words, said as a user says them, the
    // original kept for whoever looks the error up.
    static const std::pair<const char*, const char*> kEnglishPhrases[] = {
        {"database or disk is full", "the disk is full (database or disk is full)"},
        {"disk I/O error", "the disk could not be read or written (disk I/O error)"},
        {"database is locked", "another program holds the database (database is locked)"},
        {"unable to open database file", "the database file cannot be opened (unable to open database file)"},
        {"database disk image is malformed", "the database file is damaged (database disk image is malformed)"},
        {"file is not a database", "the file is not a readable database (file is not a database)"},
        {"attempt to write a readonly database", "the database cannot be written (attempt to write a readonly database)"},
        {"Unable to fetch row", "reading failed"},
        {"Unable to execute statement", "the statement could not be run"},
        {"Unable to begin transaction", "the change could not begin"},
        {"Error opening database", "opening failed"},
        {"Unable to commit transaction", "the change could not be saved"},
        {"Unable to prepare statement", "the statement could not be prepared"},
        {"Unable to bind parameters", "the statement's values could not be given"},
    };
    QString text = why;
    for (const auto& [phrase, words] : kEnglishPhrases) text.replace(QLatin1String(phrase), QLatin1String(words));
    return text;
  }
  // The database layer words its refusals once, in English; the phrases it
  // composes are said here in French, the names and SQLite's own words kept.
  static const std::pair<const char*, const char*> kPhrases[] = {
      {" is a link", " est un lien"},
      {" is a FIFO", " est un tube nommé (FIFO)"},
      {" is a socket", " est une prise (socket)"},
      {" is a device", " est un périphérique"},
      {" is a folder", " est un dossier"},
      {" is not a regular file", " n'est pas un fichier ordinaire"},
      {" has more than one name (a hard link)", " a plus d'un nom (un lien physique)"},
      {" is a write-ahead log, which the suite never makes", " est un journal anticipé (WAL), que Vocaris ne fait jamais"},
      {"missing database file ", "fichier de base de données absent : "},
      {" is still to be rolled back", " reste à annuler"},
      {" was replaced at its name (the base was restored or moved): this connection writes nothing more to it",
       " a été remplacé à son nom (la base a été restaurée ou déplacée) : cette connexion n'y écrit plus rien"},
      {" is no file of the base", " n'est pas un fichier de la base"},
      {"a commit was to join the databases of two bases, which the suite never does",
       "une validation devait lier les bases de données de deux bases, ce que Vocaris ne fait jamais"},
      // SQLite's own words, said in French with the original kept for
      // whoever looks the error up.
      {"database or disk is full", "la base de données ou le disque est plein (database or disk is full)"},
      {"disk I/O error", "erreur d'entrée-sortie sur le disque (disk I/O error)"},
      {"database is locked", "la base de données est verrouillée par un autre programme (database is locked)"},
      {"unable to open database file", "le fichier de la base ne peut pas être ouvert (unable to open database file)"},
      {"database disk image is malformed", "le fichier de la base est endommagé (database disk image is malformed)"},
      {"file is not a database", "le fichier n'est pas une base de données (file is not a database)"},
      {"attempt to write a readonly database", "la base ne peut pas être écrite (attempt to write a readonly database)"},
      {"Unable to fetch row", "lecture impossible"},
      {"Unable to execute statement", "instruction impossible"},
      {"Unable to begin transaction", "début de transaction impossible"},
      {"Error opening database", "ouverture impossible"},
      {"Unable to commit transaction", "validation de la transaction impossible"},
      {"Unable to prepare statement", "préparation de l'instruction impossible"},
      {"Unable to bind parameters", "valeurs de l'instruction impossibles à donner"},
  };
  static const QRegularExpression foreign(QStringLiteral("(.+) holds a (trigger|view) \"([^\"]*)\" that the suite did not make"));
  QString text = why;
  if (const QRegularExpressionMatch m = foreign.match(text); m.hasMatch())
    text.replace(m.capturedStart(), m.capturedLength(),
                 QStringLiteral("%1 contient %2 « %3 » que Vocaris n'a pas fait%4")
                     .arg(m.captured(1), m.captured(2) == QLatin1String("view") ? QStringLiteral("une vue")
                                                                                : QStringLiteral("un déclencheur"),
                          m.captured(3), m.captured(2) == QLatin1String("view") ? QStringLiteral("e") : QString()));
  static const QRegularExpression outside(QStringLiteral("(.+) names (.+), which is no file of the base"));
  if (const QRegularExpressionMatch m = outside.match(text); m.hasMatch())
    text.replace(m.capturedStart(), m.capturedLength(),
                 QStringLiteral("%1 désigne %2, qui n'est pas un fichier de la base").arg(m.captured(1), m.captured(2)));
  static const QRegularExpression stopped(
      QStringLiteral("a statement (that writes )?was stopped after (\\d+) (s|steps) \\(a trigger (or view )?of the base that never ends\\)"));
  if (const QRegularExpressionMatch m = stopped.match(text); m.hasMatch())
    text.replace(m.capturedStart(), m.capturedLength(),
                 QStringLiteral("une instruction %1a été arrêtée au bout de %2 %3 (un déclencheur %4de la base qui ne finit jamais)")
                     .arg(m.captured(1).isEmpty() ? QString() : QStringLiteral("qui écrit "), m.captured(2),
                          m.captured(3) == QLatin1String("s") ? QStringLiteral("s") : QStringLiteral("pas"),
                          m.captured(4).isEmpty() ? QString() : QStringLiteral("ou une vue ")));
  for (const auto& [phrase, french] : kPhrases) text.replace(QLatin1String(phrase), QString::fromUtf8(french));
  return text;
}

QString BaseDatabaseRefusal(const TBaseDatabaseFile& file, bool english, const QString& reason) {
  if (file.IsEmpty()) return BaseRefusalInLanguage(reason, english);
  struct stat st {};
  if (::lstat(QFile::encodeName(file.Root).constData(), &st) != 0) return InTheWay(file.Root, english, nullptr, true);
  if (!S_ISDIR(st.st_mode)) return InTheWay(file.Root, english, &st, true);
  const TBaseFolder root = TBaseFolder::Open(file.Root);
  if (!root.IsOpen()) return BaseRefusalInLanguage(reason, english);
  const QStringList parts = file.Rel.split(QLatin1Char('/'));
  QString rel;
  for (int i = 0; i < parts.size(); ++i) {
    rel += (rel.isEmpty() ? QString() : QStringLiteral("/")) + parts[i];
    const bool last = i + 1 == parts.size();
    const std::optional<struct stat> entry = root.Stat(rel);
    const QString path = root.PathOf(rel);
    if (!entry) return InTheWay(path, english, nullptr, !last);
    if (last ? !S_ISREG(entry->st_mode) : !S_ISDIR(entry->st_mode)) return InTheWay(path, english, &*entry, !last);
  }
  // A file of the base with a second name is sound but never opened: the
  // cause, said whole, and who gives it one name again (SQLite's "unable to
  // open" adds nothing to it).
  if (const int at = int(reason.indexOf(QLatin1String(kSecondName))); at >= 0) {
    const QString file = reason.left(at).section(QLatin1Char('\r'), -1);
    return (english ? QStringLiteral("%1 has more than one name (a hard link): no Vocaris program opens it (a quick "
                                     "backup made with cp -al or rsync --link-dest gives such names).\rThe "
                                     "computer's administrator gives it its own copy again: AdminVocaris offers it "
                                     "when it opens, or in a terminal: sudo Netstall --complete --own-copies")
                    : QStringLiteral("%1 a plus d'un nom (un lien physique) : aucun programme de Vocaris ne l'ouvre "
                                     "(une sauvegarde rapide faite par cp -al ou rsync --link-dest donne de tels "
                                     "noms).\rL'administrateur de l'ordinateur lui redonne sa propre copie : "
                                     "AdminVocaris le propose à son ouverture, ou dans un terminal : sudo Netstall "
                                     "--complete --own-copies"))
        .arg(Shown(file));
  }
  return BaseRefusalInLanguage(reason, english);
}

QString BaseOpenFailureText(const QString& busy, const QString& refusal, const QString& englishReason, bool english) {
  if (refusal.isEmpty()) return busy;
  // Held: the program that holds it is the cause; the database's own words
  // about its lock say nothing more.
  if (HeldByAnotherProgram(englishReason)) return busy;
  return (english ? QStringLiteral("The database cannot be opened:") : QStringLiteral("La base de données ne peut pas être ouverte :")) +
         QStringLiteral("\r") + refusal;
}

namespace {
// The first byte of a journal: not zero while it holds a header (a write in
// progress, or one a crash left to roll back).
char JournalHead(const TBaseFolder& folder, const QString& journal) {
  char first = 0;
  if (const int fd = folder.OpenFile(journal, O_RDONLY | O_NONBLOCK); fd >= 0) {
    if (::pread(fd, &first, 1, 0) != 1) first = 0;
    ::close(fd);
  }
  return first;
}
// How often, and how long apart, a journal still there after an open is
// looked at again before the write it belongs to counts as one that goes on.
constexpr int kJournalLooks = 40;
constexpr int kJournalLookMs = 50;
}  // namespace

bool SettleBaseDatabase(const QString& baseRoot, VocarDatabase which, QString* why, QString* journalInTheWay) {
  if (journalInTheWay) journalInTheWay->clear();
  static std::atomic<int> count{0};
  const TBaseDatabaseFile file = BaseDatabaseOf(baseRoot, which);
  const int slash = int(file.Rel.lastIndexOf(QLatin1Char('/')));
  TBaseFolder folder = TBaseFolder::Open(file.Root);
  if (folder.IsOpen() && slash > 0) folder = folder.Sub(file.Rel.left(slash));
  const QString leaf = file.Rel.mid(slash + 1);
  if (!folder.IsOpen() || !folder.IsFile(leaf)) return true;
  const QString journal = leaf + QLatin1String("-journal");
  for (int look = 0;; ++look) {
    const QString connection = QStringLiteral("SettleBase%1").arg(count.fetch_add(1));
    QString error;
    bool opened = false;
    {
      // The open reads the file, which rolls back a hot journal.
      const QSqlDatabase db = OpenVocarDatabase(folder.FdPath(leaf), connection, OpenMode::ExistingOnly, &error);
      opened = db.isOpen();
    }
    CloseVocarDatabase(connection);
    if (!opened) {
      if (why) *why = error;
      // A journal behind a hold is another program's write in progress,
      // never one to set aside.
      if (journalInTheWay && !HeldByAnotherProgram(error) && folder.Exists(journal))
        *journalInTheWay = folder.PathOf(journal);
      return false;
    }
    if (JournalHead(folder, journal) == 0) return true;
    // Still there with a header once the open has read the file: SQLite
    // found it was no crash's (it rolls those back), so another program is
    // writing right now. Its commit ends in a moment; one that keeps
    // writing is said as such, never as a crash's leftovers.
    if (look + 1 >= kJournalLooks) {
      if (why) *why = folder.PathOf(journal) + QLatin1String(": another program is writing (database is locked)");
      return false;
    }
    QThread::msleep(kJournalLookMs);
  }
}

bool SettleBaseDatabases(const QString& baseRoot, QString* why, QString* journalInTheWay) {
  for (const VocarDatabase which : {VocarDatabase::Main, VocarDatabase::Schema})
    if (!SettleBaseDatabase(baseRoot, which, why, journalInTheWay)) return false;
  if (journalInTheWay) journalInTheWay->clear();
  return true;
}

QSqlDatabase TBaseDatabaseOpener::Open(const TBaseDatabaseFile& file, const QString& connectionName) {
  bool follow = false;
  {
    const QSqlDatabase db = SqliteConnection(connectionName);
    if (db.isOpen()) {
      // A replaced file is let go of only between statements: a transaction
      // under way ends on it (its writes refused) before the next one
      // starts on the file now at the name.
      if (onReplaced_ == TOnReplaced::Keep || file.IsEmpty() || DatabaseStillAtName(db, file.Path()) ||
          !ConnectionIdle(db))
        return db;
      follow = true;
    }
  }
  if (follow) {
    CloseVocarDatabase(connectionName);
    ++followed_;
  }
  QString why;
  QSqlDatabase db = OpenBaseDatabase(file, connectionName, OpenMode::ExistingOnly, &why);
  if (!db.isOpen()) {
    refused_ = file;
    refusedConnection_ = connectionName;
    reason_ = why;
  } else if (connectionName == refusedConnection_) {
    reason_.clear();
  }
  return db;
}

bool ConnectionReplacedAtName(const QString& connectionName, const TBaseDatabaseFile& file) {
  const QSqlDatabase db = SqliteConnection(connectionName);
  return db.isOpen() && !file.IsEmpty() && !DatabaseStillAtName(db, file.Path());
}

QString BaseReplacedText(const TBaseDatabaseFile& file, bool english) {
  return (english ? QStringLiteral("The base's file %1 was replaced since this program opened it: the base was "
                                   "restored or moved by the administration, here or on another computer.")
                  : QStringLiteral("Le fichier de la base %1 a été remplacé depuis que ce programme l'a ouvert : la "
                                   "base a été restaurée ou déplacée par l'administration, ici ou sur un autre "
                                   "ordinateur."))
      .arg(Shown(file.Path()));
}

QString TBaseDatabaseOpener::FailureText(const QString& busy, bool english) const {
  return BaseOpenFailureText(busy, Refusal(english), reason_, english);
}

QString TBaseDatabaseOpener::Refusal(bool english) const {
  return reason_.isEmpty() ? QString() : BaseDatabaseRefusal(refused_, english, reason_);
}

}  // namespace vocaris
