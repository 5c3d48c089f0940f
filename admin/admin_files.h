#pragma once
// The file work of the administration program (moving, backing up and
// restoring bases) goes through these few routines, so that every step is
// checked and a test can make any one of them fail as a full disk, a
// vanished share or a refused write would.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/base_folder.h"

namespace vocaris {

enum class TAdminFileOp { MakeFolder, Copy, Rename, Remove, RemoveFolder, Write };

// Tests: asked before each operation with its kind and its target path;
// true makes the operation fail. Empty: nothing fails.
void SetAdminFileFaultForTesting(std::function<bool(TAdminFileOp, const QString&)> fault);
// Whether the test's fault hook fails this operation (other writes of the
// program, such as settings, ask it too).
bool AdminFaultInjected(TAdminFileOp op, const QString& target);

// The bases the program works on. Every member of a base's group may
// replace any entry of it, so a path inside one of them is reached through
// the base's opened folders, never through a link planted there, and what
// the program makes or replaces in it gets the base's sharing. Places
// outside every base (a backup folder the administrator chose) are used as
// their paths say. A base once named stays guarded for the run.
void AdminGuardBase(const QString& base);
// Whether `path` lies inside a guarded base (the base folder itself is not).
bool AdminInGuardedBase(const QString& path);
// Gives the folder `folder` (made by this program) the sharing of the base
// `like`: its group, 2770 and its default access list.
bool AdminShareFolderLike(const QString& folder, const QString& like);
// Why the last operation failed: names the link met in a base, empty
// otherwise (for messages).
QString AdminLinkRefused();
// What stood in the way of the last operation: the link AdminLinkRefused
// names, or a folder at the name of a file it was to write; empty otherwise.
QString AdminEntryInWay();
// Says what `link`, met in a base, is (a link, or a file that is not a
// regular one) and that it is never followed nor opened.
QString AdminLinkMetText(const QString& link);
// Notes `link` as the link refused (empty: none), as after clean-up steps
// that clear it, or before an operation that must not name an older one.
void AdminNoteLinkRefused(const QString& link);
// Whether a link stands at the folder `folder` of a guarded base, or at a
// folder above it in the base; it is then noted (AdminLinkRefused).
bool AdminLinkOnTheWay(const QString& folder);

// The name SQLite is to open the database `file` by, through its folder
// opened without following a link (inside a guarded base, from the base's
// root at every level; elsewhere at the folder's own name), which `keep`
// holds open as long as the database is. Empty when a link stands in the
// way (named by AdminLinkRefused) or nothing is at the name (none named).
QString AdminDatabaseFile(const QString& file, std::vector<TBaseFolder>& keep);

// One folder level; true when it exists afterwards.
bool AdminMakeFolder(const QString& folder);
// Copies `from` to `to` and checks the copy byte for byte: the data go to a
// temporary name beside `to` first, so that `to` names either its old file
// or the whole copy, never a part. False (and `to` as it was) on any failure.
// `check`, when given, reads the copy whole (at the temporary name it is
// given) on a thread of its own while the copy is flushed and compared, and
// fails the copy when it says no. The steps report their progress
// (AdminProgress), so that a note over the window says how far they are,
// naming the file as `shownAs` says (its name when empty).
bool AdminCopyVerified(const QString& from, const QString& to,
                       const std::function<bool(const QString& copy)>& check = {}, const QString& shownAs = {});
// How a copy of a live database of a base ended.
enum class TDatabaseCopy { Copied, Failed, Unsound, BeingWritten };
// AdminCopyVerified of a live database of a base, made one state of the
// base, never one a commit tore nor one holding a write that was rolled back,
// without keeping its programs waiting: the copy is taken with no lock held,
// then always compared with the base and mended under SQLite's shared lock
// (as any program of the suite reads it) in holds of a few seconds, let go
// between them so that waiting saves commit; a commit between two holds
// starts the compare again with longer holds, within a bound well under the
// busy timeout. `check` reads the copy once it is one state of the base,
// with no lock held. Unsound: the copy was the base's very bytes and `check`
// said no, a verdict on the base itself. BeingWritten: another program held
// the base for longer than the busy timeout (AdminCopySourceHeld), or kept
// committing through every pass; nothing was copied.
TDatabaseCopy AdminCopyDatabase(const QString& from, const QString& to,
                                const std::function<bool(const QString& copy)>& check = {},
                                const QString& shownAs = {});
// Whether the last AdminCopyDatabase that said BeingWritten met a lock
// another program held without letting it go (rather than commits).
bool AdminCopySourceHeld();
// Tests: told before each piece (a megabyte or two) of a copy's source is
// read, with its offset: a test slows the source as a slow share would.
void SetAdminSourceReadHookForTesting(std::function<void(qint64 offset)> hook);
// Tests: the first and the longest hold of a live database by a copy, and
// the one long hold a compare that needs more may take, in milliseconds (0:
// the real ones, 3 s, 8 s and 14 s).
void SetAdminHoldStepForTesting(int milliseconds, int longestMilliseconds = 0, int wholeMilliseconds = 0);
// When the last AdminCopyDatabase said BeingWritten because commits kept
// coming while one compare of the copy needed longer than the longest hold
// a save may wait for (a source read slowly): about how long that compare
// needs, in milliseconds; 0 otherwise.
qint64 AdminCopyNeededMs();
// The longest a copy may hold a live database at once, in milliseconds.
int AdminCopyHoldBoundMs();
// The longest single hold of a live database by the copies since the last
// call, in milliseconds (tests, the bench).
qint64 AdminTakeLongestHold();
// The most passes of the compare under holds one copy of a live database
// took since the last call (1: no commit came between its holds; tests, the
// bench).
int AdminTakeMostPasses();
// The holds of a live database taken since the last call (tests).
int AdminTakeHolds();
// The waits for a hold given up since the last call because another program
// kept the base locked for the busy timeout (tests).
int AdminTakeHoldsRefused();
// The most pieces of the compare (a mebibyte each) one hold read since the
// last call (tests: a hold's bound in pieces read, whatever the machine's
// load makes each piece last).
int AdminTakeMostPiecesInAHold();
// Why the last AdminCopyVerified could not write its copy, in the language
// in use, with the folder it was writing in (a full disk said as such);
// empty when the system gave no reason (a link refused, a test's fault).
QString AdminCopyCause();
// `why`, then that cause on a line of its own when there is one.
QString AdminWithCopyCause(const QString& why);
bool AdminRename(const QString& from, const QString& to);
// True when the file is gone afterwards (also when it was never there).
bool AdminRemoveFile(const QString& path);
// An empty folder; true when it is gone afterwards.
bool AdminRemoveFolder(const QString& folder);
// A folder of plain files (a backup): its files, then itself. A link at its
// name is removed as a link; a link among its files goes as a link; nothing
// is ever followed.
bool AdminRemoveFilesFolder(const QString& folder);
// The whole file, replaced in one step.
bool AdminWriteFile(const QString& path, const QByteArray& content);
// Whole-file comparison.
bool AdminFilesEqual(const QString& a, const QString& b);
// The first `bytes` bytes of a file (fewer when it is shorter), reached as
// every file of the program is; empty when it cannot be read.
QByteArray AdminReadStart(const QString& path, int bytes);

// Whether two paths name one file or folder, however they are written
// (relative parts, links, letter case on a share that ignores it...).
bool AdminSameFile(const QString& a, const QString& b);

// A folder path without its final separator, with "/" separators.
QString AdminCleanFolder(const QString& folder);
// Whether `inner` is `outer` or lies below it, by path components.
bool AdminFolderWithin(const QString& inner, const QString& outer);

// Single-byte text files of CR LF lines (read tolerant of LF only).
QStringList AdminReadLines(const QString& path, bool* exists = nullptr);
bool AdminWriteLines(const QString& path, const QStringList& lines);

}  // namespace vocaris
