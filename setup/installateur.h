#pragma once
// The installation of the suite and its completion, which the package does
// not do: the pack version in the machine settings, the shipped databases
// copied into the shared base folder and that folder recorded as the base,
// the database structure brought up to date through the structure library,
// every step written to the installation log.

#include <QLibrary>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "setup/package_runner.h"

namespace vocaris {

// A line of the installation log in both languages: the log is written in
// the installation's, whole, so that a language chosen once it began leaves
// no line in the other. A line of no language (a path, the tools' output)
// is the same in both.
struct TLogLine {
  QString french;
  QString english;
  TLogLine(const QString& neutral) : french(neutral), english(neutral) {}
  TLogLine(const char* frenchText, const char* englishText)
      : french(QString::fromUtf8(frenchText)), english(QString::fromUtf8(englishText)) {}
  TLogLine(QString frenchText, QString englishText) : french(std::move(frenchText)), english(std::move(englishText)) {}
  TLogLine operator+(const QString& tail) const { return {french + tail, english + tail}; }
  TLogLine operator+(const TLogLine& tail) const { return {french + tail.french, english + tail.english}; }
  template <typename... Args>
  TLogLine arg(const Args&... args) const {
    return {french.arg(args...), english.arg(args...)};
  }
  const QString& In(int language) const { return language == 1 ? english : french; }
};

// The installation log `VocarisInstall_Log.txt`: lines kept in memory, the
// whole file rewritten after each step, so that it always holds the lines up
// to the last step. It begins in the desktop folder and ends in the system's log folder
// (/var/log/vocaris).
class TInstallLog {
public:
  static constexpr const char* kFileName = "VocarisInstall_Log.txt";

  // 0 French, 1 English: the language the whole log is written in.
  void SetLanguage(int language) { language_ = language; }
  // Begins the log in `folder` with its heading lines, as at program start.
  void Begin(const QString& folder);
  void Add(const TLogLine& line) { lines_.append(line); }
  bool Write();
  void AddAndWrite(const TLogLine& line) {
    Add(line);
    Write();
  }
  // Moves the log file into `folder`; the log follows it.
  bool MoveTo(const QString& folder);

  QString Path() const { return path_; }
  // The lines in the log's language.
  QStringList Lines() const;

private:
  QList<TLogLine> lines_;
  QString path_;
  int language_ = 0;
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

  // 0 French, 1 English: the language of the structure update and of the log.
  void SetLanguage(int language) {
    language_ = language;
    log_.SetLanguage(language);
  }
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
  // missing or incomplete, and replaced by another; empty otherwise.
  QString ReplacedVocarBase() const { return replacedVocarBase_; }
  // The base the administrator designates for the completion to take (a
  // base folder, or a folder holding one named VocarBase) in place of the
  // one the computer's settings name; the completion stops, saying so, when
  // it holds no base.
  void SetDesignatedBase(const QString& folder);
  // How the completion came by the base the computer now uses.
  enum class BaseOrigin {
    None,        // it did not get that far
    Kept,        // the one the computer's settings name
    Designated,  // the one the administrator designated
    Made,        // made from the starter base: empty
    TakenUp,     // an older base found in the default folder, taken as it stood
  };
  BaseOrigin Origin() const { return origin_; }
  // The computer's first base: made with none named before, where no base
  // folder was but one an unfinished completion began (no trace of an
  // earlier installation's base).
  bool MadeFirstBase() const {
    return origin_ == BaseOrigin::Made && replacedVocarBase_.isEmpty() && !earlierBaseFolder_;
  }
  // What a completed run says last of its base, in the installation's
  // language: the base the computer's settings named when it was missing,
  // which base the computer uses now and how it came by it (with its pupils
  // and sessions), and, for a base the completion made or took up, how to
  // designate the school's base if it lies elsewhere.
  QStringList BaseNotice() const;
  // Whether the notice could count the base's pupils and sessions.
  bool BaseCounted() const { return basePupils_ >= 0; }
  // Counts them again (once what kept the base from being read is gone) and,
  // when they could be counted, the line that says so, also logged; empty
  // otherwise.
  QString RecountBase();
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
  Outcome CompleteInstallation();
  void RestoreVocarBase();
  Outcome PackageInstalled(const TPackageResult& result);

  QList<TLogLine> BaseNoticeLines() const;

  TInstallLog log_;
  int language_ = 0;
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
  QString designatedBase_;
  BaseOrigin origin_ = BaseOrigin::None;
  bool earlierBaseFolder_ = false;
  int basePupils_ = -1;  // -1: not counted
  int baseSessions_ = -1;
  QString baseCountsWhy_;  // why they were not counted, in English
  TLogLine earlierLeftovers_{QString()};  // what an earlier base left in the default folder
};

// Whether a folder holds both databases, in their current or in their
// shipped form.
bool HoldsBothDatabases(const QString& folder);
// A backup the administration made (a `Save_...` folder): both databases
// side by side, not in a base's sub-folders.
bool IsBaseBackupFolder(const QString& folder);
// A place the administration keeps backups in (its list `SaveList.vct`).
bool IsBackupPlace(const QString& folder);
// Whether the completion of an installation ran to its end on this computer:
// the machine settings name a base folder that holds both bases.
bool InstallationCompleted();
// The base folder the computer's settings name; empty when none.
QString RecordedVocarBase();

// Closes what root keeps for the computer, should an earlier run have left
// it open to other accounts: the settings' folder and the log folder (0755),
// the installation log `logFile` there (0644), and the folder of the
// default base (no longer writable by group or others).
void KeepComputerPlacesClosed(const QString& logFile);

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
