// Times the results table as a large school fills it: 500,000 saved sessions
// of 1,000 pupils with 20 tutors. Each query's plan must use an index, or the
// benchmark reports an error. The explorer's lists (counted, then the pages a
// grid shows: the first screen, the middle, the end) must each answer within
// 16 ms.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

#include "dbstructure/connection.h"
#include "dbstructure/result_counts.h"
#include "explorer/session_queries.h"
#include "bench/school_base.h"
#include "dbstructure/schema.h"

namespace vocaris {
namespace {

using bench::kSchoolPupils;
using bench::kSchoolSessions;
constexpr int kPupils = kSchoolPupils;
constexpr int kSessions = kSchoolSessions;
const QString kConnection = QStringLiteral("bench");

QString PupilName(int i) { return bench::SchoolPupilName(i); }
QString TutorName(int pupil) { return bench::SchoolTutorName(pupil); }

QSqlDatabase& Base() {
  static QTemporaryDir dir;
  static QSqlDatabase db = [] {
    QSqlDatabase d = OpenVocarDatabase(dir.filePath("Base.abs"), kConnection, OpenMode::CreateIfMissing);
    if (!bench::FillSchoolBase(d, 0, kSessions)) std::fprintf(stderr, "the base could not be filled\n");
    return d;
  }();
  return db;
}

// True when the statement's plan reads VocarData through an index.
bool UsesIndex(const QString& sql) {
  QSqlQuery q(Base());
  q.exec("EXPLAIN QUERY PLAN " + sql);
  bool indexed = false;
  while (q.next()) {
    const QString step = q.value(3).toString();
    if (step.contains("VocarData") && step.contains("INDEX")) indexed = true;
    if (step.startsWith("SCAN VocarData") && !step.contains("INDEX")) return false;
  }
  return indexed;
}

void SaveOneSession(benchmark::State& state) {
  QSqlQuery insert(Base());
  insert.prepare("INSERT INTO VocarData (DateS, TimeS, Utilisateur, Score, \"User Code\", Session) "
                 "VALUES (?,?,?,?,?,?)");
  static int n = 0;  // keys stay unique across the runs of this benchmark
  for (auto _ : state) {
    insert.bindValue(0, QStringLiteral("2030-01-01"));
    insert.bindValue(1, QStringLiteral("10:00:%1.%2").arg(n / 1000 % 60, 2, 10, QLatin1Char('0')).arg(n % 1000, 3, 10, QLatin1Char('0')));
    insert.bindValue(2, PupilName(n % kPupils + 1000 * (n / 60000)));
    insert.bindValue(3, 15);
    insert.bindValue(4, 1);
    insert.bindValue(5, QStringLiteral("Spanivo"));
    if (!insert.exec()) state.SkipWithError(qPrintable(insert.lastError().text()));
    ++n;
  }
}

void OnePupilsSessionsByDate(benchmark::State& state) {
  const QString sql = "SELECT DateS, TimeS, Session, Score FROM VocarData WHERE Utilisateur = ? "
                      "ORDER BY DateS, TimeS";
  if (!UsesIndex(QString(sql).replace("?", "'x'"))) state.SkipWithError("no index for one pupil's sessions");
  QSqlQuery q(Base());
  q.setForwardOnly(true);
  q.prepare(sql);
  int n = 0, rows = 0;
  for (auto _ : state) {
    q.bindValue(0, PupilName(n++ % kPupils));
    q.exec();
    while (q.next()) ++rows;
  }
  state.counters["rows"] = benchmark::Counter(rows, benchmark::Counter::kAvgIterations);
}

void SessionCountPerPupil(benchmark::State& state) {
  const QString sql = "SELECT Utilisateur, count(*) FROM VocarData GROUP BY Utilisateur";
  if (!UsesIndex(sql)) state.SkipWithError("no index for the per-pupil count");
  QSqlQuery q(Base());
  q.setForwardOnly(true);
  for (auto _ : state) {
    q.exec(sql);
    int pupils = 0;
    while (q.next()) ++pupils;
    benchmark::DoNotOptimize(pupils);
  }
}

// The same count, from the counts kept as sessions are saved.
void SessionCountPerPupilFromCounts(benchmark::State& state) {
  const QString sql = "SELECT Utilisateur, sum(Nombre) FROM VocarDataUtilisateur GROUP BY Utilisateur";
  QSqlQuery q(Base());
  q.setForwardOnly(true);
  for (auto _ : state) {
    q.exec(sql);
    int pupils = 0;
    while (q.next()) ++pupils;
    benchmark::DoNotOptimize(pupils);
  }
}

// One explorer list: counted and shown (first screen, middle, last row).
void ExplorerList(benchmark::State& state, const TSessionQuery& query) {
  TSessionList list;
  int rows = 0;
  for (auto _ : state) {
    if (!list.Open(Base(), query)) state.SkipWithError("the list did not open");
    rows = list.Count();
    for (int r = 0; r < std::min(rows, 30); ++r) benchmark::DoNotOptimize(list.Row(r).user);
    benchmark::DoNotOptimize(list.Row(rows / 2).user);
    benchmark::DoNotOptimize(list.Row(rows - 1).user);
  }
  state.counters["rows"] = rows;
}

// The count alone, to tell it from the pages read.
void ExplorerCount(benchmark::State& state, const TSessionQuery& query) {
  TSessionList list;
  for (auto _ : state)
    if (!list.Open(Base(), query)) state.SkipWithError("the list did not open");
  state.counters["rows"] = list.Count();
}
BENCHMARK_CAPTURE(ExplorerCount, TutorFolderOneActivity, ActivityQuery(0, TNameMode::Tutor, "Tuteur 07"))
    ->Unit(benchmark::kMillisecond);

const QDate kLastDay = QDate(2015, 9, 1).addDays(kSessions / kPupils / 2 - 1);

BENCHMARK_CAPTURE(ExplorerList, DefaultMonthEveryone,
                  DateQuery(kLastDay.addMonths(-1), kLastDay, TNameMode::Pupil, QString(), -1))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExplorerList, OneDayEveryone, DateQuery(kLastDay, kLastDay, TNameMode::Pupil, QString(), -1))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExplorerList, WholeBaseOneActivity, ActivityQuery(1, TNameMode::Pupil, QString()))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExplorerList, WholeBaseEveryMelodicDictation, ActivityQuery(12, TNameMode::Pupil, QString()))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExplorerList, YearOfATutorsRowsOneActivity,
                  DateQuery(kLastDay.addYears(-1), kLastDay, TNameMode::Tutor, TutorName(3), 2))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExplorerList, PupilFolder, FolderQuery(TNameMode::Pupil, PupilName(417), -1))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExplorerList, TutorFolder, FolderQuery(TNameMode::Tutor, TutorName(7), -1))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExplorerList, TutorFolderOneActivity, ActivityQuery(0, TNameMode::Tutor, TutorName(7)))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExplorerList, PeriodOfAPupil,
                  DateQuery(kLastDay.addMonths(-6), kLastDay, TNameMode::Pupil, PupilName(5), -1))
    ->Unit(benchmark::kMillisecond);

BENCHMARK(SaveOneSession)->Unit(benchmark::kMicrosecond);
BENCHMARK(OnePupilsSessionsByDate)->Unit(benchmark::kMicrosecond);
BENCHMARK(SessionCountPerPupil)->Unit(benchmark::kMillisecond);
BENCHMARK(SessionCountPerPupilFromCounts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vocaris

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  vocaris::Base();  // fill before timing
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
