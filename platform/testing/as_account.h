#pragma once
// Runs a piece of a test as another account of the base's group, as a pupil's
// program would: a child process that drops to `nobody` with the group as a
// supplementary group. Only root can do that; the caller skips otherwise.

#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vocaris::testing {

// The account tests run a second user as; -1 when there is none to use.
inline uid_t OtherAccount() {
  if (::geteuid() != 0) return uid_t(-1);
  const passwd* pw = ::getpwnam("nobody");
  return pw ? pw->pw_uid : uid_t(-1);
}

// Runs `body` in a child process as OtherAccount(), member of `group`, with
// creation mask `mask`; true when `body` returned true. The child never
// returns into the test.
inline bool RunAsOtherAccount(gid_t group, mode_t mask, const std::function<bool()>& body) {
  const uid_t uid = OtherAccount();
  if (uid == uid_t(-1)) return false;
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const gid_t groups[] = {group};
    if (::setgroups(1, groups) != 0 || ::setgid(group) != 0 || ::setuid(uid) != 0) ::_exit(3);
    ::umask(mask);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The same for a test that starts a thread of its own while the child works
// (a link swapper): the child is forked when this is made, before that
// thread exists, since a child of a threaded process may only make
// async-signal-safe calls. It waits until Finish() lets it run `body`, and
// Finish() returns whether `body` returned true. Never let go, the child
// ends without running `body`.
class TOtherAccountRun {
 public:
  TOtherAccountRun(gid_t group, mode_t mask, const std::function<bool()>& body) {
    const uid_t uid = OtherAccount();
    int gate[2];
    if (uid == uid_t(-1) || ::pipe(gate) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(gate[1]);
      char go = 0;
      while (::read(gate[0], &go, 1) < 0) {
      }
      if (go != 1) ::_exit(4);
      const gid_t groups[] = {group};
      if (::setgroups(1, groups) != 0 || ::setgid(group) != 0 || ::setuid(uid) != 0) ::_exit(3);
      ::umask(mask);
      ::_exit(body() ? 0 : 1);
    }
    ::close(gate[0]);
    gate_ = pid_ > 0 ? gate[1] : (::close(gate[1]), -1);
  }
  ~TOtherAccountRun() { Wait(); }
  TOtherAccountRun(const TOtherAccountRun&) = delete;
  TOtherAccountRun& operator=(const TOtherAccountRun&) = delete;

  bool Ready() const { return pid_ > 0; }
  bool Finish() {
    if (gate_ < 0) return false;
    const char go = 1;
    const bool sent = ::write(gate_, &go, 1) == 1;
    return Wait() && sent;
  }

 private:
  bool Wait() {
    if (gate_ >= 0) ::close(gate_);
    gate_ = -1;
    if (pid_ <= 0) return false;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
    }
    pid_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  pid_t pid_ = -1;
  int gate_ = -1;
};

}  // namespace vocaris::testing
