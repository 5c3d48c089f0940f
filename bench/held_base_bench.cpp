// How long the interface thread answers when another program holds the
// base: one statement that meets the held base (its looks, then its
// failure), as every window's read or write meets it, and an action of four
// such statements, which wait once among them. The tests
// count these waits; their length on this machine is measured here, beside
// the interface thread's bound.
//
//   build/bin/held_base_bench

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <thread>

#include "dbstructure/connection.h"
#include "dbstructure/held_base.h"

namespace vocaris {
namespace {

// The interface thread's bound on a held base (the training program's).
constexpr int kInterfaceWaitMs = 300;

// The base, and another connection that holds it (BEGIN EXCLUSIVE) while
// the benchmarks run: SQLite keeps the locks of one process apart as it does
// between programs.
struct THeldBase {
  QTemporaryDir dir;
  QString file = dir.filePath(QStringLiteral("Base.abs"));
  THeldBase() {
    QString why;
    QSqlDatabase db = OpenVocarDatabase(file, QStringLiteral("maker"), OpenMode::CreateIfMissing, &why);
    if (!db.isOpen()) std::fprintf(stderr, "the base could not be made: %s\n", qPrintable(why));
    QSqlQuery(db).exec(QStringLiteral("CREATE TABLE IF NOT EXISTS t (x)"));
    db = QSqlDatabase();
    CloseVocarDatabase(QStringLiteral("maker"));
    SetInterfaceThreadBaseWaitMs(kInterfaceWaitMs);
    // The window's connection is open before the base is held, as the
    // program's are.
    reader = OpenVocarDatabase(file, QStringLiteral("reader"), OpenMode::ExistingOnly, &why);
    if (!reader.isOpen()) std::fprintf(stderr, "the base could not be opened: %s\n", qPrintable(why));
    holder = OpenVocarDatabase(file, QStringLiteral("holder"), OpenMode::ExistingOnly);
    QSqlQuery(holder).exec(QStringLiteral("BEGIN EXCLUSIVE"));
  }
  QSqlDatabase holder, reader;
};

THeldBase& Held() {
  static THeldBase base;
  return base;
}

void Statements(benchmark::State& state) {
  THeldBase& base = Held();
  const int statements = int(state.range(0));
  int looks = 0, failed = 0;
  for (auto _ : state) {
    ForgetBaseFoundHeld();  // each iteration is an action of its own
    const int before = BaseHeldLooksForTesting().looks;
    for (int i = 0; i < statements; ++i) failed += !QSqlQuery(base.reader).exec(QStringLiteral("SELECT count(*) FROM t"));
    looks += BaseHeldLooksForTesting().looks - before;
  }
  state.counters["looks"] = benchmark::Counter(looks, benchmark::Counter::kAvgIterations);
  state.counters["failed"] = benchmark::Counter(failed, benchmark::Counter::kAvgIterations);
  state.counters["bound_ms"] = double(kInterfaceWaitMs);  // one wait for the action, however many statements
}
BENCHMARK(Statements)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
}  // namespace vocaris

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
