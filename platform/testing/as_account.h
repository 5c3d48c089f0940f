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

}  // namespace vocaris::testing
