/*
 * Copies one database row into the pupil's record, reading columns by name and narrowing the code
 * to 16 bits.
 */
#include "dbstructure/user.h"

#include <QSqlRecord>
#include <QVariant>

namespace vocaris {

void TUser::ReadRow(const QSqlRecord& row) {
  Name = row.value(QStringLiteral("Prénom")).toString();
  Code = static_cast<uint16_t>(row.value(QStringLiteral("Code")).toUInt());
  Schema = row.value(QStringLiteral("Schema")).toString();
}

}  // namespace vocaris
