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
#include "explorer/explorer_messages.h"
#include "foundation/message_tables.h"
#include "shell/base_dir.h"

namespace vocaris {

namespace {

const char* const kActivityNames[kActivityCount] = {
    "Inter_Sens",     "Spanivo",        "Lecture",        "Lecture instrum", "Lecture chantée",
    "Justavo",        "Lecture Ryth",   "Dictée Ryth",    "Cantabo 1 voix",  "Cantabo 2 voix",
    "Cantabo 3 voix", "Cantabo 4 voix", nullptr};
constexpr uint32_t kActivityMessages[kActivityCount] = {605, 184, 606, 1121, 794, 607, 512, 513,
                                                        1127, 1128, 1129, 1130, 1131};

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

uint32_t ActivityMessage(int entry) {
  return entry >= 0 && entry < kActivityCount ? kActivityMessages[entry] : 0;
}

QString SessionDisplayText(const QString& name) {
  static const std::pair<const char*, uint32_t> kTexts[] = {
      {"Justavo", 607},         {"Inter_Sens", 605},      {"Spanivo", 184},     {"Lecture", 606},
      {"Lecture instrum", 1121}, {"Lecture chantée", 1122}, {"Cantabo", 608},     {"Lecture Ryth", 512},
      {"Dictée Ryth", 513}};
  for (const auto& [stored, message] : kTexts)
    if (name == QString::fromUtf8(stored)) return GetMessageText(message);
  if (name == QLatin1String("Cantabo vocal")) return OptelLanguage(5074);
  if (name == QLatin1String("Cantabo instr")) return OptelLanguage(5075);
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

TSessionList::~TSessionList() { Close(); }

bool TSessionList::Open(QSqlDatabase db, const TSessionQuery& query) {
  Forget();
  db_ = db;
  query_ = query;
  byPupil_ = !query.pupil.isEmpty() || !query.pupilsOfTutor.isEmpty();
  if (!Count(db_) || !PreparePages()) {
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
  total_ = 0;
  pageValues_.clear();  // the page statement stays prepared for the next list of its kind
}

void TSessionList::Close() {
  Forget();
  page_.reset();
  pageSql_.clear();
  db_ = QSqlDatabase();
}

void TSessionList::Refresh() { pages_.clear(); }

bool TSessionList::Count(QSqlDatabase& db) {
  const bool counted = HasResultCounts(db);
  QString sql;
  SqlPart part;
  if (byPupil_ && (query_.from || !query_.pupil.isEmpty() || !counted)) {
    // One pupil, or dated: the rows themselves, through the pupil index.
    part = Conditions(query_, false, true);
    sql = QStringLiteral("SELECT \"Utilisateur\", count(*) FROM \"VocarData\"") + WhereOf(part.conditions) +
          QStringLiteral(" GROUP BY \"Utilisateur\" ORDER BY \"Utilisateur\"");
  } else if (byPupil_) {
    part = Conditions(query_, true, true);
    sql = QStringLiteral("SELECT \"Utilisateur\", sum(\"Nombre\") FROM \"VocarDataUtilisateur\"") +
          WhereOf(part.conditions) + QStringLiteral(" GROUP BY \"Utilisateur\" ORDER BY \"Utilisateur\"");
  } else {
    part = Conditions(query_, counted, false);
    sql = counted ? QStringLiteral("SELECT \"DateS\", sum(\"Nombre\") FROM \"VocarDataJour\"")
                  : QStringLiteral("SELECT \"DateS\", count(*) FROM \"VocarData\"");
    sql += WhereOf(part.conditions) + QStringLiteral(" GROUP BY \"DateS\" ORDER BY \"DateS\"");
  }
  QSqlQuery q(db);
  q.setForwardOnly(true);
  ++statements_;
  if (!q.prepare(sql)) return false;
  for (const QVariant& v : part.values) q.addBindValue(v);
  if (!q.exec()) return false;
  total_ = 0;
  while (q.next()) {
    const int n = q.value(1).toInt();
    if (n <= 0) continue;
    segments_.push_back({q.value(0), total_, n});
    total_ += n;
  }
  return true;
}

const TSessionRow& TSessionList::Row(int index) {
  if (!open_ || index < 0 || index >= total_) return empty_;
  const int page = index / kPageRows;
  if (!pages_.contains(page)) ReadPage(page);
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
  const QString order = byPupil_ ? QStringLiteral("\"DateS\", \"TimeS\"") : QStringLiteral("\"TimeS\", \"Utilisateur\"");
  const QString sql = QStringLiteral("SELECT \"Utilisateur\", \"Session\", \"DateS\", \"TimeS\", \"Score\", \"Questions\" "
                                     "FROM \"VocarData\"") +
                      WhereOf(QStringList{segmentField + QStringLiteral(" = ?")} + part.conditions) +
                      QStringLiteral(" ORDER BY ") + order + QStringLiteral(" LIMIT ? OFFSET ?");
  // The statement of the previous list when it is the same on the same base.
  if (!page_ || pageSql_ != sql || pageConnection_ != db_.connectionName() || !PageStatement()) {
    page_ = std::make_unique<QSqlQuery>(db_);
    pageSql_ = sql;
    pageConnection_ = db_.connectionName();
    if (!page_->prepare(sql) || !PageStatement()) {
      page_.reset();
      return false;
    }
  }
  pageValues_ = part.values;
  return true;
}

sqlite3_stmt* TSessionList::PageStatement() const {
  if (!page_ || !db_.isOpen() || !page_->result()) return nullptr;
  const QVariant handle = page_->result()->handle();
  if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0) return nullptr;
  return *static_cast<sqlite3_stmt* const*>(handle.data());
}

namespace {

bool BindPageValue(sqlite3_stmt* statement, int at, const QVariant& value) {
  if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
    return sqlite3_bind_int64(statement, at, value.toLongLong()) == SQLITE_OK;
  const QString text = value.toString();
  return sqlite3_bind_text16(statement, at, text.utf16(), static_cast<int>(text.size() * 2), SQLITE_TRANSIENT) ==
         SQLITE_OK;
}

QString PageText(sqlite3_stmt* statement, int column) {
  const void* text = sqlite3_column_text16(statement, column);
  return text ? QString::fromUtf16(static_cast<const char16_t*>(text), sqlite3_column_bytes16(statement, column) / 2)
              : QString();
}

}  // namespace

void TSessionList::ReadPage(int page) {
  // A small cache: a grid shows a few pages at once.
  if (pages_.size() > 64) pages_.clear();
  std::vector<TSessionRow>& rows = pages_[page];
  int row = page * kPageRows;
  const int end = std::min(total_, row + kPageRows);
  sqlite3_stmt* const statement = PageStatement();
  if (!statement) return;
  while (row < end) {
    const auto seg = std::upper_bound(segments_.begin(), segments_.end(), row,
                                      [](int r, const Segment& s) { return r < s.start; }) - 1;
    const int offset = row - seg->start;
    const int take = std::min(end - row, seg->count - offset);
    sqlite3_reset(statement);
    int at = 1;
    bool bound = BindPageValue(statement, at++, seg->key);
    for (const QVariant& v : pageValues_) bound = bound && BindPageValue(statement, at++, v);
    bound = bound && sqlite3_bind_int(statement, at++, take) == SQLITE_OK && sqlite3_bind_int(statement, at, offset) == SQLITE_OK;
    ++statements_;
    if (!bound) return;
    int got = 0;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      rows.push_back({PageText(statement, 0), PageText(statement, 1), PageText(statement, 2), PageText(statement, 3),
                      sqlite3_column_int(statement, 4), sqlite3_column_int(statement, 5)});
      ++got;
    }
    sqlite3_reset(statement);
    // Rows deleted meanwhile: the rest of the page stays empty until a refresh.
    if (step != SQLITE_DONE || got < take) return;
    row += take;
  }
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
  CloseVocarDatabase(QStringLiteral("MainBase%1").arg(generation_));
}

bool explorer::TDataModule2::OpenOn(const QString& folder) {
  const QString name = QStringLiteral("MainBase%1").arg(generation_ + 1);
  QSqlDatabase db = OpenVocarDatabase(WithoutTrailingSeparator(folder) + QLatin1String("/Base/Base.abs"), name,
                                      OpenMode::ExistingOnly);
  if (!db.isOpen()) return false;
  // A base made before the session counts gets them now; a base that
  // cannot be written is listed by counting its rows.
  EnsureResultCounts(db);
  FillMissingResultTutors(db);
  db_ = QSqlDatabase();
  CloseVocarDatabase(QStringLiteral("MainBase%1").arg(generation_));
  ++generation_;
  db_ = db;
  folder_ = WithoutTrailingSeparator(folder);
  SetLockBaseDir(folder_);
  return true;
}

bool explorer::TDataModule2::SwitchBase(const QString& folder) {
  if (!IsUsableBaseDir(folder)) return false;
  return OpenOn(folder);
}

bool explorer::TDataModule2::DeleteSession(const TSessionRow& row) {
  if (row.user.isEmpty() || !db_.isOpen()) return false;
  if (!TakeLockFile(QLatin1String(kResultsLock))) return false;
  QSqlQuery q(db_);
  q.prepare(QStringLiteral("DELETE FROM \"VocarData\" WHERE \"DateS\" = ? AND \"TimeS\" = ? AND \"Utilisateur\" = ?"));
  q.addBindValue(row.date);
  q.addBindValue(row.time);
  q.addBindValue(row.user);
  const bool ok = q.exec() && q.numRowsAffected() == 1;
  ReleaseLockFile(QLatin1String(kResultsLock));
  return ok;
}

}  // namespace vocaris
