#!/bin/sh
# Every program opens the databases of a shared base with OpenBaseDatabase,
# through the base's opened folder: SQLite resolves every link of a path it
# is given, so a path to a base's file may lead into another base. A file
# handed to SQLite by name (OpenVocarDatabase, a QSqlDatabase of its own,
# sqlite3_open, ATTACH) is allowed only in the connection layer itself and
# where the name is one of a folder the code opened (the structure update,
# root's synchronisation), in root's read-only check of a database file, in
# the shipped bases made at build time, and in tests, fuzz and benches.
# Prints the callers found elsewhere and fails.
cd "${1:-.}" || exit 2
found=$(grep -rnE 'OpenVocarDatabase\(|setDatabaseName\(|sqlite3_open|ATTACH DATABASE' --include='*.cpp' --include='*.h' . |
  grep -vE '^\./(build[^/]*|fuzz|bench)/' |
  grep -vE '/tests?/|/testing/|_test\.cpp:' |
  grep -vE '^\./dbstructure/connection\.(cpp|h):' |
  grep -vE '^\./(dbstructure/up_date\.cpp|dbstructure/base_swap\.cpp|admin/admin_sync\.cpp|setup/make_shipped_bases\.cpp):')
if [ -n "$found" ]; then
  echo "A base's database opened by its path; use OpenBaseDatabase (dbstructure/base_database.h):"
  echo "$found"
  exit 1
fi
