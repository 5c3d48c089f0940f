#!/bin/sh
# Every program opens the databases of a shared base with OpenBaseDatabase,
# through the base's opened folder: SQLite resolves every link of a path it
# is given, so a path to a base's file may lead into another base. A file
# handed to SQLite by name (OpenVocarDatabase, SqliteFileName, a QSqlDatabase
# of its own, sqlite3_open, ATTACH in any spelling) is allowed only in the
# connection layer itself, in the shipped bases made at build time, in tests,
# fuzz and benches, and where the name is one of a folder the code opened:
# the structure update, root's check of a database file, the settling of a
# base's journals before a copy, the check of a file's own copy and the full
# check of a backup's copy, whose every such
# line names the opened folder (FdPath), and root's synchronisation, the
# hold on a live database while it is copied and the administration's look
# at a base's table structure, whose names all come from AdminDatabaseFile.
# Prints the callers found elsewhere and fails.
cd "${1:-.}" || exit 2
found=$(grep -rniE 'OpenVocarDatabase\(|SqliteFileName\(|setDatabaseName\(|sqlite3_open|ATTACH( +DATABASE)? +[?'"'"'":]' \
    --include='*.cpp' --include='*.h' . |
  grep -vE '^\./(build[^/]*|fuzz|bench)/' |
  grep -vE '/tests?/|/testing/|_test\.cpp:' |
  grep -vE '^\./dbstructure/connection\.(cpp|h):' |
  grep -vE '^\./(admin/admin_sync\.cpp|setup/make_shipped_bases\.cpp):' |
  grep -vE '^\./admin/admin_files\.cpp:[0-9]+:.*OpenVocarDatabase\(name, ' |
  grep -vE '^\./admin/admin_main_window\.cpp:[0-9]+:.*setDatabaseName\(SqliteFileName\(file\)\)' |
  grep -vE '^\./dbstructure/(up_date|base_swap|base_database|base_names)\.cpp:[0-9]+:.*(FdPath\(|ATTACH DATABASE \? AS )' |
  grep -vE '^\./admin/admin_backup\.cpp:[0-9]+:.*SqliteFileName\(folder\.FdPath\(')
if [ -n "$found" ]; then
  echo "A base's database opened by its path; use OpenBaseDatabase (dbstructure/base_database.h):"
  echo "$found"
  exit 1
fi
