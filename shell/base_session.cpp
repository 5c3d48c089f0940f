#include "shell/base_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>
#include <atomic>
#include <functional>
#include <csignal>
#include <mutex>
#include <thread>

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/types.h>
#include <unistd.h>

#include "dbstructure/base_swap.h"
#include "foundation/language.h"
#include "foundation/text_codec.h"
#include "dbstructure/base_database.h"
#include "platform/claim_file.h"
#include "platform/dialogs.h"
#include "platform/process_identity.h"
#include "platform/save_file.h"
#include "platform/system.h"
#include "shell/base_dir.h"

namespace vocaris {

namespace {

std::atomic<int> g_renewMs{0};
std::atomic<int> g_staleMs{0};

QStringList SessionLines(const QByteArray& bytes) {
  QString text = FromWindows1252(bytes);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return text.split(QLatin1Char('\n'));
}

QByteArray SessionBytes(const QStringList& lines) {
  QString text;
  for (const QString& line : lines) text += line + QLatin1String("\r\n");
  return ToWindows1252(text);
}

// How long ago, by the share's clock `shareNow`, the entry was last written
// (negative: stamped in the share's future); nothing when it cannot be told.
std::optional<qint64> AgeOnShareMs(const TSeenEntry& seen, const std::optional<QDateTime>& shareNow) {
  if (!shareNow) return std::nullopt;
  return seen.Modified().msecsTo(*shareNow);
}

std::optional<qint64> AgeOnShareMs(const QString& file) {
  const std::optional<TSeenEntry> seen = TSeenEntry::Look(file);
  if (!seen) return std::nullopt;
  return AgeOnShareMs(*seen, ShareClock(QFileInfo(file).absolutePath()));
}

bool SameComputer(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A run as a record names it: computer, process, and (from this version on)
// the computer's boot and the process's start, which tell a live run from a
// later process that was given the same number; and the account that made
// the record (unset where the folder keeps no owners).
struct TRecordedRun {
  QString computer;
  QString pid;
  QString bootId;
  QString startTicks;
  std::optional<uid_t> maker;
};

// The identity lines of this run, written after the others in its records.
QStringList ThisRunIdentity() {
  const std::optional<quint64> start = ProcessStartTicks(QCoreApplication::applicationPid());
  return {BootId(), start ? QString::number(*start) : QString()};
}

// A recorded run is gone when its record has not been renewed in time or
// was stamped in the share's future (both by the share's clock, which every
// computer reads alike), when it names no computer's name, and, on this
// computer, unless a live program of the suite of the record's account runs
// under its number with the boot and start it names (empty fields, pid 1,
// any other process are gone).
bool RunGone(const TRecordedRun& run, const std::optional<qint64>& ageMs) {
  if (ageMs && (*ageMs > SessionStaleMs() || *ageMs < -qint64(kRecordFutureToleranceSeconds) * 1000)) return true;
  if (!WellFormedComputerName(run.computer)) return true;
  if (!SameComputer(run.computer, CurrentComputerName())) return false;
  const std::optional<TNamedHolder> holder = HolderFromFields(run.pid, run.bootId, run.startTicks, run.maker);
  return !holder || !SuiteProgramHolds(*holder);
}

// Records are a few short lines: anything larger is not one.
constexpr qint64 kRecordBytes = 4096;

}  // namespace

void SetSessionTimingForTesting(int renewMs, int staleMs) {
  g_renewMs = renewMs;
  g_staleMs = staleMs;
}
int SessionRenewMs() { return g_renewMs > 0 ? g_renewMs.load() : kSessionRenewSeconds * 1000; }
int SessionStaleMs() { return g_staleMs > 0 ? g_staleMs.load() : kReservationStaleSeconds * 1000; }

void FinishInterruptedBaseChanges() {
  // The registered folder too: a change half made may be what keeps its
  // base from looking whole.
  QStringList bases{GetLocalBaseDir()};
  if (const QString registered = GetRegisteredLocalBaseDir(); !registered.isEmpty() && !bases.contains(registered))
    bases << registered;
  QString remote;
  if (GetDesignatedRemoteBaseDir(remote)) bases << remote;
  for (const QString& base : bases) {
    QString inTheWay;
    if (FinishBaseSwapOf(base, &inTheWay) == TBaseSwapFinish::Pending) ShowMessage(BaseChangeBlockedText(base, inTheWay));
  }
}

QString BaseChangeBlockedText(const QString& base, const QString& inTheWay) {
  const bool en = InterfaceLanguage == 1;
  // "… is a folder" (or a link, a FIFO…) says what stands there; a bare
  // name is a file the system would not rename.
  const QString what = inTheWay.contains(QLatin1String(" is a "))
                           ? BaseRefusalInLanguage(inTheWay, en)
                           : (en ? QStringLiteral("%1 cannot take its place") : QStringLiteral("%1 ne peut pas prendre sa place"))
                                 .arg(inTheWay);
  return (en ? QStringLiteral("A change of the Vocaris database\r%1\rcould not be finished: %2.\rUntil it is, the "
                              "database stays as it was before the change. Remove what stands at that place (or ask "
                              "the administrator to), then start the program again.")
             : QStringLiteral("Un changement de la base de Vocaris\r%1\rn'a pas pu être terminé : %2.\rTant qu'il ne "
                              "l'est pas, la base reste dans son état d'avant le changement. Retirez ce qui se trouve "
                              "à cet endroit (ou demandez-le à l'administrateur), puis relancez le programme."))
      .arg(QDir::toNativeSeparators(base), what);
}

TBaseSwapFinish FinishBaseSwapOf(const QString& base, QString* why) {
  QString refusal;
  const TBaseSwapFinish finish = FinishInterruptedBaseSwap(base, &refusal);
  if (why) *why = refusal;
  if (finish == TBaseSwapFinish::Refused) {
    const bool en = InterfaceLanguage == 1;
    AppendAdministrationJournal(
        {en ? QStringLiteral("A change plan of the Vocaris database was refused and set aside (\".refused\"):")
            : QStringLiteral("Un plan de changement de la base de Vocaris a été refusé et mis de côté (« .refused ») :"),
         refusal,
         (en ? QStringLiteral("Refused by: ") : QStringLiteral("Refusé par : ")) + CurrentComputerName()});
  }
  return finish;
}

// ---------------------------------------------------------------- renewed file

// The renewing thread sleeps in poll() on an eventfd of its own, which the
// owner signals when the file is no longer to be renewed: the flag that
// says so is an atomic, so nothing between the two threads rests on a
// condition variable's hidden re-locking.
struct TRenewedFile::Impl {
  QString path;
  QByteArray content;
  bool removeAtEnd = false;
  bool written = false;
  std::atomic<bool> stop{false};
  int wake = -1;  // eventfd
  std::thread thread;
  ~Impl() {
    if (wake >= 0) ::close(wake);
  }
  // Waits until stopped or `ms` have passed; true when stopped.
  bool WaitForStop(int ms) {
    pollfd p{wake, POLLIN, 0};
    while (!stop.load()) {
      const int r = ::poll(&p, 1, ms);
      if (r >= 0 || errno != EINTR) break;
    }
    return stop.load();
  }
};

TRenewedFile::TRenewedFile(const QString& path, const QByteArray& content, bool removeAtEnd)
    : impl_(std::make_unique<Impl>()) {
  impl_->path = path;
  impl_->content = content;
  impl_->removeAtEnd = removeAtEnd;
  impl_->written = SaveFileWhole(path, content);
  impl_->wake = ::eventfd(0, EFD_CLOEXEC);
  Impl* impl = impl_.get();
  impl_->thread = std::thread([impl] {
    while (!impl->WaitForStop(SessionRenewMs())) SaveFileWhole(impl->path, impl->content);
  });
}

TRenewedFile::~TRenewedFile() {
  impl_->stop.store(true);
  const uint64_t one = 1;
  if (impl_->wake >= 0) {
    const ssize_t sent = ::write(impl_->wake, &one, sizeof one);
    (void)sent;  // the thread also sees the flag at its next turn
  }
  impl_->thread.join();
  if (impl_->removeAtEnd) RemoveFileEntry(impl_->path);
}

bool TRenewedFile::Written() const { return impl_->written; }

// ---------------------------------------------------------------- sessions

namespace {

QString SessionFileName(const QString& computer, qint64 pid) {
  QString safe = computer;
  for (QChar& c : safe)
    if (!c.isLetterOrNumber() && c != QLatin1Char('-')) c = QLatin1Char('_');
  return QStringLiteral("Session_%1_%2.jlk").arg(safe).arg(pid);
}

}  // namespace

TBaseSession::TBaseSession(const QString& program, const QString& base) {
  if (base.isEmpty()) return;
  hold_ = std::make_unique<TFolderHold>(base);
  const QString netDir = AppendNetDirFolder(base);
  if (!QFileInfo(netDir).isDir()) return;
  const qint64 pid = QCoreApplication::applicationPid();
  file_ = std::make_unique<TRenewedFile>(
      netDir + QLatin1Char('/') + SessionFileName(CurrentComputerName(), pid),
      SessionBytes(QStringList{program, CurrentComputerName(), AccountName(), QString::number(pid)} + ThisRunIdentity()),
      true);
}

TBaseSession::~TBaseSession() = default;

QStringList SessionPrograms() {
  return {QStringLiteral("Vocaris"), QStringLiteral("VocarExplorer"), QStringLiteral("ReportVocarExplorer"),
          QStringLiteral("Plancraft")};
}

namespace {
// Each session record of the folder that reads as one: its file, how it was
// seen, its lines and the run it names.
void ForEachRecordedRun(
    const QString& netDir,
    const std::function<void(const QString&, const TSeenEntry&, const QStringList&, const TRecordedRun&)>& each) {
  for (const QString& name : QDir(netDir).entryList({QStringLiteral("Session_*.jlk")}, QDir::Files | QDir::System,
                                                    QDir::Name)) {
    const QString path = netDir + QLatin1Char('/') + name;
    const std::optional<TSeenEntry> seen = TSeenEntry::Look(path);
    if (!seen || !seen->Regular()) continue;
    const std::optional<QByteArray> bytes = ReadRegularFile(path, kRecordBytes);
    if (!bytes) continue;
    const QStringList lines = SessionLines(*bytes);
    if (lines.size() < 4) continue;
    each(path, *seen, lines, TRecordedRun{lines[1], lines[3], lines.value(4), lines.value(5), MakerOf(netDir, *seen)});
  }
}
}  // namespace

QList<TOpenRun> OpenBaseRuns(const QString& base) {
  const QString netDir = AppendNetDirFolder(base);
  const qint64 ownPid = QCoreApplication::applicationPid();
  const QStringList ownIdentity = ThisRunIdentity();
  // One reading of the share's clock for the whole folder: there may be
  // thousands of records.
  const std::optional<QDateTime> shareNow = ShareClock(netDir);
  QList<TOpenRun> open;
  ForEachRecordedRun(netDir, [&](const QString& path, const TSeenEntry& seen, const QStringList& lines,
                                 const TRecordedRun& run) {
    // This run's own record is not counted; one that names this process's
    // number with another boot or start is an earlier process's.
    if (SameComputer(run.computer, CurrentComputerName()) && run.pid == QString::number(ownPid) &&
        (run.bootId.isEmpty() || QStringList{run.bootId, run.startTicks} == ownIdentity))
      return;
    if (RunGone(run, AgeOnShareMs(seen, shareNow))) {
      // Cleared by whoever sees it, whichever computer left it: a record
      // renewed in the meantime is not the one removed.
      RemoveIfUnchanged(path, seen);
      return;
    }
    open.append({lines[0], run.computer});
  });
  return open;
}

void RemoveKilledRunsOfThisComputer(const QString& base) {
  if (base.isEmpty()) return;
  const QString netDir = AppendNetDirFolder(base);
  const qint64 ownPid = QCoreApplication::applicationPid();
  const QStringList ownIdentity = ThisRunIdentity();
  ForEachRecordedRun(netDir, [&](const QString& path, const TSeenEntry& seen, const QStringList&,
                                 const TRecordedRun& run) {
    // Another computer's run is not this one's to judge by its process.
    if (!SameComputer(run.computer, CurrentComputerName())) return;
    if (run.pid == QString::number(ownPid) && QStringList{run.bootId, run.startTicks} == ownIdentity) return;
    std::optional<TNamedHolder> holder = HolderFromFields(run.pid, run.bootId, run.startTicks, run.maker);
    // A record of an earlier version names its process alone: a live
    // program of the suite under that number keeps it.
    bool numeric = false;
    if (!holder && run.bootId.isEmpty() && run.startTicks.isEmpty())
      if (const qint64 pid = run.pid.toLongLong(&numeric); numeric)
        holder = TNamedHolder{pid, std::nullopt, std::nullopt, run.maker};
    if (holder && SuiteProgramHolds(*holder)) return;
    // Removed only as it was seen: a run that renews it meanwhile is alive.
    RemoveIfUnchanged(path, seen);
  });
}

QStringList OpenBaseSessions(const QString& base) {
  QStringList open;
  QSet<QString> seenEntries;
  for (const TOpenRun& run : OpenBaseRuns(base)) {
    const QString entry = run.program + QLatin1String(" (") + run.computer + QLatin1Char(')');
    if (!seenEntries.contains(entry)) {
      seenEntries.insert(entry);
      open << entry;
    }
  }
  return open;
}

// ---------------------------------------------------------------- reservation

bool ReservationHolderGone(const QString& netDir, QString* holder) {
  const QString holderFile = netDir + QLatin1String("/AdminVocaris.jlk");
  const std::optional<QByteArray> bytes = ReadRegularFile(holderFile, kRecordBytes);
  if (!bytes) {
    // A reservation without its holder: judged by the reservation's own age.
    if (holder) holder->clear();
    const std::optional<qint64> age = AgeOnShareMs(netDir + QLatin1Char('/') + QLatin1String(kActiveUsersFile));
    return age && (*age > SessionStaleMs() || *age < -qint64(kRecordFutureToleranceSeconds) * 1000);
  }
  const QStringList lines = SessionLines(*bytes);
  if (holder) *holder = lines.mid(0, 3).join(QLatin1String(" / "));
  const QStringList identity = lines.value(3).split(QLatin1Char('/'));
  const std::optional<TSeenEntry> seen = TSeenEntry::Look(holderFile);
  const TRecordedRun run{identity.value(0).isEmpty() ? lines.value(0) : identity.value(0), identity.value(1),
                         lines.value(4), lines.value(5), seen ? MakerOf(netDir, *seen) : std::nullopt};
  return RunGone(run, AgeOnShareMs(holderFile));
}

QStringList RunIdentityLines() { return ThisRunIdentity(); }

bool AppendAdministrationJournal(const QStringList& lines) {
  const QString path = DataFolder() + QLatin1String("/VocarAdminLog.txt");
  QDir().mkpath(QFileInfo(path).absolutePath());
  // Entries are written in UTF-8; the journal window reads each line of an
  // older journal in the code it was written in.
  const QDateTime now = QDateTime::currentDateTime();
  // Dated as the administration dates its own entries.
  QStringList entry{QString(), now.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))};
  entry << lines << QString() << QString(32, QLatin1Char('*'));
  QString text;
  for (const QString& line : entry) text += line + QLatin1String("\r\n");
  return AppendToRegularFile(path, text.toUtf8());
}

}  // namespace vocaris
