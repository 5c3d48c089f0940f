#pragma once
// A hostile account's swap, timed on the program's own steps: while a
// TSwapOnOpen lives, every open of an entry in the watched folders waits for
// it, and at the `at`-th open made by this process (of the entry `name`
// alone, when one is given) it runs `swap` (a link put where a file or
// folder was) before letting that open go on. The opener waits for the
// swap, so it lands between that open and whatever the code does next, on
// every run, however loaded the machine. Looping over `at` from 1 to the
// number of opens a run makes puts the swap at each step of the run in
// turn, without depending on luck or timing.
//
// It needs the right to watch opens (root); Available() tells.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QFile>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace vocaris::testing {

class TSwapOnOpen {
 public:
  TSwapOnOpen(const QStringList& folders, int at, std::function<void()> swap, const QString& name = QString())
      : at_(at), swap_(std::move(swap)), ending_(name.isEmpty() ? QByteArray() : '/' + QFile::encodeName(name)) {
    fan_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_CLOEXEC | O_LARGEFILE);
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    if (fan_ < 0 || stop_ < 0) return;
    for (const QString& folder : folders)
      if (::fanotify_mark(fan_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD | FAN_ONDIR, AT_FDCWD,
                          QFile::encodeName(folder).constData()) != 0) {
        ::close(fan_);
        fan_ = -1;
        return;
      }
    thread_ = std::thread([this] { Run(); });
  }
  ~TSwapOnOpen() {
    if (thread_.joinable()) {
      const uint64_t one = 1;
      (void)!::write(stop_, &one, sizeof one);
      thread_.join();
    }
    // Closing the watch lets every open still waiting go on.
    if (fan_ >= 0) ::close(fan_);
    if (stop_ >= 0) ::close(stop_);
  }
  TSwapOnOpen(const TSwapOnOpen&) = delete;
  TSwapOnOpen& operator=(const TSwapOnOpen&) = delete;

  bool Available() const { return thread_.joinable(); }
  // The opens of this process seen so far, and whether the swap was made.
  int Opens() const { return opens_.load(); }
  bool Swapped() const { return swapped_.load(); }

 private:
  void Run() {
    alignas(fanotify_event_metadata) char buffer[8192];
    for (;;) {
      pollfd fds[2] = {{fan_, POLLIN, 0}, {stop_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents & POLLIN) return;
      const ssize_t length = ::read(fan_, buffer, sizeof buffer);
      if (length <= 0) continue;
      auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
      for (ssize_t left = length; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
        if (event->pid == ::getpid() && Named(event->fd) && ++opens_ == at_) {
          swap_();
          swapped_ = true;
        }
        fanotify_response answer{event->fd, FAN_ALLOW};
        (void)!::write(fan_, &answer, sizeof answer);
        if (event->fd >= 0) ::close(event->fd);
      }
    }
  }

  // Whether the entry opened (`fd`, the watch's own descriptor of it) is
  // the one named, or any when none is.
  bool Named(int fd) const {
    if (ending_.isEmpty()) return true;
    char path[4096];
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(self.constData(), path, sizeof path);
    return length >= ending_.size() && QByteArray(path + length - ending_.size(), ending_.size()) == ending_;
  }

  int fan_ = -1;
  int stop_ = -1;
  int at_;
  std::function<void()> swap_;
  QByteArray ending_;
  std::atomic<int> opens_{0};
  std::atomic<bool> swapped_{false};
  std::thread thread_;
};

}  // namespace vocaris::testing
