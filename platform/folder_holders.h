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

struct TFolderHolder {
  qint64 pid = 0;
  QString program;  // the file name of the program it runs, among those asked for
  QString folder;   // the first folder asked for that it holds
  uint uid = 0;
  QString account;  // the user name of its account (the number when the system has none)
};

struct TFolderHolders {
  QList<TFolderHolder> holders;
  // False when a process could not be looked at (another account's, with
  // the system hiding it), or the walk over the processes reached its bound
  // of time or of entries: a program missing from `holders` may still hold
  // one of the folders.
  bool complete = true;
};

// The processes of this computer, this one left out, that run one of the
// program files `programs` (told by the file's device and number, whatever
// name the process bears; one whose file was replaced while it runs counts
// when it ran from the same folder of this system's view) and hold open one
// of `folders`, or a file or folder anywhere below it (deleted ones
// included): told by the device and number of what each descriptor leads
// to, whatever path, link, bind mount or namespace leads there.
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
