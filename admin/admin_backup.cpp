#include "admin/admin_backup.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include "admin/admin_base.h"
#include "admin/admin_files.h"
#include "admin/admin_journal.h"
#include "admin/admin_lock.h"
#include "admin/admin_messages.h"
#include "platform/dialogs.h"

namespace vocaris {

namespace {

const QString kBackupMainFile = QStringLiteral("Base.abs");
const QString kBackupSchemaFile = QStringLiteral("SchemaBase.abs");

QString BackupJoin(const QString& folder, const QString& name) { return AdminCleanFolder(folder) + QLatin1Char('/') + name; }

// The files of a backup folder, then the folder.
bool BackupRemoveFolder(const QString& folder) {
  bool ok = true;
  for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
    ok = AdminRemoveFile(file.absoluteFilePath()) && ok;
  return AdminRemoveFolder(folder) && ok;
}

bool BackupLooksUnchanged(const TBaseFolders& base, const QString& previous) {
  const QString main = BackupJoin(previous, kBackupMainFile);
  const QString schema = BackupJoin(previous, kBackupSchemaFile);
  if (!QFileInfo(main).isFile() || !QFileInfo(schema).isFile()) return false;
  return QFileInfo(BackupJoin(base.main, kBackupMainFile)).lastModified() == QFileInfo(main).lastModified() ||
         QFileInfo(BackupJoin(base.schema, kBackupSchemaFile)).lastModified() == QFileInfo(schema).lastModified();
}

void BackupFailed(const QString& why) {
  ShowMessage(AdminText("La sauvegarde a échoué : %1\rRien n'a été enregistré.", "The backup failed: %1\rNothing was saved.")
                  .arg(why));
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

TBackupResult BackupBase(const QString& base, const QString& location, int keep, bool localBase, const QDateTime& at) {
  if (!TakeAdminLock(base)) return TBackupResult::Refused;
  const auto release = [] { ReleaseAdminLock(); };
  const TBaseFolders folders = BaseDatabaseFolders(base);
  if (!AdminMakeFolder(location)) {
    ShowMessage(GetAdminText(7079) + QLatin1Char('\r') + QDir::toNativeSeparators(location));
    release();
    return TBackupResult::Failed;
  }
  const QString name = BackupFolderName(at);
  TSaveList list = ReadSaveList(location);
  if (!list.exists) list.keep = keep;
  if (!list.names.isEmpty() && BackupLooksUnchanged(folders, BackupJoin(location, list.names.last())) &&
      MessageDlg(GetAdminText(7077) + QLatin1Char('\r') + GetAdminText(7078), DialogType::Warning,
                 DialogButton::Yes | DialogButton::No) != mrYes) {
    release();
    return TBackupResult::Declined;
  }
  const QString folder = BackupJoin(location, name);
  if (QFileInfo::exists(folder) || !AdminMakeFolder(folder)) {
    ShowMessage(GetAdminText(7079) + QLatin1Char('\r') + QDir::toNativeSeparators(folder));
    release();
    return TBackupResult::Failed;
  }
  for (const auto& [from, file] : {std::pair{folders.main, kBackupMainFile}, std::pair{folders.schema, kBackupSchemaFile}}) {
    if (!AdminCopyVerified(BackupJoin(from, file), BackupJoin(folder, file))) {
      BackupRemoveFolder(folder);
      BackupFailed(AdminText("le fichier %1 ne peut pas être copié", "the file %1 cannot be copied")
                       .arg(QDir::toNativeSeparators(BackupJoin(from, file))));
      release();
      return TBackupResult::Failed;
    }
  }
  const int before = int(list.names.size());
  list.names.append(name);
  if (!WriteSaveList(location, list)) {
    BackupRemoveFolder(folder);
    BackupFailed(AdminText("la liste %1 ne peut pas être écrite", "the list %1 cannot be written")
                     .arg(QDir::toNativeSeparators(SaveListPath(location))));
    release();
    return TBackupResult::Failed;
  }
  // The oldest generation goes only now that the new one is safe.
  if (before >= list.keep) {
    const QString oldest = list.names.first();
    if (BackupRemoveFolder(BackupJoin(location, oldest))) {
      list.names.removeFirst();
      WriteSaveList(location, list);
    }
  }
  JournalOperation({GetAdminText(localBase ? 7116 : 7117), QDir::toNativeSeparators(base), GetAdminText(7118),
                    QDir::toNativeSeparators(folder)});
  release();
  return TBackupResult::Done;
}

bool RestoreBaseFromBackup(const QString& target, const QString& backup) {
  const TBaseFolders folders = BaseDatabaseFolders(target);
  if (!QFileInfo(folders.main).isDir() || !QFileInfo(folders.schema).isDir()) {
    ShowMessage(QStringLiteral("Base à remplacer non trouvée !\rAction annulée"));
    return false;
  }
  const auto failed = [](const QString& why) {
    ShowMessage(AdminText("La récupération a échoué : %1\rLa base n'a pas été modifiée.",
                          "The restore failed: %1\rThe database was not changed.")
                    .arg(why));
    return false;
  };
  for (const QString& file : {kBackupMainFile, kBackupSchemaFile})
    if (!QFileInfo(BackupJoin(backup, file)).isFile())
      return failed(AdminText("la sauvegarde ne contient pas %1", "the backup lacks %1").arg(file));
  const std::pair<QString, QString> parts[] = {{folders.main, kBackupMainFile}, {folders.schema, kBackupSchemaFile}};
  // The safety copies first: without both, nothing is replaced.
  for (const auto& [folder, file] : parts) {
    const QString safety = BackupJoin(folder, QStringLiteral("backup"));
    if (!AdminMakeFolder(safety))
      return failed(file == kBackupMainFile ? QStringLiteral("ne peut créer le répertoire de sécurité -Base-")
                                            : QStringLiteral("ne peut créer le répertoire de sécurité -ShemaBase-"));
    const QString live = BackupJoin(folder, file);
    if (QFileInfo(live).isFile() && !AdminCopyVerified(live, BackupJoin(safety, file)))
      return failed(AdminText("la copie de sécurité de %1 ne peut pas être faite", "the safety copy of %1 cannot be made")
                        .arg(QDir::toNativeSeparators(live)));
  }
  // Then each database is swapped in whole; a failure on the second puts
  // the first back.
  bool mainSwapped = false;
  for (const auto& [folder, file] : parts) {
    const QString live = BackupJoin(folder, file);
    if (!AdminCopyVerified(BackupJoin(backup, file), live)) {
      if (mainSwapped) AdminCopyVerified(BackupJoin(BackupJoin(folders.main, QStringLiteral("backup")), kBackupMainFile),
                                         BackupJoin(folders.main, kBackupMainFile));
      return failed(AdminText("%1 ne peut pas être remplacé", "%1 cannot be replaced").arg(QDir::toNativeSeparators(live)));
    }
    // A journal left beside the replaced database belongs to it, not to the
    // restored one.
    AdminRemoveFile(live + QLatin1String("-journal"));
    mainSwapped = true;
  }
  return true;
}

bool HasRestoreCopies(const QString& base) {
  const TBaseFolders folders = BaseDatabaseFolders(base);
  return QFileInfo(BackupJoin(folders.main, QStringLiteral("backup/") + kBackupMainFile)).isFile() &&
         QFileInfo(BackupJoin(folders.schema, QStringLiteral("backup/") + kBackupSchemaFile)).isFile();
}

bool UndoLastRestore(const QString& base) {
  const TBaseFolders folders = BaseDatabaseFolders(base);
  if (!HasRestoreCopies(base)) {
    ShowMessage(AdminText("Les copies gardées par la dernière récupération n'existent plus :\rl'annulation est "
                          "impossible, la base n'a pas été modifiée.",
                          "The copies kept by the last restore are gone:\rthe restore cannot be cancelled, the "
                          "database was not changed."));
    return false;
  }
  const std::pair<QString, QString> parts[] = {{folders.main, kBackupMainFile}, {folders.schema, kBackupSchemaFile}};
  for (const auto& [folder, file] : parts) {
    const QString kept = BackupJoin(folder, QStringLiteral("backup/") + file);
    const QString live = BackupJoin(folder, file);
    if (!AdminCopyVerified(kept, live)) {
      ShowMessage(AdminText("L'annulation de la récupération a échoué :\r%1 ne peut pas être remis en place.",
                            "Cancelling the restore failed:\r%1 cannot be put back.")
                      .arg(QDir::toNativeSeparators(live)));
      return false;
    }
    AdminRemoveFile(live + QLatin1String("-journal"));
  }
  for (const auto& [folder, file] : parts) AdminRemoveFile(BackupJoin(folder, QStringLiteral("backup/") + file));
  return true;
}

}  // namespace vocaris
