#pragma once
// For tests: a real base in the test's folder, as an installation leaves it,
// and this process playing the computer "PC1" on it; the same base made
// ready for the whole program, with pupils; and probes of what it holds.

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariantList>
#include <gtest/gtest.h>
#include <memory>

#include "dbstructure/schema.h"
#include "dbstructure/up_date.h"
#include "platform/registry.h"
#include "platform/testing/test_env.h"
#include "shell/base_dir.h"
#include "shell/data_module.h"
#include "shell/login_rules.h"

namespace vocaris::testing {

// Returns the base folder; lock waits are kept short.
inline QString MakeInstalledBase() {
  const QString base = TestBaseFolder();
  TRegistry reg(RegistryRoot::LocalMachine);
  EXPECT_TRUE(reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
  reg.WriteString("VocarBase", base);
  EXPECT_TRUE(InstallTables());
  QDir().mkpath(base + "/NetDir");  // the installation makes the lock folder
  qputenv("VOCARIS_COMPUTER_NAME", "PC1");
  ReadComputerName();
  SetLockWaitLimitMs(200);
  return base;
}

// The structure version the machine settings say is installed ("VocarInst").
inline void SetStructureVersion(int version) {
  TRegistry reg(RegistryRoot::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
  reg.WriteInteger("VocarInst", version);
}

// An installed base at the structure this program needs, with the test's
// folder as the working folder and these pupils, without passwords. Call it
// under ASSERT_NO_FATAL_FAILURE.
inline void MakeProgramBase(const QStringList& pupils) {
  QDir::setCurrent(TestRoot());
  MakeInstalledBase();
  ASSERT_NO_FATAL_FAILURE(SetStructureVersion(kStructureVersion));
  TDataModule1 seed;
  for (const QString& name : pupils)
    ASSERT_EQ(CreateUser(seed, name, QString()), TCreateUserResult::Created) << name.toStdString();
}

// The content of a lock file in the base's NetDir; empty when there is none.
inline QByteArray LockFileBytes(const QString& file) {
  QFile f(TestBaseFolder() + "/NetDir/" + file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The first row a query finds in the base, through a data module of its own;
// empty when there is none.
inline QVariantList Row(const QString& sql) {
  TDataModule1 module;
  QSqlQuery q(module.Base());
  QVariantList values;
  if (q.exec(sql) && q.next())
    for (int i = 0; i < q.record().count(); ++i) values << q.value(i);
  return values;
}

// The first value of that row as a number; -1 when there is no row.
inline int Count(const QString& sql) {
  const QVariantList row = Row(sql);
  return row.isEmpty() ? -1 : row[0].toInt();
}

// A real base with a data module open on it, and no dialog script left over.
class TBaseWithModule : public ::testing::Test {
protected:
  void SetUp() override {
    base_ = MakeInstalledBase();
    module_ = std::make_unique<TDataModule1>();
    Dialogs().Clear();
  }
  void TearDown() override {
    module_.reset();
    ClearComputerName();
  }
  QString base_;
  std::unique_ptr<TDataModule1> module_;
};

}  // namespace vocaris::testing
