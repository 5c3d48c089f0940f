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
#include "dbstructure/held_base.h"
#include "dbstructure/passwords.h"
#include "dbstructure/schema.h"
#include "platform/dialogs.h"

namespace vocaris {

namespace {

// The four files on each connection: its own database ("main") is the
// destination's main database on one, the source's on the other; the others
// are attached under these names.
constexpr const char* kSyncDestMain = "dstm";
constexpr const char* kSyncSourceMain = "srcm";
constexpr const char* kSyncDestSchema = "dsts";
constexpr const char* kSyncSourceSchema = "srcs";
// A statement that writes nothing but takes its database for writing: the
// commit's databases are taken before anything else is read, so that waiting
// for another program's save never ends in a refusal.
const char* TableToTake(bool main) { return main ? "VocarUser" : "ShemasDirector"; }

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
  bool heldInDestination = false;
  if (!d.isEmpty() && s.contains(d)) {
    s.remove(s.indexOf(d), d.size());
  } else if (!s.isEmpty() && d.contains(s)) {
    d.remove(d.indexOf(s), s.size());
    heldInDestination = true;
  }
  if (s.startsWith(QLatin1String("\r\n"))) s.remove(0, 2);
  // A comment merged before (the destination's, then a line break, then the
  // source's) comes out as it was, not with an empty line inside.
  if (heldInDestination && d.endsWith(QLatin1String("\r\n"))) return d + s;
  return d + QLatin1String("\r\n") + s;
}

QString FreeOrEarlierName(const QString& name, const std::function<bool(const QString&)>& inDestination,
                          const std::function<bool(const QString&)>& inSource,
                          const std::function<bool(const QString&)>& sameThere) {
  return FreeName(name, [&](const QString& candidate) {
    if (inSource(candidate)) return true;
    return inDestination(candidate) && !sameThere(candidate);
  });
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

QString admin::TDataModule1::Dm() const {
  return side_ == TSide::Destination ? QStringLiteral("main") : QLatin1String(kSyncDestMain);
}
QString admin::TDataModule1::Sm() const {
  return side_ == TSide::Source ? QStringLiteral("main") : QLatin1String(kSyncSourceMain);
}
QString admin::TDataModule1::Ds() const { return QLatin1String(kSyncDestSchema); }
QString admin::TDataModule1::Ss() const { return QLatin1String(kSyncSourceSchema); }

bool admin::TDataModule1::Attach(QSqlDatabase& db, const char* alias, const QString& file) {
  const QString name = AdminDatabaseFile(file, folders_);
  if (name.isEmpty())
    return Fail(AdminLinkRefused().isEmpty() ? QStringLiteral("missing database file ") + file
                                             : AdminLinkMetText(AdminLinkRefused()));
  QSqlQuery q(db);
  q.prepare(QStringLiteral("ATTACH DATABASE ? AS ") + QLatin1String(alias));
  q.addBindValue(SqliteFileName(name));
  return q.exec() || Fail(q.lastError().text());
}

bool admin::TDataModule1::Open() {
  error_.clear();
  folders_.clear();
  const struct {
    TSide side;
    QSqlDatabase* db;
    const QString* own;
    std::pair<const char*, const QString*> attached[3];
  } connections[] = {
      {TSide::Destination, &destination_, &MainBaseDestination,
       {{kSyncSourceMain, &MainBaseSource}, {kSyncDestSchema, &SchemaBaseDestination}, {kSyncSourceSchema, &SchemaBaseSource}}},
      {TSide::Source, &source_, &MainBaseSource,
       {{kSyncDestMain, &MainBaseDestination}, {kSyncDestSchema, &SchemaBaseDestination}, {kSyncSourceSchema, &SchemaBaseSource}}},
  };
  for (const auto& connection : connections) {
    const QString own = AdminDatabaseFile(*connection.own, folders_);
    if (own.isEmpty())
      return Fail(AdminLinkRefused().isEmpty() ? QStringLiteral("missing database file ") + *connection.own
                                               : AdminLinkMetText(AdminLinkRefused()));
    QString why;
    const QString name = connection_ + (connection.side == TSide::Source ? QStringLiteral("A") : QStringLiteral("B"));
    *connection.db = OpenVocarDatabase(own, name, OpenMode::ExistingOnly, &why);
    if (!connection.db->isOpen()) return Fail(why);
    // Whole tables are merged: bounded by steps, not by the seconds of a save.
    AllowLongStatements(*connection.db);
    for (const auto& [alias, file] : connection.attached)
      if (!Attach(*connection.db, alias, *file)) return false;
    // Rows added to the results land all over their pupil and tutor indexes:
    // a few megabytes of cache keep those pages between two added rows. No
    // more: each page the cache holds is fresh memory, allocated and faulted
    // in, for pages that the walks through the tables read only once. No
    // memory mapping either: both bases are written here, and on a network
    // share another computer may shorten a file under the mapping.
    QSqlQuery q(*connection.db);
    if (!q.exec(QStringLiteral("PRAGMA main.cache_size = -8192"))) return Fail(q.lastError().text());
  }
  // The statements below run the bases' triggers and read their views: a
  // base that brings any of its own is not synchronised.
  side_ = TSide::Destination;
  QString why;
  for (const QString& alias : {Dm(), Sm(), Ds(), Ss()})
    if (!HasOnlyOwnTriggersAndViews(Db(), alias, &why)) return Fail(why);
  return true;
}

void admin::TDataModule1::Close() {
  source_ = QSqlDatabase();
  destination_ = QSqlDatabase();
  CloseVocarDatabase(connection_ + QStringLiteral("A"));
  CloseVocarDatabase(connection_ + QStringLiteral("B"));
  folders_.clear();
}

template <typename Work>
bool admin::TDataModule1::InBase(TSide side, int writes, const QString& step, Work work) {
  side_ = side;
  QStringList taken;
  if (writes & kMain) taken << (side == TSide::Source ? Sm() : Dm());
  if (writes & kSchema) taken << (side == TSide::Source ? Ss() : Ds());
  QSqlQuery q(Db());
  const auto changes = [](QSqlQuery& query) {
    return query.exec(QStringLiteral("SELECT total_changes()")) && query.next() ? query.value(0).toLongLong() : -1;
  };
  const qint64 before = changes(q);
  if (!q.exec(QStringLiteral("BEGIN"))) return Fail(step + QLatin1String(": ") + q.lastError().text());
  bool ok = true;
  for (int i = 0; ok && i < taken.size(); ++i)
    ok = q.exec(QStringLiteral("DELETE FROM %1 WHERE 0")
                    .arg(SyncT(taken[i], QLatin1String(TableToTake(taken[i] == Dm() || taken[i] == Sm())))));
  if (!ok) Fail(q.lastError().text());
  ok = ok && work();
  // Never a commit over both bases, whatever a step was given to write.
  if (ok) {
    for (const QString& writing : SchemasBeingWritten(Db()))
      if (!taken.contains(writing) && writing != QLatin1String("temp")) {
        ok = Fail(QStringLiteral("a commit was to write %1 beside %2").arg(writing, taken.join(QLatin1String(", "))));
        break;
      }
  }
  // Tests may stop the work before the commit, as a crash would. A commit
  // that changes nothing is not made (two databases taken would still write
  // a super-journal).
  if (ok && !AdminFaultInjected(TAdminFileOp::Write, step) &&
      q.exec(changes(q) == before ? QStringLiteral("ROLLBACK") : QStringLiteral("COMMIT")))
    return true;
  if (ok) Fail(q.lastError().text());
  error_ = step + QLatin1String(": ") + error_;
  q.exec(QStringLiteral("ROLLBACK"));
  return false;
}

QStringList admin::TDataModule1::Columns(const QString& schema, const QString& table) const {
  QStringList columns;
  QSqlQuery q(Db());
  if (!q.exec(QStringLiteral("PRAGMA %1.table_info(%2)").arg(schema, SyncQ(table)))) return columns;
  while (q.next()) columns << q.value(1).toString();
  return columns;
}

bool admin::TDataModule1::HasIndex(const QString& schema, const QString& index) const {
  QSqlQuery q(Db());
  q.prepare(QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type = 'index' AND name = ?").arg(schema));
  q.addBindValue(index);
  return q.exec() && q.next();
}

bool admin::TDataModule1::NameTaken(const QString& schema, const QString& table, const QString& field,
                             const QString& name) const {
  QSqlQuery q(Db());
  q.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? COLLATE %3 LIMIT 1")
                .arg(SyncT(schema, table), SyncQ(field), QLatin1String(kNoCaseCollation)));
  q.addBindValue(name);
  return q.exec() && q.next();
}

bool admin::TDataModule1::MergeTableRows(const QString& source, const QString& destination, const QString& table,
                                         TPart part, TDifferingRows& differing) {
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
  QStringList firstKeyFields;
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
      if (matches.isEmpty()) {
        firstKeyIndex = StoredIndexName(*def, index);
        firstKeyFields = index.fields;
      }
      matches << terms.join(QLatin1String(" AND "));
    }
  }
  if (matches.isEmpty()) {
    matches << QStringLiteral("o.%1 = r.%1").arg(SyncQ(columns.first()));
    firstKeyFields = QStringList{columns.first()};
  }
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
  QSqlQuery q(Db());
  const auto run = [&](const QString& sql) {
    return q.exec(sql) || Fail(table + QLatin1String(": ") + q.lastError().text());
  };
  // The destination gains the source's rows of new keys (one commit); then
  // the source becomes a copy of the destination (another): a key on both
  // sides keeps the destination's row on both, so the source's rows that
  // differ from the destination's of the same key give way to them, the rows
  // already equal stay as they are.
  const bool oneExactKey = matches.size() == 1 && !matches.first().contains(QLatin1String(" COLLATE "));
  if (part == TPart::Destination) {
    if (!oneExactKey)
      return run(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 AS r WHERE NOT %5")
                     .arg(SyncT(destination, table), list, rList, SyncT(source, table), found(destination)));
    // One exact key: a single walk of the source finds both its new rows,
    // added here, and its rows that differ, handed to the source's part, so
    // that the table is walked once however many commits the step makes.
    // The key's own fields are equal by the join: only the others are
    // compared, for each of the rows both sides hold.
    QStringList equal;
    for (const QString& column : columns)
      if (!firstKeyFields.contains(column)) equal << QStringLiteral("o.%1 IS r.%1").arg(SyncQ(column));
    if (equal.isEmpty()) equal << QStringLiteral("1");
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
            .arg(SyncT(destination, table), list, rList, SyncT(source, table))};
    for (const QString& sql : plan)
      if (!run(sql)) return false;
    differing.rows.clear();
    if (!run(QStringLiteral("SELECT id FROM temp.vocar_sync_rows WHERE NOT new"))) return false;
    while (q.next()) differing.rows << q.value(0).toLongLong();
    q.finish();
    differing.walked = true;
    return run(QStringLiteral("DROP TABLE temp.vocar_sync_rows"));
  }
  // The source's part. After a walk, only the rows it found differing are
  // looked at; each is taken out only when the destination still holds its
  // key with other values, whatever another program saved between the two
  // commits.
  QString among;
  if (differing.walked && !differing.rows.isEmpty()) {
    if (!run(QStringLiteral("DROP TABLE IF EXISTS temp.vocar_sync_rows")) ||
        !run(QStringLiteral("CREATE TEMP TABLE vocar_sync_rows (id INTEGER PRIMARY KEY)")))
      return false;
    QSqlQuery add(Db());
    add.prepare(QStringLiteral("INSERT OR IGNORE INTO temp.vocar_sync_rows (id) VALUES (?)"));
    for (const qint64 row : differing.rows) {
      add.bindValue(0, row);
      if (!add.exec()) return Fail(table + QLatin1String(": ") + add.lastError().text());
    }
    among = QStringLiteral("r.rowid IN (SELECT id FROM temp.vocar_sync_rows) AND ");
  }
  if (!differing.walked || !among.isEmpty()) {
    if (!run(QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT r.rowid FROM %1 AS r WHERE %2%3 AND NOT %4)")
                 .arg(SyncT(source, table), among, found(destination), identical)))
      return false;
    if (!among.isEmpty() && !run(QStringLiteral("DROP TABLE temp.vocar_sync_rows"))) return false;
  }
  return run(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 AS r WHERE NOT %5")
                 .arg(SyncT(source, table), list, rList, SyncT(destination, table), found(source)));
}

bool admin::TDataModule1::MergeTableByName(const QString& schemaPair, const QString& table, bool cyclePass) {
  const bool curricula = schemaPair == QLatin1String("schema");
  const int writes = curricula ? kSchema : kMain;
  TDifferingRows differing;  // found by the destination's part for the source's
  const auto merge = [&](TPart part) {
    return MergeTableRows(curricula ? Ss() : Sm(), curricula ? Ds() : Dm(), table, part, differing);
  };
  // The source's same-named cycles first: renamed, or given the merged
  // comment, so that a run cut short after this commit finds them so.
  QList<QPair<qint64, QString>> comments;  // the destination's rows and their merged comments
  if (cyclePass &&
      !InBase(TSide::Source, kSchema, table, [&] { return MergeSameNamedCycles(table, comments); }))
    return false;
  return InBase(TSide::Destination, writes, table,
                [&] {
                  for (const auto& [row, comment] : comments) {
                    QSqlQuery write(Db());
                    write.prepare(QStringLiteral("UPDATE %1 SET \"Comment\" = ? WHERE rowid = ?").arg(SyncT(Ds(), table)));
                    write.addBindValue(comment);
                    write.addBindValue(row);
                    if (!write.exec()) return Fail(write.lastError().text());
                  }
                  return merge(TPart::Destination);
                }) &&
         InBase(TSide::Source, writes, table, [&] { return merge(TPart::Source); });
}

bool admin::TDataModule1::MergeSameNamedCycles(const QString& table, QList<QPair<qint64, QString>>& comments) {
  const QString source = SyncT(Ss(), table);
  const QString destination = SyncT(Ds(), table);
  QList<TSyncRow> rows;
  QSqlQuery q(Db());
  if (!q.exec(QStringLiteral("SELECT rowid AS _rowid, * FROM %1 ORDER BY rowid").arg(source)))
    return Fail(q.lastError().text());
  while (q.next()) rows.append({q.value(0).toLongLong(), q.record()});
  const QStringList destinationColumns = Columns(Ds(), table);
  for (const TSyncRow& row : rows) {
    QSqlQuery find(Db());
    find.prepare(QStringLiteral("SELECT rowid AS _rowid, * FROM %1 WHERE \"Nom\" = ? COLLATE %2 LIMIT 1")
                     .arg(destination, QLatin1String(kNoCaseCollation)));
    find.addBindValue(row.Text("Nom"));
    if (!find.exec()) return Fail(find.lastError().text());
    if (!find.next()) continue;
    qint64 destinationRow = find.value(0).toLongLong();
    QSqlRecord other = find.record();
    // The same cycle: every setting equal, whatever its comment and users.
    const auto sameSettings = [&](const QSqlRecord& there) {
      for (int i = 2; i < row.record.count(); ++i) {  // after _rowid and Nom
        const QString field = row.record.fieldName(i);
        if (field == QLatin1String("Comment") || field == QLatin1String("Client") || !destinationColumns.contains(field))
          continue;
        if (!SyncSameValue(row.record.value(i), there.value(field))) return false;
      }
      return true;
    };
    const QString sourceComment = row.Text("Comment");
    if (!sameSettings(other)) {
      // Renamed; or given again the name an earlier run gave it in the
      // destination, whose comment is then merged as for a cycle of one name.
      bool earlier = false;
      const auto sameThere = [&](const QString& candidate) {
        find.bindValue(0, candidate);
        if (!find.exec() || !find.next() || !sameSettings(find.record())) return false;
        destinationRow = find.value(0).toLongLong();
        other = find.record();
        earlier = true;
        return true;
      };
      QString newName;
      if (!RenameSourceCycle(table, row.rowid, row.Text("Nom"), row.Text("Client"), sameThere, &newName)) return false;
      if (!earlier || other.value(QStringLiteral("Nom")).toString().compare(newName, Qt::CaseInsensitive) != 0) continue;
    }
    const QString destinationComment = other.value(QStringLiteral("Comment")).toString();
    if (sourceComment == destinationComment) continue;
    const QString merged = MergedComment(sourceComment, destinationComment);
    QSqlQuery write(Db());
    write.prepare(QStringLiteral("UPDATE %1 SET \"Comment\" = ? WHERE rowid = ?").arg(source));
    write.addBindValue(merged);
    write.addBindValue(row.rowid);
    if (!write.exec()) return Fail(write.lastError().text());
    comments.append({destinationRow, merged});
  }
  return true;
}

bool admin::TDataModule1::RenameSourceCycle(const QString& table, qint64 rowid, const QString& oldName,
                                     const QString& client, const std::function<bool(const QString&)>& sameThere,
                                     QString* chosen) {
  const QString newName = FreeOrEarlierName(
      oldName, [&](const QString& name) { return NameTaken(Ds(), table, QStringLiteral("Nom"), name); },
      [&](const QString& name) { return NameTaken(Ss(), table, QStringLiteral("Nom"), name); }, sameThere);
  *chosen = newName;
  QSqlQuery q(Db());
  q.prepare(QStringLiteral("UPDATE %1 SET \"Nom\" = ? WHERE rowid = ?").arg(SyncT(Ss(), table)));
  q.addBindValue(newName);
  q.addBindValue(rowid);
  if (!q.exec()) return Fail(q.lastError().text());
  const QChar digit = QChar(u'0' + CycleTableCode(table));
  for (const QString& curriculum : SyncLines(client)) {
    QSqlQuery find(Db());
    find.prepare(QStringLiteral("SELECT rowid, \"Cadres\" FROM %1 WHERE \"Nom\" = ? COLLATE %2")
                     .arg(SyncT(Ss(), QStringLiteral("ShemasDirector")),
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
    QSqlQuery write(Db());
    write.prepare(QStringLiteral("UPDATE %1 SET \"Cadres\" = ? WHERE rowid = ?")
                      .arg(SyncT(Ss(), QStringLiteral("ShemasDirector"))));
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

bool admin::TDataModule1::EditCycleClients(const QString& schema, const QString& line,
                                           const std::function<bool(QStringList&)>& edit) {
  const QString table = SyncLineTable(line);
  if (table.isEmpty()) return true;
  const QString cycles = SyncT(schema, table);
  QSqlQuery q(Db());
  q.prepare(QStringLiteral("SELECT rowid, \"Client\" FROM %1 WHERE \"Nom\" = ? COLLATE %2")
                .arg(cycles, QLatin1String(kNoCaseCollation)));
  q.addBindValue(SyncLineCycle(line));
  if (!q.exec()) return Fail(q.lastError().text());
  if (!q.next()) return true;
  QStringList clients = SyncLines(q.value(1).toString());
  if (!edit(clients)) return true;
  QSqlQuery write(Db());
  write.prepare(QStringLiteral("UPDATE %1 SET \"Client\" = ? WHERE rowid = ?").arg(cycles));
  write.addBindValue(SyncJoin(clients));
  write.addBindValue(q.value(0));
  return write.exec() || Fail(write.lastError().text());
}

bool admin::TDataModule1::AddCurriculumToCycleClient(const QString& curriculum, const QString& line) {
  return EditCycleClients(Ds(), line, [&curriculum](QStringList& clients) {
    if (clients.contains(curriculum)) return false;
    clients << curriculum;
    return true;
  });
}

bool admin::TDataModule1::RenameCurriculumInCycleClient(const QString& oldName, const QString& newName,
                                                        const QString& line) {
  return EditCycleClients(Ss(), line, [&](QStringList& clients) {
    // Already listed under its new name (a renaming done again): one line.
    if (clients.contains(newName)) return false;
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
  if (SyncChangeUsers(Db(), schema, curriculum, [&](QStringList& users) { return users.removeOne(user); }, why))
    return true;
  return Fail(why);
}

bool admin::TDataModule1::AddUserToCurriculum(const QString& user, const QString& curriculum) {
  QString why;
  if (SyncChangeUsers(Db(), Ds(), curriculum,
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
  if (SyncChangeUsers(Db(), Ss(), curriculum,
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
  const QString table = QStringLiteral("ShemasDirector");
  struct TCurriculum {
    TSyncRow row;
    QString oldName, name;
    bool overwrite = false;
    bool earlier = false;  // the destination holds it already, under the name an earlier run gave it
    qint64 destinationRow = -1;
    QStringList leaving = {};  // pupils who leave the destination's curriculum of the old name
  };
  QList<TCurriculum> merged;
  // The source first: its curricula renamed, with their pupils and cycles,
  // so that a run cut short after this commit adds them under their new names.
  const bool sourceDone = InBase(TSide::Source, kMain | kSchema, table, [&] {
    const QString source = SyncT(Ss(), table);
    const QString destination = SyncT(Ds(), table);
    QList<TSyncRow> rows;
    QSqlQuery q(Db());
    if (!q.exec(QStringLiteral("SELECT rowid AS _rowid, * FROM %1 ORDER BY rowid").arg(source)))
      return Fail(q.lastError().text());
    while (q.next()) rows.append({q.value(0).toLongLong(), q.record()});
    for (const TSyncRow& r : rows) {
      TCurriculum c{r, r.Text("Nom"), r.Text("Nom")};
      QSqlQuery find(Db());
      find.prepare(QStringLiteral("SELECT rowid, \"Cadres\", \"Locked\" FROM %1 WHERE \"Nom\" = ? COLLATE %2")
                       .arg(destination, QLatin1String(kNoCaseCollation)));
      find.addBindValue(c.oldName);
      if (!find.exec()) return Fail(find.lastError().text());
      if (find.next()) {
        if (r.Text("Cadres") == find.value(1).toString()) continue;
        c.destinationRow = find.value(0).toLongLong();
        // The same curriculum (the same cycles) held by the destination alone
        // under one of the names a clash gives it: an earlier run renamed it
        // there, and its part in the source was undone. It takes that name
        // again, without a question, instead of a second one.
        const QString again = FreeOrEarlierName(
            c.oldName, [&](const QString& candidate) { return NameTaken(Ds(), table, QStringLiteral("Nom"), candidate); },
            [&](const QString& candidate) { return NameTaken(Ss(), table, QStringLiteral("Nom"), candidate); },
            [&](const QString& candidate) {
              QSqlQuery same(Db());
              same.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE \"Nom\" = ? COLLATE %2 AND \"Cadres\" IS ?")
                               .arg(destination, QLatin1String(kNoCaseCollation)));
              same.addBindValue(candidate);
              same.addBindValue(r.Value("Cadres"));
              return same.exec() && same.next();
            });
        c.earlier = NameTaken(Ds(), table, QStringLiteral("Nom"), again);
        bool rename = find.value(2).toBool() || c.earlier;
        if (!rename) {
          const QString question =
              QStringLiteral("Un schéma directeur de même nom mais différent existe déjà dans la destination.\r\r"
                             "Nom du schéma : ") +
              c.name + QStringLiteral(
                           "\rLe schéma de destination n'étant pas verrouillé celui de la source peut le remplacer sans "
                           "risque, mais son contenu ne serait plus le même.\rSi vous ne choisissez pas de le "
                           "remplacer, le schéma de la Source sera renommé et ses utitisateurs éventuels seront "
                           "redirigés vers lui.\r\rVoulez-vous remplacer le schéma de Destination par celui de la "
                           "Source ?");
          rename = MessageDlg(question, DialogType::Warning, DialogButton::Yes | DialogButton::No) == mrNo;
        }
        if (rename) {
          c.name = c.earlier ? again : FreeName(c.oldName, [&](const QString& candidate) {
            return NameTaken(Ds(), table, QStringLiteral("Nom"), candidate) ||
                   NameTaken(Ss(), table, QStringLiteral("Nom"), candidate);
          });
          if (r.Value("Locked").toBool()) {
            for (const QString& user : SyncLines(r.Text("Users"))) {
              QSqlQuery pupil(Db());
              pupil.prepare(QStringLiteral("SELECT \"Code\", \"Schema\" FROM %1 WHERE \"Prénom\" = ? COLLATE %2")
                                .arg(SyncT(Sm(), QStringLiteral("VocarUser")), QLatin1String(kNoCaseCollation)));
              pupil.addBindValue(user);
              if (!pupil.exec()) return Fail(pupil.lastError().text());
              if (!pupil.next()) continue;
              if (pupil.value(1).toString() == c.oldName) c.leaving << user;
              QSqlQuery write(Db());
              write.prepare(QStringLiteral("UPDATE %1 SET \"Schema\" = ? WHERE \"Code\" = ?")
                                .arg(SyncT(Sm(), QStringLiteral("VocarUser"))));
              write.addBindValue(c.name);
              write.addBindValue(pupil.value(0));
              if (!write.exec()) return Fail(write.lastError().text());
            }
          }
        } else {
          c.overwrite = true;
        }
      }
      if (!c.overwrite && r.Value("Count Cadre").toInt() != 0) {
        if (c.name != c.oldName) {
          QSqlQuery rename(Db());
          rename.prepare(QStringLiteral("UPDATE %1 SET \"Nom\" = ? WHERE rowid = ?").arg(source));
          rename.addBindValue(c.name);
          rename.addBindValue(r.rowid);
          if (!rename.exec()) return Fail(rename.lastError().text());
        }
        for (const QString& line : SyncLines(r.Text("Cadres")))
          if (!RenameCurriculumInCycleClient(c.oldName, c.name, line)) return false;
      }
      merged << c;
    }
    return true;
  });
  if (!sourceDone) return false;
  return InBase(TSide::Destination, kSchema, table, [&] {
    const QString destination = SyncT(Ds(), table);
    const QStringList fields = {QStringLiteral("Count Cadre"), QStringLiteral("Cadres"), QStringLiteral("Instrument"),
                                QStringLiteral("Comment"), QStringLiteral("Users"), QStringLiteral("Locked")};
    for (const TCurriculum& c : merged) {
      for (const QString& user : c.leaving)
        if (!RemoveUserFromCurriculum(user, c.oldName, Ds())) return false;
      if (c.earlier) {
        // Written there by the earlier run: only what it may not have done.
        if (c.row.Value("Count Cadre").toInt() != 0)
          for (const QString& line : SyncLines(c.row.Text("Cadres")))
            if (!AddCurriculumToCycleClient(c.name, line)) return false;
        continue;
      }
      QSqlQuery write(Db());
      if (c.overwrite) {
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
      write.addBindValue(c.name);
      for (const QString& field : fields) write.addBindValue(c.row.record.value(field));
      if (c.overwrite) write.addBindValue(c.destinationRow);
      if (!write.exec()) return Fail(write.lastError().text());
      if (c.row.Value("Count Cadre").toInt() == 0) continue;
      for (const QString& line : SyncLines(c.row.Text("Cadres")))
        if (!AddCurriculumToCycleClient(c.name, line)) return false;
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
    return NameTaken(Dm(), QStringLiteral("VocarUser"), QStringLiteral("Prénom"), candidate) ||
           NameTaken(Sm(), QStringLiteral("VocarUser"), QStringLiteral("Prénom"), candidate);
  });
  const QString question =
      QStringLiteral("Les deux bases hébergent chacune un Utilisateur inscrit sous le même nom à deux dates "
                     "différentes : \rnom inscrit : ") +
      name + QStringLiteral("\r\rS'il ne s'agit pas de la même personne le nom de la Source sera modifié.\r\r") +
      QStringLiteral("Acceptez-vous de renommer ") + name + QStringLiteral(" en ") + newName + QStringLiteral(" ?\r\r") +
      QStringLiteral("Si vous réppondez par NON ") + consequence +
      QStringLiteral(" qui a pratiqué une Session Vocaris plus récemment\r\r");
  if (MessageDlg(question, DialogType::Warning, DialogButton::Yes | DialogButton::No) != mrYes) return 0;
  return RenameSourceUser(sourceCode, name, newName) ? 1 : -1;
}

bool admin::TDataModule1::RenameSourceUser(qint64 code, const QString& name, const QString& newName) {
  QSqlQuery q(Db());
  q.prepare(QStringLiteral("UPDATE %1 SET \"Prénom\" = ? WHERE \"Code\" = ?")
                .arg(SyncT(Sm(), QStringLiteral("VocarUser"))));
  q.addBindValue(newName);
  q.addBindValue(code);
  if (!q.exec()) return Fail(q.lastError().text());
  QSqlQuery schema(Db());
  schema.prepare(QStringLiteral("SELECT \"Schema\" FROM %1 WHERE \"Code\" = ?")
                     .arg(SyncT(Sm(), QStringLiteral("VocarUser"))));
  schema.addBindValue(code);
  if (!schema.exec()) return Fail(schema.lastError().text());
  return !schema.next() || schema.value(0).toString().isEmpty() ||
         RenameUserInCurriculum(name, newName, schema.value(0).toString());
}

bool admin::TDataModule1::FollowRenamedUsers() {
  struct TRename {
    QString newName;
    qint64 code;
    QString oldName;
  };
  QList<TRename> renamed;
  const QString table = QStringLiteral("VocarUser");
  // Moves the results of each old name to its new name in the results of
  // `schema`: a session already under the new name is the same session.
  const auto moveResults = [&](const QString& schema) {
    const QString results = SyncT(schema, QStringLiteral("VocarData"));
    for (const TRename& r : renamed) {
      QSqlQuery drop(Db()), move(Db());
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
    return true;
  };
  // The source's results first: a run cut short after this commit still
  // finds the pair by the sessions both bases hold.
  const bool sourceDone = InBase(TSide::Source, kMain, table, [&] {
    const QString source = SyncT(Sm(), table);
    const QString destination = SyncT(Dm(), table);
    if (!Columns(Sm(), table).contains(QStringLiteral("DateEnter")) ||
        !Columns(Dm(), table).contains(QStringLiteral("DateEnter")))
      return true;
    // Pairs of one enrolment whose names each side lacks, and whose history
    // shows one pupil: the source still has results of the old name, or a
    // session of the new name in the source is one of the old name's in the
    // destination (two pupils enrolled at the same moment stay two).
    const QString sourceResults = SyncT(Sm(), QStringLiteral("VocarData"));
    const QString destinationResults = SyncT(Dm(), QStringLiteral("VocarData"));
    QList<TRename> pairs;
    {
      QSqlQuery q(Db());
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
      while (q.next()) pairs.append({q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toString()});
    }
    for (const TRename& r : pairs) {
      // Only a pairing without doubt: one pupil on each side.
      const auto sameNew = std::count_if(pairs.begin(), pairs.end(), [&](const TRename& o) { return o.newName == r.newName; });
      const auto sameOld = std::count_if(pairs.begin(), pairs.end(), [&](const TRename& o) { return o.code == r.code; });
      if (sameNew == 1 && sameOld == 1) renamed << r;
    }
    return moveResults(Sm());
  });
  if (!sourceDone) return false;
  if (renamed.isEmpty()) return true;
  return InBase(TSide::Destination, kMain | kSchema, table, [&] {
    const QString destination = SyncT(Dm(), table);
    for (const TRename& r : renamed) {
      QSqlQuery write(Db());
      write.prepare(QStringLiteral("UPDATE %1 SET \"Prénom\" = ? WHERE \"Code\" = ?").arg(destination));
      write.addBindValue(r.newName);
      write.addBindValue(r.code);
      if (!write.exec()) return Fail(write.lastError().text());
    }
    if (!moveResults(Dm())) return false;
    QStringList names;
    {
      QSqlQuery curricula(Db());
      const QString directors = SyncT(Ds(), QStringLiteral("ShemasDirector"));
      if (!curricula.exec(QStringLiteral("SELECT \"Nom\" FROM %1").arg(directors))) return Fail(curricula.lastError().text());
      while (curricula.next()) names << curricula.value(0).toString();
    }
    QString why;
    for (const TRename& r : renamed)
      for (const QString& curriculum : names)
        if (!SyncChangeUsers(Db(), Ds(), curriculum,
                             [&](QStringList& users) {
                               const int at = users.indexOf(r.oldName);
                               if (at < 0) return false;
                               users[at] = r.newName;
                               return true;
                             },
                             why))
          return Fail(why);
    return true;
  });
}

bool admin::TDataModule1::AppendNewUsers() {
  const QString table = QStringLiteral("VocarUser");
  QList<qint64> appended;
  QStringList again;  // pupils an earlier run added, given their names again
  // The source's pupils whose name the destination gives another pupil are
  // renamed first: a run cut short after this commit adds them under their
  // new names.
  const bool sourceDone = InBase(TSide::Source, kMain | kSchema, table, [&] {
    const QString source = SyncT(Sm(), table);
    const QString destination = SyncT(Dm(), table);
    const bool bothDated = Columns(Sm(), table).contains(QStringLiteral("DateEnter")) &&
                           Columns(Dm(), table).contains(QStringLiteral("DateEnter"));
    QList<qint64> codes;
    {
      QSqlQuery q(Db());
      if (!q.exec(QStringLiteral("SELECT \"Code\" FROM %1 ORDER BY rowid").arg(source))) return Fail(q.lastError().text());
      while (q.next()) codes << q.value(0).toLongLong();
    }
    // The two look-ups of every pupil, prepared once.
    QSqlQuery u(Db()), d(Db());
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
        const QVariant sourceLast = u.value(1), destinationLast = d.value(0), entered = u.value(2);
        u.finish();
        d.finish();
        // The same pupil (enrolled at the same moment) held by the
        // destination alone under one of the names a clash gives: an earlier
        // run renamed and added him, and its part in the source was undone.
        // He takes that name again, without a question, and is not added twice.
        if (!entered.isNull() && !entered.toString().isEmpty()) {
          const QString earlier = FreeOrEarlierName(
              name, [&](const QString& candidate) { return NameTaken(Dm(), table, QStringLiteral("Prénom"), candidate); },
              [&](const QString& candidate) { return NameTaken(Sm(), table, QStringLiteral("Prénom"), candidate); },
              [&](const QString& candidate) {
                QSqlQuery same(Db());
                same.prepare(QStringLiteral("SELECT \"DateEnter\" FROM %1 WHERE \"Prénom\" = ? COLLATE %2")
                                 .arg(destination, QLatin1String(kNoCaseCollation)));
                same.addBindValue(candidate);
                return same.exec() && same.next() && SyncSameValue(entered, same.value(0));
              });
          if (NameTaken(Dm(), table, QStringLiteral("Prénom"), earlier)) {
            if (!RenameSourceUser(code, name, earlier)) return false;
            again << earlier;
            continue;
          }
        }
        const int clash = ResolveUserNameClash(code, name, sourceLast, destinationLast);
        if (clash < 0) return false;
        if (clash == 0) continue;
      }
      appended << code;
    }
    return true;
  });
  if (!sourceDone) return false;
  if (appended.isEmpty() && again.isEmpty()) return true;
  return InBase(TSide::Destination, kMain | kSchema, table, [&] {
    const QString source = SyncT(Sm(), table);
    const QString destination = SyncT(Dm(), table);
    // What the earlier run did with them here: listed in their curriculum
    // (lost where its commit was cut between its two databases).
    for (const QString& user : again) {
      QSqlQuery schema(Db());
      schema.prepare(QStringLiteral("SELECT \"Schema\" FROM %1 WHERE \"Prénom\" = ? COLLATE %2")
                         .arg(destination, QLatin1String(kNoCaseCollation)));
      schema.addBindValue(user);
      if (!schema.exec()) return Fail(schema.lastError().text());
      if (schema.next() && !schema.value(0).toString().isEmpty() &&
          !AddUserToCurriculum(user, schema.value(0).toString()))
        return false;
    }
    const QStringList sourceColumns = Columns(Sm(), table);
    const QStringList destinationColumns = Columns(Dm(), table);
    QStringList fields;
    for (const char* field : kUserAppendFields) {
      const QString name = QString::fromUtf8(field);
      if (sourceColumns.contains(name) && destinationColumns.contains(name)) fields << SyncQ(name);
    }
    for (const qint64 code : appended) {
      QSqlQuery append(Db());
      append.prepare(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 WHERE \"Code\" = ?")
                         .arg(destination, fields.join(QLatin1String(", ")), source));
      append.addBindValue(code);
      if (!append.exec()) return Fail(append.lastError().text());
      QSqlQuery added(Db());
      added.prepare(QStringLiteral("SELECT \"Prénom\", \"Schema\", \"PassWord\" FROM %1 WHERE \"Code\" = ?").arg(source));
      added.addBindValue(code);
      if (!added.exec() || !added.next()) return Fail(added.lastError().text());
      if (const QString password = added.value(2).toString(); !password.isEmpty() && !IsPasswordHash(password)) {
        // A password left in the clear by an older base arrives hashed.
        QSqlQuery hash(Db());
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
  return InBase(TSide::Destination, kMain, QStringLiteral("VocarUser"), [&] {
    const QString source = SyncT(Sm(), QStringLiteral("VocarUser"));
    const QString destination = SyncT(Dm(), QStringLiteral("VocarUser"));
    const QStringList sourceColumns = Columns(Sm(), QStringLiteral("VocarUser"));
    const QStringList destinationColumns = Columns(Dm(), QStringLiteral("VocarUser"));
    QStringList fields;
    for (const char* field : kUserUpdateFields) {
      const QString name = QString::fromUtf8(field);
      if (sourceColumns.contains(name) && destinationColumns.contains(name)) fields << name;
    }
    QStringList quoted;
    for (const QString& field : fields) quoted << SyncQ(field);
    QList<TSyncRow> rows;
    QSqlQuery q(Db());
    if (!q.exec(QStringLiteral("SELECT \"Code\" AS _rowid, \"Prénom\", %1 FROM %2 ORDER BY rowid")
                    .arg(quoted.join(QLatin1String(", ")), source)))
      return Fail(q.lastError().text());
    while (q.next()) rows.append({q.value(0).toLongLong(), q.record()});
    QSqlQuery d(Db());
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
      QSqlQuery write(Db());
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
  const TBaseLongWork longWork;  // each side's writers waited for the busy timeout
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
