#pragma once
// For tests: a database with one page overwritten, as a disk fault or a
// stray write leaves it.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include "dbstructure/base_swap.h"

namespace vocaris::testing {

// Overwrites the second page of the database `file` (the first that holds
// rows); SQLite then finds it damaged. Call it under ASSERT_NO_FATAL_FAILURE.
inline void DamageOnePage(const QString& file) {
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << file.toStdString();
  const QByteArray head = f.read(18);
  ASSERT_EQ(head.size(), 18) << file.toStdString();
  const int stored = uchar(head[16]) << 8 | uchar(head[17]);
  const int pageSize = stored == 1 ? 65536 : stored;
  ASSERT_GE(f.size(), 2 * pageSize) << file.toStdString();
  ASSERT_TRUE(f.seek(pageSize));
  ASSERT_EQ(f.write(QByteArray(pageSize, '\xa5')), pageSize);
  f.close();
  ASSERT_NE(CheckDatabaseFile(file, file.endsWith("SchemaBase.abs") ? VocarDatabase::Schema : VocarDatabase::Main),
            TDatabaseCheck::Sound);
}

}  // namespace vocaris::testing
