// Times the results table as a large school fills it: 500,000 saved sessions
// of 1,000 pupils with 20 tutors. Each query's plan must use an index, or the
// benchmark reports an error. The explorer's lists (counted, then the pages a
// grid shows: the first screen, the middle, the end) must each answer within
// 16 ms. After the benchmarks, each of the nine lists is timed beside the
// sqlite3 program running the same statements on the same file.
//
//   build/bin/db_bench --benchmark_filter=ExplorerList

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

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

// The explorer's nine lists.
const std::vector<std::pair<const char*, TSessionQuery>>& NineLists() {
  static const std::vector<std::pair<const char*, TSessionQuery>> lists = {
      {"DefaultMonthEveryone", DateQuery(kLastDay.addMonths(-1), kLastDay, TNameMode::Pupil, QString(), -1)},
      {"OneDayEveryone", DateQuery(kLastDay, kLastDay, TNameMode::Pupil, QString(), -1)},
      {"WholeBaseOneActivity", ActivityQuery(1, TNameMode::Pupil, QString())},
      {"WholeBaseEveryMelodicDictation", ActivityQuery(12, TNameMode::Pupil, QString())},
      {"YearOfATutorsRowsOneActivity", DateQuery(kLastDay.addYears(-1), kLastDay, TNameMode::Tutor, TutorName(3), 2)},
      {"PupilFolder", FolderQuery(TNameMode::Pupil, PupilName(417), -1)},
      {"TutorFolder", FolderQuery(TNameMode::Tutor, TutorName(7), -1)},
      {"TutorFolderOneActivity", ActivityQuery(0, TNameMode::Tutor, TutorName(7))},
      {"PeriodOfAPupil", DateQuery(kLastDay.addMonths(-6), kLastDay, TNameMode::Pupil, PupilName(5), -1)}};
  return lists;
}

// What one showing of a list reads: counted, the first screen, the middle
// and the last row.
int ShowList(TSessionList& list, const TSessionQuery& query) {
  if (!list.Open(Base(), query)) return -1;
  const int rows = list.Count();
  for (int r = 0; r < std::min(rows, 30); ++r) benchmark::DoNotOptimize(list.Row(r).user);
  benchmark::DoNotOptimize(list.Row(rows / 2).user);
  benchmark::DoNotOptimize(list.Row(rows - 1).user);
  return rows;
}

// The statements a showing runs, with their values written in, as the
// database itself traces them.
QStringList g_traced;
int TraceStatement(unsigned, void*, void* statement, void*) {
  if (char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement))) {
    g_traced << QString::fromUtf8(sql);
    sqlite3_free(sql);
  }
  return 0;
}
sqlite3* Handle() {
  const QVariant handle = Base().driver()->handle();
  return *static_cast<sqlite3* const*>(handle.data());
}

// Beside each list, the sqlite3 program on the same statements against the
// same file: each statement's rows written out (to /dev/null) as many times
// in one run as our showings of the run, less the program's start, per
// showing. The program takes tens of milliseconds to start on a virtual
// machine, give or take a third of that from one start to the next: each run
// shows its list for about half a second, so that the start taken off stays
// small beside what is timed. A run times ours, the program's start and the
// program on one processor, one after the other; the ratios are the medians
// of the runs' ratios.
void CompareWithTheCommandLine(const QString& file) {
  constexpr int kRuns = 5, kLeastRepeat = 50;
  constexpr double kRunSeconds = 0.5;
  std::printf("\nThe explorer's lists beside the sqlite3 program on the same statements (ms per showing, "
              "median of %d runs; load %s):\n", kRuns, qPrintable(bench::LoadAverage()));
  std::printf("  %-32s %8s %9s %8s %8s %6s %8s %8s %6s\n", "list", "rows", "showings", "ours", "sqlite3", "ratio",
              "CPU ours", "sqlite3", "ratio");
  for (const auto& [name, query] : NineLists()) {
    TSessionList list;
    g_traced.clear();
    sqlite3_trace_v2(Handle(), SQLITE_TRACE_STMT, TraceStatement, nullptr);
    const int rows = ShowList(list, query);
    sqlite3_trace_v2(Handle(), 0, nullptr, nullptr);
    // How many showings fill a run.
    QElapsedTimer probe;
    probe.start();
    int probes = 0;
    while (probe.nsecsElapsed() < 50'000'000) {
      ShowList(list, query);
      ++probes;
    }
    const int repeat = std::max(kLeastRepeat, static_cast<int>(kRunSeconds * probes * 1e9 / probe.nsecsElapsed()));
    QString showing;
    for (const QString& sql : g_traced) showing += sql + ";\n";
    QString script;
    script.reserve(showing.size() * repeat);
    for (int n = 0; n < repeat; ++n) script += showing;
    const QString scriptFile = QFileInfo(file).absolutePath() + "/list.sql";
    QFile out(scriptFile);
    if (!out.open(QIODevice::WriteOnly)) return;
    out.write(script.toUtf8());
    out.close();
    std::vector<double> ours, cli, oursCpu, cliCpu, ratio, ratioCpu;
    for (int run = 0; run < kRuns; ++run) {
      const bench::TSameProcessor processor;
      QElapsedTimer timer;
      timer.start();
      const double cpu = bench::CpuSeconds();
      for (int n = 0; n < repeat; ++n) ShowList(list, query);
      ours.push_back(timer.nsecsElapsed() / 1e6 / repeat);
      oursCpu.push_back((bench::CpuSeconds() - cpu) * 1e3 / repeat);
      const double startCpu = bench::CpuSeconds(true);
      const double start = bench::TimeShell("sqlite3 '" + file + "' 'SELECT 1;' > /dev/null");
      const double childCpu = bench::CpuSeconds(true);
      cli.push_back((bench::TimeShell("sqlite3 '" + file + "' < '" + scriptFile + "' > /dev/null") - start) * 1e3 / repeat);
      cliCpu.push_back((bench::CpuSeconds(true) - childCpu - (childCpu - startCpu)) * 1e3 / repeat);
      ratio.push_back(ours.back() / cli.back());
      ratioCpu.push_back(oursCpu.back() / cliCpu.back());
    }
    std::printf("  %-32s %8d %9d %8.3f %8.3f %6.2f %8.3f %8.3f %6.2f\n", name, rows, repeat, bench::Median(ours),
                bench::Median(cli), bench::Median(ratio), bench::Median(oursCpu), bench::Median(cliCpu),
                bench::Median(ratioCpu));
  }
}

void RegisterLists() {
  for (const auto& [name, query] : NineLists())
    benchmark::RegisterBenchmark((std::string("ExplorerList/") + name).c_str(),
                                 [q = query](benchmark::State& state) { ExplorerList(state, q); })
        ->Unit(benchmark::kMillisecond);
}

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
  vocaris::RegisterLists();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vocaris::CompareWithTheCommandLine(vocaris::Base().databaseName());
  return 0;
}
