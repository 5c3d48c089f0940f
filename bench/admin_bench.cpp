// Times the synchronisation of two bases and the backup of a large school's
// base, each beside its anchor in the same run: the sqlite3 command-line
// program's union of the two results tables over ATTACH, and `cp` + `cmp` of
// the two database files with a flush of the copies. Each figure is the median of the repetitions
// (ADMIN_BENCH_RUNS, 5 by default), ours and the anchor's taken in turn. The
// synchronisation times each pair on one processor and gives the median of
// the pairs' ratios. The move of the local base is timed beside the backup
// of the same base, in turn. The backup is timed a second time beside a
// pupil's program saving every 20 ms (a thread saving through the base's own
// opening), with the longest wait one of its saves saw; each backup line
// gives the most passes one copy's compare under the base's lock took (1:
// no commit came between its holds). ADMIN_BENCH_ONLY=sync,
// backup or move runs one of the three; ADMIN_BENCH_SESSIONS sets the size
// of the school's base (500,000 sessions, about 145 MB, by default).
//
//   build/bin/admin_bench [work folder]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "admin/admin_backup.h"
#include "admin/admin_base.h"
#include "admin/admin_files.h"
#include "admin/admin_sync.h"
#include "bench/school_base.h"
#include "dbstructure/connection.h"
#include "platform/dialogs.h"
#include "platform/registry.h"

using namespace vocaris;
using namespace vocaris::bench;

namespace {

constexpr int kSyncSessions = 100000;
constexpr int kSyncOffset = 10000;  // B starts 10,000 sessions later: 90,000 shared

bool CopyBase(const QString& from, const QString& to) {
  QDir(to).removeRecursively();
  for (const char* file : {"/Base/Base.abs", "/ShemaBase/SchemaBase.abs"}) {
    QDir().mkpath(QFileInfo(to + file).absolutePath());
    if (!QFile::copy(from + file, to + file)) return false;
  }
  return QDir().mkpath(to + "/NetDir");
}

QString Quoted(const QString& path) { return "'" + path + "'"; }

int SchoolSessions() {
  bool ok = false;
  const int sessions = qEnvironmentVariableIntValue("ADMIN_BENCH_SESSIONS", &ok);
  return ok && sessions > 0 ? sessions : kSchoolSessions;
}

// A pupil's program saving a result every 20 ms through the base's own
// opening, on a thread of its own, as long as it lives: how many saves went
// through, how many failed, and the longest a save waited.
class TSavingPupil {
public:
  explicit TSavingPupil(const QString& base) : thread_([this, base] { Run(base); }) {}
  ~TSavingPupil() {
    stop_ = true;
    thread_.join();
  }
  long Saves() const { return saves_; }
  long Failed() const { return failed_; }
  long LongestMs() const { return longest_; }

private:
  void Run(const QString& base) {
    const QString name = QStringLiteral("bench_pupil");
    {
      QSqlDatabase db = OpenBaseDatabase(base, QStringLiteral("Base/Base.abs"), name, OpenMode::ExistingOnly);
      for (long n = 1; db.isOpen() && !stop_; ++n) {
        QElapsedTimer timer;
        timer.start();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, \"Demandé\") "
                                 "VALUES ('2026-12-16', ?, 'Pupil', 'Intervalles', '')"));
        q.addBindValue(QString::number(n));
        if (q.exec()) ++saves_;
        else ++failed_;
        longest_ = std::max<long>(longest_, long(timer.elapsed()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    CloseVocarDatabase(name);
  }
  std::atomic<bool> stop_{false};
  std::atomic<long> saves_{0}, failed_{0}, longest_{0};
  std::thread thread_;
};

void Sync(const QString& work, int runs) {
  const QString a0 = work + "/syncA", b0 = work + "/syncB";
  if (!MakeSchoolBase(a0, 0, kSyncSessions) || !MakeSchoolBase(b0, kSyncOffset, kSyncSessions)) {
    std::fprintf(stderr, "the bases could not be made\n");
    return;
  }
  const QString a = work + "/runA", b = work + "/runB";
  const QString key = "o.DateS = r.DateS AND o.TimeS = r.TimeS AND o.Utilisateur = r.Utilisateur";
  const QString cli =
      "sqlite3 " + Quoted(a + "/Base/Base.abs") + " \"ATTACH " + Quoted(b + "/Base/Base.abs") + " AS b; BEGIN; " +
      "INSERT INTO b.VocarData SELECT * FROM main.VocarData AS r WHERE NOT EXISTS (SELECT 1 FROM b.VocarData AS o WHERE " + key + "); " +
      "INSERT INTO main.VocarData SELECT * FROM b.VocarData AS r WHERE NOT EXISTS (SELECT 1 FROM main.VocarData AS o WHERE " + key + "); " +
      "COMMIT;\"";
  std::vector<double> ours, anchor, oursCpu, anchorCpu, ratio, ratioCpu;
  for (int run = 0; run < runs; ++run) {
    const TSameProcessor processor;  // the union and ours at the same speed
    CopyBase(a0, a);
    CopyBase(b0, b);
    const double childCpu = CpuSeconds(true);
    anchor.push_back(TimeShell(cli));
    anchorCpu.push_back(CpuSeconds(true) - childCpu);
    CopyBase(a0, a);
    CopyBase(b0, b);
    admin::TDataModule1 data;
    data.MainBaseSource = a + "/Base/Base.abs";
    data.SchemaBaseSource = a + "/ShemaBase/SchemaBase.abs";
    data.MainBaseDestination = b + "/Base/Base.abs";
    data.SchemaBaseDestination = b + "/ShemaBase/SchemaBase.abs";
    QElapsedTimer timer;
    timer.start();
    const double cpu = CpuSeconds();
    if (!data.SynchroniseBases()) std::fprintf(stderr, "synchronisation: %s\n", qPrintable(data.Error()));
    ours.push_back(timer.nsecsElapsed() / 1e9);
    oursCpu.push_back(CpuSeconds() - cpu);
    ratio.push_back(ours.back() / anchor.back());
    ratioCpu.push_back(oursCpu.back() / anchorCpu.back());
  }
  std::printf("synchronisation, two bases of %d sessions (%d shared): ours %.3f s (CPU %.3f s), sqlite3 ATTACH union "
              "%.3f s (CPU %.3f s), ratio %.2f (CPU %.2f) (load %s)\n",
              kSyncSessions, kSyncSessions - kSyncOffset, Median(ours), Median(oursCpu), Median(anchor),
              Median(anchorCpu), Median(ratio), Median(ratioCpu), qPrintable(LoadAverage()));
}

void Backup(const QString& work, int runs) {
  const QString base = work + "/school";
  if (!MakeSchoolBase(base, 0, SchoolSessions()) || !QDir().mkpath(base + "/NetDir")) {
    std::fprintf(stderr, "the base could not be made\n");
    return;
  }
  const qint64 bytes = QFileInfo(base + "/Base/Base.abs").size() + QFileInfo(base + "/ShemaBase/SchemaBase.abs").size();
  const QString copies = work + "/copies";
  // Copied, flushed to the disk (as ours is), then compared.
  const QString cli = QString("cp %1 %2/Base.abs && cp %3 %2/SchemaBase.abs && sync %2/Base.abs %2/SchemaBase.abs && "
                              "cmp %1 %2/Base.abs && cmp %3 %2/SchemaBase.abs")
                          .arg(Quoted(base + "/Base/Base.abs"), Quoted(copies), Quoted(base + "/ShemaBase/SchemaBase.abs"));
  std::vector<double> ours, anchor, oursCpu, anchorCpu;
  int passes = 0;
  AdminTakeMostPasses();
  for (int run = 0; run < runs; ++run) {
    QDir(copies).removeRecursively();
    QDir().mkpath(copies);
    const double childCpu = CpuSeconds(true);
    anchor.push_back(TimeShell(cli));
    anchorCpu.push_back(CpuSeconds(true) - childCpu);
    const QString location = work + "/backups";
    QDir(location).removeRecursively();
    QElapsedTimer timer;
    timer.start();
    const double cpu = CpuSeconds();
    const TBackupResult result =
        BackupBase(base, location, 5, true, QDateTime(QDate(2026, 12, 14), QTime(10, 0, run)));
    ours.push_back(timer.nsecsElapsed() / 1e9);
    oursCpu.push_back(CpuSeconds() - cpu);
    if (result != TBackupResult::Done) std::fprintf(stderr, "backup failed\n");
    passes = std::max(passes, AdminTakeMostPasses());
  }
  std::printf("backup of the base of %d sessions (%.0f MB), copied, checked and synced: ours %.3f s (CPU %.3f s, "
              "at most %d passes), cp + sync + cmp %.3f s (CPU %.3f s), ratio %.2f (CPU %.2f) (load %s)\n",
              SchoolSessions(), bytes / 1e6, Median(ours), Median(oursCpu), passes, Median(anchor), Median(anchorCpu),
              Median(ours) / Median(anchor), Median(oursCpu) / Median(anchorCpu), qPrintable(LoadAverage()));
  // The same backups beside a pupil saving every 20 ms.
  std::vector<double> beside;
  qint64 longestHold = 0;
  int done = 0;
  passes = 0;
  const TDialogScript yes;  // the unchanged question, were it asked
  TSavingPupil pupil(base);
  for (int run = 0; run < runs; ++run) {
    const QString location = work + "/backupsBeside";
    QDir(location).removeRecursively();
    QElapsedTimer timer;
    timer.start();
    if (BackupBase(base, location, 5, true, QDateTime(QDate(2026, 12, 15), QTime(10, 0, run))) == TBackupResult::Done)
      ++done;
    beside.push_back(timer.nsecsElapsed() / 1e9);
    longestHold = std::max(longestHold, AdminTakeLongestHold());
    passes = std::max(passes, AdminTakeMostPasses());
  }
  std::printf("the same backup beside a pupil saving every 20 ms: %.3f s (%d of %d done, at most %d passes), the "
              "longest hold of the base %lld ms; the pupil's saves: %ld, %ld failed, the longest wait %ld ms (load %s)\n",
              Median(beside), done, runs, passes, static_cast<long long>(longestHold), pupil.Saves(), pupil.Failed(),
              pupil.LongestMs(), qPrintable(LoadAverage()));
}


void Move(const QString& work, int runs) {
  const QString school = work + "/school";
  if (!QFileInfo::exists(school + "/Base/Base.abs") && !MakeSchoolBase(school, 0, SchoolSessions())) {
    std::fprintf(stderr, "the base could not be made\n");
    return;
  }
  const TDialogScript yes;  // every question answered Yes, every box taken
  TRegistry reg(RegistryRoot::LocalMachine);
  std::vector<double> moves, backups, ratio;
  for (int run = 0; run < runs; ++run) {
    const QString base = work + "/moving";
    const QString to = work + "/movedTo";
    QDir(to).removeRecursively();
    CopyBase(school, base);
    QElapsedTimer timer;
    timer.start();
    if (BackupBase(base, work + "/movingSafe", 5, true, QDateTime(QDate(2026, 12, 16), QTime(10, 0, run))) !=
        TBackupResult::Done)
      std::fprintf(stderr, "backup failed\n");
    backups.push_back(timer.nsecsElapsed() / 1e9);
    QDir(work + "/movingSafe").removeRecursively();
    if (!reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true) || !reg.WriteString("VocarBase", base))
      std::fprintf(stderr, "the local base cannot be set\n");
    QDir().mkpath(to);
    timer.restart();
    if (MoveLocalBase(to) != TMoveResult::Moved) std::fprintf(stderr, "move failed\n");
    moves.push_back(timer.nsecsElapsed() / 1e9);
    ratio.push_back(moves.back() / backups.back());
  }
  std::printf("move of the base of %d sessions beside its backup, in turn: move %.3f s, backup %.3f s, ratio %.2f "
              "(load %s)\n",
              SchoolSessions(), Median(moves), Median(backups), Median(ratio), qPrintable(LoadAverage()));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir scratch;
  const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
  QDir().mkpath(work);
  // Settings and the journal of this run stay in the work folder.
  qputenv("VOCARIS_REGISTRY_USER", QFile::encodeName(work + "/user.ini"));
  qputenv("VOCARIS_REGISTRY_MACHINE", QFile::encodeName(work + "/machine.ini"));
  qputenv("HOME", QFile::encodeName(work));
  const int runs = qEnvironmentVariableIsSet("ADMIN_BENCH_RUNS") ? qEnvironmentVariableIntValue("ADMIN_BENCH_RUNS") : 5;
  std::printf("load at start %s\n", qPrintable(LoadAverage()));
  const QString only = qEnvironmentVariable("ADMIN_BENCH_ONLY");  // "sync", "backup" or "move"
  if (only.isEmpty() || only == "sync") Sync(work, runs);
  if (only.isEmpty() || only == "backup") Backup(work, runs);
  if (only.isEmpty() || only == "move") Move(work, runs);
  return 0;
}
