#pragma once
// For tests: a program started beside the test, spoken to through two pipes
// (its standard input and output); its errors go where the test's go.
//
// It is started from a thread of its own that ends at once. Whoever starts a
// program shares, for an instant, the starting thread's memory with the child
// (QProcess clones with CLONE_VM|CLONE_VFORK, and so does the C library's
// posix_spawn): the child runs with that thread's state until it runs the
// program, unseen by ThreadSanitizer, which afterwards no longer follows the
// thread's locks and reports races that the test's later hand-overs do not
// have. A thread that only starts the program takes that instead; the test's
// own thread then only reads and writes file descriptors.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vocaris::testing {

class TSpawnedProcess {
public:
  TSpawnedProcess() = default;
  TSpawnedProcess(const TSpawnedProcess&) = delete;
  TSpawnedProcess& operator=(const TSpawnedProcess&) = delete;
  ~TSpawnedProcess() {
    Kill();
    for (int fd : {in_, out_})
      if (fd >= 0) ::close(fd);
  }

  // Starts `program` with `args`; `environment` ("NAME=value" entries) is its
  // whole environment, the test's own when empty. False when it could not be
  // started.
  bool Start(const QString& program, const QStringList& args, const QStringList& environment = {}) {
    if (pid_ > 0) return false;
    // A program that went before the test wrote to it fails the write, not the test.
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]), ::close(in[1]);
      return false;
    }
    std::vector<QByteArray> argBytes{QFile::encodeName(program)};
    for (const QString& a : args) argBytes.push_back(a.toLocal8Bit());
    std::vector<QByteArray> envBytes;
    for (const QString& e : environment) envBytes.push_back(e.toLocal8Bit());
    std::vector<char*> argv, envp;
    for (QByteArray& a : argBytes) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray& e : envBytes) envp.push_back(e.data());
    envp.push_back(nullptr);
    int error = 0;
    pid_t pid = -1;
    std::thread([&] {
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      // dup2 clears the close-on-exec flag of the copies only.
      posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
      posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
      error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(),
                            environment.isEmpty() ? environ : envp.data());
      posix_spawn_file_actions_destroy(&actions);
    }).join();
    ::close(in[0]);
    ::close(out[1]);
    if (error != 0) {
      ::close(in[1]), ::close(out[0]);
      return false;
    }
    pid_ = pid;
    in_ = in[1];
    out_ = out[0];
    ::fcntl(out_, F_SETFL, ::fcntl(out_, F_GETFL) | O_NONBLOCK);
    return true;
  }

  // No more input: a program that reads its input to the end goes on.
  void CloseInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }

  pid_t Pid() const { return pid_; }
  bool Running() {
    Reap(false);
    return pid_ > 0 && !ended_;
  }

  bool Write(const QByteArray& bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
      const ssize_t n = ::write(in_, bytes.constData() + done, size_t(bytes.size() - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += n;
    }
    return true;
  }

  // The next line of its output (without its line end) within `ms`; the
  // test's events are handled meanwhile when `handleEvents`. Nothing when no
  // whole line came.
  std::optional<QByteArray> ReadLine(int ms, bool handleEvents = false) {
    QElapsedTimer timer;
    timer.start();
    for (bool first = true;; first = false) {
      if (const qsizetype end = buffer_.indexOf('\n'); end >= 0) {
        QByteArray line = buffer_.left(end);
        buffer_.remove(0, end + 1);
        if (line.endsWith('\r')) line.chop(1);
        return line;
      }
      const qint64 left = ms - timer.elapsed();
      if (!first && left <= 0) return std::nullopt;
      if (handleEvents) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      ReadMore(int(std::clamp<qint64>(left, 0, 10)));
    }
  }
  // What its output holds now, lines or not.
  QByteArray ReadAvailable() {
    ReadMore(0);
    QByteArray all;
    all.swap(buffer_);
    return all;
  }

  // Waits up to `ms` for it to end; whether it has.
  // Reads lines until one is `line` (blanks around it aside): true then;
  // false once the program has ended or `limitMs` have passed (a limit that
  // only stops a hang).
  bool WaitForLine(const QByteArray& line, int limitMs) {
    QElapsedTimer waited;
    waited.start();
    while (Running() && waited.elapsed() < limitMs)
      if (ReadLine(100).value_or(QByteArray()).trimmed() == line) return true;
    return false;
  }
  bool WaitForExit(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!Reap(false)) {
      if (timer.elapsed() >= ms) return false;
      ReadMore(5);  // a child blocked on a full pipe would never end
    }
    return true;
  }
  bool ExitedNormally() const { return ended_ && WIFEXITED(status_); }
  int ExitCode() const { return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

  void Signal(int number) {
    if (Running()) ::kill(pid_, number);
  }
  // Ends it at once, as a crash would, and waits for it.
  void Kill() {
    if (!Running()) return;
    ::kill(pid_, SIGKILL);
    Reap(true);
  }

private:
  // Whether it has ended; `wait`: until it does.
  bool Reap(bool wait) {
    if (pid_ <= 0 || ended_) return ended_;
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid_, &status, wait ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
      ended_ = true;
      status_ = r == pid_ ? status : -1;
    }
    return ended_;
  }
  void ReadMore(int ms) {
    if (out_ < 0 || outputEnded_) {
      if (ms > 0) ::usleep(useconds_t(ms) * 1000);
      return;
    }
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return;
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n > 0) {
        buffer_.append(chunk, n);
        continue;
      }
      if (n == 0) outputEnded_ = true;
      if (n < 0 && errno == EINTR) continue;
      return;
    }
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  QByteArray buffer_;
  bool outputEnded_ = false;
  bool ended_ = false;
  int status_ = -1;
};

// Runs `program` (looked up on the PATH when it names no folder) with `args`
// to its end, as QProcess::execute would, but started as above; for the
// tests' own tools (cp, mount, setfacl). Its exit code; -1 when it could not
// be started, did not end normally or still ran after `ms`. What it writes on
// its output is dropped, its errors go where the test's go.
inline int RunProgram(const QString& program, const QStringList& args, int ms = 120000) {
  const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
  if (path.isEmpty()) return -1;
  TSpawnedProcess process;
  if (!process.Start(path, args)) return -1;
  process.CloseInput();
  if (!process.WaitForExit(ms)) return -1;
  return process.ExitedNormally() ? process.ExitCode() : -1;
}

}  // namespace vocaris::testing
