#pragma once
// Who a process is, beyond its number: process numbers come round again
// (after a restart of the computer, or simply in time), so a record that
// names a process also names the computer's boot and the process's start.
//
// A lock, a claim or a record that names its holder lies in a folder every
// account of the group can write: any of them may plant one naming pid 1, a
// shell, their own `sleep`, or another account's program. Such a file is
// held only by a live program of the suite, of the account that made the
// file, with the start (and boot) it names: SuiteProgramHolds says so.

#include <QString>
#include <QStringList>
#include <optional>

#include <sys/types.h>

namespace vocaris {

// This boot of the computer: a text that changes at every start of the
// system (empty when the system does not say).
QString BootId();

// When the process `pid` started, in the system's clock ticks since the
// boot; nothing when there is no such process.
std::optional<quint64> ProcessStartTicks(qint64 pid);

// The suite's programs, by the names of their files (all installed in one
// folder).
const QStringList& SuiteProgramNames();

// What a process of this computer runs: the path of its program file when
// the system shows it (" (deleted)" taken off: a file replaced while it
// runs), else, for another account's process whose file is not ours to
// see, the name the kernel keeps of it (its first 15 bytes). Nothing for a
// process that is gone, ending, or the kernel's own.
struct TProcessProgram {
  QString file;  // empty when only the name is known
  QString name;  // the file's name, or the kernel's name of the process
};
std::optional<TProcessProgram> ProcessProgram(qint64 pid);

// Whether a process's program is one of the suite's: a file of the suite's
// name, of this program's own name, the very file a program of the suite's
// folder is (or leads to), or lying in this program's own folder (where the
// suite is installed, and the tests' programs built); known only by the
// kernel's name, one of those names cut to 15 bytes.
bool IsSuiteProgram(const TProcessProgram& program);

// The account a process of this computer makes its files as (its file
// system uid); nothing when it cannot be told.
std::optional<uid_t> ProcessFileOwner(qint64 pid);

// A process named as the holder of a lock, a claim or a record of this
// computer. A field is unset where the file's form names none (a temporary
// name holding only a number).
struct TNamedHolder {
  qint64 pid = 0;
  std::optional<quint64> startTicks;
  std::optional<QString> boot;
  // The account that made the file (its owner): unset where the folder
  // does not keep the owners of its files (a share that gives every file
  // one owner), where it tells nothing.
  std::optional<uid_t> owner;
};

// Reads a holder from the text fields of a record: nothing when they are
// not a holder's (a number that is not one or is 1 or less, an empty or
// non-numeric start, an empty boot), which is a record nobody holds.
std::optional<TNamedHolder> HolderFromFields(const QString& pid, const QString& boot, const QString& start,
                                             std::optional<uid_t> owner);

// Whether `holder` is a live program of the suite on this computer: the
// process runs (not ended, not a zombie), the boot and start named are its
// own, it makes its files as the account that made the file, and it runs a
// program of the suite. A process whose folder the system hides from this
// one is taken as holding, unless the file is this account's own (another
// account's process cannot have made it).
bool SuiteProgramHolds(const TNamedHolder& holder);

// Whether `name` can be a computer's name as a lock or claim names it: one
// to 63 letters, digits, '-', '_' or '.', nothing else (no blank, control
// character or slash).
bool WellFormedComputerName(const QString& name);

}  // namespace vocaris
