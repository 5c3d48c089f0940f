#include "dbstructure/base_swap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <atomic>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "dbstructure/connection.h"
#include "platform/save_file.h"

namespace vocaris {

namespace {

constexpr const char* kPlanName = "BaseSwap.plan";
constexpr const char* kPlanHead = "VocarisBaseSwap 1";
constexpr const char* kPlanEnd = "end";

std::function<bool(const char*, const QString&)> g_swapHook;

bool SwapStopped(const char* what, const QString& path) { return g_swapHook && g_swapHook(what, path); }

// One step, done again without harm: a file that is no longer there was
// moved or deleted by an earlier attempt. A database loses the journal its
// old file may have left beside it before it takes that name.
bool ApplyStep(const QString& from, const QString& to) {
  if (!QFileInfo::exists(from)) return true;
  if (to.isEmpty()) {
    if (SwapStopped("remove", from)) return false;
    return QFile::remove(from) || !QFileInfo::exists(from);
  }
  const QString journal = to + QLatin1String("-journal");
  if (QFileInfo::exists(journal)) {
    if (SwapStopped("remove", journal)) return false;
    QFile::remove(journal);
  }
  if (SwapStopped("rename", to)) return false;
  return ReplaceFileAtomically(from, to) || (!QFileInfo::exists(from) && QFileInfo::exists(to));
}

// A plan names the base's own files only: paths relative to its folder, made
// of plain names, that stay inside the base (the main folder, or its parent
// when the main folder is the base's `Base`, for the schema's folder beside
// it), through real folders only. Anything else is a plan another account
// planted to steer the renames outside the base.
bool PlanPathInsideBase(const QString& mainFolder, const QString& field, QString* resolved) {
  if (field.isEmpty() || field.startsWith(QLatin1Char('/')) || field.contains(QLatin1Char('\\'))) return false;
  const QStringList parts = field.split(QLatin1Char('/'));
  bool leading = true;
  for (const QString& part : parts) {
    if (part == QLatin1String("..") && leading) continue;
    leading = false;
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
    for (QChar c : part)
      if (c.category() == QChar::Other_Control) return false;
  }
  const QString main = QDir::cleanPath(mainFolder);
  const QString root = QFileInfo(main).fileName() == QLatin1String("Base") ? QFileInfo(main).absolutePath() : main;
  const QString path = QDir::cleanPath(main + QLatin1Char('/') + field);
  if (!path.startsWith(root + QLatin1Char('/'))) return false;
  // The folders between the base and the file are the base's, not links.
  QString folder = QFileInfo(path).absolutePath();
  while (folder.size() > root.size()) {
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) == 0 && !S_ISDIR(st.st_mode)) return false;
    folder = QFileInfo(folder).absolutePath();
  }
  *resolved = path;
  return true;
}

// A plan of a few steps is a few hundred bytes.
constexpr qint64 kLongestPlan = 64 * 1024;

// The plan's steps; nothing, with the reason, unless it is a whole plan of
// the base's own files in a regular file.
std::optional<QList<TBaseSwapStep>> ReadPlan(const QString& plan, QString* why) {
  TReadRefusal refusal = TReadRefusal::None;
  const std::optional<QByteArray> bytes = ReadRegularFile(plan, kLongestPlan, &refusal);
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
  const QString mainFolder = QFileInfo(plan).absolutePath();
  QList<TBaseSwapStep> steps;
  for (int i = 1; i + 1 < lines.size(); ++i) {
    const QStringList parts = lines[i].split(QLatin1Char('\t'));
    TBaseSwapStep step;
    if (parts.size() != 2 || !PlanPathInsideBase(mainFolder, parts[0], &step.from) ||
        (!parts[1].isEmpty() && !PlanPathInsideBase(mainFolder, parts[1], &step.to))) {
      *why = QStringLiteral("names a file outside the base: ") + lines[i].left(200);
      return std::nullopt;
    }
    steps.append(step);
  }
  return steps;
}

// A refused plan is kept aside for whoever looks into it, and never read again.
void SetPlanAside(const QString& plan) {
  if (!ReplaceFileAtomically(plan, plan + QLatin1String(".refused"))) ::unlink(QFile::encodeName(plan).constData());
}

bool CarryOut(const QString& plan, const QList<TBaseSwapStep>& steps, QString* error) {
  for (const TBaseSwapStep& step : steps)
    if (!ApplyStep(step.from, step.to)) {
      if (error) *error = QDir::toNativeSeparators(step.to.isEmpty() ? step.from : step.to);
      return false;
    }
  if (SwapStopped("unplan", plan)) return false;
  return QFile::remove(plan) || !QFileInfo::exists(plan);
}

}  // namespace

void SetBaseSwapHookForTesting(std::function<bool(const char*, const QString&)> hook) { g_swapHook = std::move(hook); }

QString BaseSwapPlanPath(const QString& mainFolder) {
  return QDir::cleanPath(mainFolder) + QLatin1Char('/') + QLatin1String(kPlanName);
}

TBaseSwapCommit CommitBaseSwap(const QString& mainFolder, const QList<TBaseSwapStep>& steps, QString* error) {
  const QString plan = BaseSwapPlanPath(mainFolder);
  const QDir folder(QDir::cleanPath(mainFolder));
  QString text = QLatin1String(kPlanHead) + QLatin1Char('\n');
  for (const TBaseSwapStep& step : steps) {
    const QString from = folder.relativeFilePath(step.from);
    const QString to = step.to.isEmpty() ? QString() : folder.relativeFilePath(step.to);
    QString checked;
    // What the next start would refuse to carry out is never begun.
    if (!QFileInfo(step.from).isFile() || !PlanPathInsideBase(mainFolder, from, &checked) ||
        (!to.isEmpty() && !PlanPathInsideBase(mainFolder, to, &checked))) {
      if (error) *error = QDir::toNativeSeparators(step.from);
      return TBaseSwapCommit::NotBegun;
    }
    text += from + QLatin1Char('\t') + to + QLatin1Char('\n');
  }
  text += QLatin1String(kPlanEnd) + QLatin1Char('\n');
  if (SwapStopped("plan", plan)) return TBaseSwapCommit::NotBegun;
  if (!SaveFileWhole(plan, text.toUtf8())) {
    if (error) *error = QDir::toNativeSeparators(plan);
    return TBaseSwapCommit::NotBegun;
  }
  // From here on the change is made: a step that fails now is finished by
  // the next start, and the caller says so.
  return CarryOut(plan, steps, error) ? TBaseSwapCommit::Done : TBaseSwapCommit::Pending;
}

namespace {
// The plan of a base: beside its main database, in `Base` when it has one.
QString PlanOfBase(const QString& base) {
  QString mainFolder = QDir::cleanPath(base);
  if (QFileInfo(mainFolder + QLatin1String("/Base")).isDir()) mainFolder += QLatin1String("/Base");
  return BaseSwapPlanPath(mainFolder);
}
}  // namespace

TBaseSwapFinish FinishInterruptedBaseSwap(const QString& base, QString* refusal) {
  const QString plan = PlanOfBase(base);
  struct stat st {};
  if (::lstat(QFile::encodeName(plan).constData(), &st) != 0) return TBaseSwapFinish::NoPlan;
  QString why;
  const std::optional<QList<TBaseSwapStep>> steps = ReadPlan(plan, &why);
  if (!steps) {
    SetPlanAside(plan);
    if (refusal) *refusal = QDir::toNativeSeparators(plan) + QLatin1String(": ") + why;
    return TBaseSwapFinish::Refused;
  }
  return CarryOut(plan, *steps, nullptr) ? TBaseSwapFinish::Finished : TBaseSwapFinish::Pending;
}

bool BaseSwapPending(const QString& base) {
  struct stat st {};
  return ::lstat(QFile::encodeName(PlanOfBase(base)).constData(), &st) == 0;
}

TDatabaseCheck CheckDatabaseFile(const QString& file, VocarDatabase which, QString* missingTable) {
  static std::atomic<int> count{0};
  if (!QFileInfo(file).isFile()) return TDatabaseCheck::Missing;
  const QString name = QStringLiteral("vocaris_check_%1").arg(count.fetch_add(1));
  TDatabaseCheck result = TDatabaseCheck::Sound;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(file);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    const bool open = db.open() && RegisterNameCollation(db);
    QSqlQuery q(db);
    if (!open || !q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next()) {
      result = TDatabaseCheck::NotDatabase;
    } else if (q.value(0).toString() != QLatin1String("ok")) {
      result = TDatabaseCheck::Damaged;
    } else {
      QStringList tables;
      if (q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        while (q.next()) tables << q.value(0).toString();
      const QStringList needed = which == VocarDatabase::Main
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

}  // namespace vocaris
