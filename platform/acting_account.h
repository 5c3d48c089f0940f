#pragma once
// Root reaching an account's files as that account.
//
// An account may change everything in its own folders at any moment: swap a
// file for a link, or a folder for a link to one of root's. Root acting there
// by path, with its own rights, follows the link and writes where the account
// never could. While a TActingAs lives, the thread that made it reaches files
// with the account's identity instead (its user, group and groups, as the
// kernel checks them on every open, create, rename and removal): a link can
// then lead only where the account could write anyway, and what is made
// there is the account's. Only the calling thread changes; the process keeps
// root's identity, and the scope gives it back.

#include <QString>
#include <sys/types.h>
#include <vector>

namespace vocaris {

// An account as its files are reached: its numbers and its home.
struct TAccount {
  uid_t Uid = uid_t(-1);
  gid_t Gid = gid_t(-1);
  std::vector<gid_t> Groups;  // its supplementary groups (its own group included or not)
  QString Name;               // for messages: the account's name, or its number
  QString Home;
};

// The account the running process is (its effective identity).
TAccount RunningAccount();

// The account of the system's account list whose user number is `uid`, with
// its groups; nothing but the numbers (and the number as its name) when the
// list does not know it.
TAccount AccountOfUid(uid_t uid, gid_t fallbackGid);

// For a program run as root: where HOME (or an XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME, TMPDIR or XDG_RUNTIME_DIR)
// names a folder another account owns, as `sudo -E` leaves them, the program
// takes root's own home back (the others unset), so that neither it nor the toolkit (its dialogs'
// state, its font and shader caches) writes in that account's folders as
// root. Call it first thing, before the application object exists.
void TakeRootsOwnHome();

class TActingAs {
 public:
  explicit TActingAs(const TAccount& account);
  ~TActingAs();
  TActingAs(const TActingAs&) = delete;
  TActingAs& operator=(const TActingAs&) = delete;

  // Whether the thread now reaches files as the account (always, when the
  // process already is that account). When false, the identity could not be
  // taken and nothing must be done in the account's folders.
  bool Acting() const { return acting_; }

 private:
  bool changed_ = false;
  bool acting_ = false;
  uid_t savedUid_ = 0;
  gid_t savedGid_ = 0;
  std::vector<gid_t> savedGroups_;
};

}  // namespace vocaris
