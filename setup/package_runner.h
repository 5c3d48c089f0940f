#pragma once
// The one place where the suite's package meets the system's package tools:
// install a package file, remove a package, tell a package's state. The tools
// run beside the event loop: their output comes line by line while the
// windows stay alive, and the end of a run comes as an event.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QProcess;

namespace vocaris {

// The suite's package: its name for the package tools, and the file name of
// the package that the installer looks for.
extern const char* const kSuitePackageName;
extern const char* const kSuitePackageFile;

// How long the package tools wait for another package manager (the automatic
// updates of a school's computer, say) to release the package database.
constexpr int kPackageLockTimeoutSeconds = 120;

// What one run of the package tools came to.
struct TPackageResult {
  QString tool;             // the program run: "apt-get", "dpkg"
  bool started = false;     // false: the tool could not be started at all
  bool crashed = false;     // it ended on a signal
  int exitCode = -1;
  bool lockHeld = false;    // another package manager kept the package database
  bool rightsMissing = false;  // the tool wants the administrator
  QStringList lastLines;    // the last lines of its output, for the user

  bool Succeeded() const { return started && !crashed && exitCode == 0; }
  explicit operator bool() const { return Succeeded(); }
};

// What a run tells while it goes; every member may be left empty.
struct TPackageEvents {
  std::function<void(const QString& line)> Line;  // a line of the tools' output, as it comes
  // The tools' own measure of their progress (0 to 100) and what they do.
  std::function<void(int percent, const QString& step)> Progress;
  // Another package manager holds the package database: the tools wait for it.
  std::function<void()> WaitingForLock;
  std::function<void(const TPackageResult& result)> Finished;
};

// Reads what the package tools write: splits it into lines, takes apt's
// status lines ("pmstatus:vocaris:40:Configuring vocaris") as progress, notes
// the messages that say the database is locked or the rights are missing, and
// keeps the last lines for the message that tells a failure.
class TPackageToolOutput {
public:
  static constexpr int kKeptLines = 12;

  explicit TPackageToolOutput(TPackageEvents* events = nullptr) : events_(events) {}
  void Feed(const QByteArray& bytes);
  // The end of the output: a last line without its line end.
  void Flush();
  // Fills the result's lines and what they told.
  void Complete(TPackageResult& result) const;

private:
  void TakeLine(const QString& line);

  TPackageEvents* events_;
  QByteArray pending_;
  QStringList last_;
  bool lockHeld_ = false;
  bool rightsMissing_ = false;
  bool waitingTold_ = false;
};

// The text that tells a failed run: which tool, how it ended, its last lines
// and, where they say it, what to do. `text` gives the caller's texts in its
// language; `ids` says which of them (the installer and the uninstaller each
// have their own table).
struct TPackageTextIds {
  int exitStatus;     // "%2 ended with exit status %3."
  int notStarted;     // "%2 could not be started."
  int crashed;        // "%2 was interrupted."
  int lastLines;      // "Its last lines:"
  int lockHeld;       // "another package manager is running: wait..."
  int rightsMissing;  // "the package tools need the administrator..."
};
QString PackageFailureText(const TPackageResult& result, const std::function<QString(int)>& text,
                           const TPackageTextIds& ids);

class TPackageRunner {
public:
  virtual ~TPackageRunner() = default;
  // Start installing a package file or removing (purging) a package and
  // return at once; the events follow from the event loop, Finished last.
  // One run at a time: false, and no event, while another runs.
  virtual bool StartInstall(const QString& packageFile, TPackageEvents events) = 0;
  virtual bool StartRemove(const QString& name, TPackageEvents events) = 0;
  virtual bool Running() const = 0;
  // Ends the run under way (it has changed nothing while it waits for
  // another package manager's lock); it then finishes as interrupted.
  virtual void Cancel() {}
  // The package's state in the package database ("installed",
  // "half-configured", "config-files", "not-installed"...); empty when the
  // database does not know the package or could not be read.
  virtual QString Status(const QString& name) = 0;

  bool IsInstalled(const QString& name) { return Status(name) == QLatin1String("installed"); }
  // The same runs to their end, the event loop turning meanwhile: for the
  // unattended completion and for tests.
  TPackageResult Install(const QString& packageFile, TPackageEvents events = {});
  TPackageResult Remove(const QString& name, TPackageEvents events = {});

private:
  TPackageResult RunToEnd(const std::function<bool(TPackageEvents)>& start, TPackageEvents events);
};

// The system's package tools: apt-get and dpkg-query, found on PATH; apt-get
// waits up to kPackageLockTimeoutSeconds for the package database. Below
// another system root (an image of a computer being prepared) dpkg works on
// that root's own package database, its maintainer scripts run from here
// with DPKG_ROOT set, and the image's dependencies are its own affair.
class TDebianPackageRunner : public TPackageRunner {
public:
  TDebianPackageRunner();
  ~TDebianPackageRunner() override;
  bool StartInstall(const QString& packageFile, TPackageEvents events) override;
  bool StartRemove(const QString& name, TPackageEvents events) override;
  bool Running() const override;
  void Cancel() override;
  QString Status(const QString& name) override;

private:
  struct Run;
  bool Start(const QString& program, const QStringList& arguments, const QString& folder, TPackageEvents events);
  std::unique_ptr<Run> run_;
  // The last run's process, kept until the next run or the runner ends: it
  // cannot go while it emits its end, and a later event loop may never come
  // (the unattended completion has none).
  std::unique_ptr<QProcess> retired_;
};

// The runner the programs use: the system's tools unless a test put another.
TPackageRunner& PackageRunner();
void SetPackageRunnerForTesting(std::unique_ptr<TPackageRunner> runner);

}  // namespace vocaris
