#pragma once
// Where the shared data lives and how the computers that share it keep out
// of each other's way: the base directory (local or on the network), the five
// lock files with the users lock's claim ticket, and the active-users file.
// Every program of the suite uses these routines; the file formats bind them
// all, on this computer and on the others:
//   lock held:      "ljqzn31" CR LF <computer name>
//   lock released:  "free" CR LF
//   ticket:         <computer name>
//   active users:   one line per user, <name> "g-730-" <computer name> CR LF
//                   (or the single administration line "Xxrx-094-MllrBlvgl")
// Texts are single-byte (Windows-1252) files.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

namespace vocaris {

constexpr const char* kLockHeld = "ljqzn31";
constexpr const char* kLockFree = "free";
constexpr const char* kActiveUserSeparator = "g-730-";
constexpr const char* kAdministrationLine = "Xxrx-094-MllrBlvgl";
constexpr const char* kActiveUsersFile = "Utilisateurs_actifs.jlk";

// The five lock files. The results lock carries a trailing blank in its name,
// as every program spells it; on disk the file has none.
constexpr const char* kUsersLock = "Vcusersdb.jlk";
constexpr const char* kSeriesLock = "Vcseriedb.jlk";
constexpr const char* kPatternsLock = "Vcpattedb.jlk";
constexpr const char* kSchemaLock = "Vcshemadb.jlk";
constexpr const char* kResultsLock = "Vcdata1db.jlk ";

// ---------------------------------------------------------------- names

// This computer's name, signing every claim; read once when a program starts
// and emptied when it ends.
void ReadComputerName();
void ClearComputerName();
QString CurrentComputerName();
QString GetRegistrySoftwareRoot();
// The suite's key in the machine settings ("SOFTWARE\Ormavel\Vocaris").
QString SuiteMachineKey();
// The product's web address behind the help menus' web item: the machine
// setting `WebSite`, written by the installation; empty (no item) without it.
QString ProductWebAddress();

// The folder the program works on, and whether it is the network base.
extern QString CurrentBaseDir;
extern bool NetworkBaseInUse;
// The base cannot be written from here (a read-only share or mount): found
// once when the program starts. Locks are then refused at once, without
// waiting or asking, and saving says so in one box.
extern bool BaseReadOnly;
// Whether this program may write the base's lock folder and main database.
bool IsBaseWritable(const QString& folder);

// ---------------------------------------------------------------- base location

QString GetInstallDir();
QString GetLocalBaseDir();
// The local base's folder as the computer's settings name it, whatever is
// in it (empty when none is named): where a change left half made is looked
// for even when the base does not look whole.
QString GetRegisteredLocalBaseDir();
bool IsNetworkBaseChosen();
// Once the user has left the network base during a run, the base routines
// (GetBaseDir, the lock folder, new data modules) work on the local base.
void SetNetworkBaseLeft(bool left);
bool NetworkBaseLeft();
// The designated network folder; false when it cannot be used. Progress lines
// go to `report` (the splash window) when one is given.
bool GetNetworkBaseDir(QString& folder, const std::function<void(const QString&)>& report = nullptr);
// The network folder the administrator designated (`VocarExt`), whether or
// not the training program starts on it; false when there is none or it is
// not a valid base.
bool GetDesignatedRemoteBaseDir(QString& folder);
QString GetBaseDir(const std::function<void(const QString&)>& report = nullptr);
QString GetMainBaseDir();
QString GetNetDir();
// A program that works on a base of its own choosing (the results explorer)
// takes its locks in that base's lock folder; empty: the base of GetBaseDir.
void SetLockBaseDir(const QString& folder);
QString AppendBaseFolder(const QString& folder);
QString AppendNetDirFolder(const QString& folder);
QString AppendSchemaBaseFolder(const QString& folder);
bool IsValidBaseDir(const QString& folder);
QString MachineNameFromPath(const QString& path);

// ---------------------------------------------------------------- locks

// Claims a lock for this computer, waiting while another computer holds it.
// The claim is atomic between computers. After a while of waiting the user is
// told who holds the lock and may wait on or give up; false when the user
// gave up (nothing was written) or the claim could not be written and read
// back.
bool TakeLockFile(const QString& name);
bool TakeSimpleLockFile(const QString& name);
bool TakeUsersLockFile(const QString& name);
void ReleaseLockFile(const QString& name);
void ReleaseLockFileIfTaken(const QString& name);
void ReleaseAllLockFiles();
// Locks this run could not free (a full disk): said once, and freed at the
// program's next lock operation.
QStringList UnreleasedLockFiles();
bool IsLockFileHeldElsewhere(const QString& name);
// The two lines of a lock file (empty lines for a missing or empty file).
QStringList ReadLockLines(const QString& name);
QString LockFilePath(const QString& name);

// How long a claim waits before it asks the user (milliseconds).
void SetLockWaitLimitMs(int ms);

// While one lives on this thread, a lock another computer keeps is waited
// for until `ms` from now at most (not at all with 0), on the real clock,
// and then given up without asking anyone, as a fault of
// TLockFault::GivenUp; `stop` ends the wait early.
// The locks are then reached in `netDir` when given, so that a thread of
// its own takes them in the folder of the base its store began on.
class TLockWaitBound {
public:
  explicit TLockWaitBound(int ms, const std::atomic<bool>* stop = nullptr, const QString& netDir = QString());
  ~TLockWaitBound();
  TLockWaitBound(const TLockWaitBound&) = delete;
  TLockWaitBound& operator=(const TLockWaitBound&) = delete;

  // This thread's innermost one, or null.
  static const TLockWaitBound* Current();
  // Whether the wait is over: its time is up, or it was stopped.
  bool Over() const;
  const QString& NetDir() const { return netDir_; }

private:
  TLockWaitBound* previous_;
  int64_t deadlineMs_;  // on the steady clock
  const std::atomic<bool>* stop_;
  QString netDir_;
};

// Why a lock of this thread was not taken.
struct TLockFault {
  enum TKind { None, NotWritten, GivenUp };
  TKind Kind = None;
  QString Name;   // the lock's file name
  int Error = 0;  // NotWritten: the system's error number (0: read back wrong)
};
// While one lives on this thread, a lock that is not taken is not said in a
// box of its own (the question whether to wait on is still asked): its
// fault is kept here, for the caller to say with its own failure.
class TLockFaultsHeld {
public:
  TLockFaultsHeld();
  ~TLockFaultsHeld();
  TLockFaultsHeld(const TLockFaultsHeld&) = delete;
  TLockFaultsHeld& operator=(const TLockFaultsHeld&) = delete;
  // The first fault since it was made.
  TLockFault Fault() const { return fault_; }

private:
  friend void KeepLockFault(const TLockFault& fault);
  TLockFaultsHeld* previous_;
  TLockFault fault_;
};

// ---------------------------------------------------------------- active users

// True when the user is logged in on another computer (named in `computer`).
// A line of this computer for the user is stale and goes.
bool FindActiveUser(const QString& name, QString& computer);
// False, with `reserved` set, while the administration's reservation
// stands; false too when the file cannot be read whole or written.
bool AddActiveUser(const QString& name, bool* reserved = nullptr);
// What a login says when its line could not be added (not for a
// reservation): the file, and why when it cannot be read whole.
QString ActiveUserNotListedText();
// The closed folder's name left in the active-users file, with why.
QString ActiveUserNotRemovedText(const QString& name);
// Takes the pupil's line out of the active-users file; whether it was there.
// `refused` (when given) says whether the file, there, could not be changed.
bool RemoveActiveUser(const QString& name, bool* refused = nullptr);
void RemoveComputerFromActiveUsers();
// False while the administration program holds the base. A reservation
// whose holder is gone (see base_session.h) is cleared first, with a line in
// this computer's administration journal.
bool IsBaseAvailable();
// Reads, changes and rewrites an active-users file (full path) under the
// claim every program of the suite takes for it, so that a login and the
// administration's reservation never cross. `change` gets the lines and
// returns whether to save; false when the file is missing (and not to be
// created), cannot be read whole (it is then never replaced), the change
// declined, or the file could not be written.
bool ChangeActiveUsersFile(const QString& path, bool createWhenMissing,
                           const std::function<bool(QStringList&)>& change);

// Runs `work` under the claim every program of the suite takes before it
// reads and rewrites the base file `path` (full path): no other computer's
// claim of that file is held meanwhile. False (and `work` not run) when the
// claim could not be made.
bool WithBaseFileClaim(const QString& path, const std::function<void()>& work);

// The share's own clock for a folder: the time stamp of a file written there
// just now (nothing when none can be written).
std::optional<QDateTime> ShareClock(const QString& folder);

// What a refusal says of the claim that stands beside the base file `path`
// (another program changing it, on this computer or another, or a claim
// that cannot be read): the claim's file, the account that owns it and what
// removing it does, in English or French. Empty when no claim stands there.
QString ClaimStandingText(const QString& path, bool english);
// `text`, followed on a line of its own by ClaimStandingText(path) when a
// claim stands there.
QString WithClaimStanding(const QString& text, const QString& path);

// Tests: called when a claim companion has been judged stale, before it is
// removed (another computer may act in between).
void SetClaimStaleHookForTesting(std::function<void(const QString&)> hook);

// Why a file could not be written, from the system's error number, in
// words of the current language ("le disque est plein").
QString WriteFailureCause(int error);

// Texts of the base and lock routines that the message tables do not hold,
// in the current language.
QString ShellMessageText(int number);
// The same in the language asked for (a program with a language setting of
// its own).
QString ShellMessageTextIn(int number, bool english);

}  // namespace vocaris
