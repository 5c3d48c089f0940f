#include "platform/acting_account.h"

#include <algorithm>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QByteArray>
#include <QtGlobal>

namespace vocaris {

namespace {

// This thread's groups. The C library's getgroups/setgroups act for every
// thread of the process; the system call acts for the caller alone, which
// is what a scope on one thread needs.
std::vector<gid_t> ThreadGroups() {
  const long count = ::syscall(SYS_getgroups, 0, nullptr);
  std::vector<gid_t> groups(count > 0 ? size_t(count) : 0);
  if (count > 0 && ::syscall(SYS_getgroups, count, groups.data()) != count) groups.clear();
  return groups;
}

bool SetThreadGroups(const std::vector<gid_t>& groups) {
  return ::syscall(SYS_setgroups, groups.size(), groups.empty() ? nullptr : groups.data()) == 0;
}

// The file-system identity this thread has now (setfsuid answers the
// previous value whatever it is given; an invalid value changes nothing).
uid_t CurrentFsUid() { return uid_t(::setfsuid(uid_t(-1))); }
gid_t CurrentFsGid() { return gid_t(::setfsgid(gid_t(-1))); }

}  // namespace

TAccount RunningAccount() {
  TAccount account = AccountOfUid(::geteuid(), ::getegid());
  account.Gid = ::getegid();
  account.Groups = ThreadGroups();
  return account;
}

TAccount AccountOfUid(uid_t uid, gid_t fallbackGid) {
  TAccount account;
  account.Uid = uid;
  account.Gid = fallbackGid;
  account.Name = QString::number(uid);
  passwd entry {};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    account.Groups = {fallbackGid};
    return account;
  }
  account.Gid = found->pw_gid;
  account.Name = QString::fromLocal8Bit(found->pw_name);
  account.Home = QString::fromLocal8Bit(found->pw_dir);
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count), gid_t(0));
  if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
    groups.resize(size_t(count));
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) count = 0;
  }
  groups.resize(size_t(std::max(count, 0)));
  account.Groups = groups.empty() ? std::vector<gid_t>{found->pw_gid} : groups;
  return account;
}

void TakeRootsOwnHome() {
  if (::geteuid() != 0) return;
  // Another account's folder (or a link of its own at the name), or one
  // that is not there to be checked.
  const auto others = [](const char* name) {
    const QByteArray folder = qgetenv(name);
    struct stat st {};
    return !folder.isEmpty() && (::lstat(folder.constData(), &st) != 0 || st.st_uid != 0);
  };
  // The temporary and runtime folders too: a session's own (/tmp/user/<uid>,
  // /run/user/<uid>) kept by `sudo -E` is the account's.
  for (const char* name :
       {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "TMPDIR", "XDG_RUNTIME_DIR"})
    if (others(name)) qunsetenv(name);
  if (!others("HOME")) return;
  passwd entry {};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  const bool known = ::getpwuid_r(0, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr;
  qputenv("HOME", known && found->pw_dir[0] == '/' ? QByteArray(found->pw_dir) : QByteArray("/root"));
}

TActingAs::TActingAs(const TAccount& account) {
  savedUid_ = CurrentFsUid();
  savedGid_ = CurrentFsGid();
  if (account.Uid == uid_t(-1) || account.Gid == gid_t(-1)) return;
  if (account.Uid == savedUid_ && account.Gid == savedGid_) {
    acting_ = true;
    return;
  }
  // Only root may take another identity; an ordinary account reaches only
  // what it may reach anyway, and acts for nobody else.
  if (::geteuid() != 0) return;
  savedGroups_ = ThreadGroups();
  changed_ = true;
  // The groups first: once the file-system user is not root, the thread
  // keeps the right to change its groups, not the rights over files.
  if (!SetThreadGroups(account.Groups)) return;
  ::setfsgid(account.Gid);
  ::setfsuid(account.Uid);
  acting_ = CurrentFsUid() == account.Uid && CurrentFsGid() == account.Gid;
}

TActingAs::~TActingAs() {
  if (!changed_) return;
  ::setfsuid(savedUid_);
  ::setfsgid(savedGid_);
  SetThreadGroups(savedGroups_);
}

}  // namespace vocaris
