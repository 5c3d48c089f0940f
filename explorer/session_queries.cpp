#include "explorer/session_queries.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlDriver>
#include <QSqlResult>
#include <QSqlQuery>
#include <algorithm>
#include <sqlite3.h>

#include "dbstructure/connection.h"
#include "dbstructure/result_counts.h"
#include "explorer/attendance_report.h"
#include "explorer/explorer_messages.h"
#include "foundation/message_tables.h"
#include "shell/base_dir.h"

namespace vocaris {

namespace {

const char* const kActivityNames[kActivityCount] = {
    "Inter_Sens",     "Spanivo",        "Lecture",        "Lecture instrum", "Lecture chantée",
    "Justavo",        "Lecture Ryth",   "Dictée Ryth",    "Cantabo 1 voix",  "Cantabo 2 voix",
    "Cantabo 3 voix", "Cantabo 4 voix", nullptr};
// The conditions of a query besides its segment's, with their values.
struct SqlPart {
  QStringList conditions;
  QVariantList values;
};

SqlPart Conditions(const TSessionQuery& q, bool onCounts, bool byPupil) {
  SqlPart p;
  if (!q.pupil.isEmpty()) {
    p.conditions << QStringLiteral("\"Utilisateur\" = ?");
    p.values << q.pupil;
  }
  if (!q.pupilsOfTutor.isEmpty()) {
    p.conditions << QStringLiteral(
        "\"Utilisateur\" IN (SELECT \"Prénom\" FROM \"VocarUser\" WHERE \"Tuteur\" = ?)");
    p.values << q.pupilsOfTutor;
  }
  if (!q.storedTutor.isEmpty()) {
    p.conditions << QStringLiteral("\"Tuteur\" = ?");
    p.values << q.storedTutor;
  }
  if (!q.sessions.isEmpty()) {
    QStringList marks;
    for (const QString& s : q.sessions) {
      marks << QStringLiteral("?");
      p.values << s;
    }
    p.conditions << QStringLiteral("\"Session\" IN (%1)").arg(marks.join(QLatin1String(", ")));
  }
  // Per-pupil counts carry no dates: a dated pupil list counts its rows.
  if (q.from && !(onCounts && byPupil)) {
    p.conditions << QStringLiteral("\"DateS\" >= ? AND \"DateS\" <= ?");
    p.values << q.from->toString(Qt::ISODate) << q.to.value_or(*q.from).toString(Qt::ISODate);
  }
  return p;
}

QString WhereOf(const QStringList& conditions) {
  return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QLatin1String(" AND "));
}

}  // namespace

QStringList SessionNamesOfActivity(int entry) {
  if (entry < 0 || entry >= kActivityCount) return {};
  // The last entry is every dictation: the rhythm dictation and the melodic
  // dictations of one to four voices (not the other Cantabo activities).
  if (entry == 12) return {QStringLiteral("Dictée Ryth"), QStringLiteral("Cantabo 1 voix"),
                           QStringLiteral("Cantabo 2 voix"), QStringLiteral("Cantabo 3 voix"),
                           QStringLiteral("Cantabo 4 voix")};
  return {QString::fromUtf8(kActivityNames[entry])};
}

QString ActivityText(int entry) {
  if (entry < 0 || entry >= kActivityCount) return QString();
  if (entry == 12) return GetMessageText(1131);
  return SessionDisplayText(QString::fromUtf8(kActivityNames[entry]));
}

QString SessionDisplayText(const QString& name) {
  // The name the reports and the session's own window give it.
  const QString label = AttendanceSessionLabel(name);
  if (label != name) return label;
  if (name == QLatin1String("Cantabo")) return GetMessageText(608);
  if (name.startsWith(QLatin1String("Cantabo"))) {
    const QChar digit = name.size() > 8 ? name.at(8) : QChar();
    const int voices = digit.isDigit() ? digit.digitValue() : 0;
    return GetMessageText(1126) + QLatin1Char(' ') +
           (voices >= 1 && voices <= 4 ? GetMessageText(static_cast<uint32_t>(727 + voices)) : QString());
  }
  return QString();
}

TSessionQuery FolderQuery(TNameMode mode, const QString& folder, int activity) {
  TSessionQuery q;
  (mode == TNameMode::Pupil ? q.pupil : q.pupilsOfTutor) = folder;
  q.sessions = SessionNamesOfActivity(activity);
  return q;
}

TSessionQuery ActivityQuery(int activity, TNameMode mode, const QString& folder) {
  // With a tutor's folder open, the tutor's pupils' sessions, as the folder lists them.
  TSessionQuery q = folder.isEmpty() ? TSessionQuery{} : FolderQuery(mode, folder, -1);
  q.sessions = SessionNamesOfActivity(activity);
  return q;
}

TSessionQuery DateQuery(QDate from, QDate to, TNameMode mode, const QString& folder, int activity) {
  TSessionQuery q;
  if (!folder.isEmpty()) (mode == TNameMode::Pupil ? q.pupil : q.storedTutor) = folder;
  q.sessions = SessionNamesOfActivity(activity);
  q.from = from;
  q.to = to;
  return q;
}

// ---------------------------------------------------------------- the list

// The list's statements are kept prepared from one list to the next of their
// kind and read cell by cell as UTF-8, the encoding the bases keep: no
// variant, no UTF-16 copy that SQLite would make of every text.
namespace {

bool BindValue(sqlite3_stmt* statement, int at, const QVariant& value) {
  if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
    return sqlite3_bind_int64(statement, at, value.toLongLong()) == SQLITE_OK;
  const QByteArray text = value.toString().toUtf8();
  return sqlite3_bind_text(statement, at, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool BindValues(sqlite3_stmt* statement, int& at, const QVariantList& values) {
  for (const QVariant& value : values)
    if (!BindValue(statement, at++, value)) return false;
  return true;
}

bool BindText(sqlite3_stmt* statement, int at, const QByteArray& text) {
  return sqlite3_bind_text(statement, at, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

QString CellText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, column)) : QString();
}

}  // namespace

void TSessionList::KeyFree::operator()(sqlite3_value* value) const { sqlite3_value_free(value); }

TSessionList::~TSessionList() { Close(); }

bool TSessionList::Open(QSqlDatabase db, const TSessionQuery& query) {
  Forget();
  db_ = db;
  query_ = query;
  byPupil_ = !query.pupil.isEmpty() || !query.pupilsOfTutor.isEmpty();
  if (!CountSegments() || !PreparePages()) {
    Close();
    return false;
  }
  open_ = true;
  return true;
}

void TSessionList::Forget() {
  open_ = false;
  segments_.clear();
  pages_.clear();
  unread_.clear();
  total_ = 0;
  pageValues_.clear();  // the statements stay prepared for the next list of their kind
  recountValues_.clear();
}

void TSessionList::Close() {
  Forget();
  for (KeptStatement* kept : {&check_, &count_, &forward_, &backward_, &recount_}) *kept = KeptStatement();
  db_ = QSqlDatabase();
}

void TSessionList::Refresh() {
  pages_.clear();
  unread_.clear();
  for (Segment& segment : segments_) segment.recounted = false;
}

bool TSessionList::HasCounts() {
  const TResultCountsCheck& check = ResultCountsCheck();
  sqlite3_stmt* const statement = Statement(check_, check.sql);
  if (!statement) return false;
  int at = 1;
  bool bound = true;
  for (const QString& value : check.values) bound = bound && BindText(statement, at++, value.toUtf8());
  const bool kept = bound && sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int(statement, 0) == check.kept;
  sqlite3_reset(statement);
  return kept;
}

bool TSessionList::CountSegments() {
  const bool counted = HasCounts();
  // One pupil, or dated, or no counts kept: the rows themselves, through the
  // pupil or the date index.
  const bool onCounts = counted && !(byPupil_ && (query_.from || !query_.pupil.isEmpty()));
  const QString key = byPupil_ ? QStringLiteral("\"Utilisateur\"") : QStringLiteral("\"DateS\"");
  const QString total = onCounts ? QStringLiteral("sum(\"Nombre\")") : QStringLiteral("count(*)");
  const QString table = !onCounts ? QStringLiteral("\"VocarData\"")
                        : byPupil_ ? QStringLiteral("\"VocarDataUtilisateur\"")
                                   : QStringLiteral("\"VocarDataJour\"");
  const SqlPart part = Conditions(query_, onCounts, byPupil_);
  const QString sql = QStringLiteral("SELECT %1, %2 FROM %3").arg(key, total, table) + WhereOf(part.conditions) +
                      QStringLiteral(" GROUP BY %1 ORDER BY %1").arg(key);
  // The same count for one segment, to tell whether it still holds the rows
  // counted here. A pupil's segment names its pupil, who was found to be
  // one of the list's already.
  TSessionQuery rest = query_;
  if (byPupil_) rest.pupil = rest.pupilsOfTutor = QString();
  const SqlPart one = Conditions(rest, onCounts, byPupil_);
  recountSql_ = QStringLiteral("SELECT %1 FROM %2").arg(total, table) +
                WhereOf(QStringList{key + QStringLiteral(" = ?")} + one.conditions);
  recountValues_ = one.values;
  sqlite3_stmt* const statement = Statement(count_, sql);
  if (!statement) return false;
  int at = 1;
  ++statements_;
  if (!BindValues(statement, at, part.values)) return false;
  total_ = 0;
  int step;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    const int n = sqlite3_column_int(statement, 1);
    if (n <= 0) continue;
    std::unique_ptr<sqlite3_value, KeyFree> segment(sqlite3_value_dup(sqlite3_column_value(statement, 0)));
    if (!segment) break;
    segments_.push_back({std::move(segment), total_, n});
    total_ += n;
  }
  sqlite3_reset(statement);
  return step == SQLITE_DONE;
}

const TSessionRow& TSessionList::Row(int index) {
  if (!open_ || index < 0 || index >= total_) return empty_;
  const int page = index / kPageRows;
  if (unread_.contains(page)) return empty_;
  if (!pages_.contains(page) && !ReadPage(page)) {
    // Not kept as a page of no rows: told once, read again at a refresh.
    pages_.remove(page);
    unread_.insert(page);
    if (onUnread_) onUnread_();
    return empty_;
  }
  const auto& rows = pages_[page];
  const size_t at = static_cast<size_t>(index % kPageRows);
  return at < rows.size() ? rows[at] : empty_;
}

bool TSessionList::PreparePages() {
  // A pupil's segment names its pupil: the person conditions would only
  // mislead the planner away from the pupil index.
  TSessionQuery rest = query_;
  if (byPupil_) rest.pupil = rest.pupilsOfTutor = QString();
  const SqlPart part = Conditions(rest, false, byPupil_);
  const QString segmentField = byPupil_ ? QStringLiteral("\"Utilisateur\"") : QStringLiteral("\"DateS\"");
  const QStringList order = byPupil_ ? QStringList{QStringLiteral("\"DateS\""), QStringLiteral("\"TimeS\"")}
                                     : QStringList{QStringLiteral("\"TimeS\""), QStringLiteral("\"Utilisateur\"")};
  const QString select = QStringLiteral("SELECT \"Utilisateur\", \"Session\", \"DateS\", \"TimeS\", \"Score\", \"Questions\" "
                                        "FROM \"VocarData\"") +
                         WhereOf(QStringList{segmentField + QStringLiteral(" = ?")} + part.conditions);
  const QString limit = QStringLiteral(" LIMIT ? OFFSET ?");
  // Both orders are whole (the key of a row is its segment's field and the
  // two fields of the order), so the reverse order is the list's read back.
  forwardSql_ = select + QStringLiteral(" ORDER BY ") + order.join(QLatin1String(", ")) + limit;
  backwardSql_ = select + QStringLiteral(" ORDER BY ") + order.join(QLatin1String(" DESC, ")) + QStringLiteral(" DESC") + limit;
  pageValues_ = part.values;
  // The reverse statement is prepared when a page needs it.
  return Statement(forward_, forwardSql_) != nullptr;
}

sqlite3_stmt* TSessionList::Statement(KeptStatement& kept, const QString& sql) {
  const auto handle = [&]() -> sqlite3_stmt* {
    if (!kept.query || !db_.isOpen() || !kept.query->result()) return nullptr;
    const QVariant h = kept.query->result()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0) return nullptr;
    return *static_cast<sqlite3_stmt* const*>(h.data());
  };
  if (kept.sql == sql && kept.connection == db_.connectionName())
    if (sqlite3_stmt* statement = handle()) {
      sqlite3_reset(statement);
      return statement;
    }
  kept.query = std::make_unique<QSqlQuery>(db_);
  kept.sql = sql;
  kept.connection = db_.connectionName();
  if (kept.query->prepare(sql))
    if (sqlite3_stmt* statement = handle()) return statement;
  kept = KeptStatement();
  return nullptr;
}

bool TSessionList::StillCounted(Segment& segment) {
  if (segment.recounted) return true;
  sqlite3_stmt* const statement = Statement(recount_, recountSql_);
  if (!statement) return false;
  int at = 1;
  const bool bound = sqlite3_bind_value(statement, at++, segment.key.get()) == SQLITE_OK &&
                     BindValues(statement, at, recountValues_);
  ++statements_;
  segment.recounted = bound && sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int(statement, 0) == segment.count;
  sqlite3_reset(statement);
  return segment.recounted;
}

int TSessionList::ReadRows(sqlite3_stmt* statement, const Segment& segment, int take, int skip,
                           std::vector<TSessionRow>& rows) {
  int at = 1;
  bool bound = sqlite3_bind_value(statement, at++, segment.key.get()) == SQLITE_OK && BindValues(statement, at, pageValues_);
  bound = bound && sqlite3_bind_int(statement, at++, take) == SQLITE_OK && sqlite3_bind_int(statement, at, skip) == SQLITE_OK;
  ++statements_;
  if (!bound) return -1;
  int got = 0;
  int step;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    rows.push_back({CellText(statement, 0), CellText(statement, 1), CellText(statement, 2), CellText(statement, 3),
                    sqlite3_column_int(statement, 4), sqlite3_column_int(statement, 5)});
    ++got;
  }
  sqlite3_reset(statement);
  return step == SQLITE_DONE ? got : -1;
}

bool TSessionList::ReadPage(int page) {
  // A small cache: a grid shows a few pages at once.
  if (pages_.size() > 64) pages_.clear();
  std::vector<TSessionRow>& rows = pages_[page];
  int row = page * kPageRows;
  const int end = std::min(total_, row + kPageRows);
  while (row < end) {
    const auto seg = std::upper_bound(segments_.begin(), segments_.end(), row,
                                      [](int r, const Segment& s) { return r < s.start; }) - 1;
    const int offset = row - seg->start;
    const int take = std::min(end - row, seg->count - offset);
    const int after = seg->count - offset - take;
    // SQLite reaches an offset by stepping through every row before it,
    // reading each whole when a session or a tutor is to be tested: a page
    // in the second half of a long day or pupil is read from the segment's
    // end. Only while the segment holds the rows counted: sessions saved
    // since the list was opened come at a segment's end, where the reading
    // from the start leaves them out.
    sqlite3_stmt* statement = after < offset && StillCounted(*seg) ? Statement(backward_, backwardSql_) : nullptr;
    const bool backward = statement != nullptr;
    if (!backward) statement = Statement(forward_, forwardSql_);
    if (!statement) return false;
    const int got = ReadRows(statement, *seg, take, backward ? after : offset, rows);
    if (got < 0) return false;
    if (backward && got > 0) std::reverse(rows.end() - got, rows.end());
    // Rows deleted meanwhile: the rest of the page stays empty until a refresh.
    if (got < take) return true;
    row += take;
  }
  return true;
}

QSqlRecord TSessionList::FullRow(int index) {
  const TSessionRow key = Row(index);
  if (key.user.isEmpty()) return {};
  QSqlQuery q(db_);
  q.prepare(QStringLiteral("SELECT * FROM \"VocarData\" WHERE \"DateS\" = ? AND \"TimeS\" = ? AND \"Utilisateur\" = ?"));
  q.addBindValue(key.date);
  q.addBindValue(key.time);
  q.addBindValue(key.user);
  if (!q.exec() || !q.next()) return {};
  return q.record();
}

// ---------------------------------------------------------------- the base

namespace {
QString WithoutTrailingSeparator(QString folder) {
  while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))) folder.chop(1);
  return folder;
}
bool IsNetworkPath(const QString& path) {
  return path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//"));
}
}  // namespace

bool IsUsableBaseDir(const QString& folder) {
  const QString dir = WithoutTrailingSeparator(folder);
  if (dir.isEmpty()) return false;
  return (IsNetworkPath(dir) || QFileInfo(dir).isDir()) && IsValidBaseDir(dir);
}

explorer::TDataModule2::TDataModule2() { OpenOn(GetBaseDir()); }

explorer::TDataModule2::~TDataModule2() {
  SetLockBaseDir(QString());
  db_ = QSqlDatabase();
  CloseVocarDatabase(ConnectionName());
}

QString explorer::TDataModule2::ConnectionName() const { return QStringLiteral("MainBase%1").arg(generation_); }

int explorer::TDataModule2::Watch(TWatch watch) {
  watches_[++nextWatch_] = std::move(watch);
  return nextWatch_;
}

void explorer::TDataModule2::Unwatch(int key) { watches_.erase(key); }

void explorer::TDataModule2::LetGo() {
  // A copy: a window may stop watching while it is told.
  const std::map<int, TWatch> watches = watches_;
  for (const auto& [key, watch] : watches)
    if (watch.letGo) watch.letGo();
}

bool explorer::TDataModule2::OpenOn(const QString& folder) {
  const QString name = QStringLiteral("MainBase%1").arg(generation_ + 1);
  const TBaseDatabaseFile file{WithoutTrailingSeparator(folder), QStringLiteral("Base/Base.abs")};
  QSqlDatabase db = opener_.Open(file, name);
  if (!db.isOpen()) return false;
  // A base made before the session counts gets them now; a base that
  // cannot be written is listed by counting its rows.
  EnsureResultCounts(db);
  FillMissingResultTutors(db);
  LetGo();
  db_ = QSqlDatabase();
  CloseVocarDatabase(ConnectionName());
  ++generation_;
  db_ = db;
  folder_ = WithoutTrailingSeparator(folder);
  SetLockBaseDir(folder_);
  return true;
}

QString explorer::TDataModule2::OpenRefusal() const {
  return opener_.Refusal(ExplorerLanguage == 1);
}

QString explorer::TDataModule2::OpenFailureText(const QString& busy) const {
  return opener_.FailureText(busy, ExplorerLanguage == 1);
}

bool explorer::TDataModule2::SwitchBase(const QString& folder) {
  if (!IsUsableBaseDir(folder)) return false;
  return OpenOn(folder);
}

TBaseDatabaseFile explorer::TDataModule2::BaseFile() const {
  return {folder_, QStringLiteral("Base/Base.abs")};
}

QSqlDatabase explorer::TDataModule2::Base() {
  if (folder_.isEmpty()) return db_;
  const TBaseDatabaseFile file = BaseFile();
  const int followed = opener_.Followed();
  const bool wasOpen = db_.isOpen();
  // Nothing may keep the former connection when the follow closes it: the
  // windows drop what they hold on it first.
  if (ConnectionReplacedAtName(ConnectionName(), file)) {
    LetGo();
    db_ = QSqlDatabase();
  }
  db_ = opener_.Open(file, ConnectionName());
  const bool follow = opener_.Followed() != followed;
  // A base that took the listed one's place may be older than the counts.
  if (db_.isOpen() && (follow || !wasOpen)) {
    EnsureResultCounts(db_);
    FillMissingResultTutors(db_);
  }
  if (follow) {
    const std::map<int, TWatch> watches = watches_;
    for (const auto& [key, watch] : watches)
      if (watch.followed) watch.followed();
  }
  return db_;
}

QString explorer::TDataModule2::FollowedText() const {
  const bool english = ExplorerLanguage == 1;
  const QString lead = BaseReplacedText(BaseFile(), english);
  if (!db_.isOpen()) return lead + QStringLiteral("\r\r") + OpenFailureText(GetMessageText(169));
  return lead + QLatin1Char(' ') +
         (english ? QStringLiteral("The lists now show the base now in its place.")
                  : QStringLiteral("Les listes montrent désormais la base qui est maintenant à sa place."));
}

explorer::TDataModule2::TDeletion explorer::TDataModule2::DeleteSession(const TSessionRow& row, QString* why) {
  if (row.user.isEmpty()) return TDeletion::NotFound;
  QSqlDatabase db = Base();
  if (!db.isOpen()) {
    if (why) *why = opener_.Reason();
    return TDeletion::Failed;
  }
  if (!TakeLockFile(QLatin1String(kResultsLock))) return TDeletion::Failed;
  QSqlQuery q(db);
  q.prepare(QStringLiteral("DELETE FROM \"VocarData\" WHERE \"DateS\" = ? AND \"TimeS\" = ? AND \"Utilisateur\" = ?"));
  q.addBindValue(row.date);
  q.addBindValue(row.time);
  q.addBindValue(row.user);
  const bool ran = q.exec();
  const int deleted = ran ? q.numRowsAffected() : 0;
  if (!ran && why) {
    const QString refusal = TakeBaseRefusal();
    *why = refusal.isEmpty() ? q.lastError().text() : refusal;
  }
  ReleaseLockFile(QLatin1String(kResultsLock));
  if (!ran) return TDeletion::Failed;
  return deleted > 0 ? TDeletion::Deleted : TDeletion::NotFound;
}

}  // namespace vocaris
