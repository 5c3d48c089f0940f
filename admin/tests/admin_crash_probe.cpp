// Started by the crash-point tests of the administration: runs one operation
// on the bases of the caller's environment and kills itself (SIGKILL, as a
// power cut or a killed program would end it) just before its file
// operation number N; with N = 0 it runs to the end and prints the number of
// file operations it went through.
// Arguments: operation (backup, restore, undo, move, sync), N, then the
// operation's folders: backup <base> <location>; restore <base> <backup
// folder>; undo <base>; move <chosen folder>; sync <source base> <destination base>.
// "restore-rebuild" is the restore counting the writes into its staged
// copy's journal instead (the rebuild of its indexes) and killed at the
// N-th. "sync-files" is the synchronisation counting the writes, syncs, truncations
// and deletions of the databases' files and journals instead; with
// VOCARIS_PROBE_STATES set, it appends to that file the digest of both bases
// before each commit and at the end (the states a crash may leave).
// "write <every ms> <base>" is a pupil's program instead: it saves a result
// row through the base's own opening, on a store thread (waiting a held base
// the busy timeout), every so many milliseconds (the rows
// of "Writer" numbered from 1, one number per save that went through) until
// its input ends, and then prints "done <saves> <failed> <longest wait ms>".
// It prints "ready" after its first save, and "failed <number> <ms> <why>"
// for each save that failed; a line "pause" on its input stops its saves
// (answered "paused <last number saved>"), "go" starts them again.
// "pupil <base> <name>" is a training program with a pupil logged in: it
// says it has the base open and writes the pupil's line in the base's
// active-users file as Vocaris does, prints "ready", and waits until its
// input ends (or it is killed).
// "spill <every ms> <base> <log>" is a program whose writes reach the file
// before they are undone: a transaction too big for its tiny cache (SQLite
// writes its pages into the database file) that it rolls back, every so many
// milliseconds, and a one-row commit after every third, until its input ends. The
// log gets the SHA-1 of the main database file's bytes at the start and
// after each commit, a line each: every state it committed. It prints
// "ready" after its first commit, then "done <commits> <spills> <failed>",
// a spill being a rolled-back transaction that made the file grow.

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/stat.h>
#include <functional>
#include <thread>
#include <unistd.h>

#include "admin/admin_backup.h"
#include "admin/admin_base.h"
#include "admin/admin_files.h"
#include "admin/admin_sync.h"
#include "admin/tests/base_digest.h"
#include "dbstructure/base_swap.h"
#include "dbstructure/connection.h"
#include "dbstructure/held_base.h"
#include "platform/dialogs.h"
#include "shell/base_dir.h"
#include "shell/base_session.h"

namespace {
int g_points = 0;
int g_killAt = 0;
bool Point() {
  if (++g_points == g_killAt) raise(SIGKILL);
  return false;
}
// The writes of a staged copy's journal: a rebuild of its indexes under way.
void RebuildStep(vocaris::TBaseFileStep step, const char* file) {
  if (step == vocaris::TBaseFileStep::Write && QByteArray(file).endsWith(".restore-journal")) Point();
}
// Only the steps that change a file count; looking one up changes nothing.
void CountedStep(vocaris::TBaseFileStep step, const char*) {
  if (step != vocaris::TBaseFileStep::Look) Point();
}
// The pupil's program of "write": see the head of the file.
int Write(int everyMs, const QString& base) {
  const int code = [&] {
    QString error;
    QSqlDatabase db = vocaris::OpenBaseDatabase(base, QStringLiteral("Base/Base.abs"), QStringLiteral("writer"),
                                                vocaris::OpenMode::ExistingOnly, &error);
    if (!db.isOpen()) {
      fprintf(stderr, "cannot open: %s\n", qPrintable(error));
      return 1;
    }
    long saves = 0, failed = 0;
    qint64 longest = 0;
    // The most looks one save took at a held base (counted, not timed: a
    // busy machine takes no more of them for the same hold).
    int longestLooks = 0;
    bool paused = false;
    QByteArray input;
    for (;;) {
      // What the test says, without waiting (but while paused).
      pollfd p{STDIN_FILENO, POLLIN, 0};
      bool ended = false;
      while (::poll(&p, 1, paused ? 20 : 0) > 0) {
        char chunk[256];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
          ended = true;
          break;
        }
        input.append(chunk, n);
        for (qsizetype end; (end = input.indexOf('\n')) >= 0; input.remove(0, end + 1)) {
          const QByteArray line = input.left(end);
          if (line == "pause") {
            paused = true;
            printf("paused %ld\n", saves);
            fflush(stdout);
          } else if (line == "go") {
            paused = false;
          }
        }
        if (!paused) break;
      }
      if (ended) break;
      if (paused) continue;
      QElapsedTimer timer;
      timer.start();
      const int looksBefore = vocaris::BaseHeldLooksForTesting().otherThreadLooks;
      QSqlQuery q(db);
      q.prepare(QStringLiteral("INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, \"Demandé\") "
                               "VALUES ('2026-12-16', ?, 'Writer', 'Intervalles', ?)"));
      q.addBindValue(QStringLiteral("%1").arg(saves + 1, 8, 10, QLatin1Char('0')));
      q.addBindValue(QString(200, QLatin1Char('w')));
      const bool saved = q.exec();
      const qint64 waited = timer.elapsed();
      longest = std::max(longest, waited);
      longestLooks = std::max(longestLooks, vocaris::BaseHeldLooksForTesting().otherThreadLooks - looksBefore);
      if (saved) {
        if (++saves == 1) printf("ready\n");
      } else {
        ++failed;
        printf("failed %ld %lld %s\n", saves + 1, static_cast<long long>(waited),
               qPrintable(q.lastError().text().simplified()));
      }
      fflush(stdout);
      std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
    }
    printf("done %ld %ld %lld %d\n", saves, failed, static_cast<long long>(longest), longestLooks);
    fflush(stdout);
    return 0;
  }();
  vocaris::CloseVocarDatabase(QStringLiteral("writer"));
  return code;
}
// The program of "spill": see the head of the file.
int Spill(int everyMs, const QString& base, const QString& log) {
  const QString file = base + QLatin1String("/Base/Base.abs");
  QFile out(log);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Append)) return 1;
  // Read while this program holds no lock and no other program writes.
  const auto logState = [&] {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    out.write(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex() + "\n");
    return out.flush();
  };
  const int code = [&] {
    QString error;
    QSqlDatabase db = vocaris::OpenBaseDatabase(base, QStringLiteral("Base/Base.abs"), QStringLiteral("spiller"),
                                                vocaris::OpenMode::ExistingOnly, &error);
    if (!db.isOpen()) {
      fprintf(stderr, "cannot open: %s\n", qPrintable(error));
      return 1;
    }
    QSqlQuery q(db);
    // A cache of ten pages: a transaction of a few hundred kilobytes writes
    // its pages into the file long before its end.
    q.exec(QStringLiteral("PRAGMA cache_size = 10"));
    if (!logState()) return 1;
    long commits = 0, spills = 0, failed = 0, cycle = 0;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    while (::poll(&p, 1, 0) == 0) {
      struct stat before {}, during {};
      ::stat(QFile::encodeName(file).constData(), &before);
      bool ok = q.exec(QStringLiteral("BEGIN"));
      for (int i = 0; ok && i < 60; ++i) {
        q.prepare(QStringLiteral("INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, \"Demandé\") "
                                 "VALUES ('2026-12-17', ?, 'Spiller', 'Intervalles', hex(randomblob(3000)))"));
        q.addBindValue(QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')));
        ok = q.exec();
      }
      ::stat(QFile::encodeName(file).constData(), &during);
      if (ok && during.st_size > before.st_size) ++spills;
      if (!q.exec(QStringLiteral("ROLLBACK")) || !ok) ++failed;
      // A commit after every third write rolled back: between two commits
      // the file's change counter stays, while its bytes do not.
      if (++cycle % 3 != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
        continue;
      }
      q.prepare(QStringLiteral("INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session) "
                               "VALUES ('2026-12-16', ?, 'Writer', 'Intervalles')"));
      q.addBindValue(QStringLiteral("%1").arg(commits + 1, 8, 10, QLatin1Char('0')));
      if (q.exec()) {
        if (!logState()) return 1;
        if (++commits == 1) printf("ready\n");
      } else {
        ++failed;
        fprintf(stderr, "failed: %s\n", qPrintable(q.lastError().text()));
      }
      fflush(stdout);
      std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
    }
    printf("done %ld %ld %ld\n", commits, spills, failed);
    fflush(stdout);
    return 0;
  }();
  vocaris::CloseVocarDatabase(QStringLiteral("spiller"));
  return code;
}
}  // namespace

// A pupil's Vocaris: its session on the base (as on a base it found
// read-only with "readonly"), then the login's line.
int Pupil(const QString& base, const QString& name, bool readOnly) {
  vocaris::ReadComputerName();
  vocaris::SetLockBaseDir(base);
  vocaris::BaseReadOnly = readOnly;
  const vocaris::TBaseSession session(QStringLiteral("Vocaris"), base);
  bool reserved = false;
  if (!vocaris::AddActiveUser(name, &reserved)) {
    printf(reserved ? "reserved\n" : "failed\n");
    fflush(stdout);
    return reserved ? 4 : 1;
  }
  printf("ready\n");
  fflush(stdout);
  char chunk[256];
  while (::read(STDIN_FILENO, chunk, sizeof chunk) > 0) {
  }
  vocaris::RemoveActiveUser(name);
  return 0;
}

// A pupil's program saves that wait for a held base on its store thread: its
// interface thread tries the base a moment only.
int OnAStoreThread(const std::function<int()>& work) {
  int code = 0;
  std::thread store([&] { code = work(); });
  store.join();
  return code;
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 4) return 2;
  if (QString::fromLocal8Bit(argv[1]) == QLatin1String("pupil"))
    return Pupil(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                 argc > 4 && qstrcmp(argv[4], "readonly") == 0);
  if (QString::fromLocal8Bit(argv[1]) == QLatin1String("write"))
    return OnAStoreThread([&] { return Write(atoi(argv[2]), QString::fromLocal8Bit(argv[3])); });
  if (QString::fromLocal8Bit(argv[1]) == QLatin1String("spill") && argc > 4)
    return OnAStoreThread(
        [&] { return Spill(atoi(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4])); });
  const QString op = QString::fromLocal8Bit(argv[1]);
  g_killAt = atoi(argv[2]);
  const QString first = QString::fromLocal8Bit(argv[3]);
  const QString second = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
  vocaris::TDialogScript answers;  // every question answered as its default (Yes)
  vocaris::ReadComputerName();
  const bool fileSteps = op == QLatin1String("sync-files");
  const QString states = qEnvironmentVariable("VOCARIS_PROBE_STATES");
  const auto keepState = [&] {
    QFile out(states);
    if (!states.isEmpty() && out.open(QIODevice::Append))
      out.write(vocaris::testing::BasesDigest({first, second}) + "\n");
  };
  if (op == QLatin1String("restore-rebuild")) {
    vocaris::SetBaseFileHookForTesting(RebuildStep);
  } else if (fileSteps) {
    vocaris::SetBaseFileHookForTesting(CountedStep);
    vocaris::SetAdminFileFaultForTesting([&](vocaris::TAdminFileOp, const QString&) {
      vocaris::SetBaseFileHookForTesting(nullptr);  // the digest's own reads are not counted
      keepState();
      vocaris::SetBaseFileHookForTesting(CountedStep);
      return false;
    });
  } else {
    vocaris::SetAdminFileFaultForTesting([](vocaris::TAdminFileOp, const QString&) { return Point(); });
    vocaris::SetBaseSwapHookForTesting([](const char*, const QString&) { return Point(); });
  }
  bool ok = false;
  if (op == QLatin1String("backup")) {
    ok = vocaris::BackupBase(first, second, 1, true, QDateTime(QDate(2026, 12, 14), QTime(10, 0))) ==
         vocaris::TBackupResult::Done;
  } else if (op == QLatin1String("restore") || op == QLatin1String("restore-rebuild")) {
    ok = vocaris::RestoreBaseFromBackup(first, second);
  } else if (op == QLatin1String("undo")) {
    ok = vocaris::UndoLastRestore(first);
  } else if (op == QLatin1String("move")) {
    ok = vocaris::MoveLocalBase(first) == vocaris::TMoveResult::Moved;
  } else if (op == QLatin1String("sync") || fileSteps) {
    // As when the administration has reserved them: both bases are reached
    // through their opened folders.
    vocaris::AdminGuardBase(first);
    vocaris::AdminGuardBase(second);
    vocaris::admin::TDataModule1 data;
    data.MainBaseSource = first + QLatin1String("/Base/Base.abs");
    data.SchemaBaseSource = first + QLatin1String("/ShemaBase/SchemaBase.abs");
    data.MainBaseDestination = second + QLatin1String("/Base/Base.abs");
    data.SchemaBaseDestination = second + QLatin1String("/ShemaBase/SchemaBase.abs");
    ok = data.SynchroniseBases();
    if (!ok) fprintf(stderr, "%s\n", qPrintable(data.Error()));
    vocaris::SetBaseFileHookForTesting(nullptr);
    keepState();
  } else {
    return 2;
  }
  printf("%d\n", g_points);
  for (const QString& text : answers.ShownTexts())
    fprintf(stderr, "%s\n", qPrintable(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n'))));
  return ok ? 0 : 1;
}
