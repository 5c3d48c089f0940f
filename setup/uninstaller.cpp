#include "setup/uninstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "shell/base_dir.h"
#include "setup/package_runner.h"
#include "setup/setup_messages.h"
#include "setup/setup_places.h"
#include "setup/setup_rights.h"

namespace vocaris {

namespace {

const QString kUninstallMachineKey = QStringLiteral("SOFTWARE\\Ormavel\\Vocaris");

// Deletes a file even when it is read-only; a missing file is passed over.
bool RemoveUninstallFile(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() && !info.isSymLink()) return false;
  if (info.isDir() && !info.isSymLink()) return false;
  QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
  return QFile::remove(path);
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
void RemoveEmptyHiveFile(const QString& file) {
  if (!QFileInfo::exists(file) || !HoldsNoValue(file, QString())) return;
  QFile::remove(file);
  QFile::remove(file + QLatin1String(".lock"));
  QDir().rmdir(QFileInfo(file).absolutePath());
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
  MessageDlg(text, DialogType::Warning, DialogButton::OK);
  return false;
}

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
}

QString TUninstaller::ReportText() const {
  QStringList removed;
  for (const QString& user : report_.userSettings) removed << UnInstall_Lang(9009) + QLatin1Char(' ') + user;
  if (!report_.machineValues.isEmpty())
    removed << UnInstall_Lang(9010) + QLatin1Char(' ') + report_.machineValues.join(QLatin1String(", "));
  for (const QString& file : report_.files) removed << UnInstall_Lang(9011) + QLatin1Char(' ') + file;
  for (const QString& folder : report_.folders) removed << UnInstall_Lang(9015) + QLatin1Char(' ') + folder;
  if (report_.packageRemoved) removed << UnInstall_Lang(9012) + QLatin1Char(' ') + QLatin1String(kSuitePackageName);
  QString text;
  if (removed.isEmpty()) {
    text = UnInstall_Lang(9014);
  } else {
    text = UnInstall_Lang(9007);
    for (const QString& line : removed) text += QLatin1String("\r   ") + line;
  }
  if (report_.packageFailed)
    text += QLatin1String("\r\r") + UnInstall_Lang(9013) + QLatin1Char(' ') + QLatin1String(kSuitePackageName);
  if (!report_.keptBases.isEmpty()) {
    text += QLatin1String("\r\r") + UnInstall_Lang(9008);
    for (const QString& base : report_.keptBases) text += QLatin1String("\r   ") + base;
  }
  return text + QLatin1String("\r\r") + UnInstall_Lang(9005);
}

bool TUninstaller::CheckUninstallRights() {
  if ((TestRegistryRights() & 0x0FFF) == 0x0FFF) return true;
  MessageDlg(Nsta_French(504), DialogType::Custom, DialogButton::OK);
  return false;
}

bool TUninstaller::FindUninstallCommand() { return PackageRunner().IsInstalled(QLatin1String(kSuitePackageName)); }

bool TUninstaller::RemoveProgramFiles() {
  installFolder_ = InstalledProgramFolder();
  if (installFolder_.isEmpty() || !QFileInfo(QDir(installFolder_).filePath(QStringLiteral("Vocaris"))).isFile()) {
    MessageDlg(UnInstall_Lang(9004), DialogType::Custom, DialogButton::OK);
    return false;
  }
  const QDir folder(installFolder_);
  for (const char* name : {"AdminVocaris", "Mode_Evolution.pdf", "Evolution_Mode_eng.pdf", "Présentation.pdf",
                           "Presentation_eng.pdf", "MultiUtilisateur.rtf", "Multi_user.rtf",
                           "Utilisation de VOCARIS en réseau.rtf", "Use VOCARIS network.rtf", "RemoteBase.vct",
                           "Targetsave.vct"})
    RemoveFile(folder.filePath(QString::fromUtf8(name)));
  return true;
}

void TUninstaller::CleanUserRegistry() {
  for (const QString& file : UserSettingsFiles()) {
    TRegistry reg = TRegistry::ForHiveFile(file);
    const QString account = QFileInfo(file).owner();
    if (reg.KeyExists(QStringLiteral("Software\\Vocaris")) && reg.DeleteKey(QStringLiteral("Software\\Vocaris")))
      report_.userSettings << account + QLatin1String(" (") + file + QLatin1Char(')');
    RemoveEmptyHiveFile(file);
  }
  TRegistry machine(RegistryRoot::LocalMachine);
  if (machine.OpenKey(kUninstallMachineKey, false)) {
    for (const char* value : {"Version", "AdminPassW", "VocarExt", "VocarNet"})
      if (machine.ValueExists(QLatin1String(value)) && machine.DeleteValue(QLatin1String(value)))
        report_.machineValues << QLatin1String(value);
  }
}

void TUninstaller::ProcessUninstallConfig() {
  const QString listPath = QDir(installFolder_).filePath(QLatin1String(kListFile));
  QFile file(listPath);
  if (!file.open(QIODevice::ReadOnly)) return;
  QString text = QString::fromUtf8(file.readAll());
  file.close();
  text.remove(QLatin1Char('\r'));
  const QStringList lines = text.split(QLatin1Char('\n'));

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

TUninstaller::Outcome TUninstaller::RunUninstall() {
  report_ = Report();
  if (!CheckUninstallRights()) return Outcome::Refused;
  // A program of the suite that runs would keep writing the settings and the
  // base while they are taken away: nothing is removed until it is closed.
  if (!CheckNoProgramRuns()) return Outcome::ProgramsOpen;
  NoteKeptBases();
  if (!FindUninstallCommand()) {
    MessageDlg(ReportText(), DialogType::Custom, DialogButton::OK);
    return Outcome::NotInstalled;
  }
  if (!RemoveProgramFiles()) return Outcome::NotFound;
  CleanUserRegistry();
  ProcessUninstallConfig();
  RemoveEmptySettingKeys();
  // The package tools' outcome is waited for, so that the last message says it.
  if (PackageRunner().Remove(QLatin1String(kSuitePackageName)))
    report_.packageRemoved = true;
  else
    report_.packageFailed = true;
  MessageDlg(ReportText(), DialogType::Custom, DialogButton::OK);
  return Outcome::Removed;
}

}  // namespace vocaris
