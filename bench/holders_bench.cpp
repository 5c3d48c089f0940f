// Times the administration's walk over this computer's processes, which
// looks for the suite's programs holding a base (ProcessesHoldingFolders),
// beside its anchor in the same run: the walk of the version before the
// programs were told by their files, which read each process's name and
// nothing else. The computer is first brought to a number of processes
// (2,270 by default: copies of `sleep` started for the run), none of them a
// program of the suite, so each figure is the cost of looking at processes
// that hold nothing; the two walks are timed in turn, HOLDERS_BENCH_RUNS
// times (21 by default), and the medians given with the cost per process.
// Then ten processes of the program asked for, each holding 19,800
// descriptors (HOLDERS_BENCH_FLOOD) of a file in a deep folder, are started before one that holds
// the base: the walk is timed once more, saying whether it found the holder
// and whether its view was complete.
//
//   build/bin/holders_bench [processes]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <ctime>
#include <unistd.h>
#include <vector>

#include "platform/folder_holders.h"

using namespace vocaris;

namespace {

int ProcessCount() {
  int count = 0;
  if (DIR* d = ::opendir("/proc")) {
    while (const dirent* e = ::readdir(d))
      if (e->d_name[0] >= '0' && e->d_name[0] <= '9') ++count;
    ::closedir(d);
  }
  return count;
}

// A child running `program` with `argument`, holding `descriptors` open
// descriptors of `file` (none when empty) and `input` as its input.
pid_t Start(const QByteArray& program, const QByteArray& input, const QByteArray& file, int descriptors) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (!input.isEmpty()) {
    const int in = ::open(input.constData(), O_RDONLY);
    if (in >= 0) ::dup2(in, 0);
  }
  if (descriptors > 0) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, rlim_t(descriptors) + 64);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    for (int i = 0; i < descriptors; ++i)
      if (::open(file.constData(), O_RDONLY) < 0) break;
  }
  ::execl(program.constData(), program.constData(), "600", static_cast<char*>(nullptr));
  ::_exit(127);
}

// The walk of the version before: each process's name, then its
// descriptors' paths when the name is one asked for.
int EarlierWalk(const QStringList& programs) {
  int found = 0;
  DIR* processes = ::opendir("/proc");
  if (!processes) return -1;
  while (const dirent* entry = ::readdir(processes)) {
    bool numeric = false;
    QByteArray(entry->d_name).toLongLong(&numeric);
    if (!numeric) continue;
    const QByteArray comm = QByteArray("/proc/") + entry->d_name + "/comm";
    const int fd = ::open(comm.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0) continue;
    const QByteArray name = QByteArray(buffer, int(n)).trimmed();
    for (const QString& p : programs)
      if (QFile::encodeName(p).left(15) == name) ++found;
  }
  ::closedir(processes);
  return found;
}

// The processor time this thread has had.
double CpuMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int target = argc > 1 ? QByteArray(argv[1]).toInt() : 2270;
  bool ok = false;
  int runs = qEnvironmentVariableIntValue("HOLDERS_BENCH_RUNS", &ok);
  if (!ok || runs <= 0) runs = 21;
  QTemporaryDir work;
  const QString base = work.path() + "/base";
  QDir().mkpath(base + "/NetDir");
  QFile held(base + "/NetDir/held.txt");
  held.open(QIODevice::WriteOnly);
  held.close();
  const QString program = work.path() + "/suite/Vocaris";
  QDir().mkpath(work.path() + "/suite");
  const QByteArray sleep = QFile::encodeName(QStandardPaths::findExecutable("sleep"));
  QFile::copy(QString::fromLocal8Bit(sleep), program);
  QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);

  std::vector<pid_t> children;
  while (ProcessCount() < target) {
    const pid_t pid = Start(sleep, QByteArray(), QByteArray(), 0);
    if (pid < 0) break;
    children.push_back(pid);
  }
  const int processes = ProcessCount();

  std::vector<double> ours, earlier;
  for (int run = 0; run < runs; ++run) {
    QElapsedTimer t;
    t.start();
    const TFolderHolders found = ProcessesHoldingFolders({program}, {base});
    ours.push_back(t.nsecsElapsed() / 1e6);
    if (!found.complete || !found.holders.isEmpty()) std::printf("run %d: an unexpected answer\n", run);
    t.restart();
    EarlierWalk({program});
    earlier.push_back(t.nsecsElapsed() / 1e6);
  }
  const double oursMs = Median(ours), earlierMs = Median(earlier);
  std::printf("processes: %d, runs: %d\n", processes, runs);
  std::printf("walk, median: %.1f ms (%.1f us a process; fastest %.1f, slowest %.1f ms)\n", oursMs,
              oursMs * 1000 / processes, *std::min_element(ours.begin(), ours.end()),
              *std::max_element(ours.begin(), ours.end()));
  std::printf("earlier walk by names, median: %.1f ms (%.1f us a process; fastest %.1f, slowest %.1f ms)\n",
              earlierMs, earlierMs * 1000 / processes, *std::min_element(earlier.begin(), earlier.end()),
              *std::max_element(earlier.begin(), earlier.end()));
  std::printf("ratio: %.2f\n", oursMs / earlierMs);

  // Ten copies of the program, each flooded with descriptors of a file in a
  // deep folder, then the one that holds the base.
  QString deep = work.path() + "/flood";
  for (int i = 0; i < 48; ++i) deep += "/level";
  QDir().mkpath(deep);
  QFile floodFile(deep + "/file");
  floodFile.open(QIODevice::WriteOnly);
  floodFile.close();
  int descriptors = qEnvironmentVariableIntValue("HOLDERS_BENCH_FLOOD", &ok);
  if (!ok || descriptors <= 0) descriptors = 19800;
  std::vector<pid_t> flood;
  for (int i = 0; i < 10; ++i)
    flood.push_back(Start(QFile::encodeName(program), QByteArray(), QFile::encodeName(deep + "/file"), descriptors));
  const pid_t holder = Start(QFile::encodeName(program), QFile::encodeName(base + "/NetDir/held.txt"), QByteArray(), 0);
  // Each runs the program once its descriptors are open.
  QElapsedTimer wait;
  wait.start();
  for (pid_t pid : flood) {
    while (wait.elapsed() < 60000 && QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget() != program)
      ::usleep(10000);
  }
  while (wait.elapsed() < 60000 && QFileInfo(QString("/proc/%1/exe").arg(holder)).symLinkTarget() != program)
    ::usleep(10000);
  QElapsedTimer t;
  t.start();
  const double cpuBefore = CpuMs();
  const TFolderHolders found = ProcessesHoldingFolders({program}, {base});
  const double floodMs = t.nsecsElapsed() / 1e6, floodCpu = CpuMs() - cpuBefore;
  bool seen = false;
  for (const TFolderHolder& h : found.holders) seen = seen || h.pid == holder;
  std::printf("flood of 10 x %d descriptors: %.1f ms (processor %.1f ms), holder %s, view %s, %d programs not looked at whole\n",
              descriptors, floodMs, floodCpu, seen ? "found" : "NOT found", found.complete ? "complete" : "incomplete",
              int(found.notLookedInto.size()));

  flood.push_back(holder);
  for (const std::vector<pid_t>* list : {&children, &flood})
    for (pid_t pid : *list) ::kill(pid, SIGKILL);
  for (const std::vector<pid_t>* list : {&children, &flood})
    for (pid_t pid : *list) ::waitpid(pid, nullptr, 0);
  return 0;
}
