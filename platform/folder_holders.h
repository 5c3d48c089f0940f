#pragma once
// Which programs of this computer have a folder open, told by what each
// process holds (its open files and folders, as the system lists them),
// never by a file in a shared folder that another account could remove or
// replace. A program that keeps a TFolderHold on its base for its whole run
// is seen by this as long as it runs, and no longer once it has ended.

#include <QList>
#include <QString>
#include <QStringList>

namespace vocaris {

// A folder kept open for the life of the object.
class TFolderHold {
public:
  explicit TFolderHold(const QString& folder);
  ~TFolderHold();
  TFolderHold(const TFolderHold&) = delete;
  TFolderHold& operator=(const TFolderHold&) = delete;
  bool Held() const { return fd_ >= 0; }

private:
  int fd_ = -1;
};

// Why a process that may be one of the programs asked for was not looked
// at whole.
enum class TUnseenCause {
  // Its open files were not all looked at: the system would not list them
  // (another account's process), or the walk reached its bound among them.
  Files,
  // Its program file was replaced while it runs (an upgrade), and where the
  // file lay cannot be told from the process's own view of the folders: it
  // bears the name of one of the programs, and may be it.
  Replaced,
  // It sees the folders through mounts of its own (a namespace of its own,
  // as a desktop session may be given), which could not be looked through:
  // some of its open files could not be placed.
  OtherMounts,
};

struct TFolderHolder {
  qint64 pid = 0;
  QString program;  // the file name of the program it runs, among those asked for
  QString folder;   // the first folder asked for that it holds
  uint uid = 0;
  QString account;  // the user name of its account (the number when the system has none)
  TUnseenCause unseen = TUnseenCause::Files;  // of a process in `notLookedInto`
};

struct TFolderHolders {
  QList<TFolderHolder> holders;
  // False when a process could not be looked at (another account's, with
  // the system hiding it), or the walk over the processes reached its bound
  // of time or of entries: a program missing from `holders` may still hold
  // one of the folders. What follows says why.
  bool complete = true;
  // Processes of the programs asked for (or that may run one of them) not
  // looked at whole, `unseen` saying why: their open files not all looked
  // at (the system would not list them, or the walk reached its bound among
  // them: a process may hold tens of thousands of files), a program file
  // replaced whose place could not be told, mounts of their own that could
  // not be looked through. Any of them may hold a folder; `folder` is empty.
  QList<TFolderHolder> notLookedInto;
  // The walk reached its bound before it had looked at every process of
  // the computer: some were not even told apart.
  bool processesLeft = false;
  // The system hides some processes from this one (another account's).
  bool processesHidden = false;
  // The processes looked at, and the time the walk took.
  int processesSeen = 0;
  int milliseconds = 0;
};

// The processes of this computer, this one left out, that run one of the
// program files `programs` (told by the file's device and number, whatever
// name the process bears; one whose file was replaced while it runs counts
// when it ran from the same folder, as the process's own view of the mounts
// names it, reached without following a link; where that cannot be told it
// is one not looked at whole) and hold open one of `folders`, or a file or
// folder anywhere below it (deleted ones included): told by the device and
// number of what each descriptor leads to, whatever path, link, bind mount
// or namespace leads there. A process of other mounts than this one's is
// looked at through its own view of them. The processes of those programs are found first;
// their open files are then looked at a few of each in turn, so that one
// holding countless files keeps none of the others from being looked at.
TFolderHolders ProcessesHoldingFolders(const QStringList& programs, const QStringList& folders);

// Whether the process `pid` of this computer still runs: one that has ended
// but was not yet collected by its parent (a zombie) holds nothing and runs
// no more.
bool ProcessStillRuns(qint64 pid);

// Tests: the folder listing the processes ("/proc" when empty), and the
// walk's bounds (milliseconds, entries looked at; 0 for the usual ones).
void SetProcessFolderForTesting(const QString& folder);
void SetProcessWalkBoundsForTesting(int milliseconds, int entries);

}  // namespace vocaris
