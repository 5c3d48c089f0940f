#pragma once
// Whole-file replacement that never leaves a short file behind: the new
// content goes to a temporary file beside the target, and the target is
// replaced only when every byte was written and flushed. On a full disk or any
// write error the old file stays as it was and the caller is told.
//
// The base folder is shared by every account of the suite's group, so any of
// them may plant a link or a FIFO where a program expects its file. The
// routines below never write, truncate or read through a link: a link standing
// at a file's name is replaced by the file (its target is never touched), and a
// file is read only when it is a regular file of bounded size.

#include <QByteArray>
#include <QString>
#include <optional>

class QSaveFile;

namespace vocaris {

// Writes `content` as the whole of `path`; false (and `path` untouched) when
// any write, the flush or the final rename failed. A link at `path` is
// replaced, never followed, and no link inside a shared folder (nor, for
// root, inside another account's folder) is followed on the way (see
// OpenFolderOfFile in platform/base_folder.h). In a folder
// shared with its group (set-group-id, group-writable: the base's folders)
// the file gets the base's sharing (platform/base_folder.h), whoever writes
// it. Elsewhere an existing file keeps its permission bits (never set-id or
// sticky bits, and always readable and writable by its owner), and a new
// one gets the mode a new file of the folder gets.
bool SaveFileWhole(const QString& path, const QByteArray& content);
// The same, the file (outside a shared folder) given exactly `mode`,
// whatever the creation mask and the file it replaces: for what root makes
// in the computer's own folders.
bool SaveFileWhole(const QString& path, const QByteArray& content, unsigned mode);

// The same in the open folder `folderFd`: `name` is a plain name there, the
// file given exactly `mode` (outside a shared folder).
bool SaveFileWholeAt(int folderFd, const QString& name, const QByteArray& content, unsigned mode);

// Opens the folder `path` (relative to the open folder `atFd`, or absolute
// or relative to the working folder with AT_FDCWD) when it is the running
// account's own: a real folder, no link at its name, owned by this account.
// Its group's and others' rights are taken off: no other account may change
// what is in it. -1 otherwise, errno ELOOP (a link), ENOTDIR, EPERM (another
// account's) or the open's own. The caller closes the descriptor.
int OpenOwnFolder(int atFd, const QString& path);

// Commits a QSaveFile the caller wrote to, after checking that its buffered
// bytes reach the disk; on failure the temporary file is dropped and false
// returned. (QSaveFile::commit alone ignores a failed final flush.) For the
// caller's own files (settings, exported files): QSaveFile follows links.
bool CommitSaveFile(QSaveFile& file);

// Gives `from` the name `to` in one step, replacing a file of that name:
// at every instant `to` names either the old file or the new one, whole.
// Both must be in the same folder (or at least on the same file system).
bool ReplaceFileAtomically(const QString& from, const QString& to);

// Why a file was not read.
enum class TReadRefusal { None, Missing, NotRegular, TooLarge, Unreadable };

// The whole of `path` when it is a regular file (not a link, a FIFO, a
// device or a folder) of at most `maxBytes`; nothing otherwise, with the
// reason in `why`. Never blocks on a FIFO and never reads more than
// `maxBytes` + 1 bytes, whatever the file claims.
std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxBytes, TReadRefusal* why = nullptr);

// Appends to `path` (made when missing, with the mode SaveFileWhole gives a
// new file, or at most `newMode` outside a shared folder), never through a
// link nor into anything but a regular file; in a folder shared with its
// group, and for root in another's folder (OthersMayChange), never into a
// file with more than one name (EMLINK).
bool AppendToRegularFile(const QString& path, const QByteArray& bytes, unsigned newMode = 0666);

// Makes `path` and the folders missing above it, each given exactly `mode`
// whatever the creation mask (folders already there keep theirs); true when
// `path` is a folder at the end. Walked as SaveFileWhole walks: no link is
// followed inside a shared folder, nor, for root, inside another's folder.
bool MakeFolders(const QString& path, unsigned mode = 0755);

// Makes an empty file at `path` when nothing is there, with the mode
// SaveFileWhole gives a new file; false when anything stands there.
bool CreateEmptyFile(const QString& path);

// Removes the entry `path` when it is not a folder (a link is removed, never
// followed), reaching it as SaveFileWhole does; true when nothing is left.
bool RemoveFileEntry(const QString& path);

// Writes every byte to an open descriptor, going on after interruptions;
// false (errno set) on a failed or empty write.
bool WriteAllBytes(int fd, const QByteArray& bytes);

// Whether `path` is a link (or anything but a regular file) where a regular
// file or nothing is expected.
bool IsPlantedEntry(const QString& path);

}  // namespace vocaris
