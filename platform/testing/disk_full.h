#pragma once
// A full disk for one test: while a TDiskFull lives, no file of this process
// may grow beyond `bytes`; the write that would fails (EFBIG) as it would on a
// disk without room, instead of ending the process.

#include <sys/resource.h>

#include <csignal>

namespace vocaris::testing {

class TDiskFull {
public:
  explicit TDiskFull(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~TDiskFull() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  TDiskFull(const TDiskFull&) = delete;
  TDiskFull& operator=(const TDiskFull&) = delete;

private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

}  // namespace vocaris::testing
