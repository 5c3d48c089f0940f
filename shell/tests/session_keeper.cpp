// A program of the suite, for the tests of its end: takes the series lock and
// keeps its session record in the base given as argument, says "ready", and
// runs until it is asked to end; then frees what it holds, as every
// program's main does. Its computer is KEEPER.

#include <QCoreApplication>
#include <cstdio>

#include "platform/quit_signals.h"
#include "shell/base_dir.h"
#include "shell/base_session.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  vocaris::QuitOnTerminationSignals();
  if (argc != 2) return 2;
  qputenv("VOCARIS_COMPUTER_NAME", "KEEPER");
  vocaris::ReadComputerName();
  const QString base = QString::fromLocal8Bit(argv[1]);
  vocaris::SetLockBaseDir(base);
  if (!vocaris::TakeLockFile(vocaris::kSeriesLock)) return 3;
  int code = 0;
  {
    const vocaris::TBaseSession session(QStringLiteral("Vocaris"), base);
    std::printf("ready\n");
    std::fflush(stdout);
    code = app.exec();
  }
  vocaris::ReleaseAllLockFiles();
  return code;
}
