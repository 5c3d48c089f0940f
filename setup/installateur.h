#pragma once
// The installation of the suite and its completion, which the package does
// not do: the pack version in the machine settings, the shipped databases
// copied into the shared base folder and that folder recorded as the base,
// the database structure brought up to date through the structure library,
// every step written to the installation log.

#include <QLibrary>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "setup/package_runner.h"

namespace vocaris {

// The installation log `VocarisInstall_Log.txt`: lines kept in memory, the
// whole file rewritten after each step, so that it always holds the lines up
// to the last step. It begins in the desktop folder and ends in the system's log folder
// (/var/log/vocaris).
class TInstallLog {
public:
  static constexpr const char* kFileName = "VocarisInstall_Log.txt";

  // Begins the log in `folder` with its heading lines, as at program start.
  void Begin(const QString& folder);
  void Add(const QString& line) { lines_.append(line); }
  bool Write();
  void AddAndWrite(const QString& line) {
    Add(line);
    Write();
  }
  // Moves the log file into `folder`; the log follows it.
  bool MoveTo(const QString& folder);

  QString Path() const { return path_; }
  const QStringList& Lines() const { return lines_; }

private:
  QStringList lines_;
  QString path_;
};

class TInstallation {
public:
  enum class Outcome {
    Completed,     // "Installation terminée"
    NotInstalled,  // the package did not install the programs: messages 160 to 163
    Failed,        // the base could not be made: message 509 was shown
    Stopped,       // the program must stop (its message was shown)
    PackageFailed,  // the package tools did not install the package: PackageFailure() says how
  };

  TInstallation();

  TInstallLog& Log() { return log_; }

  // 0 French, 1 English: the language of the structure update.
  void SetLanguage(int language) { language_ = language; }
  // The folder where the package was looked for first (the current folder).
  void SetPackageFolder(const QString& folder);
  QString PackageFolder() const { return packageFolder_; }
  // The folder of the installed programs; empty until CheckInstallation
  // found them. The unattended completion of a suite laid down beside the
  // installer sets it to its own folder.
  void SetInstallFolder(const QString& folder) { installFolder_ = folder; }
  QString InstallFolder() const { return installFolder_; }
  QString NewVocarBase() const { return newVocarBase_; }
  // The base the computer's settings named that the completion found
  // missing or incomplete, and replaced by a new one; empty otherwise.
  QString ReplacedVocarBase() const { return replacedVocarBase_; }
  QString PackVersion() const { return packVersion_; }
  // The completed base belongs to the group of the suite's users (whose
  // members alone may write it).
  bool BaseForGroup() const { return baseForGroup_; }

  // Removes the settings of the exercise windows that an earlier version
  // left in the user's settings.
  void DeleteOldModuleSettings();
  // The package file in the package folder, its WDATA sub-folder, beside
  // the program or where the build makes it; empty when none.
  QString FindPackage() const;
  // Starts installing the package with the system's tools and returns;
  // `done` gets Completed once the package database holds the package as
  // "installed", PackageFailed when the tools failed or left it in another
  // state, Stopped (after its message, at once) when the package is nowhere.
  // `events` follow the tools' run.
  void StartPackageInstall(TPackageEvents events, std::function<void(Outcome)> done);
  // The same, to its end.
  Outcome RunPackageInstall();
  // How the package tools failed, in the installer's language: the tool, its
  // exit status, its last lines and what to do; and its first line alone.
  QString PackageFailure() const { return packageFailure_; }
  QString PackageFailureSummary() const { return packageFailure_.section(QLatin1Char('\r'), 0, 0); }
  // The completion, after the package ran.
  Outcome AchInstCpl();

  bool CheckInstallation();
  void WritePackVersion(const QString& version);
  QString GetPublicFolder();
  void MouveVocarBase();
  bool WriteVocarBasePathInReg();
  bool SetUpDateTable();

  // Set when a step must stop the program (its message already shown).
  bool StopRequested() const { return stopRequested_; }

private:
  void RestoreVocarBase();
  Outcome PackageInstalled(const TPackageResult& result);

  TInstallLog log_;
  int language_ = 0;
  // A line of the log, in the installation's language.
  QString LogText(const char* french, const char* english) const {
    return QString::fromUtf8(language_ == 1 ? english : french);
  }
  QString packageFolder_;
  QString installFolder_;
  QString newVocarBase_;
  QString packVersion_;
  QLibrary structureLibrary_;
  bool stopRequested_ = false;
  QString packageFailure_;
  bool vocarBaseWritten_ = false;
  bool baseForGroup_ = false;
  bool hadVocarBase_ = false;
  QString previousVocarBase_;
  QString replacedVocarBase_;
};

// Whether a folder holds both databases, in their current or in their
// shipped form.
bool HoldsBothDatabases(const QString& folder);
// Whether the completion of an installation ran to its end on this computer:
// the machine settings name a base folder that holds both bases.
bool InstallationCompleted();
// The base folder the computer's settings name; empty when none.
QString RecordedVocarBase();

// The group of the suite's users, who alone may write the shared bases.
extern const char* const kSuiteGroup;
// The group's id, the group created (below the system root) when it is
// missing; -1 when there is none and it cannot be made.
long EnsureSuiteGroup(TInstallLog& log);
// Gives a base folder to the group of the suite's users: the group owns it,
// its members read and write it, other accounts have no access. Folders keep
// the group for what is made in them later, and a default access list keeps
// later files writable by the group whatever a program's creation mask.
void GiveBaseToSuiteGroup(const QString& folder, long groupId, TInstallLog& log);

}  // namespace vocaris
