#pragma once
// The removal of the suite: what the package tools do not know about (the
// documents and settings files of the installation folder, every user's
// settings, the machine settings, what the uninstall list `UninstCgg.vct`
// names), then the removal of the package itself. The databases are kept.

#include <QString>
#include <QStringList>

namespace vocaris {

// Whether a name read from the uninstall list is a plain name: one entry of
// its folder, no path, no parent, no hidden trick. Other names are ignored.
bool IsPlainUninstallName(const QString& name);

class TUninstaller {
public:
  enum class Outcome {
    Refused,       // rights incomplete: message 504, nothing changed
    ProgramsOpen,  // a program of the suite runs: message 9006 names them, nothing changed
    NotInstalled,  // no installed package: message 9005, nothing removed
    NotFound,      // the main program is not in the installation folder: message 9004
    Removed,       // cleaned up, the package's removal started, message 9005
  };

  static constexpr const char* kListFile = "UninstCgg.vct";

  // The installation folder; empty until RemoveProgramFiles found it.
  QString InstallFolder() const { return installFolder_; }

  // What the run removed and kept, as its last message tells it.
  struct Report {
    QStringList userSettings;     // "account (settings file)" of the users whose settings were removed
    QStringList machineValues;    // values removed from the machine settings
    QStringList files;            // files removed
    QStringList folders;          // folders removed
    bool packageRemoved = false;  // the package tools removed the package
    bool packageFailed = false;   // ... or said they could not
    QStringList keptBases;        // base folders left in place
  };
  const Report& Removal() const { return report_; }
  // The last message: what was removed, what was kept, then message 9005.
  QString ReportText() const;

  bool CheckUninstallRights();
  // False, after message 9006 naming them, while programs of the suite run.
  bool CheckNoProgramRuns();
  // Finds the installed package; false when there is none.
  bool FindUninstallCommand();
  // False (after message 9004) when the main program is not there.
  bool RemoveProgramFiles();
  void CleanUserRegistry();
  void ProcessUninstallConfig();
  // Drops the suite's machine key, and the maker's, once nothing is left in them.
  void RemoveEmptySettingKeys();
  Outcome RunUninstall();

private:
  void NoteKeptBases();
  bool RemoveFile(const QString& path);
  void RemoveFolder(const QString& path);

  QString installFolder_;
  Report report_;
};

}  // namespace vocaris
