#include "dbstructure/base_swap.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <cerrno>
#include <optional>
#include <sys/stat.h>

#include "dbstructure/base_database.h"
#include "dbstructure/connection.h"
#include "platform/base_folder.h"
#include "platform/claim_file.h"
#include "platform/save_file.h"

namespace vocaris {

namespace {

constexpr const char* kPlanName = "BaseSwap.plan";
constexpr const char* kPlanHead = "VocarisBaseSwap 1";
constexpr const char* kPlanEnd = "end";

std::function<bool(const char*, const QString&)> g_swapHook;

bool SwapStopped(const char* what, const QString& path) { return g_swapHook && g_swapHook(what, path); }

// The base a main folder belongs to: its parent when the main folder is the
// base's `Base` (the schema's folder stands beside it), else the folder itself.
struct TSwapFolders {
  TBaseFolder root;  // opened once: every step acts relative to it
  QString mainRel;   // the main folder relative to `root`; empty: `root` itself
};

TSwapFolders OpenSwapFolders(const QString& mainFolder) {
  const QString main = QDir::cleanPath(QDir(mainFolder).absolutePath());
  const bool inBase = QFileInfo(main).fileName() == QLatin1String("Base");
  return {TBaseFolder::Open(inBase ? QFileInfo(main).absolutePath() : main), inBase ? QStringLiteral("Base") : QString()};
}

QString InMain(const TSwapFolders& folders, const QString& name) {
  return folders.mainRel.isEmpty() ? name : folders.mainRel + QLatin1Char('/') + name;
}

// A plan names the base's own files only: paths relative to its main folder,
// made of plain names, that stay inside the base (the main folder, or its
// parent when the main folder is the base's `Base`, for the schema's folder
// beside it). The name returned is relative to the opened base; the folders
// on the way are walked without following links when a step acts, so a
// folder swapped for a link after this check stops the step instead of
// steering it outside the base.
bool PlanPathInsideBase(const TSwapFolders& folders, const QString& field, QString* rel) {
  if (field.isEmpty() || field.startsWith(QLatin1Char('/')) || field.contains(QLatin1Char('\\'))) return false;
  QStringList parts = field.split(QLatin1Char('/'));
  int up = 0;
  while (!parts.isEmpty() && parts.first() == QLatin1String("..")) {
    parts.removeFirst();
    ++up;
  }
  if (parts.isEmpty() || up > (folders.mainRel.isEmpty() ? 0 : 1)) return false;
  for (const QString& part : parts) {
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
    for (QChar c : part)
      if (c.category() == QChar::Other_Control) return false;
  }
  const QString inside = parts.join(QLatin1Char('/'));
  *rel = up > 0 ? inside : InMain(folders, inside);
  if (!TBaseFolder::PlainRelative(*rel)) return false;
  // The folders on the way are real folders now (a link there is a plan
  // steered outside the base); the walk at each step checks again.
  const qsizetype slash = rel->lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return true;
  const std::optional<struct stat> st = folders.root.Stat(rel->left(slash));
  return st ? S_ISDIR(st->st_mode) : folders.root.LastError() == ENOENT;
}

// Whether the entry is known to be gone (not merely unreachable through a
// link or a refused folder).
bool Gone(const TBaseFolder& root, const QString& rel) {
  return !root.Exists(rel) && root.LastError() == ENOENT;
}

// One step, done again without harm: a file that is no longer there was
// moved or deleted by an earlier attempt. A database loses the journal its
// old file may have left beside it before it takes that name.
bool ApplyStep(const TBaseFolder& root, const TBaseSwapStep& step) {
  if (Gone(root, step.from)) return true;
  if (!root.Exists(step.from)) return false;
  if (step.to.isEmpty()) {
    if (SwapStopped("remove", root.PathOf(step.from))) return false;
    return root.Remove(step.from);
  }
  const QString journal = step.to + QLatin1String("-journal");
  if (root.Exists(journal)) {
    if (SwapStopped("remove", root.PathOf(journal))) return false;
    root.Remove(journal);
  }
  if (SwapStopped("rename", root.PathOf(step.to))) return false;
  return root.Rename(step.from, step.to) || (Gone(root, step.from) && root.IsFile(step.to));
}

// A plan of a few steps is a few hundred bytes.
constexpr qint64 kLongestPlan = 64 * 1024;

// The plan's steps (names relative to the opened base); nothing, with the
// reason, unless it is a whole plan of the base's own files in a regular file.
std::optional<QList<TBaseSwapStep>> ReadPlan(const TSwapFolders& folders, const QString& plan, QString* why) {
  TReadRefusal refusal = TReadRefusal::None;
  const std::optional<QByteArray> bytes = folders.root.ReadFile(plan, kLongestPlan, &refusal);
  if (!bytes) {
    *why = refusal == TReadRefusal::NotRegular ? QStringLiteral("not a regular file")
           : refusal == TReadRefusal::TooLarge ? QStringLiteral("larger than a plan")
                                               : QStringLiteral("unreadable");
    return std::nullopt;
  }
  const QStringList lines = QString::fromUtf8(*bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  if (lines.size() < 2 || lines.first() != QLatin1String(kPlanHead) || lines.last() != QLatin1String(kPlanEnd)) {
    *why = QStringLiteral("not a whole plan");
    return std::nullopt;
  }
  QList<TBaseSwapStep> steps;
  for (int i = 1; i + 1 < lines.size(); ++i) {
    const QStringList parts = lines[i].split(QLatin1Char('\t'));
    TBaseSwapStep step;
    if (parts.size() != 2 || !PlanPathInsideBase(folders, parts[0], &step.from) ||
        (!parts[1].isEmpty() && !PlanPathInsideBase(folders, parts[1], &step.to))) {
      *why = QStringLiteral("names a file outside the base: ") + lines[i].left(200);
      return std::nullopt;
    }
    steps.append(step);
  }
  return steps;
}

// A refused plan is kept aside for whoever looks into it, and never read
// again. What cannot be set aside is named for a person to remove. Returns
// what the refusal says.
QString SetPlanAside(const TBaseFolder& root, const QString& plan) {
  QString aside;
  if (SetBaseEntryAside(root, plan, QStringLiteral(".refused"), &aside))
    return QStringLiteral("set aside as ") + QDir::toNativeSeparators(root.PathOf(aside));
  if (root.RemoveTree(plan)) return QStringLiteral("removed");
  return QStringLiteral("cannot be set aside: remove ") + QDir::toNativeSeparators(root.PathOf(plan));
}

// What stands at the name a step was to give, when it is not a file a
// rename replaces: for the start that cannot finish the change.
QString WhatStandsAt(const TBaseFolder& root, const QString& rel) {
  const std::optional<struct stat> st = root.Stat(rel);
  const QString shown = QDir::toNativeSeparators(root.PathOf(rel));
  if (!st) return shown;
  return shown + QStringLiteral(" is ") + BaseEntryKind(st->st_mode);
}

bool CarryOut(const TBaseFolder& root, const QString& plan, const QList<TBaseSwapStep>& steps, QString* error) {
  for (const TBaseSwapStep& step : steps)
    if (!ApplyStep(root, step)) {
      if (error) {
        const QString at = step.to.isEmpty() ? step.from : step.to;
        const std::optional<struct stat> st = root.Stat(at);
        *error = st && !S_ISREG(st->st_mode) ? WhatStandsAt(root, at) : QDir::toNativeSeparators(root.PathOf(at));
      }
      return false;
    }
  if (SwapStopped("unplan", root.PathOf(plan))) return false;
  return root.Remove(plan);
}

}  // namespace

void SetBaseSwapHookForTesting(std::function<bool(const char*, const QString&)> hook) { g_swapHook = std::move(hook); }

QString BaseEntryKind(mode_t mode) {
  if (S_ISREG(mode)) return QStringLiteral("a file");
  if (S_ISDIR(mode)) return QStringLiteral("a folder");
  if (S_ISLNK(mode)) return QStringLiteral("a link");
  if (S_ISFIFO(mode)) return QStringLiteral("a FIFO");
  if (S_ISSOCK(mode)) return QStringLiteral("a socket");
  return QStringLiteral("a device");
}

bool SetBaseEntryAside(const TBaseFolder& root, const QString& rel, const QString& suffix, QString* aside) {
  for (int n = 0; n < 1000; ++n) {
    const QString name = rel + suffix + (n == 0 ? QString() : QLatin1Char('.') + QString::number(n));
    if (root.Rename(rel, name, false)) {
      if (aside) *aside = name;
      return true;
    }
    if (root.LastError() != EEXIST && root.LastError() != ENOTEMPTY) break;
  }
  return false;
}

QString BaseSwapPlanPath(const QString& mainFolder) {
  return QDir::cleanPath(mainFolder) + QLatin1Char('/') + QLatin1String(kPlanName);
}

TBaseSwapCommit CommitBaseSwap(const QString& mainFolder, const QList<TBaseSwapStep>& steps, QString* error) {
  const TSwapFolders folders = OpenSwapFolders(mainFolder);
  const QString plan = InMain(folders, QLatin1String(kPlanName));
  if (!folders.root.IsOpen()) {
    if (error) *error = QDir::toNativeSeparators(BaseSwapPlanPath(mainFolder));
    return TBaseSwapCommit::NotBegun;
  }
  const QDir folder(QDir::cleanPath(QDir(mainFolder).absolutePath()));
  QString text = QLatin1String(kPlanHead) + QLatin1Char('\n');
  QList<TBaseSwapStep> relative;
  for (const TBaseSwapStep& step : steps) {
    const QString from = folder.relativeFilePath(step.from);
    const QString to = step.to.isEmpty() ? QString() : folder.relativeFilePath(step.to);
    TBaseSwapStep checked;
    // What the next start would refuse to carry out is never begun.
    if (!PlanPathInsideBase(folders, from, &checked.from) || !folders.root.IsFile(checked.from) ||
        (!to.isEmpty() && !PlanPathInsideBase(folders, to, &checked.to))) {
      if (error) *error = QDir::toNativeSeparators(step.from);
      return TBaseSwapCommit::NotBegun;
    }
    // A name the change replaces holds a regular file or nothing: a folder
    // there would keep every start from finishing it, and a link, a FIFO
    // or a socket is never taken for a database it replaces.
    if (!checked.to.isEmpty()) {
      const std::optional<struct stat> st = folders.root.Stat(checked.to);
      if ((st && !S_ISREG(st->st_mode)) || (!st && folders.root.LastError() != ENOENT)) {
        if (error) *error = WhatStandsAt(folders.root, checked.to);
        return TBaseSwapCommit::NotBegun;
      }
    }
    relative.append(checked);
    text += from + QLatin1Char('\t') + to + QLatin1Char('\n');
  }
  text += QLatin1String(kPlanEnd) + QLatin1Char('\n');
  if (SwapStopped("plan", folders.root.PathOf(plan))) return TBaseSwapCommit::NotBegun;
  if (!folders.root.WriteFile(plan, text.toUtf8())) {
    if (error) *error = QDir::toNativeSeparators(folders.root.PathOf(plan));
    return TBaseSwapCommit::NotBegun;
  }
  // From here on the change is made: a step that fails now is finished by
  // the next start, and the caller says so.
  return CarryOut(folders.root, plan, relative, error) ? TBaseSwapCommit::Done : TBaseSwapCommit::Pending;
}

namespace {
// The folders of a base's plan: beside its main database, in `Base` when it
// has one (a real folder, not a link).
TSwapFolders SwapFoldersOfBase(const QString& base) {
  TSwapFolders folders{TBaseFolder::Open(base), QString()};
  if (folders.root.IsFolder(QStringLiteral("Base"))) folders.mainRel = QStringLiteral("Base");
  return folders;
}
}  // namespace

namespace {
// A plan is written under a temporary name (".BaseSwap.plan.<random>.tmp")
// and renamed in milliseconds: one older than this, by the clock of the
// machine that holds the base, was left by a program stopped as it wrote.
constexpr qint64 kPlanTemporaryStaleSeconds = 60;

void ClearPlanTemporaries(const TSwapFolders& folders) {
  const std::optional<QStringList> names = folders.root.List(folders.mainRel);
  if (!names) return;
  const QString prefix = QLatin1Char('.') + QLatin1String(kPlanName) + QLatin1Char('.');
  std::optional<QDateTime> now;
  for (const QString& name : *names) {
    if (!name.startsWith(prefix) || !name.endsWith(QLatin1String(".tmp"))) continue;
    const QString rel = InMain(folders, name);
    const std::optional<struct stat> st = folders.root.Stat(rel);
    if (!st || !S_ISREG(st->st_mode)) continue;
    if (!now) now = FolderClock(folders.root.PathOf(folders.mainRel));
    if (!now) return;
    if (QDateTime::fromSecsSinceEpoch(st->st_mtim.tv_sec).secsTo(*now) > kPlanTemporaryStaleSeconds)
      folders.root.Remove(rel);
  }
}
}  // namespace

TBaseSwapFinish FinishInterruptedBaseSwap(const QString& base, QString* refusal) {
  const TSwapFolders folders = SwapFoldersOfBase(base);
  ClearPlanTemporaries(folders);
  const QString plan = InMain(folders, QLatin1String(kPlanName));
  if (!folders.root.Exists(plan)) return TBaseSwapFinish::NoPlan;
  QString why;
  const std::optional<QList<TBaseSwapStep>> steps = ReadPlan(folders, plan, &why);
  if (!steps) {
    const QString aside = SetPlanAside(folders.root, plan);
    if (refusal)
      *refusal = QDir::toNativeSeparators(folders.root.PathOf(plan)) + QLatin1String(": ") + why + QLatin1String("; ") +
                 aside;
    return TBaseSwapFinish::Refused;
  }
  QString inTheWay;
  if (CarryOut(folders.root, plan, *steps, &inTheWay)) return TBaseSwapFinish::Finished;
  if (refusal) *refusal = inTheWay;
  return TBaseSwapFinish::Pending;
}

bool BaseSwapPending(const QString& base) {
  const TSwapFolders folders = SwapFoldersOfBase(base);
  return folders.root.Exists(InMain(folders, QLatin1String(kPlanName)));
}

TDatabaseCheck CheckDatabaseFile(const QString& file, VocarDatabase which, QString* missingTable, QString* reason) {
  // The file (a backup, a copy kept in the base) is reached through its
  // folder, opened without following a link at its name, and read through
  // the base's file layer: a link at the file is not read, and a FIFO at its
  // journal's name is refused instead of holding the check for ever.
  const TBaseDatabaseFile at = BaseDatabaseAt(file);
  return CheckDatabaseIn(TBaseFolder::Open(at.Root), at.Rel, which, missingTable, reason);
}

TDatabaseCheck CheckDatabaseIn(const TBaseFolder& folder, const QString& rel, std::optional<VocarDatabase> which,
                               QString* missingTable, QString* reason) {
  static std::atomic<int> count{0};
  const std::optional<struct stat> st = folder.Stat(rel);
  if (!st) return TDatabaseCheck::Missing;
  if (!S_ISREG(st->st_mode)) {
    if (reason) *reason = BaseDatabaseRefusal(TBaseDatabaseFile{folder.Path(), rel}, true, QString());
    return TDatabaseCheck::NotDatabase;
  }
  const QString name = QStringLiteral("vocaris_check_%1").arg(count.fetch_add(1));
  TDatabaseCheck result = TDatabaseCheck::Sound;
  TakeBaseRefusal();  // an earlier one is not this check's
  {
    QSqlDatabase db = AddSqliteConnection(name);
    db.setDatabaseName(SqliteFileName(folder.FdPath(rel)));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    const bool opened = db.open();
    const bool open = opened && RegisterNameCollation(db);
    QSqlQuery q(db);
    if (!open || !q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next()) {
      result = TDatabaseCheck::NotDatabase;
      if (reason) {
        // The entry the layer refused first, on its line; SQLite's own
        // words under it.
        const QSqlError error = !opened ? db.lastError() : q.lastError();
        QStringList lines;
        if (const QString refused = TakeBaseRefusal(); !refused.isEmpty()) lines << refused;
        if (!error.databaseText().isEmpty()) lines << error.databaseText();
        if (!error.driverText().isEmpty()) lines << error.driverText();
        *reason = lines.join(QLatin1Char('\r'));
      }
    } else if (q.value(0).toString() != QLatin1String("ok")) {
      result = TDatabaseCheck::Damaged;
      if (reason) *reason = q.value(0).toString();
    } else if (which) {
      QStringList tables;
      if (q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        while (q.next()) tables << q.value(0).toString();
      const QStringList needed = *which == VocarDatabase::Main
                                     ? QStringList{"VocarUser", "VocarData", "VocarTuteur"}
                                     : QStringList{"ShemasDirector", "ShemInter", "ShemInton", "ShemMelo", "ShemRythmo"};
      for (const QString& table : needed)
        if (!tables.contains(table, Qt::CaseInsensitive)) {
          if (missingTable) *missingTable = table;
          result = TDatabaseCheck::TableMissing;
          break;
        }
    }
    q.finish();
    db.close();
  }
  RemoveSqliteConnection(name);
  return result;
}

namespace {

// SQLite's full check with no limit on the lines it gives: empty when it
// says "ok"; `error` holds SQLite's words when it cannot run to its end
// (a statement that fails half way, as a lying record header makes it).
QStringList IntegrityLines(QSqlQuery& q, QString* error) {
  QStringList lines;
  error->clear();
  if (q.exec(QStringLiteral("PRAGMA integrity_check(2147483647)")))
    while (q.next()) lines << q.value(0).toString();
  if (q.lastError().isValid()) *error = q.lastError().databaseText().isEmpty() ? q.lastError().text() : q.lastError().databaseText();
  q.finish();
  if (lines == QStringList{QStringLiteral("ok")}) lines.clear();
  return lines;
}

QString Quoted(const QString& name) { return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"'); }

QStringList SchemaNames(QSqlQuery& q, const char* type) {
  QStringList names;
  q.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? ORDER BY name"));
  q.addBindValue(QLatin1String(type));
  if (q.exec())
    while (q.next()) names << q.value(0).toString();
  q.finish();
  return names;
}

// The rows of every table, counted from the tables themselves (an index,
// which SQLite would rather count, is what may be wrong); nothing when a
// table cannot be read.
std::optional<QList<qint64>> RowCounts(QSqlQuery& q, const QStringList& tables) {
  QList<qint64> counts;
  for (const QString& table : tables) {
    if (!q.exec(QStringLiteral("SELECT count(*) FROM %1 NOT INDEXED").arg(Quoted(table))) || !q.next())
      return std::nullopt;
    counts << q.value(0).toLongLong();
    q.finish();
  }
  return counts;
}

// The index a line of the full check is about: the longest name of an index
// that follows "index " in it (a name may hold a blank).
QString IndexOfLine(const QString& line, const QStringList& indexes) {
  QString found;
  for (const QString& index : indexes)
    if (index.size() > found.size() && line.contains(QLatin1String("index ") + index)) found = index;
  return found;
}

// SQLite's primary result code of a failed statement.
int ResultCode(const QSqlError& error) {
  bool number = false;
  const int code = error.nativeErrorCode().toInt(&number);
  return number ? code & 0xff : -1;
}

// A REINDEX that fails for the file's sake (it cannot be written, the disk is
// full), not for the rows' (a unique key given twice, a page it cannot use).
bool WriteFailure(const QSqlError& error) {
  switch (ResultCode(error)) {
    case 7:   // no memory
    case 8:   // read-only
    case 10:  // I/O
    case 13:  // full
    case 14:  // cannot open
      return true;
    default: return false;
  }
}

}  // namespace

bool RebuildDatabaseIndexes(const QString& file, TIndexRebuild* result, QString* why) {
  static std::atomic<int> count{0};
  *result = TIndexRebuild{};
  const TBaseDatabaseFile at = BaseDatabaseAt(file);
  const TBaseFolder folder = TBaseFolder::Open(at.Root);
  const std::optional<struct stat> st = folder.Stat(at.Rel);
  const auto failed = [&](const QString& reason) {
    if (why) *why = QDir::toNativeSeparators(file) + QStringLiteral(": ") + reason;
    return false;
  };
  if (!st || !S_ISREG(st->st_mode)) return failed(QStringLiteral("not a regular file"));
  // Nothing but this rebuild's own journal may stand beside the file when it
  // is opened for writing: SQLite would roll any other into it.
  const QString journal = at.Rel + QLatin1String("-journal");
  if (const std::optional<struct stat> j = folder.Stat(journal)) {
    const QString shown = QDir::toNativeSeparators(folder.PathOf(journal));
    QString aside;
    if (S_ISREG(j->st_mode) || S_ISLNK(j->st_mode) ? folder.Remove(journal)
                                                     : SetBaseEntryAside(folder, journal, QStringLiteral(".foreign"), &aside))
      result->journalRemoved = aside.isEmpty() ? shown : shown + QStringLiteral(" (set aside as ") +
                                                             QDir::toNativeSeparators(folder.PathOf(aside)) + QLatin1Char(')');
    else
      return failed(shown + QStringLiteral(" stands beside it and cannot be removed"));
  } else if (folder.LastError() != ENOENT) {
    return failed(QStringLiteral("its journal cannot be looked at"));
  }
  const QString name = QStringLiteral("vocaris_reindex_%1").arg(count.fetch_add(1));
  bool ok = true;
  TakeBaseRefusal();
  {
    QSqlDatabase db = AddSqliteConnection(name);
    db.setDatabaseName(SqliteFileName(folder.FdPath(at.Rel)));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    QSqlQuery q(db);
    QString error;
    QStringList tables, indexes;
    std::optional<QList<qint64>> before;
    if (!db.open() || !RegisterNameCollation(db)) {
      const QString refused = TakeBaseRefusal();
      ok = failed(!refused.isEmpty() ? refused : db.lastError().text());
    } else if (const QStringList found = IntegrityLines(q, &error); !found.isEmpty() || !error.isEmpty()) {
      tables = SchemaNames(q, "table");
      indexes = SchemaNames(q, "index");
      before = RowCounts(q, tables);
      for (const QString& line : found)
        if (const QString index = IndexOfLine(line, indexes); !index.isEmpty() && !result->rebuilt.contains(index))
          result->rebuilt << index;
      // Which indexes are out of step is known only when the check ran to
      // its end; every one is rebuilt all the same.
      if (!error.isEmpty() || result->rebuilt.isEmpty()) result->rebuilt = indexes;
      QStringList refused;
      for (const QString& index : indexes) {
        // Named with its schema: a bare name that is also a collation's
        // (BINARY, VOCAR_NOCASE) would rebuild the indexes of that collation
        // instead.
        if (q.exec(QStringLiteral("REINDEX main.%1").arg(Quoted(index)))) continue;
        if (WriteFailure(q.lastError())) {
          ok = failed(q.lastError().text());
          break;
        }
        refused << index + QStringLiteral(": ") + q.lastError().databaseText();
        result->rebuilt.removeAll(index);
      }
      q.finish();
      result->every = !indexes.isEmpty() && result->rebuilt.size() == indexes.size();
      if (ok) {
        const std::optional<QList<qint64>> after = RowCounts(q, tables);
        if (!before || !after || *before != *after) {
          ok = failed(QStringLiteral("its rows could not be counted the same before and after its indexes were rebuilt"));
        } else {
          QStringList left = refused + IntegrityLines(q, &error);
          if (!error.isEmpty()) left << error;
          result->left = left.join(QLatin1Char('\r'));
        }
      }
    }
    q.finish();
    db.close();
  }
  RemoveSqliteConnection(name);
  return ok;
}

}  // namespace vocaris
