// Started by the single-instance tests: asks for the lock of the name given
// and says on its standard output whether it is the first copy ("first",
// then it stays until its standard input closes) or not ("second", and it
// ends). With --child, the first copy starts a copy of itself that only
// waits (--idle), with nothing but what any program started inherits, and
// says its number ("child <pid>") before "first". With --ending <ms>, the
// first copy then ends as a program whose end is slow: it marks itself
// ending, says "ending", and goes after <ms> (0: when its input closes).

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <unistd.h>

#include "platform/single_instance.h"

extern char** environ;

namespace {

void WaitForInputEnd() {
  char c;
  while (::read(STDIN_FILENO, &c, 1) > 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && QByteArrayView(argv[1]) == "--idle") {
    WaitForInputEnd();
    return 0;
  }
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  const bool child = argc > 2 && QByteArrayView(argv[2]) == "--child";
  const bool ending = argc > 3 && QByteArrayView(argv[2]) == "--ending";
  if (!vocaris::IsFirstInstance(QString::fromLocal8Bit(argv[1]))) {
    std::printf("second\n");
    return 1;
  }
  if (child) {
    char idle[] = "--idle";
    char* args[] = {argv[0], idle, nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, args, environ) != 0) return 3;
    std::printf("child %d\n", int(pid));
  }
  std::printf("first\n");
  std::fflush(stdout);
  if (ending) {
    vocaris::MarkInstanceEnding(QString::fromLocal8Bit(argv[1]));
    std::printf("ending\n");
    std::fflush(stdout);
    if (const int ms = std::atoi(argv[3]); ms > 0) {
      ::usleep(useconds_t(ms) * 1000);
      return 0;
    }
  }
  WaitForInputEnd();
  return 0;
}
