#include "setup/uninstaller.h"

#include <QDir>
#include <QMap>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/save_file.h"
#include "platform/system.h"
#include "shell/base_dir.h"
#include "setup/package_runner.h"
#include "setup/setup_messages.h"
#include "setup/setup_places.h"
#include "setup/setup_rights.h"

namespace vocaris {

namespace {

const QString kUninstallMachineKey = QStringLiteral("SOFTWARE\\Ormavel\\Vocaris");

// Deletes a file (a link is removed, never followed); a missing file is
// passed over. The folders it works in may be shared (a temporary folder):
// the file's own mode does not matter for its removal, so it is never
// changed first.
bool RemoveUninstallFile(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return RemoveFileEntry(path);
}

// Whether a key and its sub-keys hold no value at all.
bool HoldsNoValue(const QString& file, const QString& key) {
  TRegistry reg = TRegistry::ForHiveFile(file);
  if (!reg.OpenKeyReadOnly(key) || !reg.GetValueNames().isEmpty()) return false;
  const QStringList subKeys = reg.GetKeyNames();
  return std::all_of(subKeys.begin(), subKeys.end(), [&](const QString& sub) {
    return HoldsNoValue(file, key.isEmpty() ? sub : key + QLatin1Char('\\') + sub);
  });
}

// Removes a settings file that holds no value any more (empty keys, such as
// the one the rights test opens, hold nothing), its lock and its folder when
// empty.
bool RemoveEmptyHiveFile(const QString& file) {
  if (!QFileInfo::exists(file) || !HoldsNoValue(file, QString())) return false;
  const bool removed = QFile::remove(file);
  QFile::remove(file + QLatin1String(".lock"));
  QDir().rmdir(QFileInfo(file).absolutePath());
  return removed;
}

// The uninstaller's boxes carry its title in its language.
ModalResult UninstallBox(const QString& text, DialogType type = DialogType::Custom) {
  return MessageDlg(text, type, DialogButton::OK, UnInstall_Lang(9017));
}

// The states in which the package's files are on the computer.
bool PackagePresent(const QString& state) {
  return !state.isEmpty() && state != QLatin1String("not-installed") && state != QLatin1String("config-files");
}

// Work in an account's home never goes through a link: the link's owner may
// point it at another account's files or at the system's. Each folder below
// the home is opened without following a link, and removal works on the
// open folders.
int OpenBelowHome(const QString& home, const QStringList& folders) {
  int fd = open(QFile::encodeName(home).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const QString& folder : folders) {
    if (fd < 0) return -1;
    const int next = openat(fd, QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  return fd;
}

// Removes an entry of an open folder: a file or a link itself, a folder with
// everything in it (links inside removed, never followed). False when it is
// not there or not all of it could go.
bool RemoveEntryAt(int parent, const char* name) {
  struct stat st {};
  if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return unlinkat(parent, name, 0) == 0;
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return false;
  }
  bool ok = true;
  while (const dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    ok = RemoveEntryAt(dirfd(dir), entry->d_name) && ok;
  }
  closedir(dir);
  return unlinkat(parent, name, AT_REMOVEDIR) == 0 && ok;
}

// A link in the place of what is removed is its owner's: it stays.
bool RemoveBelowHome(const QString& home, const QStringList& folders, const QString& name) {
  const int fd = OpenBelowHome(home, folders);
  if (fd < 0) return false;
  const QByteArray native = QFile::encodeName(name);
  struct stat st {};
  const bool removed = fstatat(fd, native.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode) &&
                       RemoveEntryAt(fd, native.constData());
  close(fd);
  return removed;
}

// Removes a folder below a home when nothing is left in it.
void RemoveEmptyBelowHome(const QString& home, const QStringList& folders, const QString& name) {
  const int fd = OpenBelowHome(home, folders);
  if (fd < 0) return;
  unlinkat(fd, QFile::encodeName(name).constData(), AT_REMOVEDIR);
  close(fd);
}

}  // namespace

bool IsPlainUninstallName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  if (name.trimmed() != name) return false;
  for (QChar c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.category() == QChar::Other_Control)
      return false;
  return true;
}

bool TUninstaller::RemoveFile(const QString& path) {
  if (!RemoveUninstallFile(path)) return false;
  report_.files.append(path);
  return true;
}

// Empties a folder of its plain files (hidden files and sub-folders stay)
// and removes it when nothing is left.
void TUninstaller::RemoveFolder(const QString& path) {
  const QFileInfo info(path);
  if (!info.isDir() || info.isSymLink()) return;
  QDir dir(path);
  for (const QString& name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot)) RemoveFile(dir.filePath(name));
  if (QDir().rmdir(path)) report_.folders.append(path);  // fails while anything is left
}

bool TUninstaller::CheckNoProgramRuns() {
  const QList<TRunningProgram> running = RunningSuitePrograms(InstalledProgramFolder());
  if (running.isEmpty()) return true;
  QString text = UnInstall_Lang(9006) + QLatin1Char('\r');
  for (const TRunningProgram& p : running)
    text += QLatin1String("\r   ") + p.name + QLatin1String(" (") +
            UnInstall_Lang(9016).replace(QLatin1String("%2"), p.user).replace(QLatin1String("%3"), QString::number(p.pid)) +
            QLatin1Char(')');
  UninstallBox(text, DialogType::Warning);
  return false;
}

namespace {

// A folder a journal names, and the account whose journal names it.
struct TMovedAway {
  QString Folder;
  TAccount Account;
};

// The folders the administration moved the base away from, as its journals
// name them (in each account's data folder; root's above all), oldest first.
// Each journal is read as its account: another account's file is not root's
// to follow a link through.
QList<TMovedAway> FoldersMovedAwayFrom() {
  const QList<TAccount> accounts = UserAccounts();
  QList<std::pair<QString, TAccount>> journals;
  const QString own = DataFolder() + QLatin1String("/VocarAdminLog.txt");
  journals.append({own, AccountOfPath(accounts, own)});
  for (const TAccount& account : accounts)
    journals.append({account.Home + QLatin1String("/.local/share/Vocaris/VocarAdminLog.txt"), account});
  QList<TMovedAway> folders;
  for (const auto& [path, account] : journals) {
    std::optional<QByteArray> bytes;
    {
      const TActingAs as(account);
      // A plain file of a journal's size, never a link.
      if (as.Acting()) bytes = ReadRegularFile(path, 16 << 20);
    }
    if (!bytes) continue;
    const QStringList lines = QString::fromUtf8(*bytes).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    for (int i = 0; i + 1 < lines.size(); ++i) {
      // The entry's heading in either language (an older journal's French
      // may not read as UTF-8), then the folder the base left.
      const QString heading = lines[i].trimmed();
      if (!heading.endsWith(QLatin1String("placement de la base locale de Vocaris :")) &&
          heading != QLatin1String("Move of the local Vocaris database:"))
        continue;
      const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(lines[i + 1].trimmed()));
      if (!folder.isEmpty() && std::none_of(folders.cbegin(), folders.cend(), [&folder](const TMovedAway& m) {
            return m.Folder == folder;
          }))
        folders.append({folder, account});
    }
  }
  return folders;
}

// The backups a folder's `Safe` holds (its `Save_...` folders).
int BackupsIn(const QString& folder) {
  const QFileInfo safe(folder + QLatin1String("/Safe"));
  if (safe.isSymLink() || !safe.isDir()) return 0;
  return int(QDir(safe.filePath()).entryList({QStringLiteral("Save_*")}, QDir::Dirs | QDir::NoDotAndDotDot).size());
}

}  // namespace

void TUninstaller::NoteKeptBases() {
  QStringList bases;
  TRegistry machine(RegistryRoot::LocalMachine);
  if (machine.OpenKeyReadOnly(kUninstallMachineKey)) {
    for (const char* value : {"VocarBase", "VocarNet"}) bases << machine.ReadString(QLatin1String(value)).value_or(QString());
  }
  bases << DataFolder();  // the user's own local base, where one was made
  for (const QString& base : bases)
    if (!base.isEmpty() && IsValidBaseDir(base) && !report_.keptBases.contains(QDir::cleanPath(base)))
      report_.keptBases << QDir::cleanPath(base);
  // What earlier moves of the base left behind with its backups: nothing
  // else names those folders once the journals are gone.
  for (const TMovedAway& moved : FoldersMovedAwayFrom()) {
    const TActingAs as(moved.Account);
    const int backups = as.Acting() ? BackupsIn(moved.Folder) : 0;
    if (backups > 0 && !report_.keptBases.contains(moved.Folder))
      report_.movedAwayBackups.append({moved.Folder, backups});
  }
  // Every account's private bases, even a part of one: its pupils' work.
  for (const TAccount& account : UserAccounts()) {
    const QString data = account.Home + QLatin1String("/.local/share/Vocaris");
    const TActingAs as(account);
    if (!as.Acting()) continue;
    for (const char* folder : {"Base", "ShemaBase", "NetDir"})
      if (QFileInfo(data + QLatin1Char('/') + QLatin1String(folder)).isDir()) {
        if (!report_.keptBases.contains(data)) report_.keptBases << data;
        break;
      }
  }
}

namespace {

// What was removed from the accounts' homes, one line per kind of file
// ("~/.config/Vocaris/machine.reg.ini: ann, bob"), not one per home.
QStringList HomeLines(const QStringList& paths, const QString& kind, QStringList* elsewhere) {
  QStringList homes = UserHomes();
  QStringList order;
  QMap<QString, QStringList> accounts;
  for (const QString& path : paths) {
    QString home;
    for (const QString& h : homes)
      if (path.startsWith(h + QLatin1Char('/')) && h.size() > home.size()) home = h;
    if (home.isEmpty()) {
      *elsewhere << (kind.isEmpty() ? path : kind + QLatin1Char(' ') + path);
      continue;
    }
    const QString inside = QLatin1String("~/") + path.mid(home.size() + 1);
    const QString account = QFileInfo(home).fileName();
    if (!accounts.contains(inside)) order << inside;
    accounts[inside] << account;
  }
  QStringList lines;
  for (const QString& inside : order)
    lines << (kind.isEmpty() ? inside : kind + QLatin1Char(' ') + inside) + QLatin1String(" (") +
                 accounts[inside].join(QLatin1String(", ")) + QLatin1Char(')');
  return lines;
}

}  // namespace

QString TUninstaller::ReportText() const {
  QStringList removed;
  if (!report_.userSettings.isEmpty())
    removed << UnInstall_Lang(9009) + (UnInstallLanguage.load() == 1 ? QLatin1String(": ") : QLatin1String(" : ")) +
                   report_.userSettings.join(QLatin1String(", "));
  if (!report_.machineValues.isEmpty())
    removed << UnInstall_Lang(9010) + QLatin1Char(' ') + report_.machineValues.join(QLatin1String(", "));
  QStringList elsewhere;
  const QStringList homeFiles = HomeLines(report_.files, UnInstall_Lang(9011), &elsewhere);
  const QStringList homeFolders = HomeLines(report_.folders, UnInstall_Lang(9015), &elsewhere);
  removed << elsewhere << homeFiles << homeFolders;
  if (report_.packageRemoved) removed << UnInstall_Lang(9012) + QLatin1Char(' ') + QLatin1String(kSuitePackageName);
  QString text;
  if (removed.isEmpty()) {
    text = UnInstall_Lang(9014);
    if (!report_.reason.isEmpty()) text += QLatin1Char('\r') + report_.reason;
  } else {
    text = UnInstall_Lang(9007);
    for (const QString& line : removed) text += QLatin1String("\r   ") + line;
  }
  if (!report_.keptBases.isEmpty()) {
    text += QLatin1String("\r\r") + UnInstall_Lang(9008);
    QStringList bases;
    const QStringList inHomes = HomeLines(report_.keptBases, QString(), &bases);
    for (const QString& base : bases + inHomes) text += QLatin1String("\r   ") + base;
  }
  if (!report_.userSettingsLeft.isEmpty())
    text += QLatin1String("\r\r") + UnInstall_Lang(9034) + QLatin1String("\r   ") +
            report_.userSettingsLeft.join(QLatin1String(", "));
  if (!report_.movedAwayBackups.isEmpty()) {
    text += QLatin1String("\r\r") + UnInstall_Lang(9031);
    for (const auto& [folder, backups] : report_.movedAwayBackups)
      text += QLatin1String("\r   ") + QDir::toNativeSeparators(folder + QLatin1String("/Safe")) + QLatin1String(" (") +
              UnInstall_Lang(backups == 1 ? 9032 : 9033).replace(QLatin1String("%2"), QString::number(backups)) +
              QLatin1Char(')');
  }
  return text + QLatin1String("\r\r") + UnInstall_Lang(9005);
}

bool TUninstaller::CheckUninstallRights() {
  if ((TestRegistryRights() & 0x0FFF) == 0x0FFF) return true;
  UninstallBox(UnInstallLanguage.load() == 1 ? Nsta_English(504) : Nsta_French(504));
  return false;
}

bool TUninstaller::FindUninstallCommand() {
  packageState_ = PackageRunner().Status(QLatin1String(kSuitePackageName));
  return PackagePresent(packageState_);
}

bool TUninstaller::FindProgramFolder() {
  installFolder_ = InstalledProgramFolder();
  if (installFolder_.isEmpty() || !QFileInfo(QDir(installFolder_).filePath(QStringLiteral("Vocaris"))).isFile()) {
    UninstallBox(UnInstall_Lang(9004));
    return false;
  }
  return true;
}

bool TUninstaller::RemoveProgramFiles() {
  if (!FindProgramFolder()) return false;
  RemoveDocuments();
  return true;
}

// The documents and settings files that earlier versions and the
// administration left beside the programs.
void TUninstaller::RemoveDocuments() {
  if (installFolder_.isEmpty()) return;
  const QDir folder(installFolder_);
  for (const char* name : {"AdminVocaris", "Mode_Evolution.pdf", "Evolution_Mode_eng.pdf", "Présentation.pdf",
                           "Presentation_eng.pdf", "MultiUtilisateur.rtf", "Multi_user.rtf",
                           "Utilisation de VOCARIS en réseau.rtf", "Use VOCARIS network.rtf", "RemoteBase.vct",
                           "Targetsave.vct"})
    RemoveFile(folder.filePath(QString::fromUtf8(name)));
}

void TUninstaller::CleanUserRegistry() {
  for (const TUserSettingsFile& settings : UserSettingsFiles()) {
    const QString& file = settings.File;
    // The account is named by its home (<home>/.config/Vocaris/user.reg.ini).
    const QString account = QFileInfo(QDir::cleanPath(file + QLatin1String("/../../.."))).fileName();
    // The file and its folder are the account's: reached as the account, so
    // that a link it puts there leads only where it could write itself, and
    // the file rewritten stays its own.
    const TActingAs as(settings.Account);
    if (!as.Acting()) {
      report_.userSettingsLeft << account;
      continue;
    }
    TRegistry reg = TRegistry::ForHiveFile(file);
    const bool present = reg.KeyExists(QStringLiteral("Software\\Vocaris"));
    const bool deleted = present && reg.DeleteKey(QStringLiteral("Software\\Vocaris"));
    // A file left with empty keys only (the rights test's) goes too, and
    // its account is named with the others.
    if ((RemoveEmptyHiveFile(file) || deleted) && !report_.userSettings.contains(account))
      report_.userSettings << account;
    else if (present && !deleted && !report_.userSettingsLeft.contains(account))
      report_.userSettingsLeft << account;
  }
  TRegistry machine(RegistryRoot::LocalMachine);
  if (machine.OpenKey(kUninstallMachineKey, false)) {
    for (const char* value : {"Version", "AdminPassW", "VocarExt", "VocarNet"})
      if (machine.ValueExists(QLatin1String(value)) && machine.DeleteValue(QLatin1String(value)))
        report_.machineValues << QLatin1String(value);
  }
}

void TUninstaller::RemoveUserLeftovers() {
  const QString machineStore = QDir::cleanPath(QFileInfo(RegistryHiveFile(RegistryRoot::LocalMachine)).absoluteFilePath());
  const QStringList config{QStringLiteral(".config"), QStringLiteral("Vocaris")};
  const QStringList data{QStringLiteral(".local"), QStringLiteral("share"), QStringLiteral("Vocaris")};
  for (const TAccount& account : UserAccounts()) {
    const QString& home = account.Home;
    // Everything below a home is the account's: removed as the account.
    const TActingAs as(account);
    if (!as.Acting()) continue;
    // The per-user copy of the machine settings that older versions made;
    // where the machine settings themselves live in a home (a build-tree
    // run), their own cleaning decides.
    const QString copy = home + QLatin1String("/.config/Vocaris/machine.reg.ini");
    if (QDir::cleanPath(copy) != machineStore) {
      if (RemoveBelowHome(home, config, QStringLiteral("machine.reg.ini"))) report_.files << copy;
      RemoveBelowHome(home, config, QStringLiteral("machine.reg.ini.lock"));
      RemoveEmptyBelowHome(home, {QStringLiteral(".config")}, QStringLiteral("Vocaris"));
    }
    if (RemoveBelowHome(home, data, QStringLiteral("Reports")))
      report_.folders << home + QLatin1String("/.local/share/Vocaris/Reports");
    // The administration's journal and its list of backup places, which it
    // keeps in the account that ran it (root's, above all).
    for (const char* name : {"VocarAdminLog.txt", "Targetsave.vct"})
      if (RemoveBelowHome(home, data, QLatin1String(name)))
        report_.files << home + QLatin1String("/.local/share/Vocaris/") + QLatin1String(name);
    // The private bases stay; the folder goes only when nothing is left in it.
    RemoveEmptyBelowHome(home, {QStringLiteral(".local"), QStringLiteral("share")}, QStringLiteral("Vocaris"));
  }
}

void TUninstaller::ReadUninstallConfig() {
  list_ = QStringList();
  // Among the suite's shared files (an older installation kept it beside the programs).
  QFile file(QDir(SuiteDataFolderFor(installFolder_)).filePath(QLatin1String(kListFile)));
  if (!file.exists()) file.setFileName(QDir(installFolder_).filePath(QLatin1String(kListFile)));
  if (installFolder_.isEmpty() || !file.open(QIODevice::ReadOnly)) return;
  list_ = QString::fromUtf8(file.readAll()).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
}

void TUninstaller::ProcessUninstallConfig() {
  if (!list_) ReadUninstallConfig();
  const QString listPath = QDir(SuiteDataFolderFor(installFolder_)).filePath(QLatin1String(kListFile));
  const QStringList lines = *list_;
  if (lines.isEmpty()) return;

  // One reading position for the five sections: a section whose header is
  // missing starts where the previous one stopped, on a header or at the
  // end, and so processes nothing.
  int position = 0;
  auto section = [&](const char* header, const std::function<void(const QString&)>& action) {
    for (int i = 0; i < lines.size(); ++i) {
      if (lines[i].trimmed().compare(QLatin1String(header), Qt::CaseInsensitive) == 0) {
        position = i + 1;
        break;
      }
    }
    while (position < lines.size() && !lines[position].startsWith(QLatin1Char('['))) {
      const QString entry = lines[position++].trimmed();
      if (!entry.isEmpty()) action(entry);
    }
  };
  // The first section starts nowhere without its header.
  position = lines.size();

  const QDir folder(installFolder_);
  section("[SurFile]", [&](const QString& name) {
    if (IsPlainUninstallName(name)) RemoveFile(folder.filePath(name));
  });
  section("[SurDir]", [&](const QString& name) {
    if (name == QLatin1String("ShemaBase") || !IsPlainUninstallName(name)) return;
    RemoveFolder(folder.filePath(name));
  });
  section("[SurDeskLink]", [&](const QString& name) {
    if (IsPlainUninstallName(name)) RemoveFile(GetDesktopFolder() + QLatin1Char('/') + name + QLatin1String(".desktop"));
  });
  section("[SurProgramsLink]", [&](const QString& name) {
    if (!IsPlainUninstallName(name)) return;
    const QString menu = ProgramsMenuFolder() + QLatin1String("/Ormavel");
    RemoveFile(menu + QLatin1Char('/') + name + QLatin1String(".desktop"));
    QDir().rmdir(menu);
  });
  section("[SurValReg]", [&](const QString& name) {
    TRegistry machine(RegistryRoot::LocalMachine);
    if (machine.OpenKey(kUninstallMachineKey, false) && machine.ValueExists(name) && machine.DeleteValue(name))
      report_.machineValues << name;
  });
  RemoveFile(listPath);
}

void TUninstaller::RemoveEmptySettingKeys() {
  TRegistry machine(RegistryRoot::LocalMachine);
  for (const QString& key : {kUninstallMachineKey, QStringLiteral("SOFTWARE\\Ormavel")}) {
    if (!machine.OpenKeyReadOnly(key)) continue;
    const bool empty = machine.GetValueNames().isEmpty() && machine.GetKeyNames().isEmpty();
    machine.CloseKey();
    if (empty) machine.DeleteKey(key);
  }
  RemoveEmptyHiveFile(RegistryHiveFile(RegistryRoot::LocalMachine));
}

void TUninstaller::Finish(Outcome outcome, const Watch& watch) {
  running_ = false;
  if (watch.Done) watch.Done(outcome);
}

void TUninstaller::StartUninstall(Watch watch) {
  if (running_) return;
  running_ = true;
  report_ = Report();
  list_.reset();
  installFolder_.clear();
  packageState_.clear();
  if (!CheckUninstallRights()) return Finish(Outcome::Refused, watch);
  // A program of the suite that runs would keep writing the settings and the
  // base while they are taken away: nothing is removed until it is closed.
  if (!CheckNoProgramRuns()) return Finish(Outcome::ProgramsOpen, watch);
  NoteKeptBases();
  if (!FindUninstallCommand()) {
    report_.reason = UnInstall_Lang(9028).replace(QLatin1String("%2"), QLatin1String(kSuitePackageName));
    UninstallBox(ReportText());
    return Finish(Outcome::NotInstalled, watch);
  }
  if (!FindProgramFolder()) return Finish(Outcome::NotFound, watch);
  // The list is one of the package's files: read before the package goes.
  ReadUninstallConfig();
  if (watch.Step) watch.Step(UnInstall_Lang(9018));
  TPackageEvents events = watch.package;
  events.WaitingForLock = [watch] {
    if (watch.Step) watch.Step(UnInstall_Lang(9019).replace(QLatin1String("%2"), QString::number(kPackageLockTimeoutSeconds)));
    if (watch.package.WaitingForLock) watch.package.WaitingForLock();
  };
  events.Finished = [this, watch](const TPackageResult& result) { PackageRemoved(result, watch); };
  if (!PackageRunner().StartRemove(QLatin1String(kSuitePackageName), std::move(events))) {
    TPackageResult busy;  // another run of this program holds the tools
    busy.tool = QStringLiteral("apt-get");
    PackageRemoved(busy, watch);
  }
}

void TUninstaller::PackageRemoved(const TPackageResult& result, const Watch& watch) {
  // The tools' verdict, and the package database's own word on the package.
  const QString state = PackageRunner().Status(QLatin1String(kSuitePackageName));
  if (!result.Succeeded() || PackagePresent(state) || state == QLatin1String("config-files")) {
    report_.packageFailed = true;
    const QString why =
        result.Succeeded()
            ? UnInstall_Lang(9029).replace(QLatin1String("%2"), QLatin1String(kSuitePackageName)).replace(QLatin1String("%3"), state)
            : PackageFailureText(result, UnInstall_Lang, {9022, 9023, 9024, 9025, 9026, 9027});
    report_.reason = UnInstall_Lang(9013) + QLatin1Char(' ') + QLatin1String(kSuitePackageName) + QLatin1Char('\r') + why;
    UninstallBox(ReportText(), DialogType::Warning);
    return Finish(Outcome::PackageFailed, watch);
  }
  report_.packageRemoved = true;
  if (watch.Step) watch.Step(UnInstall_Lang(9020));
  RemoveDocuments();
  CleanUserRegistry();
  ProcessUninstallConfig();
  RemoveEmptySettingKeys();
  RemoveUserLeftovers();
  // The package's folder, once what the suite left in it beside the
  // package's own files is gone.
  if (!installFolder_.isEmpty() && QDir().rmdir(installFolder_)) report_.folders << installFolder_;
  UninstallBox(ReportText());
  Finish(Outcome::Removed, watch);
}

TUninstaller::Outcome TUninstaller::RunUninstall() {
  if (running_) return Outcome::Refused;  // one removal at a time
  std::optional<Outcome> outcome;
  QEventLoop loop;
  Watch watch;
  watch.Done = [&](Outcome o) {
    outcome = o;
    loop.quit();
  };
  StartUninstall(std::move(watch));
  if (!outcome) loop.exec();
  return *outcome;
}

}  // namespace vocaris
