// Started by the structure update's crash tests: runs the update of the base
// the caller's registry names and kills itself (SIGKILL, as a power cut
// would end it) just before the Nth write, sync, truncation or deletion of a
// database file or journal; with N = 0 it runs to the end and prints how
// many such steps it went through.

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "dbstructure/connection.h"
#include "dbstructure/up_date.h"
#include "platform/dialogs.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  static int killAt = atoi(argv[1]);
  static int steps = 0;
  vocaris::TDialogScript answers;  // every question answered as its default
  vocaris::SetBaseFileHookForTesting([](vocaris::TBaseFileStep step, const char*) {
    // Looking a journal up changes nothing: no point to stop at.
    if (step != vocaris::TBaseFileStep::Look && ++steps == killAt) raise(SIGKILL);
  });
  const bool ok = vocaris::InstallTables();
  vocaris::SetBaseFileHookForTesting(nullptr);
  printf("%d\n", steps);
  return ok ? 0 : 1;
}
