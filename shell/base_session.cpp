#include "shell/base_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include <cerrno>
#include <sys/types.h>

#include "dbstructure/base_swap.h"
#include "foundation/language.h"
#include "foundation/text_codec.h"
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

QString RunUser() {
  QString user = qEnvironmentVariable("USER");
  return user.isEmpty() ? qEnvironmentVariable("LOGNAME") : user;
}

// How long ago, by the share's clock, the file was last written; nothing
// when it cannot be told.
std::optional<qint64> AgeOnShareMs(const QString& file) {
  const QFileInfo info(file);
  if (!info.exists()) return std::nullopt;
  const std::optional<QDateTime> now = ShareClock(info.absolutePath());
  if (!now) return std::nullopt;
  return info.lastModified().msecsTo(*now);
}

bool SameComputer(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A run named by its computer and process is gone: on this computer when the
// process has ended, elsewhere when `file` has not been renewed in time.
bool RunGone(const QString& computer, qint64 pid, const QString& file) {
  if (SameComputer(computer, CurrentComputerName())) return pid <= 0 || !ProcessRunning(pid);
  const std::optional<qint64> age = AgeOnShareMs(file);
  return age && *age > SessionStaleMs();
}

}  // namespace

void SetSessionTimingForTesting(int renewMs, int staleMs) {
  g_renewMs = renewMs;
  g_staleMs = staleMs;
}
int SessionRenewMs() { return g_renewMs > 0 ? g_renewMs.load() : kSessionRenewSeconds * 1000; }
int SessionStaleMs() { return g_staleMs > 0 ? g_staleMs.load() : kReservationStaleSeconds * 1000; }

void FinishInterruptedBaseChanges() {
  FinishBaseSwapOf(GetLocalBaseDir());
  QString remote;
  if (GetDesignatedRemoteBaseDir(remote)) FinishBaseSwapOf(remote);
}

TBaseSwapFinish FinishBaseSwapOf(const QString& base) {
  QString refusal;
  const TBaseSwapFinish finish = FinishInterruptedBaseSwap(base, &refusal);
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

bool ProcessRunning(qint64 pid) {
  if (pid <= 0) return false;
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// ---------------------------------------------------------------- renewed file

struct TRenewedFile::Impl {
  QString path;
  QByteArray content;
  bool removeAtEnd = false;
  bool written = false;
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  std::thread thread;
};

TRenewedFile::TRenewedFile(const QString& path, const QByteArray& content, bool removeAtEnd)
    : impl_(std::make_unique<Impl>()) {
  impl_->path = path;
  impl_->content = content;
  impl_->removeAtEnd = removeAtEnd;
  impl_->written = SaveFileWhole(path, content);
  Impl* impl = impl_.get();
  impl_->thread = std::thread([impl] {
    std::unique_lock<std::mutex> lock(impl->mutex);
    while (!impl->wake.wait_for(lock, std::chrono::milliseconds(SessionRenewMs()), [impl] { return impl->stop; }))
      SaveFileWhole(impl->path, impl->content);
  });
}

TRenewedFile::~TRenewedFile() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stop = true;
  }
  impl_->wake.notify_all();
  impl_->thread.join();
  if (impl_->removeAtEnd) QFile::remove(impl_->path);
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
  const QString netDir = AppendNetDirFolder(base);
  if (base.isEmpty() || !QFileInfo(netDir).isDir() || BaseReadOnly) return;
  const qint64 pid = QCoreApplication::applicationPid();
  file_ = std::make_unique<TRenewedFile>(
      netDir + QLatin1Char('/') + SessionFileName(CurrentComputerName(), pid),
      SessionBytes({program, CurrentComputerName(), RunUser(), QString::number(pid)}), true);
}

TBaseSession::~TBaseSession() = default;

QStringList OpenBaseSessions(const QString& base) {
  const QString netDir = AppendNetDirFolder(base);
  const qint64 ownPid = QCoreApplication::applicationPid();
  QStringList open;
  for (const QFileInfo& info : QDir(netDir).entryInfoList({QStringLiteral("Session_*.jlk")}, QDir::Files, QDir::Name)) {
    QFile f(info.absoluteFilePath());
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QStringList lines = SessionLines(f.readAll());
    f.close();
    if (lines.size() < 4) continue;
    const QString& program = lines[0];
    const QString& computer = lines[1];
    const qint64 pid = lines[3].toLongLong();
    if (SameComputer(computer, CurrentComputerName()) && pid == ownPid) continue;
    if (RunGone(computer, pid, info.absoluteFilePath())) {
      // Only this computer's own are removed: no other computer writes them.
      if (SameComputer(computer, CurrentComputerName())) QFile::remove(info.absoluteFilePath());
      continue;
    }
    const QString entry = program + QLatin1String(" (") + computer + QLatin1Char(')');
    if (!open.contains(entry)) open << entry;
  }
  return open;
}

// ---------------------------------------------------------------- reservation

bool ReservationHolderGone(const QString& netDir, QString* holder) {
  const QString holderFile = netDir + QLatin1String("/AdminVocaris.jlk");
  QFile f(holderFile);
  if (!f.open(QIODevice::ReadOnly)) {
    // A reservation without its holder: judged by the reservation's own age.
    if (holder) holder->clear();
    const std::optional<qint64> age = AgeOnShareMs(netDir + QLatin1Char('/') + QLatin1String(kActiveUsersFile));
    return age && *age > SessionStaleMs();
  }
  const QStringList lines = SessionLines(f.readAll());
  f.close();
  if (holder) *holder = lines.mid(0, 3).join(QLatin1String(" / "));
  const QStringList run = lines.value(3).split(QLatin1Char('/'));
  const QString computer = run.value(0).isEmpty() ? lines.value(0) : run.value(0);
  return RunGone(computer, run.value(1).toLongLong(), holderFile);
}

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
  const QByteArray bytes = text.toUtf8();
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Append) && f.write(bytes) == bytes.size() && f.flush();
}

}  // namespace vocaris
