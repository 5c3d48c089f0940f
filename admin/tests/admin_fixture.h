#pragma once
// For the administration program's tests: two real bases (A and B) made by
// the structure library in the test's folder, B being this computer's local
// base, and small helpers to write and read their rows.

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <gtest/gtest.h>

#include "admin/admin_files.h"
#include "admin/admin_messages.h"
#include "dbstructure/connection.h"
#include "dbstructure/up_date.h"
#include "platform/registry.h"
#include "platform/testing/test_env.h"
#include "shell/base_dir.h"
#include "shell/base_session.h"

namespace vocaris::testing {

inline void SetLocalBase(const QString& folder) {
  TRegistry reg(RegistryRoot::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
  ASSERT_TRUE(reg.WriteString("VocarBase", folder));
}

// A base as an installation leaves it, in <test root>/<name>.
inline QString MakeFixtureBase(const QString& name) {
  const QString folder = TestRoot() + "/" + name;
  QDir().mkpath(folder + "/NetDir");
  SetLocalBase(folder);
  EXPECT_TRUE(InstallTables());
  return folder;
}

// Runs one statement with bound values on a database file.
inline bool Exec(const QString& file, const QString& sql, const QVariantList& values = {}) {
  bool ok = false;
  {
    QSqlDatabase db = OpenVocarDatabase(file, "admin_test_exec", OpenMode::ExistingOnly);
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values) q.addBindValue(v);
    ok = q.exec();
    if (!ok) ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
  }
  CloseVocarDatabase("admin_test_exec");
  return ok;
}

// Every row of a query, each as its values joined by "|".
inline QStringList Rows(const QString& file, const QString& sql, const QVariantList& values = {}) {
  QStringList rows;
  {
    QSqlDatabase db = OpenVocarDatabase(file, "admin_test_rows", OpenMode::ExistingOnly);
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
    while (q.next()) {
      QStringList cells;
      for (int i = 0; i < q.record().count(); ++i) cells << q.value(i).toString();
      rows << cells.join("|");
    }
  }
  CloseVocarDatabase("admin_test_rows");
  return rows;
}

inline QString MainOf(const QString& base) { return base + "/Base/Base.abs"; }
inline QString SchemaOf(const QString& base) { return base + "/ShemaBase/SchemaBase.abs"; }

// Marks a pair of databases (a main base and its curriculum base) with a
// tag, so that a test can tell which pair is in place: a tutor of the main
// base and an instrument of the curriculum base carry it.
inline void MarkPair(const QString& mainFile, const QString& schemaFile, const QString& tag) {
  ASSERT_TRUE(Exec(mainFile, "DELETE FROM VocarTuteur"));
  ASSERT_TRUE(Exec(mainFile, "INSERT INTO VocarTuteur (\"Prénom\", Code) VALUES (?, 1)", {tag}));
  ASSERT_TRUE(Exec(schemaFile, "DELETE FROM InstrumentList"));
  ASSERT_TRUE(Exec(schemaFile, "INSERT INTO InstrumentList (Nom, Name) VALUES (?, ?)", {tag, tag}));
}
inline void MarkBase(const QString& base, const QString& tag) { MarkPair(MainOf(base), SchemaOf(base), tag); }
// "<main tag>/<curriculum tag>" of a pair.
inline QString PairTags(const QString& mainFile, const QString& schemaFile) {
  return Rows(mainFile, "SELECT \"Prénom\" FROM VocarTuteur").join(",") + "/" +
         Rows(schemaFile, "SELECT Nom FROM InstrumentList").join(",");
}
inline QString BaseTags(const QString& base) { return PairTags(MainOf(base), SchemaOf(base)); }

// A program of the suite open on `base` from another computer, as long as
// the object lives; this computer is ADMINPC again afterwards.
inline std::unique_ptr<TBaseSession> SessionFromAnotherComputer(const char* computer, const QString& base) {
  qputenv("VOCARIS_COMPUTER_NAME", computer);
  ReadComputerName();
  auto session = std::make_unique<TBaseSession>("Vocaris", base);
  qputenv("VOCARIS_COMPUTER_NAME", "ADMINPC");
  ReadComputerName();
  return session;
}

// Two bases, A (source) and B (destination and local base); French texts;
// no injected fault left behind.
class TwoBases : public ::testing::Test {
protected:
  void SetUp() override {
    AdminLanguageSetting = 0;
    qputenv("VOCARIS_COMPUTER_NAME", "ADMINPC");
    ReadComputerName();
    a_ = MakeFixtureBase("A");
    b_ = MakeFixtureBase("B");
    Dialogs().Clear();
  }
  void TearDown() override {
    SetAdminFileFaultForTesting(nullptr);
    AdminLanguageSetting = 0;
    ClearComputerName();
  }
  QString a_, b_;
};

}  // namespace vocaris::testing
