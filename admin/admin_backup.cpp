#include "admin/admin_backup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include "admin/admin_base.h"
#include "dbstructure/base_swap.h"
#include "dbstructure/held_base.h"
#include "shell/base_session.h"
#include "admin/admin_files.h"
#include "admin/admin_journal.h"
#include "admin/admin_lock.h"
#include "admin/admin_main_window.h"
#include "admin/admin_messages.h"
#include "admin/admin_working.h"
#include "admin/backup_windows.h"
#include "dbstructure/base_database.h"
#include "dbstructure/base_names.h"
#include "dbstructure/connection.h"
#include "platform/base_folder.h"
#include "platform/dialogs.h"
#include "platform/claim_file.h"
#include "platform/process_identity.h"

namespace vocaris {

namespace {

// A change of the base that a failed rename left unfinished: tried once more,
// and told when it still cannot be finished (nothing new is begun on it).
bool BaseChangeFinished(const QString& base) {
  QString refusal;
  const TBaseSwapFinish finish = FinishBaseSwapOf(base, &refusal);
  if (!BaseSwapPending(base)) return true;
  if (finish == TBaseSwapFinish::Refused) {
    // What stands at the plan's name could not be set aside: the refusal
    // names it, and no start of a program will clear it.
    ShowMessage(AdminText("Le plan d'un changement précédent de la base %1 a été refusé et ne peut pas être mis de "
                          "côté ; aucun démarrage ne le terminera. Retirez ce qu'il nomme, puis recommencez :\r%2",
                          "The plan of an earlier change of the database %1 was refused and cannot be set aside; no "
                          "start will finish it. Remove what it names, then try again:\r%2")
                    .arg(QDir::toNativeSeparators(base), refusal));
    return false;
  }
  // Something that is no file at one of its names keeps every start from
  // finishing it: said, with where, so that a person takes it away.
  if (refusal.contains(QLatin1String(" is a "))) {
    ShowMessage(AdminText("Un changement précédent de la base %1 n'est pas terminé : %2.\rAucun démarrage ne le "
                          "terminera tant que cela s'y trouve : retirez-le ou mettez-le de côté, puis recommencez.",
                          "An earlier change of the database %1 is not finished: %2.\rNo start will finish it while "
                          "that stands there: remove it or move it away, then try again.")
                    .arg(QDir::toNativeSeparators(base), BaseRefusalInLanguage(refusal, AdminLanguageSetting == 1)));
    return false;
  }
  ShowMessage(AdminText("Un changement précédent de la base %1 n'est pas terminé : un de ses fichiers ne peut pas "
                        "encore prendre sa place.\rIl sera terminé au prochain démarrage d'un programme de Vocaris "
                        "sur cette base ; recommencez ensuite.",
                        "An earlier change of the database %1 is not finished: one of its files cannot take its "
                        "place yet.\rIt will be finished at the next start of a Vocaris program on this database; "
                        "try again then.")
                  .arg(QDir::toNativeSeparators(base)));
  return false;
}

const QString kBackupMainFile = QStringLiteral("Base.abs");
// How the database layer words a file it refused for its second name.
constexpr const char* kSecondNameWords = " has more than one name (a hard link)";

} // namespace

namespace {
bool BackupFileSound(const QString& file, VocarDatabase which, QString* why, const QString& shownAs = QString());

// What SQLite's full check finds in a database file that the judgement
// passed, in the administration's language: empty when it says "ok". The
// full check is the one that also reads every index against its rows (what
// the judgement leaves out, and what keeps pupils from storing when it
// fails); it either names the indexes out of step with their rows or cannot
// run at all (an index cell whose record header lies). `tables`, when the
// full check says "ok": the tables of the file.
QString FullCheckFinds(const QString& file, QStringList* tables = nullptr) {
  static std::atomic<int> count{0};
  const TBaseDatabaseFile at = BaseDatabaseAt(file);
  const TBaseFolder folder = TBaseFolder::Open(at.Root);
  const QString name = QStringLiteral("admin_full_check_%1").arg(count.fetch_add(1));
  QStringList lines;
  QString error;
  {
    QSqlDatabase db = AddSqliteConnection(name);
    db.setDatabaseName(SqliteFileName(folder.FdPath(at.Rel)));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    if (!db.open() || !RegisterNameCollation(db)) {
      error = db.lastError().databaseText();
    } else {
      QSqlQuery q(db);
      // Enough lines to name the indexes; the count says the rest.
      if (q.exec(QStringLiteral("PRAGMA integrity_check(1000)")))
        while (q.next()) lines << q.value(0).toString();
      if (q.lastError().isValid())
        error = q.lastError().databaseText().isEmpty() ? q.lastError().text() : q.lastError().databaseText();
      q.finish();
      if (tables && error.isEmpty() && lines == QStringList{QStringLiteral("ok")} &&
          q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        while (q.next()) *tables << q.value(0).toString();
      q.finish();
    }
    db.close();
  }
  RemoveSqliteConnection(name);
  if (error.isEmpty() && lines == QStringList{QStringLiteral("ok")}) return QString();
  if (!error.isEmpty() || lines.isEmpty())
    return AdminText("sa vérification complète ne peut pas aller à son terme (SQLite : %1) ; un de ses index est "
                     "endommagé",
                     "its full check cannot run to its end (SQLite: %1); one of its indexes is damaged")
        .arg(error.isEmpty() ? QStringLiteral("?") : error);
  QStringList indexes;
  for (const QString& line : lines)
    if (const int at = int(line.indexOf(QLatin1String("index "))); at >= 0) {
      const QString index = line.mid(at + 6).trimmed();
      if (!indexes.contains(index)) indexes << index;
    }
  const QString faults = lines.size() >= 1000 ? AdminText("1000 défauts ou plus", "1000 faults or more")
                         : lines.size() == 1 ? AdminText("un défaut", "one fault")
                                             : AdminText("%1 défauts", "%1 faults").arg(lines.size());
  if (indexes.isEmpty())
    return AdminText("sa vérification complète trouve %1 : %2", "its full check finds %1: %2").arg(faults, lines.first());
  return AdminText("des index ne suivent plus ses lignes (%1 ; %2)", "indexes are out of step with its rows (%1; %2)")
      .arg(indexes.join(QStringLiteral(", ")), faults);
}

// The tables every program needs in a database, as the judgement asks
// for them.
bool HoldsSuiteTables(const QStringList& tables, VocarDatabase which) {
  const QStringList needed = which == VocarDatabase::Main
                                 ? QStringList{"VocarUser", "VocarData", "VocarTuteur"}
                                 : QStringList{"ShemasDirector", "ShemInter", "ShemInton", "ShemMelo", "ShemRythmo"};
  return std::all_of(needed.cbegin(), needed.cend(),
                     [&tables](const QString& table) { return tables.contains(table, Qt::CaseInsensitive); });
}

// A live database of a base copied and judged as every backup is (the
// restore's own check): `fault` names the live file when its copy, its very
// bytes, is not sound. With `fullCheck`, the copy is read by SQLite's full
// check, whose findings it receives (empty: "ok"); the full check reads all
// the judgement's quick check reads, so a copy it passes with the suite's
// tables is sound without a second reading, and only a copy it finds fault
// with is judged as well.
TDatabaseCopy CopyLiveDatabase(const QString& live, const QString& to, VocarDatabase which, QString* fault,
                               QString* fullCheck = nullptr) {
  const QString shown = QDir::toNativeSeparators(live);
  if (fullCheck) fullCheck->clear();
  return AdminCopyDatabase(live, to, [fault, which, shown, fullCheck](const QString& copy) {
    if (!fullCheck) return BackupFileSound(copy, which, fault, shown);
    QStringList tables;
    const QString finds = FullCheckFinds(copy, &tables);
    if (finds.isEmpty() && HoldsSuiteTables(tables, which)) return true;
    if (!BackupFileSound(copy, which, fault, shown)) return false;
    *fullCheck = finds;
    return true;
  });
}

// The database a backup's file stands for.
VocarDatabase BackupFileDatabase(const QString& file) {
  return file == kBackupMainFile ? VocarDatabase::Main : VocarDatabase::Schema;
}

// Whether the judgement's verdict on a database is about the file itself
// (SQLite does not read it as a sound database of the suite), not about a
// link, a FIFO, a second name or a journal in the way.
bool UnsoundItself(const QString& file, VocarDatabase which) {
  QString reason;
  switch (CheckDatabaseFile(file, which, nullptr, &reason)) {
    case TDatabaseCheck::Damaged:
    case TDatabaseCheck::TableMissing: return true;
    case TDatabaseCheck::NotDatabase:
      return reason.isEmpty() || reason.contains(QLatin1String("file is not a database")) ||
             reason.contains(QLatin1String("malformed"));
    default: return false;
  }
}
}  // namespace

namespace {
// Whether a journal with its header stands beside a database of the base:
// another program's write under way (a program that only holds the base's
// lock has none).
bool BaseJournalWritten(const QString& base) {
  for (const VocarDatabase which : {VocarDatabase::Main, VocarDatabase::Schema}) {
    const TBaseDatabaseFile file = BaseDatabaseOf(base, which);
    const TBaseFolder root = TBaseFolder::Open(file.Root);
    if (!root.IsFile(file.Rel + QLatin1String("-journal"))) continue;
    char first = 0;
    if (const int fd = root.OpenFile(file.Rel + QLatin1String("-journal"), O_RDONLY | O_NONBLOCK); fd >= 0) {
      if (::pread(fd, &first, 1, 0) != 1) first = 0;
      ::close(fd);
    }
    if (first != 0) return true;
  }
  return false;
}

// Another program kept the base past the busy timeout, writing to it or
// only holding it: nothing is wrong with the base, and once it lets go the
// base is free.
void BaseInUseSaid(const QString& base, bool written) {
  ShowMessage((written ? AdminText("La base %1 ne peut pas être copiée maintenant : un programme y écrivait sans "
                                  "arrêt.\rRien n'a été copié. Recommencez dans un moment, ou quand les programmes de "
                                  "Vocaris sont fermés.",
                                  "The database %1 cannot be copied now: a program kept writing to it.\rNothing was "
                                  "copied. Try again in a moment, or once the Vocaris programs are closed.")
                      : AdminText("La base %1 ne peut pas être copiée maintenant : un autre programme la tient "
                                  "verrouillée sans la lâcher.\rRien n'a été copié. Fermez le programme qui la tient "
                                  "(un programme de Vocaris, ou un autre qui l'a ouverte), puis recommencez.",
                                  "The database %1 cannot be copied now: another program keeps it locked and does not "
                                  "let it go.\rNothing was copied. Close the program that holds it (a Vocaris "
                                  "program, or another that opened it), then try again."))
                  .arg(QDir::toNativeSeparators(base)));
}
}  // namespace

// What a crash left half written in the base is rolled back in place before
// any of its files is copied; said, and nothing copied, when it cannot be.
// A database SQLite does not read as one of the suite's is not settled but
// judged: the caller decides (a backup or a move refuses it, a restore
// replaces it).
TBaseSettled AdminSettleBase(const QString& base, bool restoring, QStringList* unsound) {
  unsound->clear();
  QString why, journal;
  // Another program may keep the base from being read for up to the busy
  // timeout: the note says the wait once it lasts, the windows drawn.
  AdminProgress(TAdminStep::Wait, QDir::toNativeSeparators(base));
  if (AdminWhileWorking([&] { return SettleBaseDatabases(base, &why, &journal); })) return TBaseSettled::Settled;
  // Held or written by another program past the busy timeout: nothing is
  // wrong with the base, and waiting once is enough.
  if (journal.isEmpty() && HeldByAnotherProgram(why)) {
    BaseInUseSaid(base, BaseJournalWritten(base));
    return TBaseSettled::Refused;
  }
  // A database with a second name is whole but opened by no program: that
  // is what is said, with the offer of own copies; once they are given, the
  // operation goes on.
  if (why.contains(QLatin1String(kSecondNameWords))) {
    if (!MultiNamedBaseFiles(base).isEmpty()) {
      if (!OfferBaseFilesOwnCopies(base)) {
        // Declined, or some copies refused (which the offer said): the
        // operation ends here, and says so.
        if (!MultiNamedBaseFiles(base).isEmpty())
          ShowMessage(AdminText("Rien n'a été copié : des fichiers de la base ont encore plusieurs noms, et aucun "
                                "programme ne les ouvre ainsi.",
                                "Nothing was copied: files of the database still have several names, and no program "
                                "opens them so."));
        return TBaseSettled::Refused;
      }
      if (SettleBaseDatabases(base, &why, &journal)) return TBaseSettled::Settled;
    }
    // Found again in what the last settling said, which names its own file.
    if (const int at = int(why.indexOf(QLatin1String(kSecondNameWords))); at >= 0) {
      const QString file = why.left(at).section(QLatin1Char('\r'), -1);
      ShowMessage(BaseDatabaseRefusal(BaseDatabaseAt(file), AdminLanguageSetting == 1, why) + QLatin1Char('\r') +
                  AdminText("Rien n'a été copié.", "Nothing was copied."));
      return TBaseSettled::Refused;
    }
  }
  // Each database on its own: one that is no sound database of the suite is
  // judged and named, the other settled all the same.
  for (const VocarDatabase which : {VocarDatabase::Main, VocarDatabase::Schema}) {
    if (SettleBaseDatabase(base, which, &why, &journal)) continue;
    const QString file = BaseDatabaseOf(base, which).Path();
    QString fault;
    if (!journal.isEmpty() || HeldByAnotherProgram(why) || !UnsoundItself(file, which) ||
        BackupFileSound(file, which, &fault)) {
      unsound->clear();
      break;
    }
    *unsound << fault;
    why.clear();
  }
  if (!unsound->isEmpty()) return TBaseSettled::Unsound;
  if (journal.isEmpty() && HeldByAnotherProgram(why)) {
    BaseInUseSaid(base, BaseJournalWritten(base));
    return TBaseSettled::Refused;
  }
  QString text = AdminText("La base %1 ne peut pas être copiée telle qu'elle est : ce qu'un arrêt brutal y a laissé "
                           "ne peut pas être annulé sur place.\r%2\rRien n'a été copié.",
                           "The database %1 cannot be copied as it stands: what a crash left in it cannot be rolled "
                           "back in place.\r%2\rNothing was copied.")
                     .arg(QDir::toNativeSeparators(base), BaseRefusalInLanguage(why, AdminLanguageSetting == 1));
  // The restore replaces the database the journal belongs to: the way out
  // of a damaged base is to take the journal away first, never to roll it
  // back into the restored file.
  if (restoring && !journal.isEmpty())
    text += QStringLiteral("\r\r") +
            AdminText("Pour récupérer quand même la sauvegarde : quand aucun programme de Vocaris n'utilise cette "
                      "base, retirez ce journal ou mettez-le de côté hors de son dossier,\r   %1\rpuis recommencez la "
                      "récupération. La base telle que l'arrêt l'a laissée est alors gardée comme copie de sécurité "
                      "de la récupération.",
                      "To restore the backup anyway: while no Vocaris program uses this database, remove this "
                      "journal or move it out of its folder,\r   %1\rthen restore again. The database as the crash "
                      "left it is then kept as the restore's safety copy.")
                .arg(QDir::toNativeSeparators(journal));
  ShowMessage(text);
  return TBaseSettled::Refused;
}

namespace {
const QString kBackupSchemaFile = QStringLiteral("SchemaBase.abs");
// Beside a backup's files: the folder of the base it was made of, in UTF-8
// (whatever its name holds).
const QString kOriginFile = QStringLiteral("Origin.vct");
QString BackupOriginText(const QString& base) { return AdminCleanFolder(QDir(base).absolutePath()); }
bool WriteBackupOrigin(const QString& folder, const QString& base) {
  return AdminWriteFile(folder + QLatin1Char('/') + kOriginFile, (BackupOriginText(base) + QLatin1String("\r\n")).toUtf8());
}

QString BackupJoin(const QString& folder, const QString& name) { return AdminCleanFolder(folder) + QLatin1Char('/') + name; }

// An old backup of the location: its files, then the folder. A name that is
// a link loses the link only, never what it leads to; only a plain name of
// the location is ever removed.
bool BackupRemoveFolder(const QString& location, const QString& folder) {
  const QFileInfo info(folder);
  if (AdminCleanFolder(info.path()) != AdminCleanFolder(location) || !IsPlainBackupName(info.fileName())) return false;
  // The link that made the backup fail is still the one its message names.
  const QString link = AdminLinkRefused();
  const bool removed = AdminRemoveFilesFolder(folder);
  AdminNoteLinkRefused(link);
  return removed;
}

bool BackupLooksUnchanged(const TBaseFolders& base, const QString& previous) {
  const QString main = BackupJoin(previous, kBackupMainFile);
  const QString schema = BackupJoin(previous, kBackupSchemaFile);
  if (!QFileInfo(main).isFile() || !QFileInfo(schema).isFile()) return false;
  // A database is unchanged when it has the time, the size and the header
  // its copy keeps: where file times are whole seconds, a commit in the same
  // second as the state copied keeps the time, never SQLite's change counter.
  const auto unchanged = [](const QString& live, const QString& kept) {
    const QFileInfo a(live), b(kept);
    return a.lastModified() == b.lastModified() && a.size() == b.size() &&
           AdminReadStart(live, 100) == AdminReadStart(kept, 100);
  };
  // Both: the curricula rarely change, and a day of results in the main
  // database alone is what the next backup is for.
  return unchanged(BackupJoin(base.main, kBackupMainFile), main) &&
         unchanged(BackupJoin(base.schema, kBackupSchemaFile), schema);
}

// A link met inside the base is named: it is why the step was refused.
QString WithLinkNamed(const QString& why) {
  const QString link = AdminLinkRefused();
  if (link.isEmpty()) return why;
  return why + QLatin1Char('\r') + AdminLinkMetText(link);
}

void BackupFailed(const QString& why) {
  ShowMessage(AdminText("La sauvegarde a échoué : %1\rRien n'a été enregistré.", "The backup failed: %1\rNothing was saved.")
                  .arg(WithLinkNamed(why)));
}

// Both databases of a backup folder read as sound databases of the suite
// (the quick check), nothing said.
bool BackupFolderSound(const QString& folder) {
  QString why;
  const QString link = AdminLinkRefused();
  const bool sound = !AdminLinkOnTheWay(folder) &&
                     BackupFileSound(BackupJoin(folder, kBackupMainFile), VocarDatabase::Main, &why) &&
                     BackupFileSound(BackupJoin(folder, kBackupSchemaFile), VocarDatabase::Schema, &why);
  AdminNoteLinkRefused(link);
  return sound;
}

// Why a copy that is not a sound database was not kept, and how to go on:
// the newest listed backup that is sound, restored, or another location's.
void DamagedBaseRefused(const QString& fault, const QString& location, const QStringList& listed) {
  QString wayOn;
  for (auto name = listed.crbegin(); name != listed.crend() && wayOn.isEmpty(); ++name)
    if (BackupFolderSound(BackupJoin(location, *name)))
      wayOn = GetAdminText(7159).arg(BackupItemText(*name), QDir::toNativeSeparators(location), GetAdminText(7052));
  if (wayOn.isEmpty()) wayOn = GetAdminText(7160).arg(QDir::toNativeSeparators(location), GetAdminText(7052));
  ShowMessage(GetAdminText(7158).arg(fault) + QStringLiteral("\r\r") + wayOn);
}

}  // namespace

QString BackupFolderName(const QDateTime& at) {
  // Day, month, year and a 24-hour time whatever the regional settings, so
  // that the names read back the same on every computer.
  QString name = QLatin1String("Save_") + at.date().toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char('_') +
                 at.time().toString(QStringLiteral("HH:mm:ss"));
  name.replace(QLatin1Char('/'), QLatin1Char('-'));
  name.replace(QLatin1Char(':'), QLatin1Char('.'));
  return name;
}

bool IsPlainBackupName(const QString& name) {
  static const QRegularExpression plain(QStringLiteral("^Save_[A-Za-z0-9._-]+$"));
  return plain.match(name).hasMatch() && !name.contains(QLatin1String(".."));
}

QString SaveListPath(const QString& location) { return BackupJoin(location, QStringLiteral("SaveList.vct")); }

TSaveList ReadSaveList(const QString& location) {
  TSaveList list;
  const QStringList lines = AdminReadLines(SaveListPath(location), &list.exists);
  if (!lines.isEmpty()) {
    bool ok = false;
    const int keep = lines[0].trimmed().toInt(&ok);
    if (ok) list.keep = qBound(1, keep, 20);
  }
  for (int i = 1; i < lines.size(); ++i)
    if (IsPlainBackupName(lines[i].trimmed())) list.names << lines[i].trimmed();
  return list;
}

bool WriteSaveList(const QString& location, const TSaveList& list) {
  return AdminWriteLines(SaveListPath(location), QStringList{QString::number(list.keep)} + list.names);
}

TBaseFolders BaseDatabaseFolders(const QString& base) {
  const QString dir = AdminCleanFolder(base);
  TBaseFolders folders;
  folders.main = QFileInfo(BackupJoin(dir, kBackupMainFile)).isFile() ? dir : BackupJoin(dir, QStringLiteral("Base"));
  folders.schema =
      QFileInfo(BackupJoin(dir, kBackupSchemaFile)).isFile() ? dir : BackupJoin(dir, QStringLiteral("ShemaBase"));
  return folders;
}

namespace {

// What a backup killed before its end left in the location: its folder,
// under the name it has while it is made (the maker's process number in
// it), and the temporary file of a list being written, which no writer keeps
// for more than a moment.
const QRegularExpression kBackupInProgress(QStringLiteral("^(Save_[A-Za-z0-9._-]+)\\.(\\d+)\\.part$"));
constexpr qint64 kListTemporaryAge = 60;  // seconds

// When a backup of the location was made, as its name says (else as its
// folder's time).
QDateTime BackupNameTime(const QString& location, const QString& name) {
  const QDateTime at = QDateTime::fromString(name.mid(5), QStringLiteral("dd-MM-yyyy_HH.mm.ss"));
  return at.isValid() ? at : QFileInfo(BackupJoin(location, name)).lastModified();
}

// A backup killed between its folder taking its name and the list naming
// it is whole and checked: it is listed in its place among the others (so
// counted among those to keep), never left unlisted for good.
void ListWholeUnlistedBackups(const QString& location) {
  TSaveList list = ReadSaveList(location);
  bool added = false;
  for (const QString& entry : QDir(location).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
    // A folder still being made (under its maker's name) is not a backup yet.
    if (!IsPlainBackupName(entry) || kBackupInProgress.match(entry).hasMatch() || list.names.contains(entry) ||
        QFileInfo(BackupJoin(location, entry)).isSymLink())
      continue;
    if (!AdminWhileWorking([&] { return BackupFolderSound(BackupJoin(location, entry)); })) continue;
    const QDateTime at = BackupNameTime(location, entry);
    auto later = std::find_if(list.names.begin(), list.names.end(),
                              [&](const QString& name) { return BackupNameTime(location, name) > at; });
    list.names.insert(later, entry);
    added = true;
  }
  if (added) WriteSaveList(location, list);
}

void RemoveDeadBackups(const QString& location) {
  const QDir dir(location);
  for (const QString& entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
    const QRegularExpressionMatch m = kBackupInProgress.match(entry);
    if (!m.hasMatch()) continue;
    // Still being made while a live program of the suite of the folder's
    // account runs under the number its name holds; pid 1, a shell or any
    // other process makes no backup.
    const qint64 pid = m.captured(2).toLongLong();
    struct stat st {};
    if (::lstat(QFile::encodeName(BackupJoin(location, entry)).constData(), &st) != 0) continue;
    if (pid == QCoreApplication::applicationPid() ||
        SuiteProgramHolds({pid, std::nullopt, std::nullopt, MakerOf(location, st.st_uid)}))
      continue;
    BackupRemoveFolder(location, BackupJoin(location, entry));
  }
  ListWholeUnlistedBackups(location);
  const QString list = QFileInfo(SaveListPath(location)).fileName();
  for (const QFileInfo& info : dir.entryInfoList({QLatin1Char('.') + list + QLatin1String(".*.tmp")},
                                                 QDir::Files | QDir::Hidden | QDir::System))
    if (info.lastModified().secsTo(QDateTime::currentDateTime()) > kListTemporaryAge)
      AdminRemoveFile(info.filePath());
  AdminNoteLinkRefused(QString());
}

void BackupBeingWritten(const QString& file) {
  if (const qint64 needed = AdminCopyNeededMs(); needed > 0) {
    // No hold a save may wait for lets one compare end: said with why, and
    // when it can be made.
    ShowMessage(AdminText("La sauvegarde n'est pas faite : la base se lit trop lentement ici pour être copiée pendant "
                          "que des élèves enregistrent leurs séances. Comparer %1 (%2 Mo) avec sa copie demande "
                          "environ %3 s sans qu'aucun élève n'enregistre, et la base ne peut pas leur être fermée "
                          "plus de %4 s d'affilée sans les faire attendre au-delà de ce que leur programme accepte ; "
                          "or un élève a enregistré pendant chacun des essais.\rRien n'a été enregistré ; aucune "
                          "sauvegarde n'a été supprimée. Refaites la sauvegarde après les cours, quand plus aucun "
                          "élève n'enregistre, ou quand les programmes de Vocaris sont fermés.",
                          "The backup was not made: the database reads too slowly here to be copied while pupils "
                          "store their sessions. Comparing %1 (%2 MB) with its copy takes about %3 s with no pupil "
                          "storing, and the database cannot be closed to them for more than %4 s at a time without "
                          "keeping them waiting longer than their program accepts; and a pupil stored during every "
                          "attempt.\rNothing was saved; no backup was deleted. Back up again after "
                          "lessons, when no pupil is storing any more, or once the Vocaris programs are closed.")
                    .arg(QDir::toNativeSeparators(file),
                         AdminLocale().toString(double(QFileInfo(file).size()) / 1e6, 'f', 0),
                         QString::number((needed + 999) / 1000), QString::number(AdminCopyHoldBoundMs() / 1000)));
    return;
  }
  if (AdminCopySourceHeld()) {
    ShowMessage(AdminText("La sauvegarde n'est pas faite : un autre programme a tenu la base verrouillée sans la "
                          "lâcher pendant la copie de %1.\rRien n'a été enregistré ; aucune sauvegarde n'a été "
                          "supprimée. Fermez le programme qui la tient (un programme de Vocaris, ou un autre qui l'a "
                          "ouverte), puis recommencez.",
                          "The backup was not made: another program kept the database locked, never letting it go, "
                          "during the copy of %1.\rNothing was saved; no backup was deleted. Close the program that "
                          "holds it (a Vocaris program, or another that opened it), then try again.")
                    .arg(QDir::toNativeSeparators(file)));
    return;
  }
  ShowMessage(AdminText("La sauvegarde n'est pas faite : un programme écrivait dans la base pendant toute la copie "
                        "de %1.\rRien n'a été enregistré ; aucune sauvegarde n'a été supprimée. Recommencez dans un "
                        "moment, ou quand les programmes de Vocaris sont fermés.",
                        "The backup was not made: a program was writing to the database throughout the copy of "
                        "%1.\rNothing was saved; no backup was deleted. Try again in a moment, or once the Vocaris "
                        "programs are closed.")
                  .arg(QDir::toNativeSeparators(file)));
}

// Beside the files of a backup whose databases SQLite's full check did not
// pass: what it found. The rotation keeps the newest backup without it.
const QString kFullCheckFile = QStringLiteral("FullCheck.vct");

bool BackupPassedFullCheck(const QString& location, const QString& name) {
  const QFileInfo note(BackupJoin(BackupJoin(location, name), kFullCheckFile));
  return !note.exists() && !note.isSymLink();
}

// What the administrator is told of a backup made of a base that SQLite's
// full check does not pass: which database and what is wrong, what it does
// to the pupils, and the way out (the restore of this backup, which rebuilds
// the indexes from its rows, all of them kept).
QString FullCheckWarning(const QStringList& faults, const QString& location, const QString& name,
                         const QString& keptSound) {
  QString text =
      AdminText("La sauvegarde est faite, mais la base n'est pas saine :\r%1.\rLes élèves risquent de ne plus "
                "pouvoir y enregistrer leurs séances, ni relire leur historique.\r\rToutes ses lignes sont dans la "
                "sauvegarde du %2 (%3). Pour réparer la base : quand aucun élève ne travaille, récupérez cette "
                "sauvegarde avec « %4 » ; la récupération reconstruit ses index, toutes les lignes gardées.",
                "The backup is done, but the database is not sound:\r%1.\rPupils may no longer be able to store "
                "their sessions in it, nor read their history.\r\rEvery row of it is in the backup of %2 (%3). To "
                "repair the database: while no pupil is working, restore this backup with \"%4\"; the restore "
                "rebuilds its indexes, every row kept.")
          .arg(faults.join(QStringLiteral(".\r")), BackupItemText(name), QDir::toNativeSeparators(location),
               QString(GetAdminText(7052)).remove(QLatin1Char('&')));
  if (!keptSound.isEmpty())
    text += QLatin1Char('\r') + AdminText("La sauvegarde saine la plus récente, celle du %1, est gardée aussi.",
                                          "The newest sound backup, the one made on %1, is kept too.")
                                    .arg(BackupItemText(keptSound));
  return text;
}

}  // namespace

TBackupResult BackupBase(const QString& base, const QString& location, int keep, bool localBase, const QDateTime& at,
                         QString* warning) {
  if (warning) warning->clear();
  const TBaseLongWork longWork;  // a held base waited for as the copy does
  // A link met by an earlier operation is not this one's to name.
  AdminNoteLinkRefused(QString());
  if (!TakeAdminLock(base)) return TBackupResult::Refused;
  const auto failed = [] {
    ReleaseAdminLock();
    return TBackupResult::Failed;
  };
  // A change half made would be kept as a listed backup of a mixed pair.
  if (!BaseChangeFinished(base)) return failed();
  QStringList unsound;
  const TBaseSettled settled = AdminSettleBase(base, false, &unsound);
  if (settled == TBaseSettled::Refused) return failed();
  if (settled == TBaseSettled::Unsound) {
    DamagedBaseRefused(unsound.join(QLatin1Char('\r')), location, ReadSaveList(location).names);
    return failed();
  }
  const TBaseFolders folders = BaseDatabaseFolders(base);
  if (!AdminMakeFolder(location)) {
    ShowMessage(GetAdminText(7079) + QLatin1Char('\r') + WithLinkNamed(QDir::toNativeSeparators(location)));
    return failed();
  }
  RemoveDeadBackups(location);
  const QString name = BackupFolderName(at);
  TSaveList list = ReadSaveList(location);
  if (!list.exists) list.keep = keep;
  if (!list.names.isEmpty() && BackupLooksUnchanged(folders, BackupJoin(location, list.names.last())) &&
      MessageDlg(GetAdminText(7077) + QLatin1Char('\r') + GetAdminText(7078), DialogType::Warning,
                 DialogButton::Yes | DialogButton::No) != mrYes) {
    ReleaseAdminLock();
    return TBackupResult::Declined;
  }
  // Made under a name of its own, which takes the backup's name once both
  // copies are whole: what a kill leaves is never taken for a backup, and
  // the next backup removes it.
  const QString folder = BackupJoin(location, name);
  const QString making =
      folder + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid()) + QLatin1String(".part");
  if (QFileInfo::exists(folder) || QFileInfo(folder).isSymLink() || !AdminMakeFolder(making)) {
    ShowMessage(GetAdminText(7079) + QLatin1Char('\r') + WithLinkNamed(QDir::toNativeSeparators(folder)));
    return failed();
  }
  // The copies are checked, not the base: what is checked is what is kept,
  // and it is the check the restore makes, so every listed backup restores.
  // Each copy is one state of its database (no program commits while it is
  // taken), so a copy found unsound is the base found unsound. A database
  // that is not sound is never listed, so never counted among the backups
  // to keep nor put in the place of a sound one by the rotation.
  // The full check reads every index against its rows too: a copy it does
  // not pass is still kept (every row is there, and the restore rebuilds the
  // indexes), and said.
  QStringList faults, fullFaults;
  for (const auto& [from, file] : {std::pair{folders.main, kBackupMainFile}, std::pair{folders.schema, kBackupSchemaFile}}) {
    const QString source = BackupJoin(from, file);
    QString fault, full;
    const TDatabaseCopy copy =
        CopyLiveDatabase(source, BackupJoin(making, file), BackupFileDatabase(file), &fault, &full);
    if (copy == TDatabaseCopy::Copied && !full.isEmpty())
      fullFaults << QDir::toNativeSeparators(source) + AdminText(" : ", ": ") + full;
    if (copy == TDatabaseCopy::Unsound) {
      // The other database is judged too, so that the box names both.
      faults << fault;
      continue;
    }
    if (copy == TDatabaseCopy::Copied) continue;
    BackupRemoveFolder(location, making);
    if (copy == TDatabaseCopy::BeingWritten)
      BackupBeingWritten(source);
    else
      BackupFailed(AdminWithCopyCause(AdminText("le fichier %1 ne peut pas être copié", "the file %1 cannot be copied")
                                          .arg(QDir::toNativeSeparators(source))));
    return failed();
  }
  if (!faults.isEmpty()) {
    BackupRemoveFolder(location, making);
    DamagedBaseRefused(faults.join(QLatin1Char('\r')), location, list.names);
    return failed();
  }
  // Which base it is of, for a restore elsewhere to say so.
  if (!WriteBackupOrigin(making, base)) {
    BackupRemoveFolder(location, making);
    BackupFailed(AdminText("le fichier %1 ne peut pas être écrit", "the file %1 cannot be written")
                     .arg(QDir::toNativeSeparators(BackupJoin(making, kOriginFile))));
    return failed();
  }
  // Noted with the files, for the rotation (and whoever looks).
  if (!fullFaults.isEmpty() &&
      !AdminWriteLines(BackupJoin(making, kFullCheckFile), QStringList(fullFaults).replaceInStrings(QLatin1String("\r"), QLatin1String(" ")))) {
    BackupRemoveFolder(location, making);
    BackupFailed(AdminText("le fichier %1 ne peut pas être écrit", "the file %1 cannot be written")
                     .arg(QDir::toNativeSeparators(BackupJoin(making, kFullCheckFile))));
    return failed();
  }
  if (!AdminRename(making, folder)) {
    BackupRemoveFolder(location, making);
    ShowMessage(GetAdminText(7079) + QLatin1Char('\r') + WithLinkNamed(QDir::toNativeSeparators(folder)));
    return failed();
  }
  list.names.append(name);
  if (!WriteSaveList(location, list)) {
    BackupRemoveFolder(location, folder);
    BackupFailed(AdminText("la liste %1 ne peut pas être écrite", "the list %1 cannot be written")
                     .arg(QDir::toNativeSeparators(SaveListPath(location))));
    return failed();
  }
  // The oldest generations go only now that the new one is safe, down to the
  // number to keep (a line another account added to the list, or a number
  // lowered, counts no longer than the next backup), and leave the list
  // before their files go: a listed backup is always whole. The new one
  // passed the restore's own check, so the oldest is never the last backup
  // the restore takes; the newest one that the full check passed stays too,
  // however many after it did not.
  QString keptSound;
  for (auto it = list.names.crbegin(); it != list.names.crend() && keptSound.isEmpty(); ++it)
    if (BackupPassedFullCheck(location, *it)) keptSound = *it;
  QStringList gone;
  for (const QString& oldest : QStringList(list.names)) {
    if (list.names.size() <= list.keep) break;
    if (oldest == name || oldest == keptSound || gone.contains(oldest)) continue;
    list.names.removeAll(oldest);
    gone << oldest;
  }
  if (!gone.isEmpty() && WriteSaveList(location, list))
    for (const QString& oldest : gone) BackupRemoveFolder(location, BackupJoin(location, oldest));
  if (!fullFaults.isEmpty() && warning)
    *warning = FullCheckWarning(fullFaults, location, name, keptSound == name ? QString() : keptSound);
  JournalOperation({GetAdminText(localBase ? 7116 : 7117), QDir::toNativeSeparators(base), GetAdminText(7118),
                    QDir::toNativeSeparators(folder)});
  ReleaseAdminLock();
  return TBackupResult::Done;
}

namespace {

const QString kSafetyFolder = QStringLiteral("backup");

// A database that is to be put in place: a readable, sound database of the
// suite, or a message that names the file and says what is wrong with it:
// what the database layer refused there (a second name, a link, a FIFO, a
// journal) with SQLite's words on lines of their own, a damaged file, a
// missing table. Only a file SQLite reads as no database is said to be one.
bool BackupFileSound(const QString& file, VocarDatabase which, QString* why, const QString& shownAs) {
  const bool english = AdminLanguageSetting == 1;
  const QString shown = shownAs.isEmpty() ? QDir::toNativeSeparators(file) : shownAs;
  QString table, reason;
  QString fault;
  switch (CheckDatabaseFile(file, which, &table, &reason)) {
    case TDatabaseCheck::Sound: return true;
    case TDatabaseCheck::Missing: fault = AdminText("le fichier est absent", "the file is missing"); break;
    case TDatabaseCheck::NotDatabase: {
      const QString refused = BaseDatabaseRefusal(BaseDatabaseAt(file), english, reason);
      if (reason.contains(QLatin1String(" has more than one name (a hard link)"))) {
        // Nothing is wrong with the file but its second name: the way out.
        *why = BaseRefusalInLanguage(reason.section(QLatin1Char('\r'), 0, 0), english) + QStringLiteral(".\r") +
               AdminText("Une récupération ne lit pas un fichier à plusieurs noms (une sauvegarde rapide faite par "
                         "cp -al ou rsync --link-dest en donne). Pour les sauvegardes de la base (son dossier Safe), "
                         "AdminVocaris propose à son ouverture de donner à chaque fichier sa propre copie (ou : sudo "
                         "Netstall --complete --own-copies) ; une sauvegarde rangée ailleurs se copie sans liens "
                         "(cp -a) dans un nouveau dossier.",
                         "A restore reads no file with several names (a quick backup made with cp -al or rsync "
                         "--link-dest gives them). For the base's backups (its Safe folder), AdminVocaris offers when "
                         "it opens to give each file its own copy (or: sudo Netstall --complete --own-copies); a "
                         "backup kept elsewhere is copied without links (cp -a) to a new folder.");
        return false;
      }
      // A journal beside the backed-up file (a copy taken while the base was
      // written): a read-only check cannot roll it back, and the restore
      // takes no backup in that state.
      if (const QFileInfo journal(file + QLatin1String("-journal"));
          reason.contains(QLatin1String("readonly database")) && journal.isFile() && journal.size() > 0) {
        // SQLite's "readonly database" is only how a read-only check meets a
        // journal to roll back: the sentence says it; what the layer refused
        // in the journal (named), if anything, follows.
        QStringList layer = reason.split(QLatin1Char('\r'));
        layer.removeIf([](const QString& line) {
          return line.contains(QLatin1String("readonly database")) || line.startsWith(QLatin1String("Unable to ")) ||
                 line == QLatin1String("Error opening database");
        });
        *why = QDir::toNativeSeparators(journal.filePath()) +
               AdminText(" : un journal est resté à côté de cette base sauvegardée (une écriture interrompue) ; la "
                         "récupération ne prend pas une sauvegarde dans cet état.",
                         ": a journal was left beside this backed-up database (a write cut short); the restore does "
                         "not take a backup in that state.");
        if (!layer.isEmpty()) *why += QLatin1Char('\r') + BaseRefusalInLanguage(layer.join(QLatin1Char('\r')), english);
        return false;
      }
      if (reason.contains(QLatin1String("file is not a database")) || reason.isEmpty()) {
        fault = AdminText("ce n'est pas une base de données lisible", "it is not a readable database");
        break;
      }
      // Named by the layer, or SQLite's words alone after the file's name.
      *why = refused.contains(QDir::toNativeSeparators(file))
                 ? refused
                 : shown + AdminText(" :\r", ":\r") + refused;
      return false;
    }
    case TDatabaseCheck::Damaged:
      fault = AdminText("la base de données est endommagée", "the database is damaged");
      break;
    case TDatabaseCheck::TableMissing:
      fault = AdminText("la table %1 y manque", "it lacks the table %1").arg(table);
      break;
  }
  *why = shown + AdminText(" : ", ": ") + fault;
  return false;
}

void RemoveStaged(const QStringList& files) {
  // The link that made the step fail is still the one to name.
  const QString link = AdminLinkRefused();
  for (const QString& file : files) AdminRemoveFile(file);
  AdminNoteLinkRefused(link);
}

// Writes the plan of a change of both databases unless a test fails it.
// Once the plan is written the change is made; a rename that fails then is
// finished by the next start, which the administrator is told.
bool BackupCommitSwap(const TBaseFolders& folders, const QList<TBaseSwapStep>& steps, QString* why) {
  const QString plan = BaseSwapPlanPath(folders.main);
  if (AdminFaultInjected(TAdminFileOp::Write, plan)) {
    *why = QDir::toNativeSeparators(plan);
    return false;
  }
  QString step;
  const TBaseSwapCommit commit = CommitBaseSwap(folders.main, steps, &step);
  if (commit == TBaseSwapCommit::NotBegun) {
    *why = step;
    return false;
  }
  if (commit == TBaseSwapCommit::Pending)
    ShowMessage(AdminText("Le changement de la base est fait, mais %1 n'a pas encore pu prendre sa place.\r"
                          "Il la prendra au prochain démarrage d'un programme de Vocaris sur cette base ; "
                          "d'ici là, aucune sauvegarde de cette base n'est faite.",
                          "The change of the database is made, but %1 could not take its place yet.\r"
                          "It will at the next start of a Vocaris program on this database; until then, no "
                          "backup of this database is made.")
                    .arg(BaseRefusalInLanguage(step, AdminLanguageSetting == 1)));
  return true;
}


}  // namespace

namespace {
// What a kind of entry is called in the administration's language.
QString EntryKindText(mode_t mode) {
  if (S_ISREG(mode)) return AdminText("un fichier", "a file");
  if (S_ISDIR(mode)) return AdminText("un dossier", "a folder");
  if (S_ISLNK(mode)) return AdminText("un lien symbolique", "a symbolic link");
  if (S_ISFIFO(mode)) return AdminText("un tube (FIFO)", "a FIFO");
  if (S_ISSOCK(mode)) return AdminText("une prise (socket)", "a socket");
  return AdminText("un périphérique", "a device");
}

// Something that stood at a database's name and was no regular file,
// renamed beside it so that the restore's files can take their places.
struct TSetAside {
  const TBaseFolder* folder;
  QString from, to;  // relative to `folder`
  mode_t mode;
};

// Puts back what was set aside, when the restore does not go through: the
// base is left as it was.
void PutBack(const QList<TSetAside>& asides) {
  for (const TSetAside& aside : asides) aside.folder->Rename(aside.to, aside.from, false);
}

// The restore's own names of a database's folder (staged copies, the
// journal a rebuild makes, the safety copy on its way): whatever a killed
// restore left there, or anybody put there, goes before anything is staged,
// so that no file of this restore meets another's journal. A regular file or
// a link is removed (a link as a link); anything else is set aside. Each
// entry cleared is named in `cleared`; false when one cannot be.
bool ClearRestoreLeftovers(const TBaseFolder& folder, const QString& file, QStringList* cleared) {
  const QString staged = file + QLatin1String(".restore");
  const QString safety = QStringLiteral("backup/") + file + QLatin1String(".new");
  for (const QString& rel : {staged + QLatin1String("-journal"), staged, staged + QLatin1String(".part"),
                             safety + QLatin1String("-journal"), safety, safety + QLatin1String(".part")}) {
    const std::optional<struct stat> st = folder.Stat(rel);
    if (!st) {
      // A safety folder that cannot be walked (a link at its name) holds
      // nothing of ours: making it is refused further on, by its name.
      if (folder.LastError() == ENOENT || rel.startsWith(QLatin1String("backup/"))) continue;
      return false;
    }
    QString aside;
    if (S_ISREG(st->st_mode) || S_ISLNK(st->st_mode) ? folder.Remove(rel)
                                                       : SetBaseEntryAside(folder, rel, QStringLiteral(".foreign"), &aside))
      *cleared << QDir::toNativeSeparators(folder.PathOf(rel)) +
                      (aside.isEmpty() ? QString()
                                       : AdminText(" (mis de côté sous %1)", " (set aside as %1)")
                                             .arg(QDir::toNativeSeparators(folder.PathOf(aside))));
    else
      return false;
  }
  return true;
}

void RestoreFailed(const QString& why) {
  ShowMessage(AdminText("La récupération a échoué : %1\rLa base n'a pas été modifiée.",
                        "The restore failed: %1\rThe database was not changed.")
                  .arg(WithLinkNamed(why)));
}
}  // namespace

bool BackupReadyToRestore(const QString& backup) {
  QString why;
  // A backup folder of the base swapped for a link is refused by its name.
  if (AdminLinkOnTheWay(backup)) {
    RestoreFailed(AdminText("la sauvegarde %1 ne peut pas être lue", "the backup %1 cannot be read")
                      .arg(QDir::toNativeSeparators(backup)));
    return false;
  }
  // Missing only when nothing is at the name: anything else there is named
  // for what it is by the check below.
  for (const QString& file : {kBackupMainFile, kBackupSchemaFile})
    if (const QFileInfo info(BackupJoin(backup, file)); !info.exists() && !info.isSymLink()) {
      RestoreFailed(AdminText("la sauvegarde ne contient pas %1", "the backup lacks %1").arg(file));
      return false;
    }
  // Both backed-up databases are read and checked before anything changes.
  const auto sound = [&why](const QString& file, VocarDatabase which) {
    AdminProgress(TAdminStep::Check, QFileInfo(file).fileName());
    return AdminWhileWorking([&] { return BackupFileSound(file, which, &why); });
  };
  if (!sound(BackupJoin(backup, kBackupMainFile), VocarDatabase::Main) ||
      !sound(BackupJoin(backup, kBackupSchemaFile), VocarDatabase::Schema)) {
    RestoreFailed(why);
    return false;
  }
  return true;
}

bool RestoreBaseFromBackup(const QString& base, const QString& backup, QString* notes, bool* undoable,
                           bool* replacedUnsound) {
  const TBaseLongWork longWork;  // a held base waited for as the copy does
  // Every file is named whole in what is said, however the base was given.
  const QString target = AdminCleanFolder(QDir(base).absolutePath());
  AdminGuardBase(target);
  if (notes) notes->clear();
  if (undoable) *undoable = false;
  if (replacedUnsound) *replacedUnsound = false;
  if (!BaseChangeFinished(target)) return false;
  // A base in any state is restored: a database SQLite no longer reads as
  // one of the suite's (damaged, overwritten, its header torn) is what the
  // restore is for. It is kept as it stands, as the restore's safety copy.
  QStringList unsound;
  if (AdminSettleBase(target, true, &unsound) == TBaseSettled::Refused) return false;
  // What SQLite opens may still be damaged (a page the opening does not
  // read, a file of no tables): judged too, so that the box says what the
  // safety copy holds.
  for (const VocarDatabase which : {VocarDatabase::Main, VocarDatabase::Schema}) {
    const QString file = BaseDatabaseOf(target, which).Path();
    const QString shown = QDir::toNativeSeparators(file);
    QString fault;
    if (std::none_of(unsound.cbegin(), unsound.cend(), [&shown](const QString& f) { return f.startsWith(shown); }) &&
        AdminWhileWorking([&] { return UnsoundItself(file, which) && !BackupFileSound(file, which, &fault); }))
      unsound << fault;
  }
  const TBaseFolders folders = BaseDatabaseFolders(target);
  if (!QFileInfo(folders.main).isDir() || !QFileInfo(folders.schema).isDir()) {
    ShowMessage(GetAdminText(7067));
    return false;
  }
  const auto failed = [](const QString& why) {
    RestoreFailed(why);
    return false;
  };
  if (!BackupReadyToRestore(backup)) return false;
  QString why;
  QStringList said;

  // Every new file is made beside its place first: the safety copies of the
  // live databases, and the databases to restore.
  struct Part {
    QString folder;
    QString file;
  };
  const Part parts[] = {{folders.main, kBackupMainFile}, {folders.schema, kBackupSchemaFile}};
  const TBaseFolder opened[] = {TBaseFolder::Open(folders.main), TBaseFolder::Open(folders.schema)};
  QStringList staged;
  QList<TBaseSwapStep> steps;
  QList<TSetAside> asides;
  const auto undone = [&](const QString& reason) {
    RemoveStaged(staged);
    PutBack(asides);
    return failed(reason);
  };
  QStringList cleared;
  for (int i = 0; i < 2; ++i)
    if (!opened[i].IsOpen() || !ClearRestoreLeftovers(opened[i], parts[i].file, &cleared))
      return failed(AdminText("ce qu'une récupération précédente a laissé dans %1 ne peut pas être retiré",
                              "what an earlier restore left in %1 cannot be removed")
                        .arg(QDir::toNativeSeparators(parts[i].folder)));
  if (!cleared.isEmpty())
    said << AdminText("Ce qu'une récupération interrompue (ou quelqu'un d'autre) avait laissé sous les noms de la "
                      "récupération a été retiré avant qu'elle ne commence :\r%1",
                      "What an interrupted restore (or somebody else) had left under the restore's own names was "
                      "removed before it began:\r%1")
                .arg(cleared.join(QLatin1Char('\r')));
  // Whatever stands at a database's name and is no file (a folder, a link,
  // a FIFO, a socket) is never followed nor written through: it is set
  // aside beside it, and the restored database takes the name.
  for (int i = 0; i < 2; ++i) {
    const std::optional<struct stat> st = opened[i].Stat(parts[i].file);
    if (!st || S_ISREG(st->st_mode)) continue;
    QString aside;
    if (!SetBaseEntryAside(opened[i], parts[i].file, QStringLiteral(".set-aside"), &aside)) {
      const QString shown = QDir::toNativeSeparators(opened[i].PathOf(parts[i].file));
      // Every name it could take is taken: those are what to remove.
      if (opened[i].LastError() == EEXIST || opened[i].LastError() == ENOTEMPTY)
        return undone(AdminText("%1 est %2 et ne peut pas être mis de côté : les noms %3 à %3.999 sont tous déjà pris "
                                "dans %4 ; retirez ce qui les porte (ou %1), puis recommencez",
                                "%1 is %2 and cannot be set aside: the names %3 to %3.999 are all taken already in "
                                "%4; remove what bears them (or %1), then try again")
                          .arg(shown, EntryKindText(st->st_mode), parts[i].file + QStringLiteral(".set-aside"),
                               QDir::toNativeSeparators(parts[i].folder)));
      return undone(AdminText("%1 est %2 et ne peut pas être mis de côté ; retirez-le, puis recommencez",
                              "%1 is %2 and cannot be set aside; remove it, then try again")
                        .arg(shown, EntryKindText(st->st_mode)));
    }
    asides.append({&opened[i], parts[i].file, aside, st->st_mode});
  }
  for (const Part& part : parts) {
    const QString safety = BackupJoin(part.folder, kSafetyFolder);
    if (!AdminMakeFolder(safety)) {
      // Whatever stands at its name is said for what it is (a file, a link…).
      if (const std::optional<struct stat> st = opened[&part - parts].Stat(kSafetyFolder); st && !S_ISDIR(st->st_mode)) {
        AdminNoteLinkRefused(QString());
        return undone(AdminText("%1 est %2, là où la récupération garde ses copies de sécurité ; elle ne le suit ni ne "
                                "le remplace : retirez-le (ou renommez-le), puis recommencez",
                                "%1 is %2, where the restore keeps its safety copies; it neither follows nor replaces "
                                "it: remove it (or rename it), then try again")
                          .arg(QDir::toNativeSeparators(safety), EntryKindText(st->st_mode)));
      }
      return undone(part.file == kBackupMainFile
                        ? AdminText("ne peut créer le répertoire de sécurité -Base-", "cannot make the safety folder -Base-")
                        : AdminText("ne peut créer le répertoire de sécurité -ShemaBase-",
                                    "cannot make the safety folder -ShemaBase-"));
    }
    const QString live = BackupJoin(part.folder, part.file);
    const QString kept = BackupJoin(safety, part.file);
    const TBaseFolder& folder = opened[&part - parts];
    if (const std::optional<struct stat> st = folder.Stat(part.file); st && S_ISREG(st->st_mode)) {
      const QString next = kept + QLatin1String(".new");
      // Named apart from the backup's file of the same name copied next,
      // so that the note's figures are never taken for one copy going back.
      const TDatabaseCopy copy =
          AdminCopyDatabase(live, next, {},
                            AdminText("la base actuelle (%1), gardée pour pouvoir annuler",
                                      "the current database (%1), kept so the restore can be cancelled")
                                .arg(part.file));
      if (copy != TDatabaseCopy::Copied) {
        if (copy == TDatabaseCopy::BeingWritten)
          return undone(AdminText("un programme écrivait dans %1 pendant toute sa copie de sécurité ; recommencez dans "
                                  "un moment, ou quand les programmes de Vocaris sont fermés",
                                  "a program was writing to %1 throughout its safety copy; try again in a moment, or "
                                  "once the Vocaris programs are closed")
                            .arg(QDir::toNativeSeparators(live)));
        return undone(AdminWithCopyCause(
            AdminText("la copie de sécurité de %1 ne peut pas être faite", "the safety copy of %1 cannot be made")
                .arg(QDir::toNativeSeparators(live))));
      }
      staged << next;
      steps.append({next, kept});
    } else if (QFileInfo(kept).isFile()) {
      // No live file to keep: an older safety copy must not be taken for its pair.
      steps.append({kept, QString()});
    }
  }
  for (const Part& part : parts) {
    const QString live = BackupJoin(part.folder, part.file);
    const QString incoming = live + QLatin1String(".restore");
    // What takes the base's place is checked itself: the backup may have
    // been written since it was checked.
    const VocarDatabase which = BackupFileDatabase(part.file);
    const QString shown = QDir::toNativeSeparators(BackupJoin(backup, part.file));
    why.clear();
    if (!AdminCopyVerified(
            BackupJoin(backup, part.file), incoming,
            [&why, which, shown](const QString& copy) { return BackupFileSound(copy, which, &why, shown); },
            AdminText("la sauvegarde (%1)", "the backup (%1)").arg(part.file))) {
      if (!why.isEmpty()) return undone(why);
      return undone(AdminWithCopyCause(
          AdminText("%1 ne peut pas être remplacé", "%1 cannot be replaced").arg(QDir::toNativeSeparators(live))));
    }
    staged << incoming;
    steps.append({incoming, live});
    // Indexes out of step with their rows (what the check every backup
    // passes leaves out) are rebuilt from the rows, which are all there.
    // Both read the whole file: the window stays drawn meanwhile.
    TIndexRebuild rebuild;
    AdminProgress(TAdminStep::Rebuild, part.file);
    if (!AdminWhileWorking([&] { return RebuildDatabaseIndexes(incoming, &rebuild, &why); })) return undone(why);
    // What takes the base's place is judged once more as it now stands.
    why.clear();
    AdminProgress(TAdminStep::Check, part.file);
    if (!AdminWhileWorking([&] { return BackupFileSound(incoming, which, &why, shown); })) return undone(why);
    if (!rebuild.journalRemoved.isEmpty())
      said << AdminText("Un journal qui n'était pas celui de la récupération se trouvait à côté de sa copie ; il a été "
                        "retiré sans être appliqué : %1",
                        "A journal that was not the restore's own stood beside its copy; it was removed, never "
                        "applied: %1")
                  .arg(rebuild.journalRemoved);
    if (!rebuild.rebuilt.isEmpty())
      said << AdminText("Dans la sauvegarde %1, des index ne suivaient plus leurs lignes : ils ont été reconstruits "
                        "sur la base récupérée, toutes ses lignes gardées (%2).",
                        "In the backup %1, indexes were out of step with their rows: they were rebuilt on the "
                        "restored database, every row kept (%2).")
                  .arg(shown, rebuild.every && rebuild.rebuilt.size() > 1
                                  ? AdminText("ses %1 index", "all %1 of its indexes").arg(rebuild.rebuilt.size())
                                  : rebuild.rebuilt.join(QStringLiteral(", ")));
    if (!rebuild.left.isEmpty())
      said << AdminText("Dans la sauvegarde %1, ce que la vérification complète trouve encore est récupéré tel quel "
                        "(aucune ligne n'est retirée) :\r%2",
                        "In the backup %1, what the full check still finds is restored as it stands (no row is "
                        "removed):\r%2")
                  .arg(shown, rebuild.left);
  }
  // Then the two bases change as one.
  if (!BackupCommitSwap(folders, steps, &why))
    return undone(AdminText("%1 ne peut pas être écrit", "%1 cannot be written").arg(why));
  if (!unsound.isEmpty()) {
    QStringList kept;
    for (const Part& part : parts)
      for (const QString& fault : unsound)
        if (fault.startsWith(QDir::toNativeSeparators(BackupJoin(part.folder, part.file))))
          kept << fault + QStringLiteral("\r   ") + AdminText("gardée dans : ", "kept in: ") +
                      QDir::toNativeSeparators(BackupJoin(BackupJoin(part.folder, kSafetyFolder), part.file));
    said << AdminText("La base remplacée n'était pas saine ; elle est gardée telle qu'elle était, comme copie de "
                      "sécurité de la récupération :\r%1",
                      "The database replaced was not sound; it is kept as it stood, as the restore's safety copy:\r%1")
                .arg(kept.join(QLatin1Char('\r')));
  }
  for (const TSetAside& aside : asides)
    said << AdminText("%1 était %2, pas une base de données : la récupération ne l'a pas suivi et l'a mis de côté "
                      "sous\r   %3\rRegardez ce qu'il contient, puis retirez-le.",
                      "%1 was %2, not a database: the restore did not follow it and set it aside as\r   %3\rLook at "
                      "what it holds, then remove it.")
                .arg(QDir::toNativeSeparators(aside.folder->PathOf(aside.from)), EntryKindText(aside.mode),
                     QDir::toNativeSeparators(aside.folder->PathOf(aside.to)));
  if (notes) *notes = said.join(QStringLiteral("\r\r"));
  if (undoable) *undoable = unsound.isEmpty() && asides.isEmpty() && HasRestoreCopies(target);
  if (replacedUnsound) *replacedUnsound = !unsound.isEmpty() || !asides.isEmpty();
  return true;
}

namespace {
const QString kMovedOverFile = QStringLiteral("MovedOver.vct");
}  // namespace

bool BackupFullCheckFaulted(const QString& backup) {
  const QFileInfo folder(AdminCleanFolder(backup));
  return !BackupPassedFullCheck(folder.path(), folder.fileName());
}

QString BackupBaseOf(const QString& backup) {
  if (const QString noted = QString::fromUtf8(AdminReadStart(BackupJoin(backup, kOriginFile), 65536)).section(QLatin1Char('\n'), 0, 0).trimmed();
      !noted.isEmpty())
    return AdminCleanFolder(noted);
  // Made before the note was kept: a base's own place says whose it is.
  const QFileInfo place(QFileInfo(AdminCleanFolder(backup)).path());
  const QString parent = AdminCleanFolder(place.path());
  if (place.fileName() == QLatin1String("Safe") &&
      (QFileInfo(parent + QLatin1String("/Base")).isDir() || QFileInfo(parent + QLatin1String("/ShemaBase")).isDir()))
    return parent;
  return QString();
}

bool IsBackupOfBase(const QString& backup, const QString& base) {
  const QString made = BackupBaseOf(backup);
  return made.isEmpty() || made == BackupOriginText(base) || AdminSameFile(made, base);
}

TMovedOver MovedOverBackup(const QString& backup) {
  const QStringList lines = AdminReadLines(BackupJoin(backup, kMovedOverFile));
  if (lines.size() < 2 || lines[0].trimmed().isEmpty()) return {};
  return {lines[0], lines[1]};
}

bool KeepBaseAsBackup(const QString& base, const QString& location, const QDateTime& at, TKeptBackup* kept,
                      QString* why, const QString& replacedBy) {
  const TBaseFolders folders = BaseDatabaseFolders(base);
  *kept = TKeptBackup{};
  kept->location = AdminCleanFolder(location);
  kept->madeLocation = !QFileInfo::exists(location) && !QFileInfo(location).isSymLink();
  kept->madeList = !QFileInfo::exists(SaveListPath(location)) && !QFileInfo(SaveListPath(location)).isSymLink();
  const auto failed = [&](const QString& reason) {
    *why = WithLinkNamed(reason);
    DropKeptBackup(*kept);
    return false;
  };
  if (!AdminMakeFolder(location))
    return failed(AdminText("le dossier %1 ne peut pas être créé", "the folder %1 cannot be made")
                      .arg(QDir::toNativeSeparators(location)));
  const QString name = BackupFolderName(at);
  const QString folder = BackupJoin(location, name);
  if (QFileInfo::exists(folder) || QFileInfo(folder).isSymLink())
    return failed(AdminText("%1 est déjà là", "%1 is already there").arg(QDir::toNativeSeparators(folder)));
  if (!AdminMakeFolder(folder))
    return failed(AdminText("le dossier %1 ne peut pas être créé", "the folder %1 cannot be made")
                      .arg(QDir::toNativeSeparators(folder)));
  kept->folder = folder;
  for (const auto& [from, file] : {std::pair{folders.main, kBackupMainFile}, std::pair{folders.schema, kBackupSchemaFile}}) {
    const QString live = BackupJoin(from, file);
    const QFileInfo info(live);
    if (!info.exists() && !info.isSymLink()) continue;
    // Listed with the others: checked as every backup is, so that the
    // restore takes it back.
    QString fault;
    const TDatabaseCopy copy = CopyLiveDatabase(live, BackupJoin(folder, file), BackupFileDatabase(file), &fault);
    if (copy == TDatabaseCopy::Unsound) return failed(fault);
    if (copy != TDatabaseCopy::Copied)
      return failed(AdminWithCopyCause(AdminText("le fichier %1 ne peut pas être copié", "the file %1 cannot be copied")
                                           .arg(QDir::toNativeSeparators(live))));
  }
  // Only notes for the restore's question: the backup is whole without them.
  WriteBackupOrigin(folder, base);
  if (!replacedBy.isEmpty())
    AdminWriteLines(BackupJoin(folder, kMovedOverFile), {AdminCleanFolder(base), AdminCleanFolder(replacedBy)});
  TSaveList list = ReadSaveList(location);
  list.names.append(name);
  if (!WriteSaveList(location, list))
    return failed(AdminText("la liste %1 ne peut pas être écrite", "the list %1 cannot be written")
                      .arg(QDir::toNativeSeparators(SaveListPath(location))));
  return true;
}

void DropKeptBackup(const TKeptBackup& kept) {
  if (kept.location.isEmpty()) return;
  // The link that made the keep fail is still the one to name.
  const QString link = AdminLinkRefused();
  // The list first: a listed backup is always whole.
  TSaveList list = ReadSaveList(kept.location);
  const bool listed = !kept.folder.isEmpty() && list.names.removeAll(QFileInfo(kept.folder).fileName()) > 0;
  if (kept.madeList && list.names.isEmpty())
    AdminRemoveFile(SaveListPath(kept.location));
  else if (listed)
    WriteSaveList(kept.location, list);
  if (!kept.folder.isEmpty()) BackupRemoveFolder(kept.location, kept.folder);
  if (kept.madeLocation) AdminRemoveFolder(kept.location);
  AdminNoteLinkRefused(link);
}

bool ReplaceBaseDatabases(const QString& base, const QString& main, const QString& schema, QString* why,
                          bool* damaged) {
  if (damaged) *damaged = false;
  const TBaseFolders folders = BaseDatabaseFolders(base);
  QStringList staged;
  QList<TBaseSwapStep> steps;
  const auto failed = [&](const QString& reason) {
    *why = WithLinkNamed(reason);
    RemoveStaged(staged);
    return false;
  };
  for (const auto& [from, folder, file] : {std::tuple{main, folders.main, kBackupMainFile},
                                           std::tuple{schema, folders.schema, kBackupSchemaFile}}) {
    const QString live = BackupJoin(folder, file);
    const QString incoming = live + QLatin1String(".move");
    // A file at the staging name is not this operation's: never written over.
    if (QFileInfo::exists(incoming) || QFileInfo(incoming).isSymLink())
      return failed(AdminText("%1 est déjà là", "%1 is already there").arg(QDir::toNativeSeparators(incoming)));
    QString fault;
    const QString shown = QDir::toNativeSeparators(from);
    const TDatabaseCopy copy = AdminMakeFolder(folder)
                                   ? CopyLiveDatabase(from, incoming, BackupFileDatabase(file), &fault)
                                   : TDatabaseCopy::Failed;
    if (copy == TDatabaseCopy::Unsound) {
      if (damaged) *damaged = true;
      return failed(fault);
    }
    if (copy == TDatabaseCopy::BeingWritten)
      return failed(AdminText("un programme écrivait dans %1 pendant toute sa copie ; recommencez dans un moment, ou "
                              "quand les programmes de Vocaris sont fermés",
                              "a program was writing to %1 throughout its copy; try again in a moment, or once the "
                              "Vocaris programs are closed")
                        .arg(shown));
    if (copy != TDatabaseCopy::Copied)
      return failed(AdminWithCopyCause(AdminText("le fichier %1 ne peut pas être copié", "the file %1 cannot be copied")
                                           .arg(shown)));
    staged << incoming;
    steps.append({incoming, live});
  }
  QString step;
  if (!BackupCommitSwap(folders, steps, &step))
    return failed(AdminText("%1 ne peut pas être écrit", "%1 cannot be written").arg(step));
  return true;
}

bool HasRestoreCopies(const QString& base) {
  const TBaseFolders folders = BaseDatabaseFolders(base);
  return QFileInfo(BackupJoin(folders.main, QStringLiteral("backup/") + kBackupMainFile)).isFile() &&
         QFileInfo(BackupJoin(folders.schema, QStringLiteral("backup/") + kBackupSchemaFile)).isFile();
}

bool UndoLastRestore(const QString& base, const QString& action) {
  if (!BaseChangeFinished(base)) return false;
  // Named as the button the administrator clicked names it.
  QString named = action.isEmpty() ? GetAdminText(7053) : action;
  named.remove(QLatin1Char('&'));
  const TBaseFolders folders = BaseDatabaseFolders(base);
  if (!HasRestoreCopies(base)) {
    ShowMessage(AdminText("« %1 » n'est pas possible : les copies gardées par la dernière récupération n'existent "
                          "plus.\rLa base n'a pas été modifiée.",
                          "\"%1\" cannot be done: the copies kept by the last restore are gone.\rThe database was not "
                          "changed.")
                    .arg(named));
    return false;
  }
  const QString keptMain = BackupJoin(folders.main, QStringLiteral("backup/") + kBackupMainFile);
  const QString keptSchema = BackupJoin(folders.schema, QStringLiteral("backup/") + kBackupSchemaFile);
  QString why;
  if (!BackupFileSound(keptMain, VocarDatabase::Main, &why) || !BackupFileSound(keptSchema, VocarDatabase::Schema, &why) ||
      !BackupCommitSwap(folders,
                        {{keptMain, BackupJoin(folders.main, kBackupMainFile)},
                         {keptSchema, BackupJoin(folders.schema, kBackupSchemaFile)}},
                        &why)) {
    ShowMessage(AdminText("« %1 » a échoué :\r%2\rLa base n'a pas été modifiée.",
                          "\"%1\" failed:\r%2\rThe database was not changed.")
                    .arg(named, why));
    return false;
  }
  return true;
}

bool AdminDatabaseSound(const QString& file, VocarDatabase which, QString* why) {
  return BackupFileSound(file, which, why);
}

}  // namespace vocaris
