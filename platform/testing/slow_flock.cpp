// For tests, preloaded into a child program: its first kernel lock (flock)
// of a file in the folder VOCARIS_SLOW_FLOCK_DIR, once VOCARIS_SLOW_FLOCK_MS
// is set, waits that long first (a writer descheduled, or on a slow file
// server, between making its lock file and locking it); with
// VOCARIS_SLOW_FLOCK_SKIP=n, the (n+1)th such lock instead. It says "slowing"
// on the standard output as it starts to wait, for the test to act meanwhile.

#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

extern "C" int flock(int fd, int operation) {
  using TFlock = int (*)(int, int);
  static const TFlock real = reinterpret_cast<TFlock>(dlsym(RTLD_NEXT, "flock"));
  static std::atomic<bool> slowed{false};
  static std::atomic<int> seen{0};
  const char* folder = getenv("VOCARIS_SLOW_FLOCK_DIR");
  const char* ms = getenv("VOCARIS_SLOW_FLOCK_MS");
  if (folder && ms && !slowed.load()) {
    char link[64];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    const size_t length = strlen(folder);
    const char* skip = getenv("VOCARIS_SLOW_FLOCK_SKIP");
    if (n > ssize_t(length) && strncmp(path, folder, length) == 0 && path[length] == '/' &&
        seen++ >= (skip ? atoi(skip) : 0) && !slowed.exchange(true)) {
      static const char said[] = "slowing\n";
      if (write(STDOUT_FILENO, said, sizeof said - 1) < 0) {
      }
      usleep(useconds_t(atoi(ms)) * 1000);
    }
  }
  return real(fd, operation);
}
