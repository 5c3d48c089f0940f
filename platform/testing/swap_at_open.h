#pragma once
// A hostile account in a test, timed on the file system's own events: a
// forked child watches a folder with fanotify permission events, and when the
// code under test opens the file `name` in it, exchanges the folder with a
// link to `outside` (renameat2 RENAME_EXCHANGE) before it lets that open go
// on. The opener waits for the child's answer, so the swap lands between that
// open and whatever the code does next, on every run, however loaded the
// machine. Only root may watch so (the caller skips when Ready() is false).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vocaris::testing {

class TSwapAtOpen {
 public:
  // `folder` is swapped with `spare` (made a link to `outside`) at the first
  // open of `folder`/`name`; the real folder is then at `spare`'s name.
  TSwapAtOpen(const QString& folder, const QString& spare, const QString& outside, const QString& name)
      : folder_(QFile::encodeName(folder)), spare_(QFile::encodeName(spare)) {
    if (::symlink(QFile::encodeName(outside).constData(), spare_.constData()) != 0) return;
    const QByteArray ending = '/' + QFile::encodeName(name);
    int ready[2], stop[2], told[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    if (::pipe2(stop, O_CLOEXEC) != 0 || ::pipe2(told, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ < 0) return;
    if (pid_ == 0) {
      // Only system calls from here: the test may run threads.
      ::close(ready[0]), ::close(stop[1]), ::close(told[0]);
      const int fan = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
      if (fan < 0 || ::fanotify_mark(fan, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                                     folder_.constData()) != 0)
        ::_exit(2);
      if (::write(ready[1], "r", 1) != 1) ::_exit(2);
      bool swapped = false;
      for (;;) {
        pollfd fds[2] = {{fan, POLLIN, 0}, {stop[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno == EINTR) continue;
        if (fds[1].revents) ::_exit(0);
        alignas(fanotify_event_metadata) char buffer[4096];
        ssize_t n = ::read(fan, buffer, sizeof buffer);
        if (n <= 0) continue;
        for (auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer); FAN_EVENT_OK(event, n);
             event = FAN_EVENT_NEXT(event, n)) {
          if (event->fd < 0) continue;
          if (!swapped) {
            char self[64], path[4096];
            std::snprintf(self, sizeof self, "/proc/self/fd/%d", event->fd);
            const ssize_t len = ::readlink(self, path, sizeof path - 1);
            if (len >= ssize_t(ending.size()) &&
                std::memcmp(path + len - ending.size(), ending.constData(), size_t(ending.size())) == 0 &&
                ::renameat2(AT_FDCWD, folder_.constData(), AT_FDCWD, spare_.constData(), RENAME_EXCHANGE) == 0) {
              swapped = ::write(told[1], "s", 1) == 1;
            }
          }
          fanotify_response answer{event->fd, FAN_ALLOW};
          if (::write(fan, &answer, sizeof answer) < 0) ::_exit(2);
          ::close(event->fd);
        }
      }
    }
    ::close(ready[1]), ::close(stop[0]), ::close(told[1]);
    stop_ = stop[1];
    told_ = told[0];
    char c = 0;
    ready_ = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  ~TSwapAtOpen() { Stop(); }
  TSwapAtOpen(const TSwapAtOpen&) = delete;
  TSwapAtOpen& operator=(const TSwapAtOpen&) = delete;

  // Whether the child watches the folder.
  bool Ready() const { return ready_; }
  // Ends the watch; whether the swap happened. The real folder is put back
  // at its name and the link goes.
  bool Stop() {
    if (pid_ > 0) {
      ::close(stop_);
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
      char c = 0;
      swapped_ = ::read(told_, &c, 1) == 1;
      ::close(told_);
    }
    struct stat st {};
    if (::lstat(folder_.constData(), &st) == 0 && S_ISLNK(st.st_mode))
      ::renameat2(AT_FDCWD, folder_.constData(), AT_FDCWD, spare_.constData(), RENAME_EXCHANGE);
    ::unlink(spare_.constData());
    return swapped_;
  }

 private:
  QByteArray folder_, spare_;
  pid_t pid_ = -1;
  int stop_ = -1, told_ = -1;
  bool ready_ = false, swapped_ = false;
};

}  // namespace vocaris::testing
