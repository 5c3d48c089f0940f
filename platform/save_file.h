#pragma once
// Whole-file replacement that never leaves a short file behind: the new
// content goes to a temporary file beside the target, and the target is
// replaced only when every byte was written and flushed. On a full disk or any
// write error the old file stays as it was and the caller is told.

#include <QByteArray>
#include <QString>

class QSaveFile;

namespace vocaris {

// Writes `content` as the whole of `path`; false (and `path` untouched) when
// any write, the flush or the final rename failed.
bool SaveFileWhole(const QString& path, const QByteArray& content);

// Commits a QSaveFile the caller wrote to, after checking that its buffered
// bytes reach the disk; on failure the temporary file is dropped and false
// returned. (QSaveFile::commit alone ignores a failed final flush.)
bool CommitSaveFile(QSaveFile& file);

// Gives `from` the name `to` in one step, replacing a file of that name:
// at every instant `to` names either the old file or the new one, whole.
// Both must be in the same folder (or at least on the same file system).
bool ReplaceFileAtomically(const QString& from, const QString& to);

}  // namespace vocaris
