#pragma once
// For tests: a pupil who replaces the main database of a base, or its whole
// `Base` folder, by a link to the same entry of another base that holds
// rows; and every file of a folder with its bytes, to show that nothing was
// written through the link.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <gtest/gtest.h>
#include <unistd.h>

#include "dbstructure/connection.h"

namespace vocaris::testing {

enum class TLinkAt { DatabaseFile, BaseFolder };

struct TPlantedLinkCase {
  const char* name;
  TLinkAt at;
};

inline constexpr TPlantedLinkCase kPlantedLinks[] = {{"a link at Base/Base.abs", TLinkAt::DatabaseFile},
                                                     {"a link at Base", TLinkAt::BaseFolder}};

// <other>/Base/Base.abs: a copy of `base`'s, then `rows` run on it (the
// other base's own rows). Call it under ASSERT_NO_FATAL_FAILURE.
inline void MakeOtherBase(const QString& base, const QString& other, const QStringList& rows) {
  ASSERT_TRUE(QDir().mkpath(other + "/Base"));
  QFile::remove(other + "/Base/Base.abs");
  ASSERT_TRUE(QFile::copy(base + "/Base/Base.abs", other + "/Base/Base.abs"));
  {
    QSqlDatabase db = OpenVocarDatabase(other + "/Base/Base.abs", "OtherBaseMaker", OpenMode::ExistingOnly);
    ASSERT_TRUE(db.isOpen());
    QSqlQuery q(db);
    for (const QString& sql : rows) ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
  }
  CloseVocarDatabase("OtherBaseMaker");
}

// Puts the real entry aside and plants the link to the other base's entry;
// returns the path of the link, the entry a refusal must name.
inline QString PlantLink(const QString& base, const QString& other, TLinkAt at) {
  const QString entry = base + (at == TLinkAt::DatabaseFile ? "/Base/Base.abs" : "/Base");
  const QString target = other + (at == TLinkAt::DatabaseFile ? "/Base/Base.abs" : "/Base");
  EXPECT_TRUE(QFile::rename(entry, entry + ".real"));
  EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(entry).constData()), 0);
  return entry;
}

// Takes the link away and puts the real entry back.
inline void RemovePlantedLink(const QString& base, TLinkAt at) {
  const QString entry = base + (at == TLinkAt::DatabaseFile ? "/Base/Base.abs" : "/Base");
  EXPECT_EQ(::unlink(QFile::encodeName(entry).constData()), 0);
  EXPECT_TRUE(QFile::rename(entry + ".real", entry));
}

// Every file under `folder` (the names relative to it) with its bytes: a
// journal left behind shows as well as a changed page.
inline QMap<QString, QByteArray> FolderBytes(const QString& folder) {
  QMap<QString, QByteArray> files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    files.insert(QDir(folder).relativeFilePath(path), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?"));
  }
  return files;
}

}  // namespace vocaris::testing
