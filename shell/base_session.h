#pragma once
// What every program of the suite does about the base it works on, beside
// its locks:
// - at start, it finishes a change of both databases that a stopped run of
//   the administration left half done;
// - while it runs, it says that it has the base open in a file of its own in
//   the base's lock folder (`Session_<computer>_<process>.jlk`: program,
//   computer, user, process, the computer's boot id, the process's start, one
//   per line), which it rewrites every little while and removes when it
//   ends; the administration reads these files before it replaces or moves a
//   base, from any computer, and clears those of runs that are gone;
// - it honours the administration's reservation of the base, after clearing
//   one whose holder is gone. A run is gone when its record was not renewed
//   within `kReservationStaleSeconds` by the share's clock (or is stamped in
//   the share's future), or, on this computer, when its process has ended or
//   the process of that number is another (another boot, another start). The
//   clearing of a reservation is written to this computer's journal.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

#include "dbstructure/base_swap.h"
#include "platform/folder_holders.h"

namespace vocaris {

// How often a run renews its session file or its reservation, and how old a
// renewal may be before the run counts as gone.
constexpr int kSessionRenewSeconds = 20;
constexpr int kReservationStaleSeconds = 120;
// A record stamped further than this in the share's future was not written
// by a run of the suite (the share stamps every record): it counts as gone.
constexpr int kRecordFutureToleranceSeconds = 30;
// Tests: shorter times (milliseconds); 0 puts the usual ones back.
void SetSessionTimingForTesting(int renewMs, int staleMs);
int SessionRenewMs();
int SessionStaleMs();

// Finishes an interrupted change of both databases in the local base and in
// the designated network base; one that still cannot be finished is said,
// with what stands in its way.
void FinishInterruptedBaseChanges();
// What a start says of a change of `base` it cannot finish (`inTheWay` as
// FinishInterruptedBaseSwap words it), in the interface's language.
QString BaseChangeBlockedText(const QString& base, const QString& inTheWay);
// Finishes an interrupted change of both databases in `base`; a plan refused
// (another account's, naming files outside the base, or no plan at all) is
// set aside and journalled.
TBaseSwapFinish FinishBaseSwapOf(const QString& base, QString* refusal = nullptr);

// A file rewritten every SessionRenewMs() by a thread of its own while the
// object lives (the content stays; the rewrite is the renewal). Removed at
// the end when `removeAtEnd`.
class TRenewedFile {
public:
  TRenewedFile(const QString& path, const QByteArray& content, bool removeAtEnd);
  ~TRenewedFile();
  TRenewedFile(const TRenewedFile&) = delete;
  TRenewedFile& operator=(const TRenewedFile&) = delete;
  bool Written() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// This run's session file in the lock folder of `base`, for the life of the
// object, and the base's folder kept open meanwhile: the record tells other
// computers that the run has the base open, the open folder tells this
// computer's administration (which sees it among the run's open files
// whatever becomes of the record). Both also when the base is read-only,
// as long as the lock folder takes the record.
class TBaseSession {
public:
  TBaseSession(const QString& program, const QString& base);
  ~TBaseSession();

private:
  std::unique_ptr<TFolderHold> hold_;
  std::unique_ptr<TRenewedFile> file_;
};

// The programs of the suite that keep a session (their process names).
QStringList SessionPrograms();

// The programs that have the base open, other than this run, as
// "<program> (<computer>)"; session files whose run is gone are left out (and
// this computer's own are removed).
QStringList OpenBaseSessions(const QString& base);

// What a start does of the session records this computer's runs left in
// the lock folder of `base` when they were killed (or the computer
// stopped): removed when the process a record names is no live program of
// the suite, whatever the record's age; a live run's stays, and other
// computers' are left to OpenBaseRuns.
void RemoveKilledRunsOfThisComputer(const QString& base);

// A run of the suite that has the base open, as its session record names it.
struct TOpenRun {
  QString program;
  QString computer;
};
// The same runs, one per record (the same program of one computer may stand
// more than once).
QList<TOpenRun> OpenBaseRuns(const QString& base);

// Whether the administration's reservation of the base (lock folder
// `netDir`) is held by a run that is gone; `holder` describes it.
bool ReservationHolderGone(const QString& netDir, QString* holder = nullptr);

// The lines that follow a record's others to tell this run from a later
// process given the same number: the computer's boot, the process's start.
QStringList RunIdentityLines();

// Appends an entry to this computer's administration journal.
bool AppendAdministrationJournal(const QStringList& lines);

}  // namespace vocaris
