/*
 * Builds test bases with plain SQL, so that a test can start from rows the store did not write
 * itself. One row builder quotes the names and binds the values; the curriculum and cycle helpers
 * shape their rows and pass them to it. The folder helpers come first in a test's order of calls,
 * since they create the tables that the rows go into.
 */
#pragma once
// For tests: rows of the curriculum base written as a curriculum editor
// would leave them.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <QDir>

#include "curriculum/curriculum_model.h"
#include "dbstructure/connection.h"
#include "dbstructure/schema.h"
#include "platform/registry.h"

namespace vocaris::testing {

// QVariantMap iterates in key order, so the names gathered here and the values bound later line up
// although they come from separate loops. Given Nom and Activite, the statement names Activite
// first and binds its value first. A failed insert is reported to the running test and also
// returned, so the caller can stop.
inline bool InsertRow(QSqlDatabase db, const QString& table, const QVariantMap& values) {
  QStringList names, marks;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    names << QuoteIdentifier(it.key());
    marks << QStringLiteral("?");
  }
  QSqlQuery q(db);
  q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(QuoteIdentifier(table), names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
  for (const QVariant& v : values) q.addBindValue(v);
  const bool ok = q.exec();
  EXPECT_TRUE(ok) << qPrintable(table) << ": " << qPrintable(q.lastError().text());
  return ok;
}

// A curriculum of the given entries; `users` enrolled (Locked when any).
inline bool InsertCurriculum(QSqlDatabase db, const QString& name, const QStringList& cadres,
                             const QStringList& users = {}, const QString& instruments = QString(),
                             const QString& comment = QString()) {
  // Writes the curriculum's own row and nothing else: the cycles named in cadres do not get this
  // curriculum in their Client lists.
  return InsertRow(db, QStringLiteral("ShemasDirector"),
                   {{QStringLiteral("Nom"), name},
                    {QStringLiteral("Count Cadre"), static_cast<int>(cadres.size())},
                    {QStringLiteral("Cadres"), JoinListLines(cadres)},
                    {QStringLiteral("Instrument"), instruments},
                    {QStringLiteral("Comment"), comment},
                    {QStringLiteral("Locked"), !users.isEmpty()},
                    {QStringLiteral("Users"), JoinListLines(users)}});
}

inline bool InsertCycle(QSqlDatabase db, const QString& table, const QString& name, QVariantMap values = {}) {
  // The name argument replaces a Nom already present in values.
  values.insert(QStringLiteral("Nom"), name);
  if (table == QLatin1String("ShemInton") && !values.contains(QStringLiteral("Activite")))
    values.insert(QStringLiteral("Activite"), 128);
  return InsertRow(db, table, values);
}

// A data folder with its three sub-folders and both bases with every table.
inline QString MakeTestBase(const QString& folder) {
  for (const char* sub : {"Base", "ShemaBase", "NetDir"}) QDir().mkpath(folder + "/" + sub);
  for (auto [file, which] : {std::pair{"/Base/Base.abs", VocarDatabase::Main},
                             std::pair{"/ShemaBase/SchemaBase.abs", VocarDatabase::Schema}}) {
    QSqlDatabase db = OpenVocarDatabase(folder + file, "TestBaseMaker", OpenMode::CreateIfMissing);
    for (const TableDef& t : DatabaseTables(which))
      for (const QString& sql : CreateStatements(t)) QSqlQuery(db).exec(sql);
    // The handle is dropped before the close because Qt complains when a connection is removed
    // while a QSqlDatabase still refers to it. Both bases use the same connection name in turn.
    db = QSqlDatabase();
    CloseVocarDatabase("TestBaseMaker");
  }
  return folder;
}

// MakeTestBase, recorded as this machine's base, as an installation records it.
inline bool RecordTestBase(const QString& folder) {
  // The base is made before the key is opened, so a false result still leaves the folder on disk.
  const QString base = MakeTestBase(folder);
  TRegistry reg(RegistryRoot::LocalMachine);
  if (!reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true)) return false;
  reg.WriteString("VocarBase", base);
  return true;
}

}  // namespace vocaris::testing
