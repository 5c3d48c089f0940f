#include "admin/admin_sync.h"

#include <QDateTime>
#include <algorithm>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <atomic>

#include "admin/admin_files.h"
#include "dbstructure/connection.h"
#include "dbstructure/passwords.h"
#include "dbstructure/schema.h"
#include "platform/dialogs.h"

namespace vocaris {

namespace {

// The four files on one connection: the destination's main database is the
// connection's own ("main"), the others are attached under these names.
constexpr const char* kSyncDestMain = "main";
constexpr const char* kSyncSourceMain = "srcm";
constexpr const char* kSyncDestSchema = "dsts";
constexpr const char* kSyncSourceSchema = "srcs";

std::atomic<int> g_syncConnectionCount{0};

QString SyncQ(const QString& name) { return QuoteIdentifier(name); }
QString SyncT(const QString& schema, const QString& table) { return schema + QLatin1Char('.') + SyncQ(table); }

QStringList SyncLines(const QString& text) {
  QString normal = text;
  normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QStringList lines = normal.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

QString SyncJoin(const QStringList& lines) { return lines.join(QLatin1String("\r\n")); }

// The cycle name and the module digit of a curriculum line "digit step % name".
QString SyncLineCycle(const QString& line) {
  const int at = line.indexOf(QLatin1Char('%'));
  return at < 0 ? QString() : line.mid(at + 1);
}

// Texts compare as texts, byte fields as bytes.
bool SyncSameValue(const QVariant& a, const QVariant& b) {
  if (a.typeId() == QMetaType::QByteArray || b.typeId() == QMetaType::QByteArray)
    return a.toByteArray() == b.toByteArray();
  return a.toString() == b.toString();
}

QDateTime SyncDate(const QVariant& value) {
  if (value.isNull()) return QDateTime();
  QDateTime at = value.toDateTime();
  if (!at.isValid()) at = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
  return at;
}

const TableDef* SyncTableDef(const QString& table) {
  for (const auto* tables : {&MainBaseTables(), &SchemaBaseTables()})
    for (const TableDef& def : *tables)
      if (def.Name() == table) return &def;
  return nullptr;
}

// Fields copied when a pupil is added to the destination, and when the
// destination's pupil takes the source's newer work.
const char* const kUserAppendFields[] = {
    "Prénom", "Last Session", "Last date", "Last score", "Instrument", "IntonParmValide", "JustavoParam",
    "Instrument Inter", "InterParmvalide", "SpanivoParam", "AutoSaveResult", "MeloInstrument", "MeloParmvalide",
    "CantaboParam", "Tuteur", "MidiParam", "MidiPvalide", "WorkParam", "WorkPvalide", "NoteSize", "NumBar",
    "AutoSaveWParam", "Tolerance", "MinLevelPat", "MaxLevelPat", "MinLevelSerie", "MaxLevelSerie", "IESelect",
    "PassWord", "MeloVoiceInstr", "Evolution", "Schema", "CurrentCycle", "IntonParm2Valide", "MeloParm2Valide",
    "TimeLimited", "TimeLimitation", "ASLSytem", "ASLVolume", "DateEnter"};
const char* const kUserUpdateFields[] = {
    "Last Session", "Last date", "Last score", "IntonParmValide", "JustavoParam", "InterParmvalide",
    "SpanivoParam", "AutoSaveResult", "MeloInstrument", "MeloParmvalide", "CantaboParam", "Tuteur", "MidiParam",
    "MidiPvalide", "WorkParam", "WorkPvalide", "NumBar", "AutoSaveWParam", "Tolerance", "MinLevelPat",
    "MaxLevelPat", "MinLevelSerie", "MaxLevelSerie", "IESelect", "PassWord", "MeloVoiceInstr", "Evolution",
    "Schema", "CurrentCycle", "IntonParm2Valide", "MeloParm2Valide", "TimeLimited", "TimeLimitation",
    "DateEnter"};

struct TSyncRow {
  qint64 rowid = 0;
  QSqlRecord record;
  QVariant Value(const char* field) const { return record.value(QString::fromUtf8(field)); }
  QString Text(const char* field) const { return Value(field).toString(); }
};

}  // namespace

int CycleTableCode(const QString& table) {
  if (table == QLatin1String("ShemInter")) return 1;
  if (table == QLatin1String("ShemInton")) return 2;
  if (table == QLatin1String("ShemMelo")) return 3;
  if (table == QLatin1String("ShemRythmo")) return 4;
  return 0;
}

QString CycleTableOfCode(int code) {
  switch (code) {
    case 1: return QStringLiteral("ShemInter");
    case 2: return QStringLiteral("ShemInton");
    case 3: return QStringLiteral("ShemMelo");
    case 4: return QStringLiteral("ShemRythmo");
  }
  return QString();
}

QString StripNameSuffix(const QString& name) {
  const int at = name.lastIndexOf(QLatin1Char('~'));
  return at < 0 ? name : name.left(at);
}

QString FreeName(const QString& name, const std::function<bool(const QString&)>& taken) {
  QString candidate = name;
  for (int k = 1; taken(candidate); ++k) {
    candidate = StripNameSuffix(candidate) + QLatin1Char('~') + QString::number(k);
    while (candidate.size() > 23) candidate.remove(15, 1);
  }
  return candidate;
}

QString MergedComment(const QString& source, const QString& destination) {
  QString s = source;
  QString d = destination;
  if (!d.isEmpty() && s.contains(d))
    s.remove(s.indexOf(d), d.size());
  else if (!s.isEmpty() && d.contains(s))
    d.remove(d.indexOf(s), s.size());
  if (s.startsWith(QLatin1String("\r\n"))) s.remove(0, 2);
  return d + QLatin1String("\r\n") + s;
}

admin::TDataModule1::TDataModule1()
    : connection_(QStringLiteral("AdminSynchronisation%1").arg(g_syncConnectionCount.fetch_add(1))) {}

admin::TDataModule1::~TDataModule1() { Close(); }

bool admin::TDataModule1::SidesShareAFile() const {
  const QStringList files = {MainBaseSource, SchemaBaseSource, MainBaseDestination, SchemaBaseDestination};
  for (int i = 0; i < files.size(); ++i)
    for (int j = i + 1; j < files.size(); ++j)
      if (AdminSameFile(files[i], files[j])) return true;
  return false;
}

bool admin::TDataModule1::Fail(const QString& why) {
  // A file in the way or a statement stopped says so beside SQLite's words.
  if (const QString refused = TakeBaseRefusal(); error_.isEmpty() && !refused.isEmpty())
    error_ = refused + QLatin1Char('\r') + why;
  if (error_.isEmpty()) error_ = why;
  return false;
}

bool admin::TDataModule1::Open() {
  error_.clear();
  QString why;
  folders_.clear();
  const auto reached = [this](const QString& file) {
    const QString name = AdminDatabaseFile(file, folders_);
    if (name.isEmpty())
      Fail(AdminLinkRefused().isEmpty() ? QStringLiteral("missing database file ") + file
                                        : AdminLinkMetText(AdminLinkRefused()));
    return name;
  };
  const QString destination = reached(MainBaseDestination);
  if (destination.isEmpty()) return false;
  db_ = OpenVocarDatabase(destination, connection_, OpenMode::ExistingOnly, &why);
  if (!db_.isOpen()) return Fail(why);
  // Whole tables are merged: bounded by steps, not by the seconds of a save.
  AllowLongStatements(db_);
  QSqlQuery q(db_);
  const std::pair<const char*, QString> attached[] = {{kSyncSourceMain, MainBaseSource},
                                                      {kSyncDestSchema, SchemaBaseDestination},
                                                      {kSyncSourceSchema, SchemaBaseSource}};
  for (const auto& [alias, file] : attached) {
    const QString name = reached(file);
    if (name.isEmpty()) return false;
    q.prepare(QStringLiteral("ATTACH DATABASE ? AS ") + QLatin1String(alias));
    q.addBindValue(SqliteFileName(name));
    if (!q.exec()) return Fail(q.lastError().text());
  }
  // The statements below run the bases' triggers and read their views: a
  // base that brings any of its own is not synchronised.
  for (const char* alias : {kSyncDestMain, kSyncSourceMain, kSyncDestSchema, kSyncSourceSchema})
    if (!HasOnlyOwnTriggersAndViews(db_, QLatin1String(alias), &why)) return Fail(why);
  // Rows added to the results land all over their pupil and tutor indexes:
  // a few megabytes of cache keep those pages between two added rows. No
  // more: each page the cache holds is fresh memory, allocated and faulted
  // in, for pages that the walks through the tables read only once. No
  // memory mapping either: both bases are written here, and on a network
  // share another computer may shorten a file under the mapping.
  for (const char* alias : {kSyncDestMain, kSyncSourceMain})
    if (!q.exec(QStringLiteral("PRAGMA %1.cache_size = -8192").arg(QLatin1String(alias)))) return Fail(q.lastError().text());
  return true;
}

void admin::TDataModule1::Close() {
  db_ = QSqlDatabase();
  CloseVocarDatabase(connection_);
  folders_.clear();
}

template <typename Work>
bool admin::TDataModule1::InTransaction(const QString& step, Work work) {
  QSqlQuery q(db_);
  if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) return Fail(step + QLatin1String(": ") + q.lastError().text());
  // Tests may stop the work before the step's commit, as a crash would.
  if (work() && !AdminFaultInjected(TAdminFileOp::Write, step) && q.exec(QStringLiteral("COMMIT"))) return true;
  Fail(q.lastError().text());
  error_ = step + QLatin1String(": ") + error_;
  q.exec(QStringLiteral("ROLLBACK"));
  return false;
}

QStringList admin::TDataModule1::Columns(const QString& schema, const QString& table) const {
  QStringList columns;
  QSqlQuery q(db_);
  if (!q.exec(QStringLiteral("PRAGMA %1.table_info(%2)").arg(schema, SyncQ(table)))) return columns;
  while (q.next()) columns << q.value(1).toString();
  return columns;
}

bool admin::TDataModule1::HasIndex(const QString& schema, const QString& index) const {
  QSqlQuery q(db_);
  q.prepare(QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type = 'index' AND name = ?").arg(schema));
  q.addBindValue(index);
  return q.exec() && q.next();
}

bool admin::TDataModule1::NameTaken(const QString& schema, const QString& table, const QString& field,
                             const QString& name) const {
  QSqlQuery q(db_);
  q.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? COLLATE %3 LIMIT 1")
                .arg(SyncT(schema, table), SyncQ(field), QLatin1String(kNoCaseCollation)));
  q.addBindValue(name);
  return q.exec() && q.next();
}

bool admin::TDataModule1::MergeTableRows(const QString& source, const QString& destination, const QString& table) {
  const QStringList sourceColumns = Columns(source, table);
  QStringList columns;
  for (const QString& column : Columns(destination, table))
    if (sourceColumns.contains(column)) columns << column;
  if (columns.isEmpty()) return true;  // a table one side does not have
  // A row of one side is found on the other by any of the table's unique
  // keys: the primary key exactly, a name key whatever its letter case.
  // A cycle's name is one whatever its letter case, as everywhere else in
  // the suite (the cycle pass has already told apart two cycles of one name).
  const bool cycleNames = CycleTableCode(table) != 0;
  QStringList matches;
  QString firstKeyIndex;  // the index of the first key, as the bases name it
  if (const TableDef* def = SyncTableDef(table)) {
    for (const IndexDef& index : def->indexes) {
      if (!index.unique) continue;
      QStringList terms;
      for (const QString& field : index.fields) {
        if (!columns.contains(field)) continue;
        QString term = QStringLiteral("o.%1 = r.%1").arg(SyncQ(field));
        if (index.caseInsensitive || (cycleNames && field == QLatin1String("Nom")))
          term += QLatin1String(" COLLATE ") + QLatin1String(kNoCaseCollation);
        terms << term;
      }
      if (terms.size() != index.fields.size()) continue;
      if (matches.isEmpty()) firstKeyIndex = StoredIndexName(*def, index);
      matches << terms.join(QLatin1String(" AND "));
    }
  }
  if (matches.isEmpty()) matches << QStringLiteral("o.%1 = r.%1").arg(SyncQ(columns.first()));
  const auto found = [&](const QString& other) {
    QStringList parts;
    for (const QString& match : matches)
      parts << QStringLiteral("EXISTS (SELECT 1 FROM %1 AS o WHERE %2)").arg(SyncT(other, table), match);
    return QLatin1Char('(') + parts.join(QLatin1String(" OR ")) + QLatin1Char(')');
  };
  QStringList quoted;
  for (const QString& column : columns) quoted << SyncQ(column);
  const QString list = quoted.join(QLatin1String(", "));
  QStringList fromR;
  for (const QString& column : columns) fromR << QLatin1String("r.") + SyncQ(column);
  const QString rList = fromR.join(QLatin1String(", "));
  // A source row the destination holds as it is, every united field equal.
  QStringList same = {matches.first()};
  for (const QString& column : columns) same << QStringLiteral("o.%1 IS r.%1").arg(SyncQ(column));
  const QString identical = QStringLiteral("EXISTS (SELECT 1 FROM %1 AS o WHERE %2)")
                                .arg(SyncT(destination, table), same.join(QLatin1String(" AND ")));
  QSqlQuery q(db_);
  // The destination gains the source's rows of new keys; then the source
  // becomes a copy of the destination (a key on both sides keeps the
  // destination's row on both): its rows that differ from the destination's
  // of the same key give way to them, the rows already equal stay as they are.
  if (matches.size() == 1 && !matches.first().contains(QLatin1String(" COLLATE "))) {
    // One exact key: a single walk of the source finds both its new rows and
    // its rows that differ.
    QStringList equal;
    for (const QString& column : columns) equal << QStringLiteral("o.%1 IS r.%1").arg(SyncQ(column));
    // Walked as stored, the source's rows come about in the key's order
    // (results are saved as they happen), and through the key's own index so
    // do the destination's. The planner may prefer another index on the same
    // fields (a pupil's results by date), which jumps about the destination
    // at every row and reads its pages again and again.
    QString keyIndex;
    if (!firstKeyIndex.isEmpty() && HasIndex(destination, firstKeyIndex))
      keyIndex = QLatin1String(" INDEXED BY ") + SyncQ(firstKeyIndex);
    const QString plan[] = {
        QStringLiteral("DROP TABLE IF EXISTS temp.vocar_sync_rows"),
        QStringLiteral("CREATE TEMP TABLE vocar_sync_rows AS SELECT r.rowid AS id, o.rowid IS NULL AS new "
                       "FROM %1 AS r LEFT JOIN %2 AS o%3 ON %4 WHERE o.rowid IS NULL OR NOT (%5)")
            .arg(SyncT(source, table), SyncT(destination, table), keyIndex, matches.first(),
                 equal.join(QLatin1String(" AND "))),
        QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 AS r WHERE r.rowid IN "
                       "(SELECT id FROM temp.vocar_sync_rows WHERE new)")
            .arg(SyncT(destination, table), list, rList, SyncT(source, table)),
        QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT id FROM temp.vocar_sync_rows WHERE NOT new)")
            .arg(SyncT(source, table)),
        QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 AS r WHERE NOT %5")
            .arg(SyncT(source, table), list, rList, SyncT(destination, table), found(source)),
        QStringLiteral("DROP TABLE temp.vocar_sync_rows")};
    for (const QString& sql : plan)
      if (!q.exec(sql)) return Fail(table + QLatin1String(": ") + q.lastError().text());
    return true;
  }
  const QString statements[] = {
      QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 AS r WHERE NOT %5")
          .arg(SyncT(destination, table), list, rList, SyncT(source, table), found(destination)),
      QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT r.rowid FROM %1 AS r WHERE %2 AND NOT %3)")
          .arg(SyncT(source, table), found(destination), identical),
      QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 AS r WHERE NOT %5")
          .arg(SyncT(source, table), list, rList, SyncT(destination, table), found(source))};
  for (const QString& sql : statements)
    if (!q.exec(sql)) return Fail(table + QLatin1String(": ") + q.lastError().text());
  return true;
}

bool admin::TDataModule1::MergeTableByName(const QString& schemaPair, const QString& table, bool cyclePass) {
  const bool curricula = schemaPair == QLatin1String("schema");
  const QString source = QLatin1String(curricula ? kSyncSourceSchema : kSyncSourceMain);
  const QString destination = QLatin1String(curricula ? kSyncDestSchema : kSyncDestMain);
  return InTransaction(table, [&] {
    if (cyclePass && !MergeSameNamedCycles(table)) return false;
    return MergeTableRows(source, destination, table);
  });
}

bool admin::TDataModule1::MergeSameNamedCycles(const QString& table) {
  const QString source = SyncT(QLatin1String(kSyncSourceSchema), table);
  const QString destination = SyncT(QLatin1String(kSyncDestSchema), table);
  QList<TSyncRow> rows;
  QSqlQuery q(db_);
  if (!q.exec(QStringLiteral("SELECT rowid AS _rowid, * FROM %1 ORDER BY rowid").arg(source)))
    return Fail(q.lastError().text());
  while (q.next()) rows.append({q.value(0).toLongLong(), q.record()});
  const QStringList destinationColumns = Columns(QLatin1String(kSyncDestSchema), table);
  for (const TSyncRow& row : rows) {
    QSqlQuery find(db_);
    find.prepare(QStringLiteral("SELECT rowid AS _rowid, * FROM %1 WHERE \"Nom\" = ? COLLATE %2 LIMIT 1")
                     .arg(destination, QLatin1String(kNoCaseCollation)));
    find.addBindValue(row.Text("Nom"));
    if (!find.exec()) return Fail(find.lastError().text());
    if (!find.next()) continue;
    const qint64 destinationRow = find.value(0).toLongLong();
    const QSqlRecord other = find.record();
    bool differ = false;
    for (int i = 2; i < row.record.count(); ++i) {  // after _rowid and Nom
      const QString field = row.record.fieldName(i);
      if (field == QLatin1String("Comment") || field == QLatin1String("Client") || !destinationColumns.contains(field))
        continue;
      if (!SyncSameValue(row.record.value(i), other.value(field))) differ = true;
    }
    if (differ) {
      if (!RenameSourceCycle(table, row.rowid, row.Text("Nom"), row.Text("Client"))) return false;
      continue;
    }
    const QString sourceComment = row.Text("Comment");
    const QString destinationComment = other.value(QStringLiteral("Comment")).toString();
    if (sourceComment == destinationComment) continue;
    QSqlQuery write(db_);
    write.prepare(QStringLiteral("UPDATE %1 SET \"Comment\" = ? WHERE rowid = ?").arg(destination));
    write.addBindValue(MergedComment(sourceComment, destinationComment));
    write.addBindValue(destinationRow);
    if (!write.exec()) return Fail(write.lastError().text());
  }
  return true;
}

bool admin::TDataModule1::RenameSourceCycle(const QString& table, qint64 rowid, const QString& oldName,
                                     const QString& client) {
  const QString newName = FreeName(oldName, [&](const QString& name) {
    return NameTaken(QLatin1String(kSyncDestSchema), table, QStringLiteral("Nom"), name) ||
           NameTaken(QLatin1String(kSyncSourceSchema), table, QStringLiteral("Nom"), name);
  });
  QSqlQuery q(db_);
  q.prepare(QStringLiteral("UPDATE %1 SET \"Nom\" = ? WHERE rowid = ?").arg(SyncT(QLatin1String(kSyncSourceSchema), table)));
  q.addBindValue(newName);
  q.addBindValue(rowid);
  if (!q.exec()) return Fail(q.lastError().text());
  const QChar digit = QChar(u'0' + CycleTableCode(table));
  for (const QString& curriculum : SyncLines(client)) {
    QSqlQuery find(db_);
    find.prepare(QStringLiteral("SELECT rowid, \"Cadres\" FROM %1 WHERE \"Nom\" = ? COLLATE %2")
                     .arg(SyncT(QLatin1String(kSyncSourceSchema), QStringLiteral("ShemasDirector")),
                          QLatin1String(kNoCaseCollation)));
    find.addBindValue(curriculum);
    if (!find.exec()) return Fail(find.lastError().text());
    if (!find.next()) continue;
    QStringList lines = SyncLines(find.value(1).toString());
    bool changed = false;
    for (QString& line : lines) {
      const int at = line.indexOf(QLatin1Char('%'));
      if (line.isEmpty() || line[0] != digit || at < 0 || line.mid(at + 1) != oldName) continue;
      line = line.left(at + 1) + newName;
      changed = true;
    }
    if (!changed) continue;
    QSqlQuery write(db_);
    write.prepare(QStringLiteral("UPDATE %1 SET \"Cadres\" = ? WHERE rowid = ?")
                      .arg(SyncT(QLatin1String(kSyncSourceSchema), QStringLiteral("ShemasDirector"))));
    write.addBindValue(SyncJoin(lines));
    write.addBindValue(find.value(0));
    if (!write.exec()) return Fail(write.lastError().text());
  }
  return true;
}

namespace {
// The cycle table a curriculum line names (a line not starting with a digit
// counts as digit 1); empty for a digit without a table.
QString SyncLineTable(const QString& line) {
  const int digit = !line.isEmpty() && line[0].isDigit() ? line[0].digitValue() : 1;
  return CycleTableOfCode(digit);
}
}  // namespace

bool admin::TDataModule1::EditCycleClients(const char* schema, const QString& line,
                                           const std::function<bool(QStringList&)>& edit) {
  const QString table = SyncLineTable(line);
  if (table.isEmpty()) return true;
  const QString cycles = SyncT(QLatin1String(schema), table);
  QSqlQuery q(db_);
  q.prepare(QStringLiteral("SELECT rowid, \"Client\" FROM %1 WHERE \"Nom\" = ? COLLATE %2")
                .arg(cycles, QLatin1String(kNoCaseCollation)));
  q.addBindValue(SyncLineCycle(line));
  if (!q.exec()) return Fail(q.lastError().text());
  if (!q.next()) return true;
  QStringList clients = SyncLines(q.value(1).toString());
  if (!edit(clients)) return true;
  QSqlQuery write(db_);
  write.prepare(QStringLiteral("UPDATE %1 SET \"Client\" = ? WHERE rowid = ?").arg(cycles));
  write.addBindValue(SyncJoin(clients));
  write.addBindValue(q.value(0));
  return write.exec() || Fail(write.lastError().text());
}

bool admin::TDataModule1::AddCurriculumToCycleClient(const QString& curriculum, const QString& line) {
  return EditCycleClients(kSyncDestSchema, line, [&curriculum](QStringList& clients) {
    if (clients.contains(curriculum)) return false;
    clients << curriculum;
    return true;
  });
}

bool admin::TDataModule1::RenameCurriculumInCycleClient(const QString& oldName, const QString& newName,
                                                        const QString& line) {
  return EditCycleClients(kSyncSourceSchema, line, [&](QStringList& clients) {
    const int at = clients.indexOf(oldName);
    if (at >= 0)
      clients[at] = newName;
    else
      clients << newName;
    return true;
  });
}

namespace {
// A curriculum's `Users` list changed by `change` (false: leave it).
template <typename Change>
bool SyncChangeUsers(QSqlDatabase& db, const QString& schema, const QString& curriculum, Change change,
                     QString& error) {
  const QString table = SyncT(schema, QStringLiteral("ShemasDirector"));
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT rowid, \"Users\" FROM %1 WHERE \"Nom\" = ? COLLATE %2")
                .arg(table, QLatin1String(kNoCaseCollation)));
  q.addBindValue(curriculum);
  if (!q.exec()) {
    error = q.lastError().text();
    return false;
  }
  if (!q.next()) return true;
  QStringList users = SyncLines(q.value(1).toString());
  if (!change(users)) return true;
  QSqlQuery write(db);
  write.prepare(QStringLiteral("UPDATE %1 SET \"Users\" = ? WHERE rowid = ?").arg(table));
  write.addBindValue(SyncJoin(users));
  write.addBindValue(q.value(0));
  if (write.exec()) return true;
  error = write.lastError().text();
  return false;
}
}  // namespace

bool admin::TDataModule1::RemoveUserFromCurriculum(const QString& user, const QString& curriculum, const QString& schema) {
  QString why;
  if (SyncChangeUsers(db_, schema, curriculum, [&](QStringList& users) { return users.removeOne(user); }, why))
    return true;
  return Fail(why);
}

bool admin::TDataModule1::AddUserToCurriculum(const QString& user, const QString& curriculum) {
  QString why;
  if (SyncChangeUsers(db_, QLatin1String(kSyncDestSchema), curriculum,
                      [&](QStringList& users) {
                        if (users.contains(user)) return false;
                        users << user;
                        return true;
                      },
                      why))
    return true;
  return Fail(why);
}

bool admin::TDataModule1::RenameUserInCurriculum(const QString& oldName, const QString& newName, const QString& curriculum) {
  QString why;
  if (SyncChangeUsers(db_, QLatin1String(kSyncSourceSchema), curriculum,
                      [&](QStringList& users) {
                        const int at = users.indexOf(oldName);
                        if (at < 0) return false;
                        users[at] = newName;
                        return true;
                      },
                      why))
    return true;
  return Fail(why);
}

bool admin::TDataModule1::MergeCurricula() {
  return InTransaction(QStringLiteral("ShemasDirector"), [&] {
    const QString source = SyncT(QLatin1String(kSyncSourceSchema), QStringLiteral("ShemasDirector"));
    const QString destination = SyncT(QLatin1String(kSyncDestSchema), QStringLiteral("ShemasDirector"));
    QList<TSyncRow> rows;
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("SELECT rowid AS _rowid, * FROM %1 ORDER BY rowid").arg(source)))
      return Fail(q.lastError().text());
    while (q.next()) rows.append({q.value(0).toLongLong(), q.record()});
    for (const TSyncRow& r : rows) {
      const QString oldName = r.Text("Nom");
      QString name = oldName;
      bool overwrite = false;
      qint64 destinationRow = -1;
      QSqlQuery find(db_);
      find.prepare(QStringLiteral("SELECT rowid, \"Cadres\", \"Locked\" FROM %1 WHERE \"Nom\" = ? COLLATE %2")
                       .arg(destination, QLatin1String(kNoCaseCollation)));
      find.addBindValue(oldName);
      if (!find.exec()) return Fail(find.lastError().text());
      if (find.next()) {
        if (r.Text("Cadres") == find.value(1).toString()) continue;
        destinationRow = find.value(0).toLongLong();
        bool rename = find.value(2).toBool();
        if (!rename) {
          const QString question =
              QStringLiteral("Un schéma directeur de même nom mais différent existe déjà dans la destination.\r\r"
                             "Nom du schéma : ") +
              name + QStringLiteral(
                         "\rLe schéma de destination n'étant pas verrouillé celui de la source peut le remplacer sans "
                         "risque, mais son contenu ne serait plus le même.\rSi vous ne choisissez pas de le "
                         "remplacer, le schéma de la Source sera renommé et ses utitisateurs éventuels seront "
                         "redirigés vers lui.\r\rVoulez-vous remplacer le schéma de Destination par celui de la "
                         "Source ?");
          rename = MessageDlg(question, DialogType::Warning, DialogButton::Yes | DialogButton::No) == mrNo;
        }
        if (rename) {
          name = FreeName(oldName, [&](const QString& candidate) {
            return NameTaken(QLatin1String(kSyncDestSchema), QStringLiteral("ShemasDirector"), QStringLiteral("Nom"), candidate) ||
                   NameTaken(QLatin1String(kSyncSourceSchema), QStringLiteral("ShemasDirector"), QStringLiteral("Nom"), candidate);
          });
          if (r.Value("Locked").toBool()) {
            for (const QString& user : SyncLines(r.Text("Users"))) {
              QSqlQuery pupil(db_);
              pupil.prepare(QStringLiteral("SELECT \"Code\", \"Schema\" FROM %1 WHERE \"Prénom\" = ? COLLATE %2")
                                .arg(SyncT(QLatin1String(kSyncSourceMain), QStringLiteral("VocarUser")),
                                     QLatin1String(kNoCaseCollation)));
              pupil.addBindValue(user);
              if (!pupil.exec()) return Fail(pupil.lastError().text());
              if (!pupil.next()) continue;
              if (pupil.value(1).toString() == oldName &&
                  !RemoveUserFromCurriculum(user, oldName, QLatin1String(kSyncDestSchema)))
                return false;
              QSqlQuery write(db_);
              write.prepare(QStringLiteral("UPDATE %1 SET \"Schema\" = ? WHERE \"Code\" = ?")
                                .arg(SyncT(QLatin1String(kSyncSourceMain), QStringLiteral("VocarUser"))));
              write.addBindValue(name);
              write.addBindValue(pupil.value(0));
              if (!write.exec()) return Fail(write.lastError().text());
            }
          }
        } else {
          overwrite = true;
        }
      }
      const QStringList fields = {QStringLiteral("Count Cadre"), QStringLiteral("Cadres"), QStringLiteral("Instrument"),
                                  QStringLiteral("Comment"), QStringLiteral("Users"), QStringLiteral("Locked")};
      QSqlQuery write(db_);
      if (overwrite) {
        QStringList sets = {QStringLiteral("\"Nom\" = ?")};
        for (const QString& field : fields) sets << SyncQ(field) + QLatin1String(" = ?");
        write.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(destination, sets.join(QLatin1String(", "))));
      } else {
        QStringList names = {QStringLiteral("\"Nom\"")};
        for (const QString& field : fields) names << SyncQ(field);
        write.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(destination, names.join(QLatin1String(", ")),
                               QStringList(names.size(), QStringLiteral("?")).join(QLatin1String(", "))));
      }
      write.addBindValue(name);
      for (const QString& field : fields) write.addBindValue(r.record.value(field));
      if (overwrite) write.addBindValue(destinationRow);
      if (!write.exec()) return Fail(write.lastError().text());
      if (r.Value("Count Cadre").toInt() == 0) continue;
      const QStringList cadres = SyncLines(r.Text("Cadres"));
      for (const QString& line : cadres)
        if (!AddCurriculumToCycleClient(name, line)) return false;
      if (overwrite) continue;
      if (name != oldName) {
        QSqlQuery rename(db_);
        rename.prepare(QStringLiteral("UPDATE %1 SET \"Nom\" = ? WHERE rowid = ?").arg(source));
        rename.addBindValue(name);
        rename.addBindValue(r.rowid);
        if (!rename.exec()) return Fail(rename.lastError().text());
      }
      for (const QString& line : cadres)
        if (!RenameCurriculumInCycleClient(oldName, name, line)) return false;
    }
    return true;
  });
}

int admin::TDataModule1::ResolveUserNameClash(qint64 sourceCode, const QString& name, const QVariant& sourceLast,
                                       const QVariant& destinationLast) {
  const QString consequence =
      SyncDate(sourceLast) >= SyncDate(destinationLast)
          ? QStringLiteral("l'utilisateur de la Destination sera remplacé par celui de la Source")
          : QStringLiteral("l'utilisateur de la Source sera remplacé par celui de la Destination");
  // Free in both bases: the source pupil takes the new name in A as well.
  const QString newName = FreeName(name, [&](const QString& candidate) {
    return NameTaken(QLatin1String(kSyncDestMain), QStringLiteral("VocarUser"), QStringLiteral("Prénom"), candidate) ||
           NameTaken(QLatin1String(kSyncSourceMain), QStringLiteral("VocarUser"), QStringLiteral("Prénom"), candidate);
  });
  const QString question =
      QStringLiteral("Les deux bases hébergent chacune un Utilisateur inscrit sous le même nom à deux dates "
                     "différentes : \rnom inscrit : ") +
      name + QStringLiteral("\r\rS'il ne s'agit pas de la même personne le nom de la Source sera modifié.\r\r") +
      QStringLiteral("Acceptez-vous de renommer ") + name + QStringLiteral(" en ") + newName + QStringLiteral(" ?\r\r") +
      QStringLiteral("Si vous réppondez par NON ") + consequence +
      QStringLiteral(" qui a pratiqué une Session Vocaris plus récemment\r\r");
  if (MessageDlg(question, DialogType::Warning, DialogButton::Yes | DialogButton::No) != mrYes) return 0;
  QSqlQuery q(db_);
  q.prepare(QStringLiteral("UPDATE %1 SET \"Prénom\" = ? WHERE \"Code\" = ?")
                .arg(SyncT(QLatin1String(kSyncSourceMain), QStringLiteral("VocarUser"))));
  q.addBindValue(newName);
  q.addBindValue(sourceCode);
  if (!q.exec()) return Fail(q.lastError().text()) ? 0 : -1;
  QSqlQuery schema(db_);
  schema.prepare(QStringLiteral("SELECT \"Schema\" FROM %1 WHERE \"Code\" = ?")
                     .arg(SyncT(QLatin1String(kSyncSourceMain), QStringLiteral("VocarUser"))));
  schema.addBindValue(sourceCode);
  if (!schema.exec()) return Fail(schema.lastError().text()) ? 0 : -1;
  if (schema.next() && !schema.value(0).toString().isEmpty() &&
      !RenameUserInCurriculum(name, newName, schema.value(0).toString()))
    return -1;
  return 1;
}

bool admin::TDataModule1::FollowRenamedUsers() {
  return InTransaction(QStringLiteral("VocarUser"), [&] {
    const QString source = SyncT(QLatin1String(kSyncSourceMain), QStringLiteral("VocarUser"));
    const QString destination = SyncT(QLatin1String(kSyncDestMain), QStringLiteral("VocarUser"));
    if (!Columns(QLatin1String(kSyncSourceMain), QStringLiteral("VocarUser")).contains(QStringLiteral("DateEnter")) ||
        !Columns(QLatin1String(kSyncDestMain), QStringLiteral("VocarUser")).contains(QStringLiteral("DateEnter")))
      return true;
    // Pairs of one enrolment whose names each side lacks, and whose history
    // shows one pupil: the source still has results of the old name, or a
    // session of the new name in the source is one of the old name's in the
    // destination (two pupils enrolled at the same moment stay two).
    const QString sourceResults = SyncT(QLatin1String(kSyncSourceMain), QStringLiteral("VocarData"));
    const QString destinationResults = SyncT(QLatin1String(kSyncDestMain), QStringLiteral("VocarData"));
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("SELECT s.\"Prénom\", d.\"Code\", d.\"Prénom\" FROM %1 AS s JOIN %2 AS d "
                               "ON d.\"DateEnter\" = s.\"DateEnter\" WHERE s.\"DateEnter\" IS NOT NULL "
                               "AND NOT EXISTS (SELECT 1 FROM %2 AS x WHERE x.\"Prénom\" = s.\"Prénom\" COLLATE %3) "
                               "AND NOT EXISTS (SELECT 1 FROM %1 AS y WHERE y.\"Prénom\" = d.\"Prénom\" COLLATE %3) "
                               "AND (EXISTS (SELECT 1 FROM %4 AS v WHERE v.\"Utilisateur\" = d.\"Prénom\") "
                               "OR EXISTS (SELECT 1 FROM %4 AS v JOIN %5 AS w ON w.\"DateS\" = v.\"DateS\" "
                               "AND w.\"TimeS\" = v.\"TimeS\" AND w.\"Utilisateur\" = d.\"Prénom\" "
                               "WHERE v.\"Utilisateur\" = s.\"Prénom\"))")
                    .arg(source, destination, QLatin1String(kNoCaseCollation), sourceResults, destinationResults)))
      return Fail(q.lastError().text());
    struct TRename {
      QString newName;
      qint64 code;
      QString oldName;
    };
    QList<TRename> pairs;
    while (q.next()) pairs.append({q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toString()});
    for (const TRename& r : pairs) {
      // Only a pairing without doubt: one pupil on each side.
      const auto sameNew = std::count_if(pairs.begin(), pairs.end(), [&](const TRename& o) { return o.newName == r.newName; });
      const auto sameOld = std::count_if(pairs.begin(), pairs.end(), [&](const TRename& o) { return o.code == r.code; });
      if (sameNew != 1 || sameOld != 1) continue;
      QSqlQuery write(db_);
      write.prepare(QStringLiteral("UPDATE %1 SET \"Prénom\" = ? WHERE \"Code\" = ?").arg(destination));
      write.addBindValue(r.newName);
      write.addBindValue(r.code);
      if (!write.exec()) return Fail(write.lastError().text());
      for (const char* schema : {kSyncSourceMain, kSyncDestMain}) {
        const QString results = SyncT(QLatin1String(schema), QStringLiteral("VocarData"));
        // A session already under the new name is the same session.
        QSqlQuery drop(db_), move(db_);
        drop.prepare(QStringLiteral("DELETE FROM %1 WHERE \"Utilisateur\" = ? AND EXISTS (SELECT 1 FROM %1 AS n "
                                    "WHERE n.\"Utilisateur\" = ? AND n.\"DateS\" = %1.\"DateS\" AND n.\"TimeS\" = %1.\"TimeS\")")
                         .arg(results));
        drop.addBindValue(r.oldName);
        drop.addBindValue(r.newName);
        move.prepare(QStringLiteral("UPDATE %1 SET \"Utilisateur\" = ? WHERE \"Utilisateur\" = ?").arg(results));
        move.addBindValue(r.newName);
        move.addBindValue(r.oldName);
        if (!drop.exec()) return Fail(drop.lastError().text());
        if (!move.exec()) return Fail(move.lastError().text());
      }
      QSqlQuery curricula(db_);
      const QString directors = SyncT(QLatin1String(kSyncDestSchema), QStringLiteral("ShemasDirector"));
      if (!curricula.exec(QStringLiteral("SELECT \"Nom\" FROM %1").arg(directors))) return Fail(curricula.lastError().text());
      QStringList names;
      while (curricula.next()) names << curricula.value(0).toString();
      QString why;
      for (const QString& curriculum : names)
        if (!SyncChangeUsers(db_, QLatin1String(kSyncDestSchema), curriculum,
                             [&](QStringList& users) {
                               const int at = users.indexOf(r.oldName);
                               if (at < 0) return false;
                               users[at] = r.newName;
                               return true;
                             },
                             why))
          return Fail(why);
    }
    return true;
  });
}

bool admin::TDataModule1::AppendNewUsers() {
  return InTransaction(QStringLiteral("VocarUser"), [&] {
    const QString source = SyncT(QLatin1String(kSyncSourceMain), QStringLiteral("VocarUser"));
    const QString destination = SyncT(QLatin1String(kSyncDestMain), QStringLiteral("VocarUser"));
    const QStringList sourceColumns = Columns(QLatin1String(kSyncSourceMain), QStringLiteral("VocarUser"));
    const QStringList destinationColumns = Columns(QLatin1String(kSyncDestMain), QStringLiteral("VocarUser"));
    const bool bothDated = sourceColumns.contains(QStringLiteral("DateEnter")) &&
                           destinationColumns.contains(QStringLiteral("DateEnter"));
    QStringList fields;
    for (const char* field : kUserAppendFields) {
      const QString name = QString::fromUtf8(field);
      if (sourceColumns.contains(name) && destinationColumns.contains(name)) fields << SyncQ(name);
    }
    QList<qint64> codes;
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("SELECT \"Code\" FROM %1 ORDER BY rowid").arg(source))) return Fail(q.lastError().text());
    while (q.next()) codes << q.value(0).toLongLong();
    // The two look-ups of every pupil, prepared once.
    QSqlQuery u(db_), d(db_);
    u.prepare(QStringLiteral("SELECT \"Prénom\", \"Last date\"%1 FROM %2 WHERE \"Code\" = ?")
                  .arg(bothDated ? QStringLiteral(", \"DateEnter\"") : QString(), source));
    d.prepare(QStringLiteral("SELECT \"Last date\"%1 FROM %2 WHERE \"Prénom\" = ? COLLATE %3")
                  .arg(bothDated ? QStringLiteral(", \"DateEnter\"") : QString(), destination,
                       QLatin1String(kNoCaseCollation)));
    for (const qint64 code : codes) {
      u.bindValue(0, code);
      if (!u.exec() || !u.next()) return Fail(u.lastError().text());
      const QString name = u.value(0).toString();
      d.bindValue(0, name);
      if (!d.exec()) return Fail(d.lastError().text());
      if (d.next()) {
        if (!bothDated || SyncSameValue(u.value(2), d.value(1))) continue;
        const int clash = ResolveUserNameClash(code, name, u.value(1), d.value(0));
        if (clash < 0) return false;
        if (clash == 0) continue;
      }
      QSqlQuery append(db_);
      append.prepare(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 WHERE \"Code\" = ?")
                         .arg(destination, fields.join(QLatin1String(", ")), source));
      append.addBindValue(code);
      if (!append.exec()) return Fail(append.lastError().text());
      QSqlQuery added(db_);
      added.prepare(QStringLiteral("SELECT \"Prénom\", \"Schema\", \"PassWord\" FROM %1 WHERE \"Code\" = ?").arg(source));
      added.addBindValue(code);
      if (!added.exec() || !added.next()) return Fail(added.lastError().text());
      if (const QString password = added.value(2).toString(); !password.isEmpty() && !IsPasswordHash(password)) {
        // A password left in the clear by an older base arrives hashed.
        QSqlQuery hash(db_);
        hash.prepare(QStringLiteral("UPDATE %1 SET \"PassWord\" = ? WHERE \"Prénom\" = ? COLLATE %2")
                         .arg(destination, QLatin1String(kNoCaseCollation)));
        hash.addBindValue(StoredPassword(password));
        hash.addBindValue(added.value(0));
        if (!hash.exec()) return Fail(hash.lastError().text());
      }
      if (!added.value(1).toString().isEmpty() && !AddUserToCurriculum(added.value(0).toString(), added.value(1).toString()))
        return false;
    }
    return true;
  });
}

bool admin::TDataModule1::UpdateNewerUsers() {
  return InTransaction(QStringLiteral("VocarUser"), [&] {
    const QString source = SyncT(QLatin1String(kSyncSourceMain), QStringLiteral("VocarUser"));
    const QString destination = SyncT(QLatin1String(kSyncDestMain), QStringLiteral("VocarUser"));
    const QStringList sourceColumns = Columns(QLatin1String(kSyncSourceMain), QStringLiteral("VocarUser"));
    const QStringList destinationColumns = Columns(QLatin1String(kSyncDestMain), QStringLiteral("VocarUser"));
    QStringList fields;
    for (const char* field : kUserUpdateFields) {
      const QString name = QString::fromUtf8(field);
      if (sourceColumns.contains(name) && destinationColumns.contains(name)) fields << name;
    }
    QStringList quoted;
    for (const QString& field : fields) quoted << SyncQ(field);
    QList<TSyncRow> rows;
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("SELECT \"Code\" AS _rowid, \"Prénom\", %1 FROM %2 ORDER BY rowid")
                    .arg(quoted.join(QLatin1String(", ")), source)))
      return Fail(q.lastError().text());
    while (q.next()) rows.append({q.value(0).toLongLong(), q.record()});
    QSqlQuery d(db_);
    d.prepare(QStringLiteral("SELECT \"Code\", \"Last date\" FROM %1 WHERE \"Prénom\" = ? COLLATE %2")
                  .arg(destination, QLatin1String(kNoCaseCollation)));
    for (const TSyncRow& u : rows) {
      d.bindValue(0, u.Text("Prénom"));
      if (!d.exec()) return Fail(d.lastError().text());
      if (!d.next()) continue;
      const QDateTime sourceLast = SyncDate(u.Value("Last date"));
      if (!sourceLast.isValid() || (SyncDate(d.value(1)).isValid() && sourceLast <= SyncDate(d.value(1)))) continue;
      QStringList sets;
      for (const QString& field : quoted) sets << field + QLatin1String(" = ?");
      QSqlQuery write(db_);
      write.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE \"Code\" = ?").arg(destination, sets.join(QLatin1String(", "))));
      for (const QString& field : fields) {
        const QVariant value = u.record.value(field);
        // A password left in the clear by an older base arrives hashed.
        if (field == QLatin1String("PassWord") && !value.toString().isEmpty())
          write.addBindValue(StoredPassword(value.toString()));
        else
          write.addBindValue(value);
      }
      write.addBindValue(d.value(0));
      if (!write.exec()) return Fail(write.lastError().text());
    }
    return true;
  });
}

bool admin::TDataModule1::SynchroniseBases() {
  if (SidesShareAFile()) return Fail(QStringLiteral("source and destination share a database file"));
  if (!Open()) {
    Close();
    return false;
  }
  bool ok = FollowRenamedUsers();
  for (const char* table : {"ShemInter", "ShemInton", "ShemMelo", "ShemRythmo"})
    ok = ok && MergeTableByName(QStringLiteral("schema"), QString::fromLatin1(table), true);
  ok = ok && MergeTableByName(QStringLiteral("schema"), QStringLiteral("InstrumentList"), false);
  for (const char* table : {"Categorie", "Pattern", "SerieRyt", "VocarData", "VocarTuteur"})
    ok = ok && MergeTableByName(QStringLiteral("main"), QString::fromLatin1(table), false);
  ok = ok && MergeCurricula() && AppendNewUsers() && UpdateNewerUsers();
  Close();
  return ok;
}

}  // namespace vocaris
