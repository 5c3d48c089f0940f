#include "admin/admin_base.h"

#include <QDir>
#include <QFileInfo>

#include "admin/admin_files.h"
#include "admin/admin_journal.h"
#include "admin/admin_lock.h"
#include "admin/admin_messages.h"
#include "dbstructure/base_swap.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "shell/base_dir.h"
#include "shell/base_session.h"

namespace vocaris {

QString ReadRemoteBaseDir() {
  TRegistry reg(RegistryRoot::LocalMachine);
  if (!reg.OpenKeyReadOnly(SuiteMachineKey())) return QString();
  return reg.ReadString(QStringLiteral("VocarExt")).value_or(QString());
}

TRemoteBase GetRemoteBaseDir() {
  TRemoteBase remote;
  TRegistry reg(RegistryRoot::LocalMachine);
  if (!reg.OpenKeyReadOnly(SuiteMachineKey())) return remote;
  const auto value = reg.ReadString(QStringLiteral("VocarExt"));
  if (!value) return remote;
  remote.folder = *value;
  remote.valid = IsValidBaseDir(*value);
  return remote;
}

bool IsInstallDir(const QString& folder) {
  return AdminCleanFolder(folder).compare(AdminCleanFolder(GetInstallDir()), Qt::CaseInsensitive) == 0;
}

bool WriteLocalBaseDir(const QString& folder) {
  if (AdminFaultInjected(TAdminFileOp::Write, QStringLiteral("VocarBase"))) return false;
  TRegistry reg(RegistryRoot::LocalMachine);
  return reg.OpenKey(SuiteMachineKey(), true) && reg.WriteString(QStringLiteral("VocarBase"), folder);
}

bool WriteNetworkBaseChoice(const QString& folder, bool network) {
  TRegistry reg(RegistryRoot::LocalMachine);
  if (!reg.OpenKey(SuiteMachineKey(), false)) return false;
  return reg.WriteBool(QStringLiteral("VocarNet"), network) && reg.WriteString(QStringLiteral("VocarExt"), folder);
}

QString RemoteMachineSettingsFile(const QString& computer) {
  const QString root = TrimTrailingBackslash(QDir::fromNativeSeparators(computer.trimmed()));
  if (root.isEmpty()) return {};
  const QString name = QFileInfo(RegistryHiveFile(RegistryRoot::LocalMachine)).fileName();
  for (const QString& sub : {QString(), QStringLiteral("Vocaris/"), QStringLiteral("etc/xdg/Vocaris/")}) {
    const QString file = root + QLatin1Char('/') + sub + name;
    if (QFileInfo(file).isFile()) return file;
  }
  return {};
}

bool WriteNetworkBaseChoiceRemote(const QString& computer, const QString& folder, bool network) {
  const QString file = RemoteMachineSettingsFile(computer);
  if (file.isEmpty()) return false;
  TRegistry reg = TRegistry::ForHiveFile(file);
  if (!reg.OpenKey(SuiteMachineKey(), true)) return false;
  return reg.WriteBool(QStringLiteral("VocarNet"), network) && reg.WriteString(QStringLiteral("VocarExt"), folder);
}

QString TrimTrailingBackslash(const QString& folder) {
  QString out = folder;
  if (out.endsWith(QLatin1Char('\\')) || out.endsWith(QLatin1Char('/'))) out.chop(1);
  return out;
}

bool HasBaseSubfolders(const QString& folder) {
  const QString dir = TrimTrailingBackslash(folder);
  if (dir.isEmpty()) return false;
  if (dir.startsWith(QLatin1String("\\\\")) || dir.startsWith(QLatin1String("//"))) return true;
  for (const char* sub : {"Base", "NetDir", "ShemaBase"})
    if (!QFileInfo(dir + QLatin1Char('/') + QLatin1String(sub)).isDir()) return false;
  return true;
}

bool MainBaseFileExists(const QString& folder) {
  return QFileInfo(TrimTrailingBackslash(folder) + QLatin1String("/Base.abs")).isFile();
}

bool SchemaBaseFileExists(const QString& folder) {
  return QFileInfo(TrimTrailingBackslash(folder) + QLatin1String("/SchemaBase.abs")).isFile();
}

QString GetDatabaseRootDir(const QString& databaseFile) {
  if (!QFileInfo(databaseFile).isFile()) return databaseFile;
  QString folder = AdminCleanFolder(QFileInfo(databaseFile).absolutePath());
  if (folder.endsWith(QLatin1String("/Base"))) folder.chop(5);
  return folder;
}

namespace {

// The files of a base's lock folder, left behind when the base moves.
const char* const kMoveLockFiles[] = {kUsersLock,    kSeriesLock,      kPatternsLock,   kSchemaLock,
                                      kResultsLock,  "CTVcusersdb.jlk", kActiveUsersFile, "PDOXUSRS.NET",
                                      kAdminHolderFile};

struct TMovedFile {
  QString from;
  QString to;
};

void MoveJournal(const QString& from, const QString& to, const QString& outcome) {
  JournalOperation({AdminText("Déplacement de la base locale de Vocaris :", "Move of the local Vocaris database:"),
                    from, AdminText("vers :", "to:"), to, outcome});
}

TMoveResult MoveFailed(const QString& from, const QString& to, const QString& why,
                       const QList<TMovedFile>& copied) {
  for (const TMovedFile& file : copied) AdminRemoveFile(file.to);
  ShowMessage(AdminText("Le déplacement de la base a échoué : %1\rLa base reste dans :\r%2",
                        "Moving the database failed: %1\rThe database stays in:\r%2")
                  .arg(why, QDir::toNativeSeparators(from)));
  MoveJournal(from, to, AdminText("Échec : ", "Failed: ") + why);
  ReleaseAdminLock();
  return TMoveResult::Failed;
}

}  // namespace

TMoveResult MoveLocalBase(const QString& chosen) {
  const QString target = IsInstallDir(chosen) ? AdminCleanFolder(chosen)
                                              : AdminCleanFolder(chosen) + QLatin1String("/VocarBase");
  const QString old = AdminCleanFolder(GetLocalBaseDir());
  if (target.compare(old, Qt::CaseInsensitive) == 0 || AdminSameFile(target, old)) {
    ShowMessage(QStringLiteral("La destination est identique à la source !\rChoisissez un autre emplacement."));
    return TMoveResult::Same;
  }
  if (AdminFolderWithin(target, old)) {
    ShowMessage(QStringLiteral("La destination ne peut pas être incluse dans la source !\rChoisissez un autre emplacement."));
    return TMoveResult::Nested;
  }
  if (!TakeAdminLock(old)) return TMoveResult::Refused;
  if (!AdminBaseFreeAndConfirmed({old}, AdminText("Déplacer la base locale de Vocaris :\r%1\rvers :\r%2 ?",
                                                  "Move the local Vocaris database:\r%1\rto:\r%2?")
                                            .arg(QDir::toNativeSeparators(old), QDir::toNativeSeparators(target)))) {
    ReleaseAdminLock();
    return TMoveResult::Refused;
  }
  FinishBaseSwapOf(old);

  for (const QString& folder : {target, target + QLatin1String("/Base"), target + QLatin1String("/ShemaBase"),
                                target + QLatin1String("/NetDir")})
    if (!AdminMakeFolder(folder))
      return MoveFailed(old, target,
                        AdminText("le dossier %1 ne peut pas être créé", "the folder %1 cannot be created")
                            .arg(QDir::toNativeSeparators(folder)),
                        {});

  // Every file that goes: the two databases, then the copies the last
  // restore kept (optional).
  QList<TMovedFile> files = {
      {old + QLatin1String("/Base/Base.abs"), target + QLatin1String("/Base/Base.abs")},
      {old + QLatin1String("/ShemaBase/SchemaBase.abs"), target + QLatin1String("/ShemaBase/SchemaBase.abs")}};
  for (const auto& [sub, name] : {std::pair{"Base", "Base.abs"}, std::pair{"ShemaBase", "SchemaBase.abs"}}) {
    const QString kept = old + QLatin1Char('/') + QLatin1String(sub) + QLatin1String("/backup/") + QLatin1String(name);
    if (QFileInfo(kept).isFile())
      files.append({kept, target + QLatin1Char('/') + QLatin1String(sub) + QLatin1String("/backup/") + QLatin1String(name)});
  }
  QList<TMovedFile> copied;
  for (const TMovedFile& file : files) {
    if (!AdminMakeFolder(QFileInfo(file.to).absolutePath()) || !AdminCopyVerified(file.from, file.to))
      return MoveFailed(old, target,
                        AdminText("le fichier %1 ne peut pas être copié", "the file %1 cannot be copied")
                            .arg(QDir::toNativeSeparators(file.from)),
                        copied);
    copied.append(file);
  }

  if (!WriteLocalBaseDir(target) || AdminCleanFolder(GetLocalBaseDir()) != target) {
    WriteLocalBaseDir(old);
    return MoveFailed(old, target,
                      AdminText("le réglage VocarBase ne peut pas être écrit", "the VocarBase setting cannot be written"),
                      copied);
  }

  // The new base is in use from now on; what cannot be cleaned up is said.
  QStringList left;
  for (const TMovedFile& file : files)
    if (!AdminRemoveFile(file.from)) left << file.from;
  for (const char* sub : {"/Base/backup", "/ShemaBase/backup"}) AdminRemoveFolder(old + QLatin1String(sub));
  for (const char* name : kMoveLockFiles) {
    QString file = QLatin1String(name);
    const QString path = old + QLatin1String("/NetDir/") + file.trimmed();
    if (!AdminRemoveFile(path)) left << path;
  }
  AdminRemoveFolder(old + QLatin1String("/NetDir"));
  ReleaseAdminLock();

  QString text = AdminText("La base locale a été déplacée :\r%1\rvers :\r%2", "The local database was moved:\r%1\rto:\r%2")
                     .arg(QDir::toNativeSeparators(old), QDir::toNativeSeparators(target));
  if (!left.isEmpty())
    text += AdminText("\r\rCes fichiers de l'ancien emplacement n'ont pas pu être supprimés :\r",
                      "\r\rThese files of the old place could not be deleted:\r") +
            left.join(QLatin1Char('\r'));
  // What the move does not take (backups, the journal, files of the school's
  // own) stays in the old folder: said, for the administrator to keep or delete.
  QStringList stays;
  for (const QFileInfo& entry : QDir(old).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
    if (entry.isDir() && QDir(entry.filePath()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) continue;
    stays << entry.fileName() + (entry.isDir() ? QLatin1String("/") : QString());
  }
  if (!stays.isEmpty())
    text += AdminText("\r\rL'ancien dossier %1 garde encore (à déplacer ou supprimer vous-même) :\r",
                      "\r\rThe old folder %1 still holds (to move or delete yourself):\r")
                .arg(QDir::toNativeSeparators(old)) +
            stays.join(QLatin1String(", "));
  ShowMessage(text);
  MoveJournal(old, target, left.isEmpty() ? AdminText("Réussi.", "Done.")
                                          : AdminText("Réussi ; fichiers restés : ", "Done; files left: ") +
                                                left.join(QLatin1String(", ")));
  return TMoveResult::Moved;
}

}  // namespace vocaris
