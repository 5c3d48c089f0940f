#pragma once
// A hostile member of the base's group in a test: swaps a folder of the base
// with a link to another account's folder, back and forth in one step each
// (renameat2 RENAME_EXCHANGE), on a thread of its own, while the code under
// test runs. Only system calls run on that thread, so the test may fork.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace vocaris::testing {

class TLinkSwapper {
 public:
  // Makes `spare` a link to `outside`, then exchanges `folder` and `spare`
  // until destroyed, leaving `folder` the real folder at the end. With
  // `restMicros`, the folder stays real between two brief swaps for up to
  // that long (a varying time), so that on a loaded machine some operations
  // still get through whole beside the ones the link meets.
  TLinkSwapper(const QString& folder, const QString& spare, const QString& outside, long restMicros = 0)
      : folder_(QFile::encodeName(folder)), spare_(QFile::encodeName(spare)) {
    ready_ = ::symlink(QFile::encodeName(outside).constData(), spare_.constData()) == 0;
    if (ready_) thread_ = std::thread([this, restMicros] {
        unsigned long seed = 12345;
        while (!stop_.load()) {
          if (::renameat2(AT_FDCWD, folder_.constData(), AT_FDCWD, spare_.constData(), RENAME_EXCHANGE) == 0)
            swaps_.fetch_add(1);
          if (restMicros > 0 && swaps_.load() % 2 == 0) {
            seed = seed * 6364136223846793005ul + 1442695040888963407ul;
            ::usleep(useconds_t((seed >> 33) % (unsigned long)restMicros));
          }
        }
      });
  }
  ~TLinkSwapper() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    struct stat st {};
    if (::lstat(folder_.constData(), &st) == 0 && S_ISLNK(st.st_mode))
      ::renameat2(AT_FDCWD, folder_.constData(), AT_FDCWD, spare_.constData(), RENAME_EXCHANGE);
    ::unlink(spare_.constData());
  }
  TLinkSwapper(const TLinkSwapper&) = delete;
  TLinkSwapper& operator=(const TLinkSwapper&) = delete;
  // Whether the swapping runs (renameat2 may be missing on the file system).
  bool Ready() const { return ready_; }
  long Swaps() const { return swaps_.load(); }

 private:
  QByteArray folder_, spare_;
  bool ready_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<long> swaps_{0};
  std::thread thread_;
};

// How many rounds a race test runs: a few seconds' worth by default,
// VOCARIS_RACE_ROUNDS for a longer hunt.
inline int RaceRounds(int byDefault) {
  const char* value = std::getenv("VOCARIS_RACE_ROUNDS");
  const int rounds = value ? std::atoi(value) : 0;
  return rounds > 0 ? rounds : byDefault;
}

}  // namespace vocaris::testing
