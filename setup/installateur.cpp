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
#include <QSqlQuery>
#include <QTextStream>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dbstructure/base_counts.h"
#include "dbstructure/base_database.h"
#include "dbstructure/connection.h"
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

// What an earlier base left in its folder, its databases gone: each entry
// named, the backups counted.
TLogLine EarlierBaseLeftovers(const QString& folder) {
  QStringList french, english;
  const QDir dir(folder);
  for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
    if (entry.isDir() && !entry.isSymLink() &&
        QDir(entry.filePath()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
      continue;
    const QString name = entry.fileName() + (entry.isDir() && !entry.isSymLink() ? QLatin1String("/") : QString());
    int backups = 0;
    if (entry.isDir() && !entry.isSymLink() && entry.fileName() == QLatin1String("Safe"))
      backups = int(QDir(entry.filePath()).entryList({QStringLiteral("Save_*")}, QDir::Dirs | QDir::NoDotAndDotDot).size());
    french << (backups == 0   ? name
               : backups == 1 ? name + QStringLiteral(" (1 sauvegarde)")
                              : name + QStringLiteral(" (%1 sauvegardes)").arg(backups));
    english << (backups == 0   ? name
                : backups == 1 ? name + QStringLiteral(" (1 backup)")
                               : name + QStringLiteral(" (%1 backups)").arg(backups));
  }
  return TLogLine(french.join(QLatin1String(", ")), english.join(QLatin1String(", ")));
}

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
  const QString when =
      locale.toString(now.date(), QLocale::ShortFormat) + QLatin1String("  ") + locale.toString(now.time(), QLocale::LongFormat);
  Add(TLogLine("Installation de Vocaris- Journal -", "Installation of Vocaris - Log - ") + when);
  AddAndWrite(TLogLine("Initialisation du programme", "Start of the program"));
  Add(TLogLine(GetOsName(0), GetOsName(1)));
  AddAndWrite(QString());
}

QStringList TInstallLog::Lines() const {
  QStringList lines;
  lines.reserve(lines_.size());
  for (const TLogLine& line : lines_) lines << line.In(language_);
  return lines;
}

bool TInstallLog::Write() {
  if (path_.isEmpty()) return false;
  QByteArray bytes = Lines().join(QLatin1Char('\n')).toUtf8();
  bytes.append('\n');
  // Read by all, written by its maker alone, whatever the creation mask.
  return SaveFileWhole(path_, bytes, 0644);
}

bool TInstallLog::MoveTo(const QString& folder) {
  const QString target = InstallJoin(folder, QLatin1String(kFileName));
  if (target == path_) return true;
  // The log begins in the desktop or the temporary folder, which are another
  // account's when root runs with that account's environment: what stands at
  // its first name now may be anything that account put there. The lines are
  // written anew at the target and the first name removed as an entry;
  // nothing is moved, copied or followed from there.
  const QString old = path_;
  path_ = target;
  if (!Write()) {
    path_ = old;
    return false;
  }
  RemoveFileEntry(old);
  return true;
}

// ---------------------------------------------------------------- installation

TInstallation::TInstallation() { packageFolder_ = InstallChop(QDir::currentPath()); }

void TInstallation::SetDesignatedBase(const QString& folder) {
  designatedBase_ = folder.trimmed().isEmpty() ? QString() : InstallChop(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
}

QList<TLogLine> TInstallation::BaseNoticeLines() const {
  QList<TLogLine> lines;
  const auto text = [](int id, const QStringList& values) {
    TLogLine line(Nsta_French(id), Nsta_English(id));
    for (int i = 0; i < values.size(); ++i) {
      const QString mark = QLatin1Char('%') + QString::number(i + 2);
      line.french.replace(mark, values[i]);
      line.english.replace(mark, values[i]);
    }
    return line;
  };
  if (!replacedVocarBase_.isEmpty()) lines << text(522, {replacedVocarBase_, newVocarBase_});
  TLogLine counts{QString(), QString()};
  if (basePupils_ >= 0) {
    const TLogLine counted = text(525, {QString::number(basePupils_), QString::number(baseSessions_)});
    counts = TLogLine(QLatin1String(" (") + counted.french + QLatin1Char(')'),
                      QLatin1String(" (") + counted.english + QLatin1Char(')'));
  } else if (!baseCountsWhy_.isEmpty()) {
    // A base that could not be read is said, with what stood in the way:
    // its first line, the cause (SQLite's own words follow it on lines of
    // their own, which a line of the notice cannot hold).
    const auto cause = [this](bool english) {
      return BaseRefusalInLanguage(baseCountsWhy_, english).section(QLatin1Char('\r'), 0, 0).trimmed();
    };
    const TLogLine uncounted(Nsta_French(530).replace(QLatin1String("%2"), cause(false)),
                             Nsta_English(530).replace(QLatin1String("%2"), cause(true)));
    counts = TLogLine(QLatin1String(" (") + uncounted.french + QLatin1Char(')'),
                      QLatin1String(" (") + uncounted.english + QLatin1Char(')'));
  }
  const auto withCounts = [&](int id) {
    TLogLine line = text(id, {newVocarBase_});
    line.french.replace(QLatin1String("%3"), counts.french);
    line.english.replace(QLatin1String("%3"), counts.english);
    return line;
  };
  switch (origin_) {
    case BaseOrigin::None:
      return lines;
    case BaseOrigin::Kept:
      lines << withCounts(527);
      break;
    case BaseOrigin::Designated:
      lines << withCounts(526);
      break;
    case BaseOrigin::Made:
      lines << text(523, {newVocarBase_});
      // The default folder kept what an earlier base left (its backups, its
      // lock folder) but not its databases: that base went elsewhere.
      if (earlierBaseFolder_ && !earlierLeftovers_.english.isEmpty()) {
        TLogLine left = text(531, {newVocarBase_});
        left.french.replace(QLatin1String("%3"), earlierLeftovers_.french);
        left.english.replace(QLatin1String("%3"), earlierLeftovers_.english);
        lines << left;
      }
      break;
    case BaseOrigin::TakenUp:
      lines << withCounts(524);
      break;
  }
  // The completion cannot know where a school keeps a base it moved: the
  // administrator can, and is told how to give it.
  if (origin_ == BaseOrigin::Made || origin_ == BaseOrigin::TakenUp) lines << text(528, {});
  return lines;
}

QString TInstallation::RecountBase() {
  const TBaseCounts counted = CountBasePupilsAndSessions(newVocarBase_);
  basePupils_ = counted.pupils;
  baseSessions_ = counted.sessions;
  baseCountsWhy_ = counted.why;
  if (!counted.Counted()) return QString();
  TLogLine line(Nsta_French(535), Nsta_English(535));
  TLogLine counts(Nsta_French(525), Nsta_English(525));
  for (QString* text : {&counts.french, &counts.english})
    text->replace(QLatin1String("%2"), QString::number(basePupils_)).replace(QLatin1String("%3"), QString::number(baseSessions_));
  line.french.replace(QLatin1String("%2"), newVocarBase_).replace(QLatin1String("%3"), counts.french);
  line.english.replace(QLatin1String("%2"), newVocarBase_).replace(QLatin1String("%3"), counts.english);
  log_.AddAndWrite(line);
  return line.In(language_);
}

QStringList TInstallation::BaseNotice() const {
  QStringList lines;
  for (const TLogLine& line : BaseNoticeLines()) lines << line.In(language_);
  return lines;
}

void TInstallation::SetPackageFolder(const QString& folder) { packageFolder_ = InstallChop(folder); }

namespace {

// Whether no account but root may change any folder on the way to the file
// `path` (always true for a program that is not root's): then a routine that
// acts by path acts there as surely as through opened folders.
bool OnlyRootChangesTheWayTo(const QString& path) {
  if (::geteuid() != 0) return true;
  int folder = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const QString& part : QDir::cleanPath(QFileInfo(path).absolutePath()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (folder < 0) break;
    const QByteArray name = QFile::encodeName(part);
    // In root's sticky folder (/tmp) every account may add names, but only
    // root may rename or remove a folder of root's there.
    struct stat here {}, entry {};
    const bool kept = !OthersMayChange(folder) ||
                      (::fstat(folder, &here) == 0 && here.st_uid == 0 && (here.st_mode & S_ISVTX) &&
                       ::fstatat(folder, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(entry.st_mode) &&
                       entry.st_uid == 0);
    const int next = kept ? OpenFolderStep(folder, name.constData()) : -1;
    ::close(folder);
    folder = next;
  }
  const bool only = folder >= 0 && !OthersMayChange(folder);
  if (folder >= 0) ::close(folder);
  return only;
}

}  // namespace

void TInstallation::DeleteOldModuleSettings() {
  // Root run with an account's environment (sudo -E) reads that account's
  // settings, in its home: the settings' routines write by path, which the
  // account could lead anywhere. They are left to the account's programs.
  if (!OnlyRootChangesTheWayTo(RegistryHiveFile(RegistryRoot::CurrentUser))) return;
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
    log_.AddAndWrite(TLogLine("RunPackageInstall : paquet non trouvé", "RunPackageInstall: package not found"));
    stopRequested_ = true;
    if (done) done(Outcome::Stopped);
    return;
  }
  packageFolder_ = QFileInfo(package).absolutePath();
  log_.AddAndWrite(TLogLine("RunPackageInstall : ", "RunPackageInstall: ") + package);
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
  log_.AddAndWrite(result.Succeeded()
                       ? TLogLine("RunPackageInstall : sortie, outil %1 réussi", "RunPackageInstall: exit, tool %1 succeeded")
                             .arg(result.tool)
                       : TLogLine("RunPackageInstall : sortie, outil %1 en échec (code %2)",
                                  "RunPackageInstall: exit, tool %1 failed (status %2)")
                             .arg(result.tool)
                             .arg(result.exitCode));
  for (const QString& line : result.lastLines) log_.Add(QStringLiteral("   | ") + line);
  log_.Write();
  // A maintainer script that failed leaves the package half-configured: the
  // package database's word decides, not the files on the disk.
  const QString state = result.Succeeded() ? PackageRunner().Status(QLatin1String(kSuitePackageName)) : QString();
  if (result.Succeeded() && state == QLatin1String("installed")) return Outcome::Completed;
  if (result.Succeeded()) {
    log_.AddAndWrite(TLogLine("RunPackageInstall : état du paquet après l'installation : ",
                              "RunPackageInstall: state of the package after the installation: ") +
                     state);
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
    log_.AddAndWrite(TLogLine("Version notée dans les réglages de l'ordinateur : ",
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
  log_.AddAndWrite(TLogLine("MouveVocarBase 1 entrée", "MouveVocarBase 1 entry"));
  // A completion also runs after the administration moved the base, at an
  // upgrade or to mend the group's rights: the base the computer's settings
  // name holds the school's work and stays the base, unless the
  // administrator designated the school's base (checked before).
  replacedVocarBase_.clear();
  origin_ = BaseOrigin::None;
  earlierBaseFolder_ = false;
  earlierLeftovers_ = TLogLine(QString());
  const QString recorded = RecordedVocarBase();
  if (const QString chosen = designatedBase_.isEmpty() ? recorded : designatedBase_; !chosen.isEmpty()) {
    if (HoldsBothDatabases(chosen)) {
      newVocarBase_ = chosen;
      origin_ = designatedBase_.isEmpty() ? BaseOrigin::Kept : BaseOrigin::Designated;
      log_.AddAndWrite((designatedBase_.isEmpty()
                            ? TLogLine("Base de l'ordinateur conservée : ", "Base of the computer kept: ")
                            : TLogLine("Base désignée par l'administrateur : ", "Base designated by the administrator: ")) +
                       chosen);
      if (!TBaseFolder::Open(chosen).MakeFolder(QStringLiteral("NetDir")))
        log_.AddAndWrite(TLogLine("MouveVocarBase 12. échec de création de ", "MouveVocarBase 12. failed to create ") +
                         InstallJoin(chosen, "NetDir"));
      log_.AddAndWrite(TLogLine("MouveVocarBase 13. sortie", "MouveVocarBase 13. exit"));
      return;
    }
    replacedVocarBase_ = recorded;
    log_.AddAndWrite(TLogLine("La base que nomment les réglages de l'ordinateur est introuvable ou incomplète : ",
                              "The base the computer's settings name is missing or incomplete: ") +
                     recorded);
  }
  const QString pub = GetPublicFolder();
  log_.AddAndWrite(TLogLine("MouveVocarBase 2. Dossier public pour : NewVocarBase = ",
                            "MouveVocarBase 2. Public folder for: NewVocarBase = ") +
                   pub);
  if (pub.isEmpty()) return;
  if (!QFileInfo(pub).isDir()) {
    log_.AddAndWrite(TLogLine("MouveVocarBase. 3 NewVocarBase pas existant : avant CreateDir",
                              "MouveVocarBase. 3 NewVocarBase does not exist: before CreateDir"));
    MakeFolders(pub, 0755);
    log_.AddAndWrite(TLogLine("MouveVocarBase 4 pas existant : après CreateDir",
                              "MouveVocarBase 4 did not exist: after CreateDir"));
  }
  if (QFileInfo(pub).isDir()) {
    newVocarBase_ = InstallJoin(pub, QStringLiteral("VocarBase"));
    log_.AddAndWrite(TLogLine("MouveVocarBase 5. vocarbase = ", "MouveVocarBase 5. vocarbase = ") + newVocarBase_);
    const bool existed = QFileInfo(newVocarBase_).isDir();
    // The group's sharing comes later; until then (and without a group)
    // the base is written by root alone.
    if (!existed && !MakeFolders(newVocarBase_, 0755)) {
      log_.AddAndWrite(TLogLine("MouveVocarBase 6. (sortie Echec) impossible de créer: ",
                                "MouveVocarBase 6. (exit, failure) cannot create: ") +
                       newVocarBase_);
      return;
    }
    // The package's files stay where the package tools put them: the
    // shipped databases are copied, and only into a folder that holds no
    // base yet (a base kept from an earlier installation stays as it is).
    const QString data = SuiteDataFolderFor(installFolder_);
    log_.AddAndWrite(TLogLine("MouveVocarBase 7. Vocari\\Base = ", "MouveVocarBase 7. Vocari\\Base = ") +
                     InstallJoin(data, "Base"));
    struct Copy {
      const BaseFileNames* names;
      TLogLine createFailed;
      TLogLine copyFailed;
    };
    const Copy copies[] = {
        {&kMainBaseFiles,
         {"MouveVocarBase 8. sortie échec de création de :", "MouveVocarBase 8. exit, failure to create:"},
         {"MouveVocarBase 9. échec de copie de NBase", "MouveVocarBase 9. failure to copy NBase"}},
        {&kSchemaBaseFiles,
         {"MouveVocarBase 10. sortie échec de création de :", "MouveVocarBase 10. exit, failure to create:"},
         {"MouveVocarBase 11. échec de copie de NSchemaBase", "MouveVocarBase 11. failure to copy NSchemaBase"}},
    };
    // A base kept from before may have been in the group's hands: it is
    // reached only through its opened folders, never through a link.
    const TBaseFolder base = TBaseFolder::Open(newVocarBase_);
    // The pupils' work is in the main base: one already in use there is an
    // older base taken up, whatever else the folder holds.
    const QString main = QLatin1String(kMainBaseFiles.folder) + QLatin1Char('/');
    origin_ = base.IsFile(main + QLatin1String(kMainBaseFiles.current)) ? BaseOrigin::TakenUp : BaseOrigin::Made;
    // A folder an earlier base left (moved away, its files gone), unlike one
    // where an unfinished completion laid the starter base down.
    earlierBaseFolder_ = existed && !base.IsFile(main + QLatin1String(kMainBaseFiles.shipped));
    if (earlierBaseFolder_) earlierLeftovers_ = EarlierBaseLeftovers(newVocarBase_);
    for (const Copy& c : copies) {
      const QString from = InstallJoin(InstallJoin(data, QLatin1String(c.names->folder)), QLatin1String(c.names->shipped));
      if (!QFileInfo(from).isFile()) continue;
      const QString sub = QLatin1String(c.names->folder);
      const QString to = InstallJoin(newVocarBase_, sub);
      if (!base.MakeFolder(sub)) {
        log_.AddAndWrite(c.createFailed + to);
        return;
      }
      if (base.IsFile(sub + QLatin1Char('/') + QLatin1String(c.names->current)) ||
          base.IsFile(sub + QLatin1Char('/') + QLatin1String(c.names->shipped))) {
        log_.AddAndWrite(TLogLine("MouveVocarBase : base existante conservée dans ",
                                  "MouveVocarBase: existing base kept in ") +
                         to);
        continue;
      }
      QFile shipped(from);
      if (!shipped.open(QIODevice::ReadOnly) ||
          !base.WriteFile(sub + QLatin1Char('/') + QLatin1String(c.names->shipped), shipped.readAll()))
        log_.AddAndWrite(c.copyFailed);
    }
    const QString netDir = InstallJoin(newVocarBase_, QStringLiteral("NetDir"));
    if (!base.MakeFolder(QStringLiteral("NetDir")))
      log_.AddAndWrite(TLogLine("MouveVocarBase 12. échec de création de ", "MouveVocarBase 12. failed to create ") +
                       netDir);
  }
  log_.AddAndWrite(TLogLine("MouveVocarBase 13. sortie", "MouveVocarBase 13. exit"));
}

bool TInstallation::WriteVocarBasePathInReg() {
  // The other programs take VocarBase as the base: it names only a folder
  // that holds both databases (shipped ones the structure update completes).
  if (newVocarBase_.isEmpty() || !HoldsBothDatabases(newVocarBase_)) {
    log_.AddAndWrite(TLogLine("Ce dossier ne contient pas les deux bases : ",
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
  log_.AddAndWrite(TLogLine("Base de l'ordinateur notée dans ses réglages : ",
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
  log_.AddAndWrite(TLogLine("Base de l'ordinateur remise comme avant : ", "Base of the computer put back as before: ") +
                   (hadVocarBase_ ? previousVocarBase_ : QString()));
}

bool TInstallation::SetUpDateTable() {
  int inst = ReadVocarInst();
  // An earlier installation's structure version says nothing of a base
  // folder that holds only the shipped files: the update runs for it too.
  if (inst >= 14 && IsValidBaseDir(newVocarBase_)) {
    log_.AddAndWrite(TLogLine("La structure de la base est déjà à jour (version %1).",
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
    log_.AddAndWrite(TLogLine("La bibliothèque de structure %1 ne peut pas être chargée : %2",
                             "The structure library %1 cannot be loaded: %2")
                         .arg(file, structureLibrary_.errorString()));
    return false;
  }
  log_.AddAndWrite(TLogLine("Mise à jour de la structure de la base (version actuelle : %1)…",
                           "Updating the structure of the base (current version: %1)…")
                       .arg(inst));
  using InstallInLang = bool (*)(int32_t);
  auto install = reinterpret_cast<InstallInLang>(structureLibrary_.resolve("VocarTableInstallInLang"));
  const bool result = install != nullptr && install(language_);
  inst = ReadVocarInst();
  log_.AddAndWrite(result ? TLogLine("La structure de la base est à jour (version %1).",
                                    "The structure of the base is up to date (version %1).")
                                .arg(inst)
                          : TLogLine("La mise à jour de la structure de la base a échoué.",
                                    "The update of the base's structure failed."));
  return result;
}

namespace {

// A folder or file of the computer's own that root made: given `mode` when
// another mode stands (one an earlier run left open under a creation mask
// of 0). Reached without following a link; another owner's is left alone.
void CloseRootsEntry(const QString& path, mode_t mode, bool folder) {
  const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (folder ? O_DIRECTORY : 0);
  const int fd = ::open(QFile::encodeName(path).constData(), flags);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_uid == 0 && (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) &&
      (st.st_mode & 07777) != mode)
    ::fchmod(fd, mode);
  ::close(fd);
}

}  // namespace

void KeepComputerPlacesClosed(const QString& logFile) {
  // The computer's settings and the installation's log: read by every
  // account, written by root alone.
  CloseRootsEntry(QFileInfo(RegistryHiveFile(RegistryRoot::LocalMachine)).absolutePath(), 0755, true);
  const QString logs = UnderSystemRoot(QStringLiteral("/var/log/vocaris"));
  CloseRootsEntry(logs, 0755, true);
  if (!logFile.isEmpty() && QFileInfo(logFile).absolutePath() == logs) CloseRootsEntry(logFile, 0644, false);
  // The folder that holds the default base: open to others, any account
  // could put a base of its own in the base's place.
  const QString shared = SharedDataFolder();
  if (!shared.isEmpty()) {
    struct stat st {};
    if (::lstat(QFile::encodeName(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 022))
      CloseRootsEntry(shared, st.st_mode & 07755, true);
  }
}

TInstallation::Outcome TInstallation::AchInstCpl() {
  const Outcome outcome = CompleteInstallation();
  // Whatever the completion came to, nothing it reached stays open to others.
  KeepComputerPlacesClosed(log_.Path());
  return outcome;
}

TInstallation::Outcome TInstallation::CompleteInstallation() {
  if (!CheckInstallation()) {
    log_.AddAndWrite(TLogLine("Les programmes de Vocaris ne sont pas installés ici : rien n'est fait.",
                             "The Vocaris programs are not installed here: nothing is done."));
    return Outcome::NotInstalled;
  }
  // The log ends among the system's logs, never among the package's files.
  if (const QString logs = InstallLogFolder(); !logs.isEmpty()) log_.MoveTo(logs);
  log_.AddAndWrite(TLogLine("------- Fin de l'installation de Vocaris : la base et les réglages de l'ordinateur -------",
                           "------- Completing the Vocaris installation: the base and the computer's settings -------"));

  // The base the administrator designated must be one: nothing changes otherwise.
  if (!designatedBase_.isEmpty() && !HoldsBothDatabases(designatedBase_) &&
      HoldsBothDatabases(InstallJoin(designatedBase_, QStringLiteral("VocarBase"))))
    designatedBase_ = InstallJoin(designatedBase_, QStringLiteral("VocarBase"));
  if (!designatedBase_.isEmpty() && !HoldsBothDatabases(designatedBase_)) {
    // A backup, or a place of backups, is not a base: said as such, with
    // the way to take up what it holds.
    const int refusal = IsBaseBackupFolder(designatedBase_) ? 532 : IsBackupPlace(designatedBase_) ? 533 : 529;
    const TLogLine said(Nsta_French(refusal).replace(QLatin1String("%2"), designatedBase_),
                        Nsta_English(refusal).replace(QLatin1String("%2"), designatedBase_));
    log_.AddAndWrite(said);
    MessageDlg(said.In(language_), DialogType::Warning, DialogButton::OK, Nsta_Language(101));
    stopRequested_ = true;
    return Outcome::Stopped;
  }

  const QString numCd = InstallJoin(SuiteDataFolderFor(installFolder_), QStringLiteral("NumCD.txt"));
  const bool numCdFound = QFileInfo(numCd).isFile();
  if (numCdFound) {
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
  log_.AddAndWrite(numCdFound ? TLogLine("Version du paquet : ", "Package version: ") + packVersion_
                              : TLogLine("Version du paquet : " + packVersion_, QStringLiteral("Package version: not found")));
  WritePackVersion(packVersion_);

  MouveVocarBase();
  if (stopRequested_) {
    log_.AddAndWrite(TLogLine("Aucun dossier partagé n'a été trouvé pour la base : l'installation s'arrête.",
                             "No shared folder was found for the base: the installation stops."));
    return Outcome::Stopped;
  }
  const bool baseWritten = WriteVocarBasePathInReg();
  // Without databases in the new base folder there is nothing to bring up
  // to date, and no base for the programs: the completion fails.
  bool ok = baseWritten && SetUpDateTable();
  if (ok && !IsValidBaseDir(newVocarBase_)) {
    log_.AddAndWrite(TLogLine("La base n'est pas complète dans ", "The base is not complete in ") + newVocarBase_);
    ok = false;
  }
  if (!ok) {
    RestoreVocarBase();
    MessageDlg(Nsta_Language(509), DialogType::Custom, DialogButton::OK, Nsta_Language(101));
    log_.AddAndWrite(TLogLine(Nsta_French(509), Nsta_English(509)));
    log_.AddAndWrite(TLogLine("------- Installation inachevée -------", "------- Installation not completed -------"));
    return Outcome::Failed;
  }
  // Counted before the base goes to the group: a file the reading makes
  // (a journal rolled back) gets the group's sharing with the others.
  const TBaseCounts counted = CountBasePupilsAndSessions(newVocarBase_);
  basePupils_ = counted.pupils;
  baseSessions_ = counted.sessions;
  baseCountsWhy_ = counted.why;
  const long group = EnsureSuiteGroup(log_);
  GiveBaseToSuiteGroup(newVocarBase_, group, log_);
  baseForGroup_ = group >= 0;
  for (const TLogLine& line : BaseNoticeLines()) log_.Add(line);
  log_.AddAndWrite(TLogLine("------- Installation terminée : la base est prête dans %1 -------",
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

bool IsBaseBackupFolder(const QString& folder) {
  return InstallFileIn(folder, QStringLiteral("Base.abs")) && InstallFileIn(folder, QStringLiteral("SchemaBase.abs"));
}

bool IsBackupPlace(const QString& folder) { return InstallFileIn(folder, QStringLiteral("SaveList.vct")); }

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
  log.AddAndWrite(id >= 0 ? TLogLine("Groupe des utilisateurs de Vocaris : %1 (%2)", "Group of the Vocaris users: %1 (%2)")
                                .arg(QLatin1String(kSuiteGroup))
                                .arg(id)
                          : TLogLine("Groupe des utilisateurs de Vocaris non créé : ",
                                     "Group of the Vocaris users not created: ") +
                                QLatin1String(kSuiteGroup));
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
    log.AddAndWrite(TLogLine("La base reste à son propriétaire seul : ", "The base stays its owner's alone: ") + folder);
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
  TLogLine given = TLogLine("Base donnée au groupe %1 : %2", "Base given to the group %1: %2").arg(QLatin1String(kSuiteGroup), folder);
  if (!ok) given = given + TLogLine(" (droits incomplets)", " (rights incomplete)");
  if (!acl) given = given + TLogLine(" (liste d'accès par défaut non posée)", " (default access list not set)");
  log.AddAndWrite(given);
  // A second name of a file from elsewhere: the file is someone's outside
  // the base, and keeps its owner, group and rights.
  for (const QString& file : multiLinked)
    log.AddAndWrite(TLogLine("Fichier à plusieurs noms laissé tel quel (lien physique, ses droits ne sont pas "
                             "ceux de la base) : ",
                             "File with several names left as it is (a hard link, its rights are not the base's): ") +
                    file);
}

}  // namespace vocaris
