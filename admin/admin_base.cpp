#include "admin/admin_base.h"

#include "admin/admin_backup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "admin/admin_files.h"
#include "admin/admin_journal.h"
#include "admin/admin_lock.h"
#include "admin/admin_messages.h"
#include "admin/backup_windows.h"
#include "dbstructure/base_counts.h"
#include "dbstructure/base_database.h"
#include "dbstructure/base_swap.h"
#include "dbstructure/held_base.h"
#include "platform/base_folder.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/save_file.h"
#include "shell/base_dir.h"
#include "shell/base_session.h"

namespace vocaris {

QString ReadRemoteBaseDir() {
  TRegistry reg(RegistryRoot::LocalMachine);
  if (!reg.OpenKeyReadOnly(SuiteMachineKey())) return QString();
  return AdminCleanFolder(reg.ReadString(QStringLiteral("VocarExt")).value_or(QString()));
}

TRemoteBase GetRemoteBaseDir() {
  TRemoteBase remote;
  TRegistry reg(RegistryRoot::LocalMachine);
  if (!reg.OpenKeyReadOnly(SuiteMachineKey())) return remote;
  const auto value = reg.ReadString(QStringLiteral("VocarExt"));
  if (!value) return remote;
  remote.folder = AdminCleanFolder(*value);
  remote.valid = IsValidBaseDir(remote.folder);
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

namespace {

// The name of a computer's settings file in its settings folder.
const char* const kOtherMachineSettings = "machine.reg.ini";
// Far more than the suite's settings take: a bigger file is not settings.
constexpr qint64 kOtherMachineSettingsBytes = 1 << 20;

QString Shown(const QString& path) { return QDir::toNativeSeparators(path); }

// The folder of another computer the administrator chose, as the
// administrator typed it.
QString RemoteComputerRoot(const QString& computer) {
  return QDir::cleanPath(TrimTrailingBackslash(QDir::fromNativeSeparators(computer.trimmed())));
}

// The first link among `path` and its folders below `root`, else empty.
QString LinkOnTheWay(const QString& root, const QString& path) {
  for (QString at = path; at.size() > root.size() && at.startsWith(root); at = QFileInfo(at).path())
    if (QFileInfo(at).isSymLink()) return at;
  return {};
}

// Whether `folder` is where this computer keeps its own settings.
bool IsOwnSettingsFolder(const QString& folder) {
  const QString own = QFileInfo(QFileInfo(RegistryHiveFile(RegistryRoot::LocalMachine)).absolutePath()).canonicalFilePath();
  const QString other = QFileInfo(folder).canonicalFilePath();
  return !own.isEmpty() && own == other;
}

}  // namespace

TRemoteSettings FindRemoteMachineSettings(const QString& computer) {
  TRemoteSettings found;
  const QString root = RemoteComputerRoot(computer);
  if (computer.trimmed().isEmpty() || !QFileInfo(root).isDir()) {
    found.fault = AdminText("le dossier %1 n'existe pas", "the folder %1 does not exist").arg(Shown(root));
    return found;
  }
  const QString name = QLatin1String(kOtherMachineSettings);
  const QString base = root == QLatin1String("/") ? QString() : root;
  const QStringList places = {base + QLatin1Char('/') + name, base + QLatin1String("/Vocaris/") + name,
                              base + QLatin1String("/etc/xdg/Vocaris/") + name};
  for (const QString& file : places) {
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink()) continue;
    found.file = file;
    if (const QString link = LinkOnTheWay(root, file); !link.isEmpty())
      found.fault = AdminText("%1 est un lien : il n'est pas suivi", "%1 is a link: it is not followed").arg(Shown(link));
    else if (!info.isFile())
      found.fault = AdminText("%1 n'est pas un fichier de réglages", "%1 is not a settings file").arg(Shown(file));
    else if (info.size() > kOtherMachineSettingsBytes)
      found.fault = AdminText("%1 est trop gros pour être un fichier de réglages", "%1 is too big to be a settings file")
                        .arg(Shown(file));
    else if (!info.isWritable())
      found.fault = AdminText("%1 ne peut pas être écrit avec les droits de ce compte",
                              "%1 cannot be written with this account's rights")
                        .arg(Shown(file));
    else if (IsOwnSettingsFolder(info.absolutePath()))
      found.fault = AdminText("%1 sont les réglages de cet ordinateur-ci", "%1 is this computer's own settings")
                        .arg(Shown(file));
    found.exists = found.fault.isEmpty();
    if (!found.exists) found.file.clear();
    return found;
  }
  // No settings yet on that computer: they go in its settings folder, made
  // in its /etc/xdg when needed.
  const QString folderName = QFileInfo(root).fileName();
  QString folder;
  if (folderName == QLatin1String("Vocaris"))
    folder = root;
  else if (QFileInfo(base + QLatin1String("/etc/xdg")).isDir())
    folder = base + QLatin1String("/etc/xdg/Vocaris");
  else if (folderName == QLatin1String("xdg") || QFileInfo(base + QLatin1String("/Vocaris")).isDir())
    folder = base + QLatin1String("/Vocaris");
  if (folder.isEmpty()) {
    found.fault = AdminText("ni %1, ni %2, ni %3 n'est là", "none of %1, %2 and %3 is there")
                      .arg(Shown(places[0]), Shown(places[1]), Shown(places[2]));
    return found;
  }
  const QString file = folder + QLatin1Char('/') + name;
  const QString parent = QFileInfo(folder).exists() || QFileInfo(folder).isSymLink() ? folder : QFileInfo(folder).path();
  if (const QString link = LinkOnTheWay(root, parent); !link.isEmpty())
    found.fault = AdminText("%1 est un lien : il n'est pas suivi", "%1 is a link: it is not followed").arg(Shown(link));
  else if (IsOwnSettingsFolder(folder))
    found.fault = AdminText("%1 sont les réglages de cet ordinateur-ci", "%1 is this computer's own settings")
                      .arg(Shown(file));
  else if (!QFileInfo(parent).isDir() || !QFileInfo(parent).isWritable())
    found.fault = AdminText("%1 ne peut pas être créé avec les droits de ce compte",
                            "%1 cannot be made with this account's rights")
                      .arg(Shown(file));
  else
    found.file = file;
  return found;
}

QString RemoteMachineSettingsFile(const QString& computer) {
  const TRemoteSettings found = FindRemoteMachineSettings(computer);
  return found.exists ? found.file : QString();
}

namespace {

// A descriptor closed when it goes out of scope.
struct TRemoteFd {
  int fd = -1;
  ~TRemoteFd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool WriteNetworkBaseChoiceRemote(const QString& computer, const QString& folder, bool network, QString* fault) {
  const TRemoteSettings found = FindRemoteMachineSettings(computer);
  const auto failed = [fault](const QString& why) {
    if (fault) *fault = why;
    return false;
  };
  if (found.file.isEmpty()) return failed(found.fault);
  const QString settingsFolder = QFileInfo(found.file).path();
  const QString name = QFileInfo(found.file).fileName();
  const QString cannotWrite = AdminText("%1 ne peut pas être écrit", "%1 cannot be written").arg(Shown(found.file));
  const auto linkMet = [&failed](const QString& link) {
    return failed(AdminText("%1 est un lien : il n'est pas suivi", "%1 is a link: it is not followed").arg(Shown(link)));
  };
  // What was checked above by path may have been changed since by any
  // account of that computer that may write there: the settings folder is
  // reached from the chosen folder through opened folders, never through a
  // link, and every later step goes through the folder so opened.
  const QString root = RemoteComputerRoot(computer);
  const QString above = root == QLatin1String("/") ? QString() : root;
  if (settingsFolder != root && !settingsFolder.startsWith(above + QLatin1Char('/'))) return failed(cannotWrite);
  const QString rel = settingsFolder == root ? QString() : settingsFolder.mid(above.size() + 1);
  const TBaseFolder top = TBaseFolder::Open(root);
  if (!top.IsOpen()) return top.LastError() == ELOOP ? linkMet(root) : failed(cannotWrite);
  TRemoteFd settings;
  if (rel.isEmpty()) {
    settings.fd = ::fcntl(top.Fd(), F_DUPFD_CLOEXEC, 0);
  } else {
    const int cut = rel.lastIndexOf(QLatin1Char('/'));
    const TBaseFolder parent = cut < 0 ? TBaseFolder() : top.Sub(rel.left(cut));
    if (cut >= 0 && !parent.IsOpen()) return parent.LastError() == ELOOP ? linkMet(QFileInfo(settingsFolder).path()) : failed(cannotWrite);
    const int parentFd = cut < 0 ? top.Fd() : parent.Fd();
    const QByteArray leaf = QFile::encodeName(rel.mid(cut + 1));
    const bool made = !found.exists && ::mkdirat(parentFd, leaf.constData(), 0755) == 0;
    if (!found.exists && !made && errno != EEXIST)
      return failed(AdminText("le dossier %1 ne peut pas être créé", "the folder %1 cannot be made").arg(Shown(settingsFolder)));
    settings.fd = OpenFolderStep(parentFd, leaf.constData(), true);
    // Read by every account of that computer, whatever the creation mask.
    if (made && settings.fd >= 0) ::fchmod(settings.fd, 0755);
  }
  if (settings.fd < 0) return errno == ELOOP ? linkMet(settingsFolder) : failed(cannotWrite);
  const QString through = QStringLiteral("/proc/self/fd/%1/").arg(settings.fd) + name;
  const auto writeChoice = [&folder, network](const QString& hive) {
    TRegistry reg = TRegistry::ForHiveFile(hive);
    return reg.OpenKey(SuiteMachineKey(), true) && reg.WriteBool(QStringLiteral("VocarNet"), network) &&
           reg.WriteString(QStringLiteral("VocarExt"), folder);
  };
  if (!OthersMayChange(settings.fd)) {
    // A folder of that computer's root alone (a share that shows root's
    // folders as root's): its names stay as they are, the settings are
    // written there under their lock, as on this computer.
    if (!writeChoice(through)) return failed(cannotWrite);
  } else {
    // Another account may put a link at the settings' name at any time, and
    // the settings' own writer would write through it: the settings are
    // read here (never through a link), changed in a folder of this
    // program's own, and put back whole under their name in the opened
    // folder, a link there replaced and never followed.
    TReadRefusal why = TReadRefusal::None;
    const std::optional<QByteArray> before = ReadRegularFile(through, kOtherMachineSettingsBytes, &why);
    if (!before && (found.exists || why != TReadRefusal::Missing))
      return why == TReadRefusal::NotRegular ? linkMet(found.file) : failed(cannotWrite);
    // The system's own temporary folder, not one the environment names.
    QTemporaryDir own(QStringLiteral("/tmp/vocaris-settings-XXXXXX"));
    const QString copy = own.filePath(name);
    if (!own.isValid() || !SaveFileWhole(copy, before.value_or(QByteArray()), 0600) || !writeChoice(copy))
      return failed(cannotWrite);
    const std::optional<QByteArray> after = ReadRegularFile(copy, kOtherMachineSettingsBytes);
    if (!after || !(found.exists ? SaveFileWhole(through, *after) : SaveFileWhole(through, *after, 0644)))
      return failed(cannotWrite);
  }
  // Made here: read by every account of that computer, as its own would be.
  if (!found.exists) {
    TRemoteFd made{::openat(settings.fd, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    struct stat st {};
    if (made.fd >= 0 && ::fstat(made.fd, &st) == 0 && S_ISREG(st.st_mode) && !MultiLinked(st)) ::fchmod(made.fd, 0644);
  }
  return true;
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

// The folder a moved base is made in, inside the place chosen.
const char* const kBaseFolderName = "VocarBase";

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

// What a failed move made, and only that: the files it wrote where nothing
// was, then the folders it made, deepest first, when nothing else is in them.
struct TMoveMade {
  QStringList files;
  QStringList folders;
};

TMoveResult MoveFailed(const QString& from, const QString& to, const QString& why, const TMoveMade& made) {
  for (const QString& file : made.files) AdminRemoveFile(file);
  for (auto folder = made.folders.crbegin(); folder != made.folders.crend(); ++folder)
    if (QDir(*folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
      AdminRemoveFolder(*folder);
  ShowMessage(AdminText("Le déplacement de la base a échoué : %1\rLa base reste dans :\r%2",
                        "Moving the database failed: %1\rThe database stays in:\r%2")
                  .arg(why, QDir::toNativeSeparators(from)));
  MoveJournal(from, to, AdminText("Échec : ", "Failed: ") + why);
  ReleaseAdminLock();
  return TMoveResult::Failed;
}

// Whether the copy of a database is sound; else why, naming the file it was
// copied from (the same bytes), which is the one to mend.
bool MovedCopySound(const QString& copy, const QString& from, QString* why) {
  const VocarDatabase which =
      QFileInfo(from).fileName() == QLatin1String("SchemaBase.abs") ? VocarDatabase::Schema : VocarDatabase::Main;
  if (AdminDatabaseSound(copy, which, why)) return true;
  why->replace(QDir::toNativeSeparators(copy), QDir::toNativeSeparators(from));
  return false;
}

// Why a move of a damaged base stops, and the way on: its newest sound
// backup, named as the restore window lists it, or where none was found.
// Each path starts a line of its own, never broken at a slash.
QString DamagedMoveText(const QString& why, const QString& base) {
  const TSoundBackup newest = NewestSoundBackup(base);
  QStringList places;
  for (const QString& place : newest.searched) places << QStringLiteral("   ") + QDir::toNativeSeparators(place);
  const QString wayOn =
      !newest.IsEmpty()
          ? AdminText("Pour continuer : récupérez sa sauvegarde saine la plus récente, celle du %1, dans :\r%2\r"
                      "avec « %3 », puis recommencez le déplacement.",
                      "To go on: restore its newest sound backup, the one made on %1, in:\r%2\rwith \"%3\", then "
                      "move it again.")
                .arg(BackupItemText(newest.name), QDir::toNativeSeparators(newest.location), GetAdminText(7052))
          : AdminText("Aucune sauvegarde saine de cette base n'est dans :\r%1\rRécupérez la plus récente d'un autre "
                      "emplacement avec « %2 », puis recommencez le déplacement.",
                      "No sound backup of this database is in:\r%1\rRestore the newest one from another location "
                      "with \"%2\", then move it again.")
                .arg(places.join(QLatin1Char('\r')), GetAdminText(7052));
  return QLatin1Char('\r') + why + QLatin1Char('\r') +
         AdminText("Une base endommagée n'est pas déplacée.", "A damaged database is not moved.") + QLatin1Char('\r') +
         wayOn;
}

bool EntryThere(const QString& path) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

}  // namespace

bool FolderHoldsBase(const QString& folder) {
  const QString dir = AdminCleanFolder(folder);
  return EntryThere(dir + QLatin1String("/Base/Base.abs")) || EntryThere(dir + QLatin1String("/ShemaBase/SchemaBase.abs"));
}

QString BaseCountsText(const TBaseCounts& counts) {
  if (counts.Counted())
    return AdminText("élèves : %1, séances : %2", "pupils: %1, sessions: %2")
        .arg(AdminLocale().toString(counts.pupils), AdminLocale().toString(counts.sessions));
  return AdminText("élèves et séances non comptés : %1", "pupils and sessions not counted: %1")
      .arg(BaseRefusalInLanguage(counts.why, AdminLanguageSetting == 1));
}

QString ReplacedBasePlace(const QString& base) { return AdminCleanFolder(base) + QLatin1String("/Safe"); }

TMoveResult MoveLocalBase(const QString& chosen) {
  const TBaseLongWork longWork;  // a held base waited for as the copy does
  // A folder that is itself a base (another base's own folder, typed or
  // chosen) is the move's target: a base is never made inside another.
  const bool chosenIsBase = !IsInstallDir(chosen) && FolderHoldsBase(chosen);
  // A folder already named as the base's own (typed ".../VocarBase") is
  // that folder, never a VocarBase inside a VocarBase.
  const bool namedAsBase =
      QFileInfo(AdminCleanFolder(chosen)).fileName().compare(QLatin1String(kBaseFolderName), Qt::CaseInsensitive) == 0;
  const QString target = IsInstallDir(chosen) || chosenIsBase || namedAsBase
                             ? AdminCleanFolder(chosen)
                             : AdminCleanFolder(chosen) + QLatin1Char('/') + QLatin1String(kBaseFolderName);
  const QString old = AdminCleanFolder(GetLocalBaseDir());
  if (target.compare(old, Qt::CaseInsensitive) == 0 || AdminSameFile(target, old)) {
    ShowMessage(AdminText("La destination est identique à la source !\rChoisissez un autre emplacement.",
                          "The destination is the same as the source!\rChoose another place."));
    return TMoveResult::Same;
  }
  if (AdminFolderWithin(target, old)) {
    ShowMessage(AdminText("La destination ne peut pas être incluse dans la source !\rChoisissez un autre emplacement.",
                          "The destination cannot lie inside the source!\rChoose another place."));
    return TMoveResult::Nested;
  }
  if (!TakeAdminLock(old)) return TMoveResult::Refused;
  // A base already at the target is another base's work (another room's on
  // a share, the one pupils used after a re-install): it is replaced only on
  // an explicit answer, which defaults to No, and then kept as a backup.
  const bool replacing = FolderHoldsBase(target);
  const QString keptPlace = ReplacedBasePlace(target);
  TBaseCounts replacedCounts;
  QString question = AdminText("Déplacer la base locale de Vocaris :\r%1\rvers :\r%2 ?",
                               "Move the local Vocaris database:\r%1\rto:\r%2?")
                         .arg(QDir::toNativeSeparators(old), QDir::toNativeSeparators(target));
  if (chosenIsBase)
    question += AdminText("\r\rLe dossier choisi est lui-même une base de Vocaris : la base déplacée prend sa place, "
                          "elle n'est pas faite dans un dossier VocarBase à l'intérieur.",
                          "\r\rThe chosen folder is itself a Vocaris database: the moved database takes its place; "
                          "it is not made in a VocarBase folder inside it.");
  if (replacing) {
    replacedCounts = CountBasePupilsAndSessions(target);
    question += AdminText("\r\rAttention : %1 contient déjà une base de Vocaris (%2).\rElle sera remplacée par la base "
                          "déplacée, et gardée comme sauvegarde dans :\r%3\r\rRemplacer cette base ?",
                          "\r\rWarning: %1 already holds a Vocaris database (%2).\rIt will be replaced by the moved "
                          "database, and kept as a backup in:\r%3\r\rReplace that database?")
                    .arg(QDir::toNativeSeparators(target), BaseCountsText(replacedCounts),
                         QDir::toNativeSeparators(keptPlace));
  }
  if (!AdminBaseFreeAndConfirmed(replacing ? QStringList{old, target} : QStringList{old}, question, replacing)) {
    ReleaseAdminLock();
    return TMoveResult::Refused;
  }
  FinishBaseSwapOf(old);
  QStringList unsound;
  const TBaseSettled settled = AdminSettleBase(old, false, &unsound);
  if (settled == TBaseSettled::Refused) {
    ReleaseAdminLock();
    return TMoveResult::Failed;
  }
  if (settled == TBaseSettled::Unsound)
    return MoveFailed(old, target, DamagedMoveText(unsound.join(QLatin1Char('\r')), old), {});
  if (replacing) {
    AdminGuardBase(target);
    FinishBaseSwapOf(target);
    if (BaseSwapPending(target))
      return MoveFailed(old, target,
                        AdminText("un changement précédent de la base %1 n'est pas terminé",
                                  "an earlier change of the database %1 is not finished")
                            .arg(QDir::toNativeSeparators(target)),
                        {});
    const TBaseSettled there = AdminSettleBase(target, false, &unsound);
    if (there == TBaseSettled::Refused) {
      ReleaseAdminLock();
      return TMoveResult::Failed;
    }
    // The base there would be kept as a listed backup, which the restore
    // could not take: it is not replaced.
    if (there == TBaseSettled::Unsound)
      return MoveFailed(old, target,
                        QLatin1Char('\r') + unsound.join(QLatin1Char('\r')) + QLatin1Char('\r') +
                            AdminText("La base déjà là n'est pas saine : elle n'est pas remplacée. Récupérez-la "
                                      "d'abord (« %1 »), ou choisissez un autre emplacement.",
                                      "The database already there is not sound: it is not replaced. Restore it "
                                      "first (\"%1\"), or choose another place.")
                                .arg(GetAdminText(7052)),
                        {});
  }

  // The new place is shared as the old one is (its group, its access list),
  // and from now on reached, like it, only through its opened folders.
  TMoveMade made;
  const bool targetExisted = QFileInfo(target).isDir();
  if (AdminMakeFolder(target)) {
    if (!targetExisted) {
      made.folders << target;
      AdminShareFolderLike(target, old);
    }
    AdminGuardBase(target);
  }
  for (const QString& folder : {target, target + QLatin1String("/Base"), target + QLatin1String("/ShemaBase"),
                                target + QLatin1String("/NetDir")}) {
    const bool existed = QFileInfo(folder).isDir();
    if (!AdminMakeFolder(folder))
      return MoveFailed(old, target,
                        AdminText("le dossier %1 ne peut pas être créé", "the folder %1 cannot be created")
                            .arg(QDir::toNativeSeparators(folder)),
                        made);
    if (!existed && !made.folders.contains(folder)) made.folders << folder;
  }

  // The base there is kept as a listed backup before anything is written
  // over it.
  TKeptBackup kept;
  if (replacing) {
    QString why;
    if (!KeepBaseAsBackup(target, keptPlace, QDateTime::currentDateTime(), &kept, &why, old))
      return MoveFailed(old, target, why, made);
  }

  // Every file that goes: the two databases, then the copies the last
  // restore kept (optional), never over a file already at the target.
  QList<TMovedFile> files = {
      {old + QLatin1String("/Base/Base.abs"), target + QLatin1String("/Base/Base.abs")},
      {old + QLatin1String("/ShemaBase/SchemaBase.abs"), target + QLatin1String("/ShemaBase/SchemaBase.abs")}};
  for (const auto& [sub, name] : {std::pair{"Base", "Base.abs"}, std::pair{"ShemaBase", "SchemaBase.abs"}}) {
    const QString copy = old + QLatin1Char('/') + QLatin1String(sub) + QLatin1String("/backup/") + QLatin1String(name);
    const QString to = target + QLatin1Char('/') + QLatin1String(sub) + QLatin1String("/backup/") + QLatin1String(name);
    if (QFileInfo(copy).isFile() && !EntryThere(to)) files.append({copy, to});
  }
  // The restore's copies first, where nothing is: a failure here leaves the
  // base at the target untouched.
  // Each copy is checked while it is flushed, by the judgement every
  // backup and restore makes; `fault` says why a copy that is the file's very
  // bytes is not sound (naming the file it came from, the one to mend).
  QString fault;
  const auto copyNew = [&](const TMovedFile& file, bool live) {
    const QString folder = QFileInfo(file.to).absolutePath();
    const bool folderExisted = QFileInfo(folder).isDir();
    fault.clear();
    // A file already at the target is never written over here: only the
    // replace below, on the administrator's answer, does that.
    if (EntryThere(file.to)) return false;
    if (!folderExisted && AdminMakeFolder(folder)) made.folders << folder;
    QString why;
    const auto sound = [&why, &file](const QString& copy) { return MovedCopySound(copy, file.from, &why); };
    if (live) {
      const TDatabaseCopy copy = AdminCopyDatabase(file.from, file.to, sound);
      if (copy == TDatabaseCopy::Unsound) fault = why;
      if (copy != TDatabaseCopy::Copied) return false;
    } else if (!AdminCopyVerified(file.from, file.to, sound)) {
      fault = why;
      return false;
    }
    made.files << file.to;
    return true;
  };
  const auto copyFailed = [&](const TMovedFile& file) {
    if (replacing) DropKeptBackup(kept);
    return MoveFailed(old, target,
                      AdminWithCopyCause(AdminText("le fichier %1 ne peut pas être copié", "the file %1 cannot be copied")
                                             .arg(QDir::toNativeSeparators(file.from))),
                      made);
  };
  // The restore's copies go as a pair of sound databases, or stay where they
  // are: a damaged one is neither carried nor deleted, and is named.
  QStringList damagedCopies;
  for (qsizetype i = 2; i < files.size(); ++i)
    if (!copyNew(files[i], false)) {
      if (fault.isEmpty()) return copyFailed(files[i]);
      damagedCopies << fault;
    }
  if (!damagedCopies.isEmpty()) {
    for (qsizetype i = files.size() - 1; i >= 2; --i) {
      AdminRemoveFile(files[i].to);
      made.files.removeAll(files[i].to);
      files.removeAt(i);
    }
    for (const char* sub : {"/Base/backup", "/ShemaBase/backup"})
      if (made.folders.removeAll(target + QLatin1String(sub)) > 0) AdminRemoveFolder(target + QLatin1String(sub));
  }
  if (replacing) {
    QString why;
    bool damaged = false;
    if (!ReplaceBaseDatabases(target, files[0].from, files[1].from, &why, &damaged)) {
      DropKeptBackup(kept);
      return MoveFailed(old, target, damaged ? DamagedMoveText(why, old) : why, made);
    }
  } else {
    // Nothing of the old place goes before its copies are checked sound.
    for (qsizetype i = 0; i < 2; ++i)
      if (!copyNew(files[i], true))
        return fault.isEmpty() ? copyFailed(files[i]) : MoveFailed(old, target, DamagedMoveText(fault, old), made);
  }

  if (!WriteLocalBaseDir(target) || AdminCleanFolder(GetLocalBaseDir()) != target) {
    WriteLocalBaseDir(old);
    QString why = AdminText("le réglage VocarBase ne peut pas être écrit", "the VocarBase setting cannot be written");
    if (replacing) {
      // The base that was there goes back in its place from the copy just
      // kept; if it cannot, the copy stays, and the message says where.
      QString back;
      const QString keptMain = kept.folder + QLatin1String("/Base.abs");
      const QString keptSchema = kept.folder + QLatin1String("/SchemaBase.abs");
      if (QFileInfo(keptMain).isFile() && QFileInfo(keptSchema).isFile() &&
          ReplaceBaseDatabases(target, keptMain, keptSchema, &back))
        DropKeptBackup(kept);
      else
        why += AdminText("\rLa base qui était dans %1 est gardée dans :\r%2", "\rThe database that was in %1 is kept in:\r%2")
                   .arg(QDir::toNativeSeparators(target), QDir::toNativeSeparators(kept.folder));
    }
    return MoveFailed(old, target, why, made);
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
  if (replacing)
    text += AdminText("\r\rLa base qui était dans %1 (%2) a été remplacée. Elle est gardée comme sauvegarde :\r%3\r"
                      "« %5 » la propose, sous le nom « %4 ».",
                      "\r\rThe database that was in %1 (%2) was replaced. It is kept as a backup:\r%3\r"
                      "\"%5\" offers it, as \"%4\".")
                .arg(QDir::toNativeSeparators(target), BaseCountsText(replacedCounts),
                     QDir::toNativeSeparators(kept.folder), BackupItemText(QFileInfo(kept.folder).fileName()),
                     GetAdminText(7052));
  if (!damagedCopies.isEmpty())
    text += AdminText("\r\rLes copies gardées par la dernière récupération ne sont pas déplacées : l'une est "
                      "endommagée. Elles restent dans l'ancien dossier, et « %1 » n'est plus possible.\r",
                      "\r\rThe copies kept by the last restore are not moved: one is damaged. They stay in the old "
                      "folder, and \"%1\" can no longer be done.\r")
                .arg(GetAdminText(7053)) +
            damagedCopies.join(QLatin1Char('\r'));
  if (!left.isEmpty())
    text += AdminText("\r\rCes fichiers de l'ancien emplacement n'ont pas pu être supprimés :\r",
                      "\r\rThese files of the old place could not be deleted:\r") +
            left.join(QLatin1Char('\r'));
  // What the move does not take (backups, the journal, files of the school's
  // own) stays in the old folder: said, for the administrator to keep or delete.
  // The journal and the backups there are still the program's: never
  // advised for deletion.
  QStringList stays, used;
  const QString journal = QFileInfo(AdminJournalPath()).absoluteFilePath();
  for (const QFileInfo& entry : QDir(old).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
    if (entry.isDir() && QDir(entry.filePath()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) continue;
    const QString name = entry.fileName() + (entry.isDir() ? QLatin1String("/") : QString());
    if (entry.absoluteFilePath() == journal)
      used << name + AdminText(" (le journal des opérations)", " (the log of operations)");
    else if (entry.isDir() && entry.fileName() == QLatin1String("Safe"))
      used << name + AdminText(" (les sauvegardes)", " (the backups)");
    else
      stays << name;
  }
  if (!used.isEmpty())
    text += AdminText("\r\rL'ancien dossier %1 garde ce que l'administration utilise encore ; ne le supprimez pas :\r",
                      "\r\rThe old folder %1 keeps what the administration still uses; do not delete it:\r")
                .arg(QDir::toNativeSeparators(old)) +
            used.join(QLatin1String(", "));
  if (!stays.isEmpty())
    text += (used.isEmpty() ? AdminText("\r\rL'ancien dossier %1 garde encore (à déplacer ou supprimer vous-même) :\r",
                                        "\r\rThe old folder %1 still holds (to move or delete yourself):\r")
                                  .arg(QDir::toNativeSeparators(old))
                            : AdminText("\r\rIl garde aussi (à déplacer ou supprimer vous-même) :\r",
                                        "\r\rIt also holds (to move or delete yourself):\r")) +
            stays.join(QLatin1String(", "));
  ShowMessage(text);
  QString outcome = left.isEmpty() ? AdminText("Réussi.", "Done.")
                                   : AdminText("Réussi ; fichiers restés : ", "Done; files left: ") +
                                         left.join(QLatin1String(", "));
  if (replacing)
    outcome += AdminText(" Base remplacée gardée dans : ", " Replaced database kept in: ") +
               QDir::toNativeSeparators(kept.folder);
  MoveJournal(old, target, outcome);
  return TMoveResult::Moved;
}

}  // namespace vocaris
