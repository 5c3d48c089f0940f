#pragma once
// The one way every program of the suite opens its database files: SQLite
// with a rollback journal (network shares do not support write-ahead logs), a
// busy timeout so that two computers writing at once wait for each other, and
// the case-insensitive collation of the unique names.

#include <QSqlDatabase>
#include <QString>

namespace vocaris {

enum class OpenMode { ExistingOnly, CreateIfMissing };

// Opens `file` as the named connection of the calling thread (replacing a
// connection of that name). Returns an invalid/closed database on failure;
// `error` receives the reason.
QSqlDatabase OpenVocarDatabase(const QString& file, const QString& connectionName, OpenMode mode,
                               QString* error = nullptr);
// The name to give SQLite for `file` (OpenVocarDatabase does it, and an
// ATTACH on its connections takes it too): a name through a folder the
// program opened (TBaseFolder::FdPath) is kept as it is, never resolved
// again by the folder's own name, and a link at the file's name is refused;
// any other name is returned unchanged.
QString SqliteFileName(const QString& file);
// Gives a connection opened otherwise the collation of the unique names
// (its indexes cannot be read, nor checked, without it).
bool RegisterNameCollation(QSqlDatabase& db);
// Opens the database `rel` ("Base/Base.abs", "ShemaBase/SchemaBase.abs") of
// the shared base whose root folder is `baseRoot`, the one way every program
// reaches a base database: the base's folders are opened without following a
// link at any level and the file is opened through the opened folder. The
// folder stays open as long as the connection; CloseVocarDatabase lets it go.
QSqlDatabase OpenBaseDatabase(const QString& baseRoot, const QString& rel, const QString& connectionName,
                              OpenMode mode, QString* error = nullptr);
// Closes and forgets a connection opened by OpenVocarDatabase or
// OpenBaseDatabase.
void CloseVocarDatabase(const QString& connectionName);

// Milliseconds a statement waits for another computer's write to finish.
constexpr int kBusyTimeoutMs = 10000;

}  // namespace vocaris
