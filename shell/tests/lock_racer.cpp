// A second computer for the lock tests: claims a lock, adds one to the
// counter file that lock guards by plain read and rewrite, releases it; again
// and again, turn about with the series lock (simple claim) and the users
// lock (two-phase claim). Arguments: the folder of the two counter files and
// the number of rounds. The base and the computer name come from the
// environment, as for any program of the suite. Each round ended writes one
// byte to the standard output.

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "shell/base_dir.h"

namespace {
bool AddOne(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadWrite)) return false;
  const int value = f.readAll().toInt();
  f.resize(0);
  f.seek(0);
  f.write(QByteArray::number(value + 1));
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) return 2;
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const int rounds = atoi(argv[2]);
  vocaris::ReadComputerName();
  for (int i = 0; i < rounds; ++i) {
    const bool users = i % 2 == 0;
    const char* lock = users ? vocaris::kUsersLock : vocaris::kSeriesLock;
    if (!vocaris::TakeLockFile(lock)) return 3;
    if (!AddOne(folder + (users ? "/users" : "/series"))) return 4;
    vocaris::ReleaseLockFile(lock);
    // One byte a round: the test's sign that the racers are still going.
    fputc('.', stdout);
    fflush(stdout);
  }
  return 0;
}
