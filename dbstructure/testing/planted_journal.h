#pragma once
// For tests: what a pupil who may write every file of the base plants beside
// a database to make the next program act outside the base: a journal as
// SQLite leaves one when a commit over several databases is cut short, whose
// super-journal record names any file; and the private file of another
// account it aims at, to show afterwards that nothing touched it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QList>
#include <QString>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dbstructure/connection.h"
#include "dbstructure/testing/crafted_journal.h"

namespace vocaris::testing {

struct TOutsideFile {
  QString path;
  QByteArray content;
  struct stat st {};
  bool Unchanged() const {
    struct stat now {};
    QFile file(path);
    return ::lstat(QFile::encodeName(path).constData(), &now) == 0 && now.st_ino == st.st_ino &&
           now.st_uid == st.st_uid && now.st_gid == st.st_gid && now.st_mode == st.st_mode &&
           now.st_nlink == st.st_nlink && file.open(QIODevice::ReadOnly) && file.readAll() == content;
  }
};

// Another account's private file: 0600 in a 0700 folder, owned by a teacher
// where the test may give it away.
inline TOutsideFile PrivateFile(const QString& folder, const QString& name) {
  QDir().mkpath(folder);
  ::chmod(QFile::encodeName(folder).constData(), 0700);
  TOutsideFile outside{folder + "/" + name, "the teacher's own notes"};
  QDir().mkpath(QFileInfo(outside.path).path());
  QFile file(outside.path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(outside.content) == outside.content.size());
  file.close();
  ::chmod(QFile::encodeName(outside.path).constData(), 0600);
  if (::geteuid() == 0 && ::chown(QFile::encodeName(outside.path).constData(), 1234, 1234) != 0)
    ADD_FAILURE() << "cannot give the file away";
  ::lstat(QFile::encodeName(outside.path).constData(), &outside.st);
  return outside;
}

// The names by which a journal may aim at `path` from any working folder:
// the path itself, and a relative name that climbs to the root first.
inline QList<QByteArray> NamesReaching(const QString& path) {
  const QByteArray absolute = QFile::encodeName(path);
  return {absolute, QByteArray("../").repeated(40) + absolute.mid(1)};
}

// Plants at `database` + "-journal" a journal naming `named` as its
// super-journal, sized for the database as it is now.
inline void PlantJournalNaming(const QString& database, const QByteArray& named) {
  quint32 pages = 0, pageSize = 4096;
  {
    QSqlDatabase db = OpenVocarDatabase(database, "PlantedJournalProbe", OpenMode::ExistingOnly);
    QSqlQuery q(db);
    if (q.exec("PRAGMA page_count") && q.next()) pages = q.value(0).toUInt();
    if (q.exec("PRAGMA page_size") && q.next()) pageSize = q.value(0).toUInt();
  }
  CloseVocarDatabase("PlantedJournalProbe");
  ASSERT_GT(pages, 0u) << database.toStdString();
  QFile file(database + "-journal");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(CraftedJournal(named, pages, pageSize));
}

}  // namespace vocaris::testing
