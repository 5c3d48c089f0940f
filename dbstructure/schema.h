#pragma once
// The structure of the suite's two databases: every table, field and index,
// in creation order, and the SQL that creates them.
//
// Field types keep the suite's own vocabulary; in the files they become SQLite
// declared types with the right affinity (texts stay texts, fixed-length byte
// fields are blobs of exactly their size). Index names are qualified by their
// table ("VocarUser.ByPrenom"), since two tables have indexes of the same name
// and SQLite names indexes per file.

#include <QString>
#include <QStringList>
#include <vector>

namespace vocaris {

enum class FieldType { String, SmallInt, Integer, Word, Boolean, Float, Date, Time, DateTime, Bytes, AutoInc, Blob, Memo };

struct FieldDef {
  const char* name;  // UTF-8, accents and blanks as stored
  FieldType type;
  int size;  // String and Bytes: the length; Memo: the size parameter
  bool required;
};

struct IndexDef {
  const char* name;
  QStringList fields;
  bool primary;
  bool unique;
  bool caseInsensitive;
};

struct TableDef {
  const char* name;
  std::vector<FieldDef> fields;
  std::vector<IndexDef> indexes;

  const FieldDef* Field(const QString& name) const;  // case-insensitive, or null
  QString Name() const { return QString::fromUtf8(name); }
};

enum class VocarDatabase { Main, Schema };

// Tables of Base.abs / SchemaBase.abs in creation order.
const std::vector<TableDef>& MainBaseTables();
const std::vector<TableDef>& SchemaBaseTables();
const std::vector<TableDef>& DatabaseTables(VocarDatabase which);

// The current structure version, recorded in the machine settings.
constexpr int kStructureVersion = 14;

// Width of the password field: it holds a salted hash, not the password.
constexpr int kPasswordFieldSize = 128;

QString QuoteIdentifier(const QString& name);
QString DeclaredType(const FieldDef& field);
// The name the index has in the file.
QString StoredIndexName(const TableDef& table, const IndexDef& index);
// CREATE TABLE then CREATE INDEX statements.
QStringList CreateStatements(const TableDef& table);

// Fixed-length byte fields always hold exactly their size: shorter values are
// padded with zero bytes, longer ones cut.
QByteArray FixedBytes(const QByteArray& value, int size);

// The case fold used for names that must be unique whatever their letter case
// (accented letters included), in the files and in the code.
QString FoldName(const QString& name);
constexpr const char* kNoCaseCollation = "VOCAR_NOCASE";

}  // namespace vocaris
