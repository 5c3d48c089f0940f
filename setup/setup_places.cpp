#include "setup/setup_places.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>

#include "platform/process_identity.h"
#include "platform/registry.h"
#include "platform/save_file.h"

namespace vocaris {

QString InstallLogFolder() {
  const QString varLog = UnderSystemRoot(QStringLiteral("/var/log"));
  if (!QFileInfo(varLog).isDir()) return QString();
  const QString folder = varLog + QLatin1String("/vocaris");
  if (!MakeFolders(folder, 0755) || !QFileInfo(folder).isWritable()) return QString();
  return folder;
}

QString GetDesktopFolder() {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (!desktop.isEmpty() && QFileInfo(desktop).isDir() && desktop != QDir::homePath()) return desktop;
  return GetInstallTempFolder();
}

QString GetInstallTempFolder() {
  QString temp = QDir::tempPath();
  while (temp.size() > 1 && temp.endsWith(QLatin1Char('/'))) temp.chop(1);
  return temp;
}

QString ProgramsMenuFolder() { return UnderSystemRoot(QStringLiteral("/usr/share/applications")); }

QString GetOsName(int language) {
  return QSysInfo::prettyProductName() + QLatin1String(" - ") + QSysInfo::kernelType() + QLatin1Char(' ') +
         QSysInfo::kernelVersion() +
         (language == 1 ? QStringLiteral(" - %1-bit version") : QStringLiteral(" - version %1 bits")).arg(QSysInfo::WordSize);
}

QString InstalledProgramFolder() {
  QStringList path = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
  if (path.isEmpty()) path = {QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin")};
  const QString root = SystemRoot();
  for (const QString& dir : path) {
    if (!dir.startsWith(QLatin1Char('/'))) continue;  // relative folders of PATH are not the system's
    const QFileInfo program(UnderSystemRoot(dir) + QLatin1String("/Vocaris"));
    if (!program.exists() || !program.isExecutable()) continue;
    const QString real = program.canonicalFilePath();
    // A link that leads out of the system root is not this system's program.
    if (real.isEmpty() || (!root.isEmpty() && !real.startsWith(root + QLatin1Char('/')))) continue;
    return QFileInfo(real).absolutePath();
  }
  return QString();
}

QList<TAccount> UserAccounts() {
  QList<TAccount> accounts;
  auto add = [&accounts](const QString& home, TAccount account) {
    if (home.isEmpty()) return;
    // Service accounts live in "/" or in folders that do not exist.
    const QString clean = QDir::cleanPath(home);
    if (clean == QLatin1String("/") || !QFileInfo(clean).isDir()) return;
    if (std::any_of(accounts.cbegin(), accounts.cend(), [&clean](const TAccount& a) { return a.Home == clean; })) return;
    account.Home = clean;
    accounts.append(std::move(account));
  };
  // A folder's account is its owner's.
  auto owner = [](const QString& folder) {
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0) return TAccount();
    if (st.st_uid == ::geteuid()) return RunningAccount();
    TAccount account = AccountOfUid(st.st_uid, st.st_gid);
    return account;
  };
  const QString home = QDir::cleanPath(QDir::homePath());
  if (!SystemRoot().isEmpty()) {
    add(home, owner(home));
    // An image of a computer: a link there leads out of it, to another system.
    auto addFolder = [&add, &owner](const QString& path) {
      const QFileInfo info(path);
      if (!info.isDir() || info.isSymLink()) return;
      TAccount account = owner(path);
      // Its own account list is not this computer's: the folder names it.
      account.Name = info.fileName();
      account.Groups = {account.Gid};
      add(path, std::move(account));
    };
    addFolder(UnderSystemRoot(QStringLiteral("/root")));
    const QDir folder(UnderSystemRoot(QStringLiteral("/home")));
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) addFolder(folder.filePath(name));
    return accounts;
  }
  QList<TAccount> listed;
  setpwent();
  while (const passwd* entry = getpwent()) {
    TAccount account;
    account.Uid = entry->pw_uid;
    account.Gid = entry->pw_gid;
    account.Home = QDir::cleanPath(QString::fromLocal8Bit(entry->pw_dir));
    listed.append(account);
  }
  endpwent();
  // The running user's home first, as the account the system lists for it
  // (root run with a pupil's HOME reaches it as the pupil).
  const auto it = std::find_if(listed.cbegin(), listed.cend(), [&home](const TAccount& a) { return a.Home == home; });
  add(home, it != listed.cend() ? AccountOfUid(it->Uid, it->Gid) : owner(home));
  for (const TAccount& account : listed)
    if (account.Home != home) add(account.Home, AccountOfUid(account.Uid, account.Gid));
  return accounts;
}

QStringList UserHomes() {
  QStringList homes;
  for (const TAccount& account : UserAccounts()) homes << account.Home;
  return homes;
}

TAccount AccountOfPath(const QList<TAccount>& accounts, const QString& path) {
  const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const TAccount* best = nullptr;
  for (const TAccount& account : accounts)
    if (clean.startsWith(account.Home + QLatin1Char('/')) && (!best || account.Home.size() > best->Home.size()))
      best = &account;
  return best ? *best : RunningAccount();
}

QList<TUserSettingsFile> UserSettingsFiles() {
  const QList<TAccount> accounts = UserAccounts();
  const QString own = RegistryHiveFile(RegistryRoot::CurrentUser);
  QList<TUserSettingsFile> files{{own, AccountOfPath(accounts, own)}};
  for (const TAccount& account : accounts) {
    // A link in an account's folder may lead to another account's files: its
    // settings are that account's to change, not ours.
    QString path = account.Home;
    bool linked = false;
    for (const char* part : {".config", "Vocaris", "user.reg.ini"}) {
      path += QLatin1Char('/') + QLatin1String(part);
      linked = linked || QFileInfo(path).isSymLink();
    }
    const bool listed = std::any_of(files.cbegin(), files.cend(), [&path](const TUserSettingsFile& f) { return f.File == path; });
    if (!linked && QFileInfo::exists(path) && !listed) files.append({path, account});
  }
  return files;
}

QList<TRunningProgram> RunningSuitePrograms(const QString& installFolder) {
  QList<TRunningProgram> running;
  const QString folder = QFileInfo(installFolder).canonicalFilePath();
  if (folder.isEmpty()) return running;
  const QString self = QString::number(getpid());
  const QDir proc(QStringLiteral("/proc"));
  for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (pid == self || pid.front() < QLatin1Char('0') || pid.front() > QLatin1Char('9')) continue;
    // Another account's process, whose file cannot be read, is known by its
    // name, of which the kernel keeps the first 15 characters.
    const std::optional<TProcessProgram> program = ProcessProgram(pid.toLongLong());
    if (!program || (!program->file.isEmpty() && QFileInfo(program->file).absolutePath() != folder)) continue;
    for (const QString& known : SuiteProgramNames()) {
      if (program->name != known && !(program->file.isEmpty() && program->name == known.left(15))) continue;
      TRunningProgram p;
      p.name = known;
      p.pid = pid.toLongLong();
      p.user = AccountNameOf(QFileInfo(proc.filePath(pid)).ownerId());
      running.append(p);
      break;
    }
  }
  return running;
}

}  // namespace vocaris
