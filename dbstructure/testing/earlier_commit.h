#pragma once
// The state an earlier version of the suite left in two bases when its
// synchronisation was cut short: that version committed over both bases at
// once, from the destination's connection with the source attached, so the
// source's journals name a super-journal in the destination. The commit runs
// here to its end; the files of both bases are kept as they stood just
// before chosen writes of the source's databases, which is what a crash at
// that write leaves on disk, and are put back one state at a time.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include "dbstructure/connection.h"
#include "platform/base_folder.h"

namespace vocaris::testing {

// Every file of the two bases' database folders, by path.
using TBasesFiles = QMap<QString, QByteArray>;

inline TBasesFiles ReadBasesFiles(const QStringList& bases) {
  TBasesFiles files;
  for (const QString& base : bases)
    for (const char* folder : {"/Base", "/ShemaBase"}) {
      QDirIterator it(base + folder, QDir::Files | QDir::Hidden);
      while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly)) files.insert(file.fileName(), file.readAll());
      }
    }
  return files;
}

// Puts the bases' folders back as `files` had them: files it does not hold
// (journals made since) are removed.
inline void PutBackBasesFiles(const QStringList& bases, const TBasesFiles& files) {
  for (const QString& path : ReadBasesFiles(bases).keys())
    if (!files.contains(path)) QFile::remove(path);
  for (auto it = files.begin(); it != files.end(); ++it) {
    QFile file(it.key());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << it.key().toStdString();
    ASSERT_EQ(file.write(it.value()), it.value().size());
  }
}

// Runs `statements` in one transaction over the destination's databases
// ("main", "dschema") and the source's ("src", "sschema"), from the
// destination's connection with the source attached, as the earlier version
// committed its synchronisation.
inline void CommitAsTheEarlierVersion(const QString& source, const QString& destination,
                                      const QStringList& statements) {
  TEarlierVersionForTesting earlier;
  {
    QString why;
    QSqlDatabase db = OpenBaseDatabase(destination, "Base/Base.abs", "earlier_sync", OpenMode::ExistingOnly, &why);
    EXPECT_TRUE(db.isOpen()) << why.toStdString();
    QSqlQuery q(db);
    const struct {
      const char* schema;
      QString base, folder, file;
    } attached[] = {{"dschema", destination, "ShemaBase", "SchemaBase.abs"},
                    {"src", source, "Base", "Base.abs"},
                    {"sschema", source, "ShemaBase", "SchemaBase.abs"}};
    for (const auto& a : attached) {
      const TBaseFolder folder = TBaseFolder::Open(a.base).Sub(a.folder);
      q.prepare(QStringLiteral("ATTACH DATABASE ? AS %1").arg(QLatin1String(a.schema)));
      q.addBindValue(SqliteFileName(folder.FdPath(a.file)));
      EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    EXPECT_TRUE(q.exec("BEGIN"));
    for (const QString& statement : statements)
      EXPECT_TRUE(q.exec(statement)) << statement.toStdString() << ": " << q.lastError().text().toStdString();
    EXPECT_TRUE(q.exec("COMMIT")) << q.lastError().text().toStdString() << " " << TakeBaseRefusal().toStdString();
  }
  CloseVocarDatabase("earlier_sync");
}

// Runs `statements` as CommitAsTheEarlierVersion does, and returns the files of both bases as they stood before
// `spread` writes of the source's database files, the first and the last
// among them. The bases are left as they were.
inline QList<TBasesFiles> EarlierCommitCutShort(const QString& source, const QString& destination,
                                                 const QStringList& statements, int spread = 5) {
  const QStringList bases = {source, destination};
  const QStringList sourceFiles = {source + "/Base/Base.abs", source + "/ShemaBase/SchemaBase.abs"};
  // A first run counts the writes of the source's files; each next one, from
  // the same files, keeps the state before one of them.
  const TBasesFiles before = ReadBasesFiles(bases);
  QList<TBasesFiles> states;
  int writes = 0;
  // Runs the commit whole; with `keepAt`, keeps the files as they stand
  // before that write of the source's files.
  const auto run = [&](int keepAt) {
    writes = 0;
    SetBaseFileHookForTesting([&, keepAt](TBaseFileStep step, const char* file) {
      if (step != TBaseFileStep::Write || !sourceFiles.contains(QString::fromLocal8Bit(file))) return;
      if (++writes == keepAt) states << ReadBasesFiles(bases);
    });
    CommitAsTheEarlierVersion(source, destination, statements);
    SetBaseFileHookForTesting(nullptr);
  };
  run(0);
  const int total = writes;
  EXPECT_GT(total, 2) << "the commit writes several pages of the source";
  QList<int> points;
  for (int i = 0; i < spread; ++i)
    if (const int point = 1 + (total - 1) * i / (spread - 1); !points.contains(point)) points << point;
  for (int point : points) {
    PutBackBasesFiles(bases, before);
    run(point);
  }
  PutBackBasesFiles(bases, before);
  EXPECT_EQ(states.size(), points.size());
  return states;
}

// Runs `statements` as EarlierCommitCutShort does, and returns the files of
// both bases as they stood before each removal of a journal that follows the
// removal of the commit's super-journal (its commit point): what a crash
// between the commit point and the end of the commit leaves. The bases are
// left as they were.
inline QList<TBasesFiles> EarlierCommitCutAfterItsCommitPoint(const QString& source, const QString& destination,
                                                               const QStringList& statements) {
  const QStringList bases = {source, destination};
  const TBasesFiles before = ReadBasesFiles(bases);
  QList<TBasesFiles> states;
  bool committed = false;
  SetBaseFileHookForTesting([&](TBaseFileStep step, const char* file) {
    if (step != TBaseFileStep::Delete) return;
    const QString name = QString::fromLocal8Bit(file);
    if (name.contains("-mj"))
      committed = true;
    else if (committed && name.endsWith("-journal"))
      states << ReadBasesFiles(bases);
  });
  CommitAsTheEarlierVersion(source, destination, statements);
  SetBaseFileHookForTesting(nullptr);
  PutBackBasesFiles(bases, before);
  EXPECT_EQ(states.size(), 4) << "the journals of the four databases, removed one by one";
  return states;
}

}  // namespace vocaris::testing
