#pragma once
// The removal of the suite. The package tools remove the package first
// (waiting for another package manager to release the package database);
// only once the package is gone are the things it does not own taken away:
// the documents and settings files left in the installation folder, every
// user's settings and leftovers, the machine settings, what the uninstall
// list `UninstCgg.vct` names. When the package tools fail, nothing is
// removed and the last message says why. The databases are kept.

#include <QString>
#include <QPair>
#include <QStringList>
#include <functional>
#include <optional>

#include "setup/package_runner.h"

namespace vocaris {

// Whether a name read from the uninstall list is a plain name: one entry of
// its folder, no path, no parent, no hidden trick. Other names are ignored.
bool IsPlainUninstallName(const QString& name);

class TUninstaller {
public:
  enum class Outcome {
    Refused,        // rights incomplete: message 504, nothing changed
    ProgramsOpen,   // a program of the suite runs: message 9006 names them, nothing changed
    NotInstalled,   // no installed package: nothing removed, the message says so
    NotFound,       // the main program is not in the installation folder: message 9004
    PackageFailed,  // the package tools did not remove the package: nothing removed, the message says why
    Removed,        // the package removed, then what it does not own; message 9005
  };

  static constexpr const char* kListFile = "UninstCgg.vct";

  // The installation folder; empty until RemoveProgramFiles found it.
  QString InstallFolder() const { return installFolder_; }

  // What the run removed and kept, as its last message tells it.
  struct Report {
    QStringList userSettings;     // "account (settings file)" of the users whose settings were removed
    QStringList userSettingsLeft;  // the accounts whose settings could not be removed
    QStringList machineValues;    // values removed from the machine settings
    QStringList files;            // files removed
    QStringList folders;          // folders removed
    bool packageRemoved = false;  // the package tools removed the package
    bool packageFailed = false;   // ... or said they could not
    QString reason;               // why nothing was removed
    QStringList keptBases;        // base folders left in place
    QList<QPair<QString, int>> movedAwayBackups;  // folders earlier moves of the base left, with their backups
  };
  const Report& Removal() const { return report_; }
  // The last message: what was removed (or why nothing was), what was kept,
  // then message 9005.
  QString ReportText() const;

  // What a run tells the window while it goes.
  struct Watch {
    std::function<void(const QString& step)> Step;  // what it does now
    TPackageEvents package;                          // the package tools' lines and progress
    std::function<void(Outcome)> Done;               // the end, after the last message
  };
  // Starts the removal and returns; refusals end at once, the rest when the
  // package tools are done.
  void StartUninstall(Watch watch);
  // The same, to its end.
  Outcome RunUninstall();
  bool Running() const { return running_; }

  bool CheckUninstallRights();
  // False, after message 9006 naming them, while programs of the suite run.
  bool CheckNoProgramRuns();
  // Whether the package database holds the package (in any state but
  // removed); the state is kept for the message.
  bool FindUninstallCommand();
  // Finds the installation folder, and removes from it the documents the
  // package does not own; false (after message 9004) when the main program
  // is not there.
  bool RemoveProgramFiles();
  void CleanUserRegistry();
  // In every account's home: the copy of the machine settings older versions
  // made, and the reports; the private bases are kept and named.
  void RemoveUserLeftovers();
  // Reads the uninstall list of the installation folder (before the package
  // tools take it away); ProcessUninstallConfig reads it if it was not.
  void ReadUninstallConfig();
  void ProcessUninstallConfig();
  // Drops the suite's machine key, and the maker's, once nothing is left in them.
  void RemoveEmptySettingKeys();

private:
  void NoteKeptBases();
  bool FindProgramFolder();
  void RemoveDocuments();
  void PackageRemoved(const TPackageResult& result, const Watch& watch);
  void Finish(Outcome outcome, const Watch& watch);
  bool RemoveFile(const QString& path);
  void RemoveFolder(const QString& path);

  QString installFolder_;
  std::optional<QStringList> list_;
  QString packageState_;
  Report report_;
  bool running_ = false;
};

}  // namespace vocaris
