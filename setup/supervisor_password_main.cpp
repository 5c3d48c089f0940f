// VocarisSupervisorPassword: writes the training program's supervisor
// password, and nothing else, into the computer's settings. It is run as
// root by the system's elevation (pkexec, polkit action
// fr.ormavel.vocaris.supervisor-password: the computer administrator's
// password), on behalf of an account of the suite's group, when that
// account may not write the settings itself.
//
//   echo '<value>' | pkexec /usr/lib/vocaris/VocarisSupervisorPassword
//
// The value, on the standard input, is the stored form of the password (a
// salted Argon2id hash) or the marker that switches the protection off;
// anything else is refused. Exit status: 0 written, 2 not run as root,
// 3 the account is not one of the suite's group, 4 not a stored form,
// 5 the settings could not be written.

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "shell/login_rules.h"

namespace {

constexpr const char* kSuiteGroup = "vocaris";

// The account that asked: pkexec names it; a root shell (sudo or not) is root.
uid_t Caller() {
  bool ok = false;
  const uint value = qEnvironmentVariable("PKEXEC_UID").toUInt(&ok);
  if (ok) return static_cast<uid_t>(value);
  return getuid();
}

bool InSuiteGroup(uid_t uid) {
  if (uid == 0) return true;
  const passwd* account = getpwuid(uid);
  const group* suite = getgrnam(kSuiteGroup);
  if (account == nullptr || suite == nullptr) return false;
  if (account->pw_gid == suite->gr_gid) return true;
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0) return false;
  }
  for (int i = 0; i < count; ++i)
    if (groups[static_cast<size_t>(i)] == suite->gr_gid) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // What root makes here (the settings' folder) is never writable by others,
  // whatever creation mask it inherited.
  umask(022);
  if (geteuid() != 0) {
    fprintf(stderr, "VocarisSupervisorPassword: run it through pkexec (the computer's administrator).\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  if (!InSuiteGroup(Caller())) {
    fprintf(stderr, "VocarisSupervisorPassword: the account is not a member of the group %s.\n", kSuiteGroup);
    return 3;
  }
  char line[300] = {};
  if (fgets(line, sizeof line, stdin) == nullptr) return 4;
  line[strcspn(line, "\r\n")] = '\0';
  const QString value = QString::fromLatin1(line);
  if (!vocaris::IsSupervisorPasswordValue(value)) {
    fprintf(stderr, "VocarisSupervisorPassword: not a stored form of a password.\n");
    return 4;
  }
  if (!vocaris::StoreSupervisorPasswordValue(value)) {
    fprintf(stderr, "VocarisSupervisorPassword: the computer's settings could not be written.\n");
    return 5;
  }
  return 0;
}
