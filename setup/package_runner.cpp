#include "setup/package_runner.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "setup/setup_places.h"

namespace vocaris {

const char* const kSuitePackageName = "vocaris";
const char* const kSuitePackageFile = "Vocaris.deb";

namespace {

std::unique_ptr<TPackageRunner> g_packageRunner;

// dpkg on the image below the system root.
QStringList ImageDpkg(const QStringList& arguments) {
  return QStringList{QStringLiteral("--root=") + SystemRoot(), QStringLiteral("--force-script-chrootless")} +
         arguments;
}

// apt-get waits for the package database instead of giving up at once, and
// writes its progress as status lines among its output.
QStringList AptOptions() {
  return {QStringLiteral("-o"), QStringLiteral("DPkg::Lock::Timeout=%1").arg(kPackageLockTimeoutSeconds),
          QStringLiteral("-o"), QStringLiteral("APT::Status-Fd=1")};
}

}  // namespace

// ---------------------------------------------------------------- output

void TPackageToolOutput::Feed(const QByteArray& bytes) {
  pending_ += bytes;
  for (;;) {
    // apt rewrites a progress line in place with a carriage return.
    qsizetype end = -1;
    for (qsizetype i = 0; i < pending_.size(); ++i)
      if (pending_[i] == '\n' || pending_[i] == '\r') {
        end = i;
        break;
      }
    if (end < 0) return;
    const QString line = QString::fromUtf8(pending_.left(end));
    pending_.remove(0, end + 1);
    TakeLine(line);
  }
}

void TPackageToolOutput::Flush() {
  if (!pending_.isEmpty()) TakeLine(QString::fromUtf8(pending_));
  pending_.clear();
}

void TPackageToolOutput::TakeLine(const QString& raw) {
  const QString line = raw.trimmed();
  if (line.isEmpty()) return;
  // apt's status lines: kind:package:percent:what it does.
  for (const char* kind : {"pmstatus:", "dlstatus:"}) {
    if (!line.startsWith(QLatin1String(kind))) continue;
    const QStringList fields = line.split(QLatin1Char(':'));
    if (fields.size() >= 4 && events_ && events_->Progress)
      events_->Progress(qBound(0, int(fields[2].toDouble()), 100), fields.mid(3).join(QLatin1Char(':')));
    return;
  }
  // The same errors come on the tools' own output; the rest is apt's talk to
  // front ends.
  if (line.startsWith(QLatin1String("pmerror:")) || line.startsWith(QLatin1String("pmconffile:")) ||
      line.startsWith(QLatin1String("media-change:")))
    return;
  // The tools speak the C locale here (see Start): their words are known.
  if (line.startsWith(QLatin1String("Waiting for cache lock"))) {
    if (!waitingTold_ && events_ && events_->WaitingForLock) events_->WaitingForLock();
    waitingTold_ = true;
  } else if (line.contains(QLatin1String("held by process")) ||
             line.contains(QLatin1String("is another process using it")) ||
             line.contains(QLatin1String("locked by another process"))) {
    lockHeld_ = true;
  }
  if (line.contains(QLatin1String("are you root")) || line.contains(QLatin1String("Permission denied")) ||
      line.contains(QLatin1String("superuser privilege")))
    rightsMissing_ = true;
  // apt says it waits for the lock again every second, in the same words.
  if (!last_.isEmpty() && last_.last() == line) return;
  last_.append(line);
  if (last_.size() > kKeptLines) last_.removeFirst();
  if (events_ && events_->Line) events_->Line(line);
}

void TPackageToolOutput::Complete(TPackageResult& result) const {
  result.lastLines = last_;
  // A lock that was waited for and then had does not make a failure.
  result.lockHeld = lockHeld_ && !result.Succeeded();
  result.rightsMissing = rightsMissing_ && !result.Succeeded();
}

QString PackageFailureText(const TPackageResult& result, const std::function<QString(int)>& text,
                           const TPackageTextIds& ids) {
  auto fill = [&](int id) {
    return text(id).replace(QLatin1String("%2"), result.tool).replace(QLatin1String("%3"), QString::number(result.exitCode));
  };
  QString out;
  if (!result.started)
    out = fill(ids.notStarted);
  else if (result.crashed)
    out = fill(ids.crashed);
  else
    out = fill(ids.exitStatus);
  if (result.lockHeld)
    out += QLatin1Char('\r') + text(ids.lockHeld);
  else if (result.rightsMissing)
    out += QLatin1Char('\r') + text(ids.rightsMissing);
  if (!result.lastLines.isEmpty()) {
    out += QLatin1Char('\r') + text(ids.lastLines);
    // The last lines say the most; a box has room for a few.
    for (const QString& line : result.lastLines.mid(qMax(0, int(result.lastLines.size()) - 6)))
      out += QLatin1String("\r   ") + line;
  }
  return out;
}

// ---------------------------------------------------------------- runner

TPackageResult TPackageRunner::RunToEnd(const std::function<bool(TPackageEvents)>& start, TPackageEvents events) {
  TPackageResult result;
  bool done = false;
  QEventLoop loop;
  auto finished = events.Finished;
  events.Finished = [&](const TPackageResult& r) {
    result = r;
    done = true;
    if (finished) finished(r);
    loop.quit();
  };
  if (!start(std::move(events))) return result;
  if (!done) loop.exec();
  return result;
}

TPackageResult TPackageRunner::Install(const QString& packageFile, TPackageEvents events) {
  return RunToEnd([&](TPackageEvents e) { return StartInstall(packageFile, std::move(e)); }, std::move(events));
}

TPackageResult TPackageRunner::Remove(const QString& name, TPackageEvents events) {
  return RunToEnd([&](TPackageEvents e) { return StartRemove(name, std::move(e)); }, std::move(events));
}

struct TDebianPackageRunner::Run {
  TPackageEvents events;
  TPackageToolOutput output{&events};
  QProcess* process = nullptr;
  QString tool;
};

TDebianPackageRunner::TDebianPackageRunner() = default;

TDebianPackageRunner::~TDebianPackageRunner() {
  // A program that ends while the tools run leaves them to finish alone.
  if (run_ && run_->process) {
    run_->process->disconnect();
    run_->process->waitForFinished(-1);
    delete run_->process;
  }
}

bool TDebianPackageRunner::Running() const { return run_ != nullptr; }

void TDebianPackageRunner::Cancel() {
  if (run_ && run_->process && run_->process->state() != QProcess::NotRunning) run_->process->terminate();
}

bool TDebianPackageRunner::Start(const QString& program, const QStringList& arguments, const QString& folder,
                                 TPackageEvents events) {
  if (run_) return false;
  run_ = std::make_unique<Run>();
  run_->events = std::move(events);
  run_->tool = program;
  auto* process = new QProcess;
  run_->process = process;
  process->setProcessChannelMode(QProcess::MergedChannels);
  if (!folder.isEmpty()) process->setWorkingDirectory(folder);
  // Known words in the output (the lock, the rights), and no question asked
  // of a terminal that is not there.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  env.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
  process->setProcessEnvironment(env);

  auto end = [this](bool started, bool crashed, int code) {
    if (!run_) return;
    std::unique_ptr<Run> run = std::move(run_);  // a new run may start from Finished
    run->output.Flush();
    TPackageResult result;
    result.tool = run->tool;
    result.started = started;
    result.crashed = crashed;
    result.exitCode = code;
    run->output.Complete(result);
    run->process->disconnect();
    retired_.reset(run->process);  // the one before it has long ended
    if (run->events.Finished) run->events.Finished(result);
  };
  QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                   [this, process] { if (run_) run_->output.Feed(process->readAllStandardOutput()); });
  QObject::connect(process, &QProcess::finished, process, [this, process, end](int code, QProcess::ExitStatus status) {
    if (run_) run_->output.Feed(process->readAllStandardOutput());
    end(true, status != QProcess::NormalExit, status == QProcess::NormalExit ? code : -1);
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [end](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) end(false, false, -1);
  });
  process->start(program, arguments);
  return true;
}

bool TDebianPackageRunner::StartInstall(const QString& packageFile, TPackageEvents events) {
  const QString file = QFileInfo(packageFile).absoluteFilePath();
  // The package's folder is its working folder, as for a package started by hand.
  const QString folder = QFileInfo(packageFile).absolutePath();
  if (!SystemRoot().isEmpty())
    return Start(QStringLiteral("dpkg"), ImageDpkg({QStringLiteral("--force-depends"), QStringLiteral("-i"), file}),
                 folder, std::move(events));
  return Start(QStringLiteral("apt-get"), QStringList{QStringLiteral("install"), QStringLiteral("-y")} + AptOptions() << file,
               folder, std::move(events));
}

bool TDebianPackageRunner::StartRemove(const QString& name, TPackageEvents events) {
  if (!SystemRoot().isEmpty())
    return Start(QStringLiteral("dpkg"), ImageDpkg({QStringLiteral("--purge"), name}), QString(), std::move(events));
  return Start(QStringLiteral("apt-get"), QStringList{QStringLiteral("purge"), QStringLiteral("-y")} + AptOptions() << name,
               QString(), std::move(events));
}

QString TDebianPackageRunner::Status(const QString& name) {
  QStringList arguments{QStringLiteral("-W"), QStringLiteral("-f=${db:Status-Status}"), name};
  if (!SystemRoot().isEmpty()) arguments.prepend(QStringLiteral("--admindir=") + UnderSystemRoot(QStringLiteral("/var/lib/dpkg")));
  QProcess query;
  query.start(QStringLiteral("dpkg-query"), arguments);
  if (!query.waitForStarted() || !query.waitForFinished(60000)) return QString();
  if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return QString();
  return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

TPackageRunner& PackageRunner() {
  if (!g_packageRunner) g_packageRunner = std::make_unique<TDebianPackageRunner>();
  return *g_packageRunner;
}

void SetPackageRunnerForTesting(std::unique_ptr<TPackageRunner> runner) { g_packageRunner = std::move(runner); }

}  // namespace vocaris
