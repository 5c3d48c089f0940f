#include "setup/installateur.h"

#include "platform/base_folder.h"

#include <QDateTime>
#include <QDir>
#include <sys/xattr.h>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTextStream>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dbstructure/up_date.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/save_file.h"
#include "platform/system.h"
#include "shell/base_dir.h"
#include "setup/package_runner.h"
#include "setup/setup_messages.h"
#include "setup/setup_places.h"

namespace vocaris {

namespace {

const QString kInstallMachineKey = QStringLiteral("Software\\Ormavel\\Vocaris");

QString InstallChop(QString path) {
  while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))) path.chop(1);
  return path;
}

QString InstallJoin(const QString& folder, const QString& name) { return InstallChop(folder) + QLatin1Char('/') + name; }

bool InstallFileIn(const QString& folder, const QString& name) { return QFileInfo(InstallJoin(folder, name)).isFile(); }

int ReadVocarInst() {
  TRegistry reg(RegistryRoot::LocalMachine);
  if (!reg.OpenKeyReadOnly(kInstallMachineKey)) return 0;
  return reg.ReadInteger(QStringLiteral("VocarInst")).value_or(0) & 0xFF;
}

}  // namespace

// ---------------------------------------------------------------- log

void TInstallLog::Begin(const QString& folder) {
  lines_.clear();
  path_ = InstallJoin(folder, QLatin1String(kFileName));
  const QDateTime now = QDateTime::currentDateTime();
  const QLocale locale;
  Add(QStringLiteral("Installation de Vocaris- Journal -") + locale.toString(now.date(), QLocale::ShortFormat) +
      QLatin1String("  ") + locale.toString(now.time(), QLocale::LongFormat));
  AddAndWrite(QStringLiteral("Initialisation du programme"));
  Add(GetOsName());
  AddAndWrite(QString());
}

bool TInstallLog::Write() {
  if (path_.isEmpty()) return false;
  QByteArray bytes = lines_.join(QLatin1Char('\n')).toUtf8();
  bytes.append('\n');
  return SaveFileWhole(path_, bytes);
}

bool TInstallLog::MoveTo(const QString& folder) {
  const QString target = InstallJoin(folder, QLatin1String(kFileName));
  if (target == path_) return true;
  QFile::remove(target);
  if (!QFile::rename(path_, target)) {
    // Across file systems: write it there and remove the first one.
    const QString old = path_;
    path_ = target;
    if (!Write()) {
      path_ = old;
      return false;
    }
    QFile::remove(old);
  }
  path_ = target;
  return true;
}

// ---------------------------------------------------------------- installation

TInstallation::TInstallation() { packageFolder_ = InstallChop(QDir::currentPath()); }

void TInstallation::SetPackageFolder(const QString& folder) { packageFolder_ = InstallChop(folder); }

void TInstallation::DeleteOldModuleSettings() {
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.KeyExists(QStringLiteral("Software\\Vocaris"))) return;
  for (const char* module : {"Spanivo", "Justavo", "Cantabo", "Pulsaro", "Vocaris"}) {
    const QString key = QStringLiteral("Software\\Vocaris\\") + QLatin1String(module);
    if (reg.KeyExists(key)) reg.DeleteKey(key);
  }
}

QString TInstallation::FindPackage() const {
  // Never the system's temporary folder, which every account may write: a
  // package planted there would be installed as root.
  const QString file = QLatin1String(kSuitePackageFile);
  // Then beside the program, and where the build makes the package.
  const QString beside = InstallChop(ProgramFolder());
  for (const QString& folder : {packageFolder_, InstallJoin(packageFolder_, QStringLiteral("WDATA")), beside,
                                QDir::cleanPath(beside + QLatin1String("/../package"))}) {
    if (InstallFileIn(folder, file)) return InstallJoin(folder, file);
  }
  return QString();
}

void TInstallation::StartPackageInstall(TPackageEvents events, std::function<void(Outcome)> done) {
  packageFailure_.clear();
  const QString package = FindPackage();
  if (package.isEmpty()) {
    MessageDlg((language_ == 1 ? QStringLiteral("The file %1 was not found.\rThe installation is cancelled.")
                               : QStringLiteral("Le fichier %1 n'a pas été trouvé.\rL'installation est annulée."))
                   .arg(QLatin1String(kSuitePackageFile)),
               DialogType::Custom, DialogButton::OK, Nsta_Language(101));
    log_.AddAndWrite(QStringLiteral("RunPackageInstall : paquet non trouvé"));
    stopRequested_ = true;
    if (done) done(Outcome::Stopped);
    return;
  }
  packageFolder_ = QFileInfo(package).absolutePath();
  log_.AddAndWrite(QStringLiteral("RunPackageInstall : ") + package);
  events.Finished = [this, done, finished = events.Finished](const TPackageResult& result) {
    if (finished) finished(result);
    const Outcome outcome = PackageInstalled(result);
    if (done) done(outcome);
  };
  if (!PackageRunner().StartInstall(package, std::move(events))) {
    TPackageResult busy;  // another run of this program holds the tools
    busy.tool = QStringLiteral("apt-get");
    const Outcome outcome = PackageInstalled(busy);
    if (done) done(outcome);
  }
}

TInstallation::Outcome TInstallation::PackageInstalled(const TPackageResult& result) {
  log_.AddAndWrite(QStringLiteral("RunPackageInstall : sortie, outil ") + result.tool +
                   (result.Succeeded() ? QStringLiteral(" réussi")
                                       : QStringLiteral(" en échec (code %1)").arg(result.exitCode)));
  for (const QString& line : result.lastLines) log_.Add(QStringLiteral("   | ") + line);
  log_.Write();
  // A maintainer script that failed leaves the package half-configured: the
  // package database's word decides, not the files on the disk.
  const QString state = result.Succeeded() ? PackageRunner().Status(QLatin1String(kSuitePackageName)) : QString();
  if (result.Succeeded() && state == QLatin1String("installed")) return Outcome::Completed;
  if (result.Succeeded()) {
    log_.AddAndWrite(QStringLiteral("RunPackageInstall : état du paquet après l'installation : ") + state);
    packageFailure_ = Nsta_Language(175) + QLatin1Char('\r') +
                      Nsta_Language(182).replace(QLatin1String("%2"), QLatin1String(kSuitePackageName))
                          .replace(QLatin1String("%3"), state);
  } else {
    packageFailure_ = Nsta_Language(175) + QLatin1Char('\r') +
                      PackageFailureText(result, Nsta_Language, {176, 177, 178, 179, 180, 181});
  }
  return Outcome::PackageFailed;
}

TInstallation::Outcome TInstallation::RunPackageInstall() {
  std::optional<Outcome> outcome;
  QEventLoop loop;
  StartPackageInstall({}, [&](Outcome o) {
    outcome = o;
    loop.quit();
  });
  if (!outcome) loop.exec();
  return *outcome;
}

bool TInstallation::CheckInstallation() {
  if (installFolder_.isEmpty()) installFolder_ = InstalledProgramFolder();
  if (installFolder_.isEmpty()) return false;
  installFolder_ = InstallChop(installFolder_);
  for (const char* name : {"Vocaris", "VocarExplorer", "libVocarUpDate.so"})
    if (!InstallFileIn(installFolder_, QLatin1String(name))) return false;
  return true;
}

void TInstallation::WritePackVersion(const QString& version) {
  TRegistry reg(RegistryRoot::LocalMachine);
  if (reg.OpenKey(kInstallMachineKey, true)) {
    reg.WriteString(QStringLiteral("version"), version);
    log_.AddAndWrite(LogText("Version notée dans les réglages de l'ordinateur : ",
                             "Version recorded in the computer's settings: ") +
                     reg.ReadString(QStringLiteral("version")).value_or(QString()));
    reg.CloseKey();
  }
}

QString TInstallation::GetPublicFolder() {
  const QString folder = SharedDataFolder();
  if (folder.isEmpty()) {
    MessageDlg(language_ == 1 ? QStringLiteral("The shared data folder of Vocaris was not found.\nThe installation "
                                               "stopped and is not complete.\nUninstall Vocaris, then install it again.")
                              : QStringLiteral("Le dossier des données partagées de Vocaris n'a pas été trouvé.\n"
                                               "L'installation s'est arrêtée et n'est pas complète.\nDésinstallez "
                                               "Vocaris, puis installez-le de nouveau."),
               DialogType::Custom, DialogButton::OK, Nsta_Language(101));
    stopRequested_ = true;
  }
  return folder;
}

QString RecordedVocarBase() {
  TRegistry reg(RegistryRoot::LocalMachine);
  if (!reg.OpenKeyReadOnly(kInstallMachineKey)) return QString();
  const QString base = reg.ReadString(QStringLiteral("VocarBase")).value_or(QString()).trimmed();
  return base.isEmpty() ? QString() : QDir::cleanPath(base);
}

void TInstallation::MouveVocarBase() {
  log_.AddAndWrite(QStringLiteral("MouveVocarBase 1 entrée"));
  // A completion also runs after the administration moved the base, at an
  // upgrade or to mend the group's rights: the base the computer's settings
  // name holds the school's work and stays the base.
  replacedVocarBase_.clear();
  if (const QString recorded = RecordedVocarBase(); !recorded.isEmpty()) {
    if (HoldsBothDatabases(recorded)) {
      newVocarBase_ = recorded;
      log_.AddAndWrite(LogText("Base de l'ordinateur conservée : ", "Base of the computer kept: ") + recorded);
      if (!TBaseFolder::Open(recorded).MakeFolder(QStringLiteral("NetDir")))
        log_.AddAndWrite(QStringLiteral("MouveVocarBase 12. échec de création de ") + InstallJoin(recorded, "NetDir"));
      log_.AddAndWrite(QStringLiteral("MouveVocarBase 13. sortie"));
      return;
    }
    replacedVocarBase_ = recorded;
    log_.AddAndWrite(LogText("La base que nomment les réglages de l'ordinateur est introuvable ou incomplète : ",
                             "The base the computer's settings name is missing or incomplete: ") +
                     recorded);
  }
  const QString pub = GetPublicFolder();
  log_.AddAndWrite(QStringLiteral("MouveVocarBase 2. Dossier public pour : NewVocarBase = ") + pub);
  if (pub.isEmpty()) return;
  if (!QFileInfo(pub).isDir()) {
    log_.AddAndWrite(QStringLiteral("MouveVocarBase. 3 NewVocarBase pas existant : avant CreateDir"));
    QDir().mkpath(pub);
    log_.AddAndWrite(QStringLiteral("MouveVocarBase 4 pas existant : après CreateDir"));
  }
  if (QFileInfo(pub).isDir()) {
    newVocarBase_ = InstallJoin(pub, QStringLiteral("VocarBase"));
    log_.AddAndWrite(QStringLiteral("MouveVocarBase 5. vocarbase = ") + newVocarBase_);
    if (!QFileInfo(newVocarBase_).isDir() && !QDir().mkdir(newVocarBase_)) {
      log_.AddAndWrite(QStringLiteral("MouveVocarBase 6. (sortie Echec) impossible de créer: ") + newVocarBase_);
      return;
    }
    // The package's files stay where the package tools put them: the
    // shipped databases are copied, and only into a folder that holds no
    // base yet (a base kept from an earlier installation stays as it is).
    const QString data = SuiteDataFolderFor(installFolder_);
    log_.AddAndWrite(QStringLiteral("MouveVocarBase 7. Vocari\\Base = ") + InstallJoin(data, "Base"));
    struct Copy {
      const BaseFileNames* names;
      const char* createFailed;
      const char* copyFailed;
    };
    const Copy copies[] = {
        {&kMainBaseFiles, "MouveVocarBase 8. sortie échec de création de :",
         "MouveVocarBase 9. échec de copie de NBase"},
        {&kSchemaBaseFiles, "MouveVocarBase 10. sortie échec de création de :",
         "MouveVocarBase 11. échec de copie de NSchemaBase"},
    };
    // A base kept from before may have been in the group's hands: it is
    // reached only through its opened folders, never through a link.
    const TBaseFolder base = TBaseFolder::Open(newVocarBase_);
    for (const Copy& c : copies) {
      const QString from = InstallJoin(InstallJoin(data, QLatin1String(c.names->folder)), QLatin1String(c.names->shipped));
      if (!QFileInfo(from).isFile()) continue;
      const QString sub = QLatin1String(c.names->folder);
      const QString to = InstallJoin(newVocarBase_, sub);
      if (!base.MakeFolder(sub)) {
        log_.AddAndWrite(QString::fromUtf8(c.createFailed) + to);
        return;
      }
      if (base.IsFile(sub + QLatin1Char('/') + QLatin1String(c.names->current)) ||
          base.IsFile(sub + QLatin1Char('/') + QLatin1String(c.names->shipped))) {
        log_.AddAndWrite(QStringLiteral("MouveVocarBase : base existante conservée dans ") + to);
        continue;
      }
      QFile shipped(from);
      if (!shipped.open(QIODevice::ReadOnly) ||
          !base.WriteFile(sub + QLatin1Char('/') + QLatin1String(c.names->shipped), shipped.readAll()))
        log_.AddAndWrite(QString::fromUtf8(c.copyFailed));
    }
    const QString netDir = InstallJoin(newVocarBase_, QStringLiteral("NetDir"));
    if (!base.MakeFolder(QStringLiteral("NetDir")))
      log_.AddAndWrite(QStringLiteral("MouveVocarBase 12. échec de création de ") + netDir);
  }
  log_.AddAndWrite(QStringLiteral("MouveVocarBase 13. sortie"));
}

bool TInstallation::WriteVocarBasePathInReg() {
  // The other programs take VocarBase as the base: it names only a folder
  // that holds both databases (shipped ones the structure update completes).
  if (newVocarBase_.isEmpty() || !HoldsBothDatabases(newVocarBase_)) {
    log_.AddAndWrite(LogText("Ce dossier ne contient pas les deux bases : ",
                             "This folder does not hold the two databases: ") +
                     newVocarBase_);
    return false;
  }
  TRegistry reg(RegistryRoot::LocalMachine);
  if (!reg.OpenKey(kInstallMachineKey, true)) return false;
  const auto previous = reg.ReadString(QStringLiteral("VocarBase"));
  if (!vocarBaseWritten_) {
    hadVocarBase_ = previous.has_value();
    previousVocarBase_ = previous.value_or(QString());
  }
  if (!reg.WriteString(QStringLiteral("VocarBase"), newVocarBase_)) return false;
  vocarBaseWritten_ = true;
  log_.AddAndWrite(LogText("Base de l'ordinateur notée dans ses réglages : ",
                           "Base of the computer recorded in its settings: ") +
                   newVocarBase_);
  reg.CloseKey();
  return true;
}

void TInstallation::RestoreVocarBase() {
  if (!vocarBaseWritten_) return;
  TRegistry reg(RegistryRoot::LocalMachine);
  if (!reg.OpenKey(kInstallMachineKey, false)) return;
  if (hadVocarBase_)
    reg.WriteString(QStringLiteral("VocarBase"), previousVocarBase_);
  else
    reg.DeleteValue(QStringLiteral("VocarBase"));
  vocarBaseWritten_ = false;
  log_.AddAndWrite(LogText("Base de l'ordinateur remise comme avant : ", "Base of the computer put back as before: ") +
                   (hadVocarBase_ ? previousVocarBase_ : QString()));
}

bool TInstallation::SetUpDateTable() {
  int inst = ReadVocarInst();
  // An earlier installation's structure version says nothing of a base
  // folder that holds only the shipped files: the update runs for it too.
  if (inst >= 14 && IsValidBaseDir(newVocarBase_)) {
    log_.AddAndWrite(LogText("La structure de la base est déjà à jour (version %1).",
                             "The structure of the base is already up to date (version %1).")
                         .arg(inst));
    return true;
  }
  const QString file = InstallJoin(installFolder_, QStringLiteral("libVocarUpDate.so"));
  structureLibrary_.setFileName(file);
  if (!QFileInfo(file).isFile() || !structureLibrary_.load()) {
    MessageDlg((language_ == 1 ? QStringLiteral("The structure library %1 cannot be loaded.")
                               : QStringLiteral("La bibliothèque de structure %1 ne peut pas être chargée."))
                   .arg(file),
               DialogType::Custom,
               DialogButton::OK, Nsta_Language(101));
    log_.AddAndWrite(LogText("La bibliothèque de structure %1 ne peut pas être chargée : %2",
                             "The structure library %1 cannot be loaded: %2")
                         .arg(file, structureLibrary_.errorString()));
    return false;
  }
  log_.AddAndWrite(LogText("Mise à jour de la structure de la base (version actuelle : %1)…",
                           "Updating the structure of the base (current version: %1)…")
                       .arg(inst));
  using InstallInLang = bool (*)(int32_t);
  auto install = reinterpret_cast<InstallInLang>(structureLibrary_.resolve("VocarTableInstallInLang"));
  const bool result = install != nullptr && install(language_);
  inst = ReadVocarInst();
  log_.AddAndWrite(result ? LogText("La structure de la base est à jour (version %1).",
                                    "The structure of the base is up to date (version %1).")
                                .arg(inst)
                          : LogText("La mise à jour de la structure de la base a échoué.",
                                    "The update of the base's structure failed."));
  return result;
}

TInstallation::Outcome TInstallation::AchInstCpl() {
  if (!CheckInstallation()) {
    log_.AddAndWrite(LogText("Les programmes de Vocaris ne sont pas installés ici : rien n'est fait.",
                             "The Vocaris programs are not installed here: nothing is done."));
    return Outcome::NotInstalled;
  }
  // The log ends among the system's logs, never among the package's files.
  if (const QString logs = InstallLogFolder(); !logs.isEmpty()) log_.MoveTo(logs);
  log_.AddAndWrite(LogText("------- Fin de l'installation de Vocaris : la base et les réglages de l'ordinateur -------",
                           "------- Completing the Vocaris installation: the base and the computer's settings -------"));

  const QString numCd = InstallJoin(SuiteDataFolderFor(installFolder_), QStringLiteral("NumCD.txt"));
  if (QFileInfo(numCd).isFile()) {
    QFile f(numCd);
    packVersion_.clear();
    if (f.open(QIODevice::ReadOnly)) {
      QStringList lines = QString::fromUtf8(f.readAll()).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
      if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
      if (lines.size() >= 2) packVersion_ = lines[1];
    }
  } else {
    packVersion_ = QStringLiteral("version pack non trouvée");
  }
  log_.AddAndWrite(LogText("Version du paquet : ", "Package version: ") + packVersion_);
  WritePackVersion(packVersion_);

  MouveVocarBase();
  if (stopRequested_) {
    log_.AddAndWrite(LogText("Aucun dossier partagé n'a été trouvé pour la base : l'installation s'arrête.",
                             "No shared folder was found for the base: the installation stops."));
    return Outcome::Stopped;
  }
  const bool baseWritten = WriteVocarBasePathInReg();
  // Without databases in the new base folder there is nothing to bring up
  // to date, and no base for the programs: the completion fails.
  bool ok = baseWritten && SetUpDateTable();
  if (ok && !IsValidBaseDir(newVocarBase_)) {
    log_.AddAndWrite(LogText("La base n'est pas complète dans ", "The base is not complete in ") + newVocarBase_);
    ok = false;
  }
  if (!ok) {
    RestoreVocarBase();
    MessageDlg(Nsta_Language(509), DialogType::Custom, DialogButton::OK, Nsta_Language(101));
    log_.AddAndWrite(Nsta_Language(509));
    log_.AddAndWrite(LogText("------- Installation inachevée -------", "------- Installation not completed -------"));
    return Outcome::Failed;
  }
  const long group = EnsureSuiteGroup(log_);
  GiveBaseToSuiteGroup(newVocarBase_, group, log_);
  baseForGroup_ = group >= 0;
  if (!replacedVocarBase_.isEmpty()) {
    const QString said = Nsta_Language(522).replace(QLatin1String("%2"), replacedVocarBase_)
                             .replace(QLatin1String("%3"), newVocarBase_);
    log_.AddAndWrite(said);
    MessageDlg(said, DialogType::Warning, DialogButton::OK, Nsta_Language(101));
  }
  log_.AddAndWrite(LogText("------- Installation terminée : la base est prête dans %1 -------",
                           "------- Installation completed: the base is ready in %1 -------")
                       .arg(newVocarBase_));
  return Outcome::Completed;
}

// ---------------------------------------------------------------- helpers

bool HoldsBothDatabases(const QString& folder) {
  auto holds = [&folder](const BaseFileNames& names) {
    const QString sub = InstallJoin(folder, QLatin1String(names.folder));
    return InstallFileIn(sub, QLatin1String(names.current)) || InstallFileIn(sub, QLatin1String(names.shipped));
  };
  return !folder.isEmpty() && holds(kMainBaseFiles) && holds(kSchemaBaseFiles);
}

bool InstallationCompleted() {
  const QString base = RecordedVocarBase();
  return !base.isEmpty() && IsValidBaseDir(QDir(base).absolutePath());
}

const char* const kSuiteGroup = "vocaris";

namespace {

// The group's id in the system's accounts, or in the image's group file
// below another system root; -1 when it is not there.
long SuiteGroupId() {
  if (SystemRoot().isEmpty()) {
    const group* g = getgrnam(kSuiteGroup);
    return g ? long(g->gr_gid) : -1;
  }
  QFile file(UnderSystemRoot(QStringLiteral("/etc/group")));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QByteArray prefix = QByteArray(kSuiteGroup) + ':';
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (!line.startsWith(prefix)) continue;
    bool ok = false;
    const long id = line.split(':').value(2).toLong(&ok);
    return ok ? id : -1;
  }
  return -1;
}

}  // namespace

long EnsureSuiteGroup(TInstallLog& log) {
  long id = SuiteGroupId();
  if (id >= 0) return id;
  // Only the administrator makes groups; the package's own script made it
  // already where the package tools installed the suite.
  if (geteuid() == 0) {
    QStringList arguments{QStringLiteral("--system"), QLatin1String(kSuiteGroup)};
    if (!SystemRoot().isEmpty()) arguments = QStringList{QStringLiteral("--prefix"), SystemRoot()} + arguments;
    QProcess groupadd;
    groupadd.start(QStringLiteral("groupadd"), arguments);
    groupadd.waitForFinished(60000);
    id = SuiteGroupId();
  }
  log.AddAndWrite(id >= 0 ? QStringLiteral("Groupe des utilisateurs de Vocaris : %1 (%2)").arg(QLatin1String(kSuiteGroup)).arg(id)
                          : QStringLiteral("Groupe des utilisateurs de Vocaris non créé : ") + QLatin1String(kSuiteGroup));
  return id;
}

namespace {

// The default access list "user::rwx, group::rwx, other::---" as the kernel
// keeps it (the extended attribute's own format, version 2).
QByteArray GroupDefaultAcl() {
  QByteArray acl;
  const auto put16 = [&acl](quint16 v) { acl.append(char(v & 0xff)).append(char(v >> 8)); };
  const auto put32 = [&acl](quint32 v) {
    for (int i = 0; i < 4; ++i) acl.append(char((v >> (8 * i)) & 0xff));
  };
  put32(2);
  for (const auto& [tag, perm] : {std::pair<quint16, quint16>{0x01, 7}, {0x04, 7}, {0x20, 0}}) {
    put16(tag);
    put16(perm);
    put32(0xffffffffu);
  }
  return acl;
}

}  // namespace

void GiveBaseToSuiteGroup(const QString& folder, long groupId, TInstallLog& log) {
  if (groupId < 0) {
    log.AddAndWrite(QStringLiteral("La base reste à son propriétaire seul : ") + folder);
    return;
  }
  // Every account of the group may rename anything in the base while this
  // runs as root: the walk acts only on what it opened, relative to the
  // folders it opened, and never follows a link (links are left as they are).
  bool ok = false, acl = false;
  {
    const TBaseFolder before = TBaseFolder::Open(folder);
    if (before.IsOpen()) {
      ok = fchown(before.Fd(), uid_t(-1), gid_t(groupId)) == 0;
      // What the programs make later (lock files, new bases, backups) stays
      // writable by the group: the base folder's default access list, which
      // every folder below takes from its parent.
      const QByteArray list = GroupDefaultAcl();
      acl = fsetxattr(before.Fd(), "system.posix_acl_default", list.constData(), size_t(list.size()), 0) == 0;
    }
  }
  const TBaseFolder base = TBaseFolder::Open(folder);  // now of the group
  QStringList multiLinked;
  ok = base.IsOpen() && base.Group() == gid_t(groupId) && base.ShareTree(QString(), &multiLinked) && ok;
  log.AddAndWrite(QStringLiteral("Base donnée au groupe %1 : %2%3%4")
                      .arg(QLatin1String(kSuiteGroup), folder,
                           ok ? QString() : QStringLiteral(" (droits incomplets)"),
                           acl ? QString() : QStringLiteral(" (liste d'accès par défaut non posée)")));
  // A second name of a file from elsewhere: the file is someone's outside
  // the base, and keeps its owner, group and rights.
  for (const QString& file : multiLinked)
    log.AddAndWrite(QStringLiteral("Fichier à plusieurs noms laissé tel quel (lien physique, ses droits ne sont pas "
                                   "ceux de la base) : ") +
                    file);
}

}  // namespace vocaris
