// The computer administrator's consent, scripted for the package test: in
// its image of a computer this program stands in for pkexec (installed
// set-user-ID root in /usr/local/bin), as if the administrator had typed his
// password. It runs the suite's supervisor-password helper, and nothing
// else, as root, with pkexec's clean environment and PKEXEC_UID.

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
  static const char kHelper[] = "/usr/lib/vocaris/VocarisSupervisorPassword";
  if (argc < 2 || strcmp(argv[1], kHelper) != 0) return 127;
  const unsigned caller = getuid();
  if (setgid(0) != 0 || setuid(0) != 0) return 127;
  char uid[40];
  snprintf(uid, sizeof uid, "PKEXEC_UID=%u", caller);
  char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
  char* env[] = {uid, path, nullptr};
  execve(kHelper, argv + 1, env);
  return 127;
}
