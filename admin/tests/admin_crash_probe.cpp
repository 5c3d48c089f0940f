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

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <csignal>
#include <cstdio>

#include "admin/admin_backup.h"
#include "admin/admin_base.h"
#include "admin/admin_files.h"
#include "admin/admin_sync.h"
#include "admin/tests/base_digest.h"
#include "dbstructure/base_swap.h"
#include "platform/dialogs.h"
#include "shell/base_dir.h"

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
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 4) return 2;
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
