#pragma once
// The lock-file work of a thread that the program's end may leave running
// (the store thread inside a slow commit): each of its steps (a lock taken
// or freed, a claim made and let go, the temporary files they write) runs
// whole under the thread's gate. Once shut, no step of that thread begins:
// the end frees the locks itself, and nothing of the thread's is left half
// made in the lock folder when the program ends without it.

#include <QString>
#include <atomic>
#include <functional>
#include <mutex>

namespace vocaris {

class TLockGate {
public:
  // Waits for a step under way to end (a step's waits for other holders are
  // given up once its thread is told to stop; what it writes is not cut),
  // then lets no step begin.
  void Shut();
  // Lets steps begin again: for a gate whose thread has ended.
  void Open();

private:
  friend class TLockStep;
  std::recursive_mutex mutex_;
  bool shut_ = false;
};

// While one lives on this thread, its lock steps run under `gate`, and once
// `stop` is set (the run ends) no claim or lock of another holder is waited
// for and no lock is taken.
class TLockGateScope {
public:
  TLockGateScope(TLockGate& gate, const std::atomic<bool>& stop);
  ~TLockGateScope();
  TLockGateScope(const TLockGateScope&) = delete;
  TLockGateScope& operator=(const TLockGateScope&) = delete;

  static const TLockGateScope* Current();
  TLockGate& Gate() const { return gate_; }
  bool Stopped() const { return stop_.load(); }

private:
  const TLockGateScope* previous_;
  TLockGate& gate_;
  const std::atomic<bool>& stop_;
};

// Tests: called at each step of a lock file's work, on the thread that
// makes it, with the file's path: "ticket" (the users lock's ticket just
// written), "claimed" (the lock's claim just made), "held" (the lock just
// written held, its claim still made), "freed" (the lock just written free,
// its claim still made).
void SetLockStepHookForTesting(std::function<void(const char* step, const QString& path)> hook);

}  // namespace vocaris
