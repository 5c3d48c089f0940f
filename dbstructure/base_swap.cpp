#include "dbstructure/base_swap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <atomic>
#include <optional>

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

// The plan's steps, paths relative to its folder; nothing unless the plan
// is whole.
std::optional<QList<TBaseSwapStep>> ReadPlan(const QString& plan) {
  QFile f(plan);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  if (lines.size() < 2 || lines.first() != QLatin1String(kPlanHead) || lines.last() != QLatin1String(kPlanEnd))
    return std::nullopt;
  const QDir folder = QFileInfo(plan).absoluteDir();
  QList<TBaseSwapStep> steps;
  for (int i = 1; i + 1 < lines.size(); ++i) {
    const QStringList parts = lines[i].split(QLatin1Char('\t'));
    if (parts.size() != 2 || parts[0].isEmpty()) return std::nullopt;
    steps.append({QDir::cleanPath(folder.absoluteFilePath(parts[0])),
                  parts[1].isEmpty() ? QString() : QDir::cleanPath(folder.absoluteFilePath(parts[1]))});
  }
  return steps;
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

bool CommitBaseSwap(const QString& mainFolder, const QList<TBaseSwapStep>& steps, QString* error) {
  const QString plan = BaseSwapPlanPath(mainFolder);
  const QDir folder(QDir::cleanPath(mainFolder));
  QString text = QLatin1String(kPlanHead) + QLatin1Char('\n');
  for (const TBaseSwapStep& step : steps) {
    if (!QFileInfo(step.from).isFile()) {
      if (error) *error = QDir::toNativeSeparators(step.from);
      return false;
    }
    text += folder.relativeFilePath(step.from) + QLatin1Char('\t') +
            (step.to.isEmpty() ? QString() : folder.relativeFilePath(step.to)) + QLatin1Char('\n');
  }
  text += QLatin1String(kPlanEnd) + QLatin1Char('\n');
  if (SwapStopped("plan", plan)) return false;
  if (!SaveFileWhole(plan, text.toUtf8())) {
    if (error) *error = QDir::toNativeSeparators(plan);
    return false;
  }
  // From here on the change is made: a step that fails now is finished by
  // the next start.
  CarryOut(plan, steps, error);
  return true;
}

bool FinishInterruptedBaseSwap(const QString& base) {
  QString mainFolder = QDir::cleanPath(base);
  if (QFileInfo(mainFolder + QLatin1String("/Base")).isDir()) mainFolder += QLatin1String("/Base");
  const QString plan = BaseSwapPlanPath(mainFolder);
  if (!QFileInfo::exists(plan)) return false;
  const std::optional<QList<TBaseSwapStep>> steps = ReadPlan(plan);
  if (!steps) {
    // Never whole, so never begun: the old pair is in place.
    QFile::remove(plan);
    return true;
  }
  CarryOut(plan, *steps, nullptr);
  return true;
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
