#pragma once
// Runs a piece of a test as another account of the base's group, as a pupil's
// program would: a child process that drops to `nobody` with the group as a
// supplementary group. Only root can do that; the caller skips otherwise.

#include <cstdlib>
#include <functional>
#include <string>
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

// Runs `body` in a child process as `uid` (RunAsOtherAccount: as
// OtherAccount()), member of `group`, with creation mask `mask`; true when
// `body` returned true. The child never returns into the test.
inline bool RunAsAccount(uid_t uid, gid_t group, mode_t mask, const std::function<bool()>& body) {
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

inline bool RunAsOtherAccount(gid_t group, mode_t mask, const std::function<bool()>& body) {
  return RunAsAccount(OtherAccount(), group, mask, body);
}

// A throwaway account of the system for one test (made with useradd, gone
// with userdel when the object ends); Uid() is -1 when none could be made
// (not root, or no useradd).
class TThrowawayAccount {
 public:
  explicit TThrowawayAccount(const char* prefix) {
    if (::geteuid() != 0) return;
    name_ = std::string(prefix) + std::to_string(::getpid());
    const std::string add = "useradd -M -N -r -s /usr/sbin/nologin " + name_ + " >/dev/null 2>&1";
    if (std::system(add.c_str()) != 0) return;
    if (const passwd* pw = ::getpwnam(name_.c_str())) uid_ = pw->pw_uid;
  }
  ~TThrowawayAccount() {
    // A destructor cannot fail the test: an account userdel leaves is only a leftover.
    if (uid_ != uid_t(-1)) (void)!std::system(("userdel " + name_ + " >/dev/null 2>&1").c_str());
  }
  TThrowawayAccount(const TThrowawayAccount&) = delete;
  TThrowawayAccount& operator=(const TThrowawayAccount&) = delete;
  uid_t Uid() const { return uid_; }

 private:
  std::string name_;
  uid_t uid_ = uid_t(-1);
};

}  // namespace vocaris::testing
