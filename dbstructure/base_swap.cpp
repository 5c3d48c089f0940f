#include "dbstructure/base_swap.h"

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
// again: under ".refused", or the first free ".refused.N" when earlier
// refusals (or a folder someone made) hold that name. What cannot be set
// aside is named for a person to remove. Returns what the refusal says.
QString SetPlanAside(const TBaseFolder& root, const QString& plan) {
  for (int n = 0; n < 1000; ++n) {
    const QString aside = plan + QLatin1String(".refused") + (n == 0 ? QString() : QLatin1Char('.') + QString::number(n));
    if (root.Rename(plan, aside, false))
      return QStringLiteral("set aside as ") + QDir::toNativeSeparators(root.PathOf(aside));
    if (root.LastError() != EEXIST && root.LastError() != ENOTEMPTY) break;
  }
  if (root.RemoveTree(plan)) return QStringLiteral("removed");
  return QStringLiteral("cannot be set aside: remove ") + QDir::toNativeSeparators(root.PathOf(plan));
}

bool CarryOut(const TBaseFolder& root, const QString& plan, const QList<TBaseSwapStep>& steps, QString* error) {
  for (const TBaseSwapStep& step : steps)
    if (!ApplyStep(root, step)) {
      if (error) *error = QDir::toNativeSeparators(root.PathOf(step.to.isEmpty() ? step.from : step.to));
      return false;
    }
  if (SwapStopped("unplan", root.PathOf(plan))) return false;
  return root.Remove(plan);
}

}  // namespace

void SetBaseSwapHookForTesting(std::function<bool(const char*, const QString&)> hook) { g_swapHook = std::move(hook); }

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

TBaseSwapFinish FinishInterruptedBaseSwap(const QString& base, QString* refusal) {
  const TSwapFolders folders = SwapFoldersOfBase(base);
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
  return CarryOut(folders.root, plan, *steps, nullptr) ? TBaseSwapFinish::Finished : TBaseSwapFinish::Pending;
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
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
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
  QSqlDatabase::removeDatabase(name);
  return result;
}

namespace {
// Every line of SQLite's full check ("ok" alone when it finds nothing).
QStringList IntegrityLines(QSqlQuery& q, bool* ran) {
  QStringList lines;
  *ran = q.exec(QStringLiteral("PRAGMA integrity_check"));
  while (*ran && q.next()) lines << q.value(0).toString();
  if (lines == QStringList{QStringLiteral("ok")}) lines.clear();
  return lines;
}
}  // namespace

bool RebuildDatabaseIndexes(const QString& file, TIndexRebuild* result, QString* why) {
  static std::atomic<int> count{0};
  *result = TIndexRebuild{};
  const TBaseDatabaseFile at = BaseDatabaseAt(file);
  const TBaseFolder folder = TBaseFolder::Open(at.Root);
  const std::optional<struct stat> st = folder.Stat(at.Rel);
  if (!st || !S_ISREG(st->st_mode)) {
    if (why) *why = QDir::toNativeSeparators(file) + QStringLiteral(": not a regular file");
    return false;
  }
  const QString name = QStringLiteral("vocaris_reindex_%1").arg(count.fetch_add(1));
  bool ok = true;
  TakeBaseRefusal();
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(SqliteFileName(folder.FdPath(at.Rel)));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    QSqlQuery q(db);
    bool ran = db.open() && RegisterNameCollation(db);
    const QStringList found = ran ? IntegrityLines(q, &ran) : QStringList();
    if (ran && !found.isEmpty()) {
      // The indexes the check names, in the order it names them.
      static const QRegularExpression indexName(QStringLiteral("index ([^ ]+)"));
      QStringList named;
      for (const QString& line : found)
        if (const QRegularExpressionMatch m = indexName.match(line); m.hasMatch() && !named.contains(m.captured(1)))
          named << m.captured(1);
      // One at a time: an index that cannot be rebuilt (two rows its
      // uniqueness refuses) keeps the others from nothing.
      for (const QString& index : named) {
        if (q.exec(QStringLiteral("REINDEX \"%1\"").arg(QString(index).replace(QLatin1Char('"'), QLatin1String("\"\"")))))
          result->rebuilt << index;
      }
      const QStringList after = IntegrityLines(q, &ran);
      if (ran) result->left = after.join(QLatin1Char('\r'));
    }
    if (!ran) {
      ok = false;
      if (why) {
        const QString refused = TakeBaseRefusal();
        *why = QDir::toNativeSeparators(file) + QStringLiteral(": ") +
               (!refused.isEmpty() ? refused : !q.lastError().databaseText().isEmpty() ? q.lastError().databaseText()
                                                                                       : db.lastError().text());
      }
    }
    q.finish();
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return ok;
}

}  // namespace vocaris
