/*
 * Checks that a fresh TUser is empty and that ReadRow fills its identity fields from a record
 * built in memory, with no database opened.
 */
#include <gtest/gtest.h>

#include <QSqlField>
#include <QSqlRecord>

#include "dbstructure/user.h"

namespace vocaris {
namespace {

// The "0A" put in CycleStates before ReadRow is a marker: a row read that cleared or refilled the
// list would fail the last check.
TEST(User, StartsAsNobodyAndTakesItsIdentityFromItsRow) {
  TUser user;
  EXPECT_EQ(user.Code, 0);
  EXPECT_FALSE(user.Evolution);
  EXPECT_TRUE(user.Cycles.isEmpty() && user.CycleIndexes.isEmpty() && user.CycleStates.isEmpty() &&
              user.CycleProgress.isEmpty());

  // Fields are appended first because setValue ignores a name the record doesn't hold.
  QSqlRecord row;
  for (const char* name : {"Code", "Prénom", "Schema", "Tuteur"}) row.append(QSqlField(QString::fromUtf8(name)));
  row.setValue("Code", 42);
  row.setValue(QString::fromUtf8("Prénom"), QString::fromUtf8("Élise"));
  row.setValue("Schema", "Solfège 1");
  row.setValue("Tuteur", "Mme Dupré");
  user.CycleStates << "0A";
  user.ReadRow(row);
  EXPECT_EQ(user.Code, 42);
  EXPECT_EQ(user.Name, QString::fromUtf8("Élise"));
  EXPECT_EQ(user.Schema, QString::fromUtf8("Solfège 1"));
  EXPECT_EQ(user.CycleStates, QStringList{"0A"});  // the login fills the cycles
}

}  // namespace
}  // namespace vocaris
