#include "shell/base_dir.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include <unistd.h>

#include "foundation/message_tables.h"
#include "foundation/text_codec.h"
#include "platform/claim_file.h"
#include "platform/dialogs.h"
#include "platform/mm_timer.h"
#include "platform/process_identity.h"
#include "platform/registry.h"
#include "platform/save_file.h"
#include "platform/system.h"
#include "shell/base_session.h"
#include "shell/lock_gate.h"

namespace vocaris {

// Keeps a lock's fault for the TLockFaultsHeld of this thread (the first one).
void KeepLockFault(const TLockFault& fault);

QString CurrentBaseDir;
bool NetworkBaseInUse = false;
bool BaseReadOnly = false;

namespace {

// Read by the store thread too: set and read under its lock.
std::mutex g_computerNameMutex;
QString g_computerName;
int g_waitLimitMs = 15000;

QString ThisComputer() {
  const std::lock_guard lock(g_computerNameMutex);
  return g_computerName;
}

const char* const kAllLocks[] = {kUsersLock, kSeriesLock, kPatternsLock, kSchemaLock, kResultsLock};

QString Chop(QString folder) {
  if (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  return folder;
}

bool IsUncPath(const QString& path) {
  return path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//"));
}

QString Join(const QString& folder, const QString& name) { return Chop(folder) + QLatin1Char('/') + name; }

bool OpenSettings(TRegistry& reg) { return reg.OpenKeyReadOnly(SuiteMachineKey()); }

// ---- single-byte text files with CR LF, read tolerant of LF only

// Any account of the group may plant a link, a FIFO or a huge file at these
// names: they are read only when regular and small.
constexpr qint64 kLockFileBytes = 4096;
constexpr qint64 kListFileBytes = 1 << 20;

bool ReadText(const QString& path, QString& text, qint64 maxBytes = kListFileBytes) {
  const std::optional<QByteArray> bytes = ReadRegularFile(path, maxBytes);
  if (!bytes) return false;
  text = FromWindows1252(*bytes);
  return true;
}

bool WriteText(const QString& path, const QString& text) { return SaveFileWhole(path, ToWindows1252(text)); }

QStringList SplitLines(const QString& text) {
  QString normal = text;
  normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QStringList lines = normal.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

QString JoinLines(const QStringList& lines) {
  QString out;
  for (const QString& line : lines) out += line + QLatin1String("\r\n");
  return out;
}

// Line 1 and line 2 of a lock file; a missing or empty file reads free, and
// so does a link, a FIFO or a huge file planted at its name (the claim
// replaces it), or a lock held by no well-formed computer name. A lock file
// that is there but cannot be read may be another computer's claim: it
// reads held, by a holder that says so.
void ReadTwoLines(const QString& path, QString& line1, QString& line2) {
  line1.clear();
  line2.clear();
  TReadRefusal why = TReadRefusal::None;
  const std::optional<QByteArray> bytes = ReadRegularFile(path, kLockFileBytes, &why);
  if (!bytes) {
    if (why == TReadRefusal::Unreadable) {
      line1 = QLatin1String(kLockHeld);
      line2 = ShellMessageText(6008).arg(QDir::toNativeSeparators(path));
    }
    return;
  }
  const QStringList lines = SplitLines(FromWindows1252(*bytes));
  if (!lines.isEmpty()) line1 = lines[0];
  if (lines.size() > 1) line2 = lines[1];
  // Held by a name that no computer bears (empty, a blank, a slash, a
  // control character): planted, and freed by no computer. It reads free.
  if (line1 == QLatin1String(kLockHeld) && !WellFormedComputerName(line2)) line1.clear();
}

QString HeldContent(const QString& computer) { return QLatin1String(kLockHeld) + QLatin1String("\r\n") + computer; }

// The share's own clock: the time stamp of a file written beside the claims
// just now. A claim's stamp comes from the machine that holds the folder, so
// it is compared with this, never with this computer's clock (clients and
// file server seldom agree to the second).
std::optional<QDateTime> BaseDirShareClock(const QString& folder) { return FolderClock(folder); }

std::function<void(const QString&)> g_claimStaleHook;
std::function<void(const char*, const QString&)> g_lockStepHook;

void LockStep(const char* step, const QString& path) {
  if (g_lockStepHook) g_lockStepHook(step, path);
}

// The computer a lock or a claim names: the program's, or the system's name
// when the program has none (a helper of the administration, a step after
// the run's end forgot it); empty when neither is known, and nothing is
// then written: a lock under an empty name is freed by no computer.
QString LockComputer() {
  const QString computer = ThisComputer();
  return computer.isEmpty() ? ComputerName() : computer;
}

// This run's mark in a claim: computer, process and a count, so that a
// claim is told from every other one, this computer's included; then the
// computer's boot and the process's start, so that a claim of this
// computer is known gone with its process, whatever its age.
const QString& ThisBoot() {
  static const QString boot = BootId();
  return boot;
}

QByteArray NewClaimMark(const QString& computer) {
  static std::atomic<quint64> count{0};
  const qint64 pid = QCoreApplication::applicationPid();
  const std::optional<quint64> start = ProcessStartTicks(pid);
  return ToWindows1252(computer) + '/' + QByteArray::number(pid) + '/' + QByteArray::number(count.fetch_add(1)) + '/' +
         QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '/' + ThisBoot().toLatin1() + '/' +
         (start ? QByteArray::number(*start) : QByteArray());
}

// What is known of the holder of a claim whose content is `mark`, made by
// the account `maker` (unset where the folder keeps no owners).
enum class THolder {
  Live,     // a live program of the suite on this computer, as its mark names it
  Gone,     // gone, or never a holder: nothing a program of the suite makes
  Unknown,  // another computer's: judged by the claim's age on the share's clock
  Empty     // being written where links are refused (its content comes next)
};

// A claim of this computer is held only by a live program of the suite of
// the account that made the file, with the boot and start its mark names
// (a number given to another process, pid 1, a shell, empty or malformed
// fields are nobody's). One that names a computer no computer is named
// (empty, a blank, a slash, a control character) is nobody's either.
THolder ClaimHolder(const QByteArray& mark, std::optional<uid_t> maker) {
  if (mark.isEmpty()) return THolder::Empty;
  const QList<QByteArray> fields = mark.split('/');
  if (fields.size() != 6) return THolder::Gone;
  const QString computer = FromWindows1252(fields[0]);
  if (!WellFormedComputerName(computer)) return THolder::Gone;
  bool numeric = false;
  for (const int i : {2, 3}) {
    fields[i].toULongLong(&numeric);
    if (!numeric) return THolder::Gone;
  }
  if (computer.compare(LockComputer(), Qt::CaseInsensitive) != 0) return THolder::Unknown;
  const std::optional<TNamedHolder> holder = HolderFromFields(
      QString::fromLatin1(fields[1]), QString::fromLatin1(fields[4]), QString::fromLatin1(fields[5]), maker);
  return holder && SuiteProgramHolds(*holder) ? THolder::Live : THolder::Gone;
}

// A claim of another computer older than this by the share's clock, or
// stamped this far in the share's future, was left by a crash (or planted)
// and is taken over: its holder cannot be looked at from here. A claim of
// this computer goes as soon as no live program of the suite holds it, and
// never while one does.
constexpr qint64 kClaimStaleMs = 10000;
// A break token stands for microseconds; one that stands this long was left
// by a racer that died holding it.
constexpr auto kDeadTokenAfter = std::chrono::seconds(3);
constexpr auto kClaimPatience = std::chrono::seconds(5);

// What is known of the holder of the claim seen; Unknown also when the
// claim cannot be read or changed meanwhile (judged by its age).
THolder HolderOf(const QString& path, const TSeenEntry& seen) {
  if (!seen.Regular()) return THolder::Unknown;
  const std::optional<QByteArray> mark = ReadRegularFile(path, kLockFileBytes);
  if (!mark) return THolder::Unknown;
  // What was read is the claim seen only when the name still stands for it.
  const std::optional<TSeenEntry> again = TSeenEntry::Look(path);
  if (!again || again->Inode() != seen.Inode() || again->Device() != seen.Device()) return THolder::Unknown;
  return ClaimHolder(*mark, MakerOf(QFileInfo(path).absolutePath(), seen));
}

// Whether this thread's run ends (its store is told to stop).
bool RunEndAsked();

// Makes a read-check-write of one file atomic between all computers of the
// suite: a companion claim made in one step (platform/claim_file.h). A claim
// left over is removed only by the one racer that wins its break token, so a
// claim made meanwhile by another racer is never the one removed.
class ClaimGuard {
public:
  explicit ClaimGuard(const QString& path) : path_(path + QLatin1String(".claim")) {
    const QString computer = LockComputer();
    if (computer.isEmpty()) {
      // A claim nobody could tell the holder of is never made.
      error_ = EINVAL;
      return;
    }
    const QByteArray mark = NewClaimMark(computer);
    const auto start = std::chrono::steady_clock::now();
    std::optional<QDateTime> shareNow;  // read once, then moved on by our own steady clock
    std::chrono::steady_clock::time_point shareRead;
    ino_t tokenOf = 0;  // the claim whose break token we found standing (0: none), and since when
    std::chrono::steady_clock::time_point tokenSeen;
    std::chrono::microseconds pause(250);
    for (;;) {
      switch (claim_.Take(path_, mark)) {
        case TClaimOutcome::Taken:
          LockStep("claimed", path_);
          // A claimer killed midway left its claim's content under a name
          // of its own: cleared like a stale token.
          ClearClaimLeftovers(path_, claim_.Made(),
                              std::chrono::duration_cast<std::chrono::milliseconds>(kDeadTokenAfter).count(),
                              kClaimStaleMs);
          return;
        case TClaimOutcome::Failed:
          error_ = claim_.Error();
          return;
        case TClaimOutcome::Busy:
          break;
      }
      // The run ends: another holder is not waited for.
      if (RunEndAsked()) return;
      if (const std::optional<TSeenEntry> seen = TSeenEntry::Look(path_)) {
        // Judged at every look: a file number is given again to the next
        // claim made, which may be a live racer's.
        const THolder holder = HolderOf(path_, *seen);
        bool left = holder == THolder::Gone;
        if (holder == THolder::Unknown || holder == THolder::Empty) {
          if (!shareNow) {
            shareNow = BaseDirShareClock(QFileInfo(path_).absolutePath());
            shareRead = std::chrono::steady_clock::now();
          }
          if (shareNow) {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - shareRead);
            const qint64 age = seen->Modified().msecsTo(shareNow->addMSecs(waited.count()));
            // A claim stays empty only between its exclusive create and the
            // write that follows at once.
            const qint64 staleMs = holder == THolder::Empty
                                       ? std::chrono::duration_cast<std::chrono::milliseconds>(kDeadTokenAfter).count()
                                       : kClaimStaleMs;
            left = age > staleMs || age < -kClaimStaleMs;
          }
        }
        if (left) {
          if (g_claimStaleHook) g_claimStaleHook(path_);
          const TBreakOutcome broken = BreakClaim(path_, *seen);
          if (broken == TBreakOutcome::Broken || broken == TBreakOutcome::Changed) continue;
          if (broken == TBreakOutcome::TokenHeld) {
            const auto now = std::chrono::steady_clock::now();
            if (tokenOf != seen->Inode()) {
              tokenOf = seen->Inode();
              tokenSeen = now;
            } else if (now - tokenSeen > kDeadTokenAfter) {
              RemoveBreakToken(path_, *seen);
              tokenOf = 0;
            }
          }
        }
      }
      if (std::chrono::steady_clock::now() - start > kClaimPatience) return;
      // Claims are held for a few milliseconds: look again soon, then less
      // often, so a busy share is not polled hard.
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::microseconds(2000));
    }
  }
  bool Held() const { return claim_.Held(); }
  // Why the claim could not be made (the system's error number), 0 when it
  // was only kept waiting.
  int Error() const { return error_; }

private:
  QString path_;
  TExclusiveClaim claim_;
  int error_ = 0;
};

thread_local TLockFaultsHeld* t_lockFaults = nullptr;
thread_local TLockWaitBound* t_lockBound = nullptr;
thread_local const TLockGateScope* t_gateScope = nullptr;

bool RunEndAsked() { return t_gateScope && t_gateScope->Stopped(); }

}  // namespace

TLockGateScope::TLockGateScope(TLockGate& gate, const std::atomic<bool>& stop)
    : previous_(t_gateScope), gate_(gate), stop_(stop) {
  t_gateScope = this;
}

TLockGateScope::~TLockGateScope() { t_gateScope = previous_; }

const TLockGateScope* TLockGateScope::Current() { return t_gateScope; }

// One step of a thread's lock-file work, whole under its gate (when it has
// one); refused once the gate is shut.
class TLockStep {
public:
  TLockStep() : gate_(t_gateScope ? &t_gateScope->Gate() : nullptr) {
    if (!gate_) return;
    gate_->mutex_.lock();
    refused_ = gate_->shut_;
  }
  ~TLockStep() {
    if (gate_) gate_->mutex_.unlock();
  }
  TLockStep(const TLockStep&) = delete;
  TLockStep& operator=(const TLockStep&) = delete;
  bool Refused() const { return refused_; }

private:
  TLockGate* gate_;
  bool refused_ = false;
};

void TLockGate::Shut() {
  const std::lock_guard lock(mutex_);
  shut_ = true;
}

void TLockGate::Open() {
  const std::lock_guard lock(mutex_);
  shut_ = false;
}

namespace {

// Asks the user whether to wait on for a lock that another computer keeps.
bool UserWaitsOn(const QString& name, const QString& holder) {
  if (MessageDlg(ShellMessageText(6001).arg(holder), DialogType::Warning,
                 DialogButton::Retry | DialogButton::Cancel) == mrRetry)
    return true;
  if (t_lockFaults)
    KeepLockFault({TLockFault::GivenUp, name.trimmed(), 0});
  else
    ShowMessage(ShellMessageText(6002));
  return false;
}

// Writes a whole file; false with the system's error number in `error`.
// (SaveFileWhole leaves errno as the step that failed set it.)
bool WriteTextTelling(const QString& path, const QString& text, int& error) {
  errno = 0;
  if (WriteText(path, text)) return true;
  error = errno ? errno : EIO;
  return false;
}

// Writes this computer's claim and reads it back.
bool WriteClaim(const QString& path, const QString& computer, int& error) {
  if (!WriteTextTelling(path, HeldContent(computer), error)) return false;
  LockStep("held", path);
  QString line1, line2;
  ReadTwoLines(path, line1, line2);
  if (line1 == QLatin1String(kLockHeld) && line2 == computer) return true;
  error = EIO;
  return false;
}

// Says that the lock cannot be written, with the cause when it is known:
// a full disk is not another computer holding the lock.
void SayLockNotWritten(const QString& name, int error) {
  if (t_lockFaults) return KeepLockFault({TLockFault::NotWritten, name.trimmed(), error});
  ShowMessage(error ? ShellMessageText(6007).arg(name.trimmed(), WriteFailureCause(error))
                    : ShellMessageText(6003).arg(name.trimmed()));
}

enum class Claim { Taken, Failed, HeldElsewhere };

// Under the file's claim guard: takes the lock when it is free or ours.
// `holder` gets the other computer's name when it is not.
Claim TryClaim(const QString& path, const QString& name, const QString& computer, QString& holder) {
  ClaimGuard guard(path);
  int error = guard.Error();
  if (!error) {
    QString line1, line2;
    ReadTwoLines(path, line1, line2);
    if (line1 == QLatin1String(kLockHeld) && line2 != computer) {
      holder = line2;
      return Claim::HeldElsewhere;
    }
    // The run ends while another holder's claim was waited for: given up.
    if (!guard.Held() && RunEndAsked()) {
      KeepLockFault({TLockFault::GivenUp, name.trimmed(), 0});
      return Claim::Failed;
    }
    if (guard.Held() && WriteClaim(path, computer, error)) return Claim::Taken;
  }
  SayLockNotWritten(name, error);
  return Claim::Failed;
}

// Frees a lock file: whole-file replacement first; on a full disk, where
// that needs room it has not got, the few bytes are written over the
// file's own in place (never through a link).
bool WriteFree(const QString& path) {
  const QByteArray free = QByteArray(kLockFree) + "\r\n";
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (WriteText(path, QString::fromLatin1(free))) return true;
    if (OverwriteRegularFile(path, free)) {
      QString line1, line2;
      ReadTwoLines(path, line1, line2);
      if (line1 == QLatin1String(kLockFree)) return true;
    }
    SleepMs(20);
  }
  return false;
}

// Locks of this run that could not be freed: freed at the next lock
// operation of this program, whichever thread makes it.
QStringList g_unreleased;
std::recursive_mutex g_unreleasedMutex;

// A claim of `name` has waited since `waitingSince` for `holder`: true to
// look again. Under a TLockWaitBound, once its time is up (or it is
// stopped) the lock is given up without a word; else the user is asked
// after the usual wait, and `waitingSince` starts again when they wait on.
bool LockWaitGoesOn(int64_t& waitingSince, const QString& name, const QString& holder) {
  if (t_lockBound) {
    if (!t_lockBound->Over()) return true;
    KeepLockFault({TLockFault::GivenUp, name.trimmed(), 0});
    return false;
  }
  const int64_t waitedMs = (ClockMicros() - waitingSince) / 1000;
  if (waitedMs < g_waitLimitMs) return true;
  if (!UserWaitsOn(name, holder)) return false;
  waitingSince = ClockMicros();
  return true;
}

int64_t LockClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Between two looks at a lock: the program's clock, or the real one under a
// bound (a thread of its own, which a test's clock does not move).
void LockWaitSleep(int ms) {
  if (t_lockBound)
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  else
    SleepMs(uint32_t(ms));
}

void RetryUnreleasedLocks();

}  // namespace

std::optional<QDateTime> ShareClock(const QString& folder) { return BaseDirShareClock(folder); }

QString WithClaimStanding(const QString& text, const QString& path) {
  const QString claim = ClaimStandingText(path, InterfaceLanguage == 1);
  return claim.isEmpty() ? text : text + QLatin1Char('\r') + claim;
}

QString ClaimStandingText(const QString& path, bool english) {
  const QString claim = path + QLatin1String(".claim");
  struct stat st {};
  if (::lstat(QFile::encodeName(claim).constData(), &st) != 0) return QString();
  return ShellMessageTextIn(6009, english).arg(QDir::toNativeSeparators(claim), AccountNameOf(st.st_uid));
}

void SetClaimStaleHookForTesting(std::function<void(const QString&)> hook) { g_claimStaleHook = std::move(hook); }

// ---------------------------------------------------------------- names

void ReadComputerName() {
  const QString name = ComputerName();
  const std::lock_guard lock(g_computerNameMutex);
  g_computerName = name;
}
void ClearComputerName() {
  const std::lock_guard lock(g_computerNameMutex);
  g_computerName.clear();
}
QString CurrentComputerName() { return ThisComputer(); }
void SetLockStepHookForTesting(std::function<void(const char*, const QString&)> hook) {
  g_lockStepHook = std::move(hook);
}
QString GetRegistrySoftwareRoot() { return QStringLiteral("SOFTWARE"); }

QString ShellMessageText(int number) { return ShellMessageTextIn(number, InterfaceLanguage == 1); }

QString ShellMessageTextIn(int number, bool en) {
  switch (number) {
    case 6001:
      return en ? QStringLiteral("The base is in use by the computer %1.\rDo you want to wait longer?")
                : QStringLiteral("La base est occupée par l'ordinateur %1.\rVoulez-vous attendre encore ?");
    case 6002:
      return en ? QStringLiteral("Cancelled: nothing was saved.") : QStringLiteral("Abandon : rien n'a été enregistré.");
    case 6003:
      return en ? QStringLiteral("The lock %1 cannot be written: nothing was saved.")
                : QStringLiteral("Le verrou %1 ne peut pas être écrit : rien n'a été enregistré.");
    case 6005:
      return en ? QStringLiteral("The database in %1 is read-only on this computer: results and changes cannot be saved.")
                : QStringLiteral("La base de données de %1 est en lecture seule sur cet ordinateur : les résultats et "
                                 "les changements ne pourront pas être enregistrés.");
    case 6006:
      return en ? QStringLiteral("The lock %1 cannot be released (is the disk full?).\rOther computers wait for it "
                                 "until it is: this program tries again at its next save.")
                : QStringLiteral("Le verrou %1 ne peut pas être libéré (disque plein ?).\rLes autres ordinateurs "
                                 "l'attendent jusque-là : ce programme réessaie à son prochain enregistrement.");
    case 6007:
      return en ? QStringLiteral("The lock %1 cannot be written (%2): nothing was saved.")
                : QStringLiteral("Le verrou %1 ne peut pas être écrit (%2) : rien n'a été enregistré.");
    case 6008:
      return en ? QStringLiteral("? (the lock file %1 cannot be read: ask the administrator to give it the rights of "
                                 "the database)")
                : QStringLiteral("? (le fichier de verrou %1 ne peut pas être lu : demandez à l'administrateur de lui "
                                 "rendre les droits de la base)");
    case 6009:
      return en ? QStringLiteral("The file %1 (of the account %2) says that another program of the suite is changing "
                                 "it; removing it, once no program of the suite runs any more on the computer it "
                                 "names, lets the change be made.")
                : QStringLiteral("Le fichier %1 (du compte %2) indique qu'un autre programme de la suite est en train "
                                 "de le modifier ; le retirer, quand plus aucun programme de la suite ne tourne sur "
                                 "l'ordinateur qu'il nomme, permet de faire la modification.");
    case 6004:
      return en ? QStringLiteral("The name %1 already exists (letter case apart).")
                : QStringLiteral("Le nom %1 existe déjà (à la casse près).");
  }
  return QStringLiteral("---");
}

QString WriteFailureCause(int error) {
  const bool en = InterfaceLanguage == 1;
  switch (error) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return en ? QStringLiteral("the disk is full") : QStringLiteral("le disque est plein");
    case EACCES:
    case EPERM:
    case EROFS:
      return en ? QStringLiteral("writing is not allowed there") : QStringLiteral("l'écriture n'y est pas permise");
    case ENOENT:
      return en ? QStringLiteral("the folder is missing") : QStringLiteral("le dossier est introuvable");
  }
  return QString::fromLocal8Bit(std::strerror(error));
}

// ---------------------------------------------------------------- base location

QString GetInstallDir() { return Chop(ProgramFolder()); }

QString GetRegisteredLocalBaseDir() {
  TRegistry reg(RegistryRoot::LocalMachine);
  const QString folder = OpenSettings(reg) ? reg.ReadString(QStringLiteral("VocarBase")).value_or(QString()) : QString();
  return folder.isEmpty() ? QString() : Chop(folder);
}

QString GetLocalBaseDir() {
  const QString folder = GetRegisteredLocalBaseDir();
  return IsValidBaseDir(folder) ? folder : GetInstallDir();
}

bool IsNetworkBaseChosen() {
  TRegistry reg(RegistryRoot::LocalMachine);
  return OpenSettings(reg) && reg.ReadBool(QStringLiteral("VocarNet"), false);
}

bool GetNetworkBaseDir(QString& folder, const std::function<void(const QString&)>& report) {
  folder.clear();
  bool result = true;
  bool reporting = true;
  TRegistry reg(RegistryRoot::LocalMachine);
  if (OpenSettings(reg)) {
    if (const auto net = reg.ReadInteger(QStringLiteral("VocarNet"))) result = *net != 0;
    if (const auto ext = reg.ReadString(QStringLiteral("VocarExt")))
      folder = *ext;
    else
      reporting = false;
  } else {
    reporting = false;
  }
  const QString host = QLatin1String("  \\\\") + MachineNameFromPath(folder);
  if (report && reporting) report(GetMessageText(1234) + QLatin1Char('\r') + GetMessageText(1206) + QLatin1Char('\r') + host);
  if (!IsValidBaseDir(folder)) result = false;
  if (reporting && !result && report) {
    report(GetMessageText(1235));
    Beep();
    SleepMs(700);
  }
  if (report) {
    if (reporting && result)
      report(GetMessageText(762) + QLatin1Char('\r') + host);
    else
      report(GetMessageText(1236));
  }
  if (!reporting) result = false;
  return result;
}

bool GetDesignatedRemoteBaseDir(QString& folder) {
  folder.clear();
  TRegistry reg(RegistryRoot::LocalMachine);
  if (!OpenSettings(reg)) return false;
  folder = reg.ReadString(QStringLiteral("VocarExt")).value_or(QString());
  return IsValidBaseDir(folder);
}

namespace {
bool g_networkBaseLeft = false;
}  // namespace

void SetNetworkBaseLeft(bool left) { g_networkBaseLeft = left; }
bool NetworkBaseLeft() { return g_networkBaseLeft; }

QString GetBaseDir(const std::function<void(const QString&)>& report) {
  QString network;
  if (!g_networkBaseLeft && GetNetworkBaseDir(network, report)) return Chop(network);
  return Chop(GetLocalBaseDir());
}

QString GetMainBaseDir() { return AppendBaseFolder(GetBaseDir()); }

namespace {
QString g_lockBaseDir;
}  // namespace

void SetLockBaseDir(const QString& folder) { g_lockBaseDir = folder; }

QString GetNetDir() {
  if (const TLockWaitBound* bound = TLockWaitBound::Current(); bound && !bound->NetDir().isEmpty()) return bound->NetDir();
  return AppendNetDirFolder(g_lockBaseDir.isEmpty() ? GetBaseDir() : g_lockBaseDir);
}

namespace {
QString AppendIfThere(const QString& folder, const char* sub) {
  const QString candidate = Join(folder, QLatin1String(sub));
  return QFileInfo(candidate).isDir() ? candidate : Chop(folder);
}
}  // namespace

QString AppendBaseFolder(const QString& folder) { return AppendIfThere(folder, "Base"); }
QString AppendNetDirFolder(const QString& folder) { return AppendIfThere(folder, "NetDir"); }
QString AppendSchemaBaseFolder(const QString& folder) { return AppendIfThere(folder, "ShemaBase"); }

bool IsBaseWritable(const QString& folder) {
  const QString dir = Chop(folder);
  for (const QString& path : {AppendNetDirFolder(dir), AppendBaseFolder(dir), AppendBaseFolder(dir) + QLatin1String("/Base.abs")})
    if (!QFileInfo(path).isWritable()) return false;
  return true;
}

bool IsValidBaseDir(const QString& folder) {
  if (folder.isEmpty()) return false;
  const QString dir = Chop(folder);
  if (!IsUncPath(dir)) {
    for (const char* sub : {"Base", "NetDir", "ShemaBase"})
      if (!QFileInfo(Join(dir, QLatin1String(sub))).isDir()) return false;
  }
  // Whatever stands at a database's name (a FIFO, a link, a folder) makes
  // the base the one to use: opening it then names what is in the way, and
  // a start finishes or names a change left planned there, rather than
  // another base being taken or said missing.
  const auto present = [&dir](const char* rel) {
    struct stat st {};
    return ::lstat(QFile::encodeName(Join(dir, QLatin1String(rel))).constData(), &st) == 0;
  };
  return present("Base/Base.abs") && present("ShemaBase/SchemaBase.abs");
}

QString MachineNameFromPath(const QString& path) {
  QString normal = path;
  normal.replace(QLatin1Char('/'), QLatin1Char('\\'));
  const int twice = normal.indexOf(QLatin1String("\\\\"));
  if (twice < 0) return QStringLiteral("Ordinateur local");
  QString host = normal.mid(2);
  const int next = host.indexOf(QLatin1Char('\\'));
  if (next >= 0) host.truncate(next);
  return host;
}

// ---------------------------------------------------------------- locks

void SetLockWaitLimitMs(int ms) { g_waitLimitMs = ms; }

QString LockFilePath(const QString& name) {
  QString file = name;
  while (file.endsWith(QLatin1Char(' '))) file.chop(1);  // one file for "Vcdata1db.jlk "
  return Join(GetNetDir(), file);
}

QStringList ReadLockLines(const QString& name) {
  QString line1, line2;
  ReadTwoLines(LockFilePath(name), line1, line2);
  return {line1, line2};
}

TLockFaultsHeld::TLockFaultsHeld() : previous_(t_lockFaults) { t_lockFaults = this; }

TLockFaultsHeld::~TLockFaultsHeld() { t_lockFaults = previous_; }

TLockWaitBound::TLockWaitBound(int ms, const std::atomic<bool>* stop, const QString& netDir)
    : previous_(t_lockBound), deadlineMs_(LockClockMs() + ms), stop_(stop), netDir_(netDir) {
  t_lockBound = this;
}

bool TLockWaitBound::Over() const { return (stop_ && stop_->load()) || RunEndAsked() || LockClockMs() >= deadlineMs_; }

TLockWaitBound::~TLockWaitBound() { t_lockBound = previous_; }

const TLockWaitBound* TLockWaitBound::Current() { return t_lockBound; }

void KeepLockFault(const TLockFault& fault) {
  if (t_lockFaults && t_lockFaults->fault_.Kind == TLockFault::None) t_lockFaults->fault_ = fault;
}

namespace {
// Whether a lock may be taken by this thread now: not once its run ended
// (its gate shut, or told to stop before it wrote anything), and never
// under an empty computer name.
bool MayTakeLock(const TLockStep& step, const QString& name, const QString& computer) {
  if (step.Refused() || RunEndAsked()) {
    KeepLockFault({TLockFault::GivenUp, name.trimmed(), 0});
    return false;
  }
  if (computer.isEmpty()) {
    SayLockNotWritten(name, 0);
    return false;
  }
  return true;
}
}  // namespace

bool TakeLockFile(const QString& name) {
  const TLockStep step;
  if (step.Refused()) return MayTakeLock(step, name, QString());
  if (BaseReadOnly) return false;
  RetryUnreleasedLocks();
  return name == QLatin1String(kUsersLock) ? TakeUsersLockFile(name) : TakeSimpleLockFile(name);
}

bool TakeSimpleLockFile(const QString& name) {
  const TLockStep step;
  const QString computer = LockComputer();
  if (!MayTakeLock(step, name, computer)) return false;
  const QString path = LockFilePath(name);
  if (!QFile::exists(path)) CreateEmptyFile(path);
  QString line1, line2;
  ReadTwoLines(path, line1, line2);
  if (line2 == computer) return true;
  int64_t waitingSince = ClockMicros();
  for (;;) {
    QString holder;
    const Claim claim = TryClaim(path, name, computer, holder);
    if (claim != Claim::HeldElsewhere) return claim == Claim::Taken;
    if (!LockWaitGoesOn(waitingSince, name, holder)) return false;
    LockWaitSleep(120);
  }
}

bool TakeUsersLockFile(const QString& name) {
  const TLockStep step;
  const QString computer = LockComputer();
  if (!MayTakeLock(step, name, computer)) return false;
  const QString path = LockFilePath(name);
  QString file = name;
  const QString ticket = Join(GetNetDir(), QLatin1String("CT") + file.trimmed());
  // A ticket that cannot be written (a full disk) would leave another
  // computer's name in it, and the lock seem held by that computer: the
  // cause is said at once instead.
  int error = 0;
  if (!WriteTextTelling(ticket, computer, error)) {
    SayLockNotWritten(name, error);
    return false;
  }
  LockStep("ticket", ticket);
  int64_t waitingSince = ClockMicros();
  for (;;) {
    QString line1, line2, ticketText;
    ReadTwoLines(path, line1, line2);
    const bool open = line1 != QLatin1String(kLockHeld) || line2 == computer;
    const bool alreadyHeld = line2 == computer;
    ReadText(ticket, ticketText);
    const bool ticketMine = ticketText == computer;
    if (open && ticketMine) {
      if (alreadyHeld) return true;
      QString holder;
      const Claim claim = TryClaim(path, name, computer, holder);
      if (claim != Claim::HeldElsewhere) return claim == Claim::Taken;
    }
    if (!LockWaitGoesOn(waitingSince, name, line1 == QLatin1String(kLockHeld) ? line2 : ticketText)) return false;
    LockWaitSleep(100);
    if (!WriteTextTelling(ticket, computer, error)) {
      SayLockNotWritten(name, error);
      return false;
    }
  }
}

namespace {
// Frees a lock that names this computer (ignoring case); with `onlyWhenHeld`
// only when its first line says it is held. A lock that cannot be freed is
// said once and tried again at the next lock operation.
bool Release(const QString& path, bool onlyWhenHeld) {
  if (!QFile::exists(path)) return true;
  const QString computer = LockComputer();
  if (computer.isEmpty()) return true;
  ClaimGuard guard(path);
  QString line1, line2;
  ReadTwoLines(path, line1, line2);
  if (onlyWhenHeld && line1 != QLatin1String(kLockHeld)) return true;
  if (line2.compare(computer, Qt::CaseInsensitive) != 0) return true;
  if (!WriteFree(path)) return false;
  LockStep("freed", path);
  return true;
}

void ReleaseOrRemember(const QString& name, bool onlyWhenHeld) {
  if (name.isEmpty()) return;
  // A thread whose run ended frees nothing: the end freed its locks.
  const TLockStep step;
  if (step.Refused()) return;
  RetryUnreleasedLocks();
  const QString path = LockFilePath(name);
  if (Release(path, onlyWhenHeld)) return;
  {
    const std::lock_guard lock(g_unreleasedMutex);
    if (g_unreleased.contains(path)) return;
    g_unreleased << path;
  }
  // A store of its own thread says nothing: the interface thread's next
  // lock operation frees it.
  if (QThread::currentThread() == QCoreApplication::instance()->thread())
    ShowMessage(ShellMessageText(6006).arg(QDir::toNativeSeparators(path)));
}

void RetryUnreleasedLocks() {
  const std::lock_guard lock(g_unreleasedMutex);
  for (int i = int(g_unreleased.size()) - 1; i >= 0; --i)
    if (Release(g_unreleased[i], true)) g_unreleased.removeAt(i);
}
}  // namespace

void ReleaseLockFile(const QString& name) { ReleaseOrRemember(name, false); }

void ReleaseLockFileIfTaken(const QString& name) { ReleaseOrRemember(name, true); }

void ReleaseAllLockFiles() {
  for (const char* name : kAllLocks) ReleaseLockFileIfTaken(QLatin1String(name));
}

QStringList UnreleasedLockFiles() {
  const std::lock_guard lock(g_unreleasedMutex);
  return g_unreleased;
}

bool IsLockFileHeldElsewhere(const QString& name) {
  const QString path = LockFilePath(name);
  if (!QFile::exists(path)) return false;
  QString line1, line2;
  ReadTwoLines(path, line1, line2);
  return line1 == QLatin1String(kLockHeld) && line2 != LockComputer();
}

// ---------------------------------------------------------------- active users

namespace {

QString ActiveUsersPath() { return Join(GetNetDir(), QLatin1String(kActiveUsersFile)); }

// A pupil's name as the single-byte file holds it. A letter the code page
// lacks is written as a numeric reference ("&#321;ucja" for "Łucja"), so
// that every name is found again, two names never meet in one spelling, and
// the file stays readable by every computer of the suite.
QString ActiveUserField(const QString& name) {
  if (IsWindows1252(name)) return name;
  QString field;
  for (const char32_t c : name.toUcs4()) {
    const QString letter = QString::fromUcs4(&c, 1);
    field += IsWindows1252(letter) ? letter : QStringLiteral("&#%1;").arg(uint32_t(c));
  }
  return field;
}

// The user part and the computer part of a line; false for a line without
// the separator (the administration line).
bool SplitUserLine(const QString& line, QString& user, QString& computer) {
  const int at = line.indexOf(QLatin1String(kActiveUserSeparator));
  if (at < 0) return false;
  user = line.left(at);
  computer = line.mid(at + int(qstrlen(kActiveUserSeparator)));
  return true;
}

// Reads, changes and rewrites the file under its claim, so that two
// computers changing it at once lose nothing. `change` returns whether to save.
template <typename Change>
bool ChangeActiveUsers(bool createWhenMissing, Change change) {
  return ChangeActiveUsersFile(ActiveUsersPath(), createWhenMissing, change);
}

}  // namespace

bool WithBaseFileClaim(const QString& path, const std::function<void()>& work) {
  const TLockStep step;
  if (step.Refused()) return false;
  ClaimGuard guard(path);
  if (!guard.Held()) return false;
  work();
  return true;
}

bool ChangeActiveUsersFile(const QString& path, bool createWhenMissing,
                           const std::function<bool(QStringList&)>& change) {
  const TLockStep step;
  if (step.Refused()) return false;
  ClaimGuard guard(path);
  if (!guard.Held()) return false;  // never written beside another computer's change
  // A file that cannot be read whole (too large, not a regular file,
  // unreadable) may list pupils who are logged in: it is never replaced.
  TReadRefusal why = TReadRefusal::None;
  const std::optional<QByteArray> bytes = ReadRegularFile(path, kListFileBytes, &why);
  if (!bytes && (why != TReadRefusal::Missing || !createWhenMissing)) return false;
  QStringList lines = bytes ? SplitLines(FromWindows1252(*bytes)) : QStringList();
  if (!change(lines)) return false;
  return WriteText(path, JoinLines(lines));
}

bool FindActiveUser(const QString& name, QString& computer) {
  QString text;
  if (!ReadText(ActiveUsersPath(), text)) return false;
  for (const QString& line : SplitLines(text)) {
    QString user, where;
    if (!SplitUserLine(line, user, where) || user != ActiveUserField(name)) continue;
    computer = where;
    if (where != ThisComputer()) return true;
    // This computer's own line is left from a run that did not end well.
    ChangeActiveUsers(false, [&](QStringList& lines) { return lines.removeOne(line); });
    return false;
  }
  return false;
}

bool AddActiveUser(const QString& name, bool* reserved) {
  if (reserved) *reserved = false;
  return ChangeActiveUsers(true, [&](QStringList& lines) {
    // Under the file's claim: the administration's reservation, written
    // since the login looked, stands alone.
    if (lines.size() == 1 && lines[0] == QLatin1String(kAdministrationLine)) {
      if (reserved) *reserved = true;
      return false;
    }
    for (int i = lines.size() - 1; i >= 0; --i) {
      QString user, where;
      if (SplitUserLine(lines[i], user, where) && where == ThisComputer()) lines.removeAt(i);
    }
    lines.append(ActiveUserField(name) + QLatin1String(kActiveUserSeparator) + ThisComputer());
    return true;
  });
}

namespace {
// Why the active-users file could not be changed, with the claim that stands
// at it (its file, its account) when that is the cause.
QString ActiveUsersRefusalCause() {
  const bool en = InterfaceLanguage == 1;
  TReadRefusal why = TReadRefusal::None;
  ReadRegularFile(ActiveUsersPath(), kListFileBytes, &why);
  const QString cause =
      why == TReadRefusal::TooLarge ? (en ? QStringLiteral("It is larger than 1 MB.") : QStringLiteral("Il dépasse 1 Mo."))
      : why == TReadRefusal::NotRegular
          ? (en ? QStringLiteral("It is not a plain file (a link, a folder or another object bears its name).")
                : QStringLiteral("Ce n'est pas un fichier ordinaire (un lien, un dossier ou un autre objet porte son nom)."))
      : why == TReadRefusal::Unreadable ? (en ? QStringLiteral("It cannot be read.") : QStringLiteral("Il ne peut pas être lu."))
                                        : (en ? QStringLiteral("It cannot be changed just now.")
                                              : QStringLiteral("Il ne peut pas être modifié pour l'instant."));
  return why == TReadRefusal::None || why == TReadRefusal::Missing ? WithClaimStanding(cause, ActiveUsersPath()) : cause;
}
}  // namespace

QString ActiveUserNotListedText() {
  const bool en = InterfaceLanguage == 1;
  return (en ? QStringLiteral("Your name could not be written in the active-users file of the database:\r%1\r%2\r\rYou "
                              "may work, but the database does not count you among the users logged in: tell the "
                              "administrator.")
             : QStringLiteral("Votre nom n'a pas pu être inscrit dans le fichier des utilisateurs actifs de la base :\r%1\r"
                              "%2\r\rVous pouvez travailler, mais la base ne vous compte pas parmi les utilisateurs "
                              "connectés : prévenez l'administrateur."))
      .arg(QDir::toNativeSeparators(ActiveUsersPath()), ActiveUsersRefusalCause());
}

QString ActiveUserNotRemovedText(const QString& name) {
  const bool en = InterfaceLanguage == 1;
  return (en ? QStringLiteral("The profile of %1 is closed, but its name could not be taken out of the active-users file "
                              "of the database:\r%2\r%3\r\rUntil it is, the other computers take this profile for open "
                              "here: tell the administrator.")
             : QStringLiteral("Le dossier de %1 est fermé, mais son nom n'a pas pu être retiré du fichier des "
                              "utilisateurs actifs de la base :\r%2\r%3\r\rTant qu'il y reste, les autres ordinateurs "
                              "croient ce dossier ouvert ici : prévenez l'administrateur."))
      .arg(name, QDir::toNativeSeparators(ActiveUsersPath()), ActiveUsersRefusalCause());
}

bool RemoveActiveUser(const QString& name, bool* refused) {
  bool found = false;
  bool read = false;
  const bool changed = ChangeActiveUsers(false, [&](QStringList& lines) {
    read = true;
    if (lines.isEmpty()) return false;
    for (int i = 0; i < lines.size(); ++i) {
      QString user, where;
      if (SplitUserLine(lines[i], user, where) && user == ActiveUserField(name)) {
        lines.removeAt(i);
        found = true;
        break;
      }
    }
    return true;
  });
  // Refused: the file is there but could not be read or rewritten under its
  // claim (a missing or empty file holds no line to take out).
  if (refused) {
    struct stat st {};
    const bool present = ::lstat(QFile::encodeName(ActiveUsersPath()).constData(), &st) == 0;
    *refused = !changed && (read ? found : present);
  }
  return found;
}

void RemoveComputerFromActiveUsers() {
  ChangeActiveUsers(false, [&](QStringList& lines) {
    for (int i = lines.size() - 1; i >= 0; --i) {
      QString user, where;
      if (SplitUserLine(lines[i], user, where) && where.compare(ThisComputer(), Qt::CaseInsensitive) == 0)
        lines.removeAt(i);
    }
    return true;
  });
}

bool IsBaseAvailable() {
  const auto reserved = [](const QStringList& lines) {
    return lines.size() == 1 && lines[0] == QLatin1String(kAdministrationLine);
  };
  QString text;
  if (!ReadText(ActiveUsersPath(), text) || !reserved(SplitLines(text))) return true;
  // A reservation whose holder is gone is cleared, and the clearing journalled.
  QString holder;
  if (!ReservationHolderGone(GetNetDir(), &holder)) return false;
  bool cleared = false;
  ChangeActiveUsers(false, [&](QStringList& lines) {
    if (!reserved(lines) || !ReservationHolderGone(GetNetDir())) return false;
    lines.clear();
    cleared = true;
    return true;
  });
  if (!cleared) return !ReadText(ActiveUsersPath(), text) || !reserved(SplitLines(text));
  const bool en = InterfaceLanguage == 1;
  AppendAdministrationJournal(
      {en ? QStringLiteral("Reservation of the Vocaris database removed: its holder is gone.")
          : QStringLiteral("Réservation de la base de Vocaris retirée : son auteur n'est plus là."),
       QDir::toNativeSeparators(QFileInfo(GetNetDir()).absolutePath()),
       (en ? QStringLiteral("Held by: ") : QStringLiteral("Réservée par : ")) +
           (holder.isEmpty() ? QStringLiteral("?") : holder),
       (en ? QStringLiteral("Removed by: ") : QStringLiteral("Retirée par : ")) + ThisComputer()});
  return true;
}

QString SuiteMachineKey() { return GetRegistrySoftwareRoot() + QLatin1String("\\Ormavel\\Vocaris"); }

QString ProductWebAddress() {
  TRegistry reg(RegistryRoot::LocalMachine);
  return OpenSettings(reg) ? reg.ReadString(QStringLiteral("WebSite")).value_or(QString()).trimmed() : QString();
}

}  // namespace vocaris
