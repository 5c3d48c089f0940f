#pragma once
// Claims and records in a folder that several computers share, made and
// removed so that racers never both win and a link planted at a name is
// never followed.
//
// A claim is a file whose existence means "held". It is made whole (its
// content written first, under a name of its own) and then linked onto the
// claim's name in one step, so that no one ever sees a half-made claim and a
// failed write leaves nothing behind. On a file system without hard links
// (FAT and exFAT keys, some shares) it is made by an exclusive create, just
// as much one step, its content written straight after.
//
// A claim is removed, by its holder or by whoever judged it left over by a
// crash, only by the one racer that won a break token named after the
// claim's file (its inode): a second name of the claim where links exist, a
// file made exclusively where they do not. Whoever holds that token is the
// only one who may remove that claim, and only after checking that the name
// still stands for it. A fresh claim made meanwhile is another file, so it
// is never the one removed.
//
// The folder of a claim may be swapped for a link by any member of the
// base's group: each call opens it without following a link (and refuses
// one) and acts relative to what it opened.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

#include <sys/types.h>

namespace vocaris {

// An entry seen at a name, held open (without following a link and without
// opening a FIFO) so that the file it was stays the same file, and its
// number is not given to another one, while the object lives.
class TSeenEntry {
public:
  static std::optional<TSeenEntry> Look(const QString& path);
  // The entry `name` of the opened folder `folder`.
  static std::optional<TSeenEntry> LookAt(int folder, const QByteArray& name);
  TSeenEntry(TSeenEntry&& other) noexcept;
  TSeenEntry& operator=(TSeenEntry&& other) noexcept;
  TSeenEntry(const TSeenEntry&) = delete;
  TSeenEntry& operator=(const TSeenEntry&) = delete;
  ~TSeenEntry();

  // When it was last written (by the clock of the machine holding the folder).
  QDateTime Modified() const { return modified_; }
  bool Regular() const { return regular_; }
  ino_t Inode() const { return inode_; }
  dev_t Device() const { return device_; }
  // The account that made it (its owner).
  uid_t Owner() const { return owner_; }

private:
  TSeenEntry() = default;
  int fd_ = -1;
  ino_t inode_ = 0;
  dev_t device_ = 0;
  uid_t owner_ = 0;
  bool regular_ = false;
  QDateTime modified_;
};

enum class TClaimOutcome { Taken, Busy, Failed };

// One claim of this program. Released by Release() or when it ends.
class TExclusiveClaim {
public:
  TExclusiveClaim() = default;
  ~TExclusiveClaim() { Release(); }
  TExclusiveClaim(const TExclusiveClaim&) = delete;
  TExclusiveClaim& operator=(const TExclusiveClaim&) = delete;

  // Makes the claim at `path` holding `content`: Busy when another claim
  // stands there, Failed (with the system's error number in Error()) when
  // it cannot be made, as on a full disk or in a folder it may not write.
  TClaimOutcome Take(const QString& path, const QByteArray& content);
  // Removes the claim, if it is still this one.
  void Release();
  bool Held() const { return pin_.has_value(); }
  int Error() const { return error_; }
  // When the claim held was made, by the clock of the machine holding its
  // folder; invalid when none is held.
  QDateTime Made() const { return pin_ ? pin_->Modified() : QDateTime(); }

private:
  QString path_;
  std::optional<TSeenEntry> pin_;
  int error_ = 0;
};

enum class TBreakOutcome {
  Broken,     // the claim seen is gone, removed by this call
  Changed,    // the name no longer stands for it: nothing removed
  TokenHeld,  // another racer is removing it (or died doing so)
  Failed      // the token could not be made (errno kept)
};

// Removes the claim seen at `path` when, and only when, this call wins its
// break token and the name still stands for it.
TBreakOutcome BreakClaim(const QString& path, const TSeenEntry& seen);
// A break token of the claim seen that has stood for too long was left by
// a racer that died while holding it: it goes, so that the claim can be
// broken.
void RemoveBreakToken(const QString& path, const TSeenEntry& seen);

// Removes what claims at `path` left behind when their process was killed
// while making one (the claim's content written under a name of its own,
// not yet linked): a file of a process gone from this computer once older
// than `deadAfterMs`, any once older than `staleAfterMs` (the process may be
// another computer's), both by the clock of the folder's machine `shareNow`.
// The number of files removed.
int ClearClaimLeftovers(const QString& path, const QDateTime& shareNow, qint64 deadAfterMs, qint64 staleAfterMs);

// Removes the record at `path` when it is still the entry seen; a record
// its owner rewrote meanwhile (a new file renamed over the name) stays.
// True when the record seen is gone.
bool RemoveIfUnchanged(const QString& path, const TSeenEntry& seen);

// The clock of the machine holding `folder`: the time stamp of a small file
// made there just now (and removed), the folder opened without following a
// link. Empty when nothing can be made there. Now and then it also removes
// such files left by programs killed while they read the clock.
std::optional<QDateTime> FolderClock(const QString& folder);

// Whether a file made in `folder` is owned by the account that made it, as
// on the computer's own disks; a share that gives every file one owner (a
// mount's fixed owner, a squashed root) says nothing of who made a file.
// Told once per folder, by a small file made there (and removed).
bool FolderKeepsOwners(const QString& folder);

// The owner of the file `seen` in `folder` as a holder of it, when the
// folder keeps owners (nothing otherwise): the account that made it.
std::optional<uid_t> MakerOf(const QString& folder, const TSeenEntry& seen);
// The same for a file of `folder` owned by `owner`.
std::optional<uid_t> MakerOf(const QString& folder, uid_t owner);

// Writes `bytes` over the start of an existing regular file and cuts it
// there: for a disk too full for a whole new file. Never through a link,
// nor into a file with more than one name (EMLINK).
bool OverwriteRegularFile(const QString& path, const QByteArray& bytes);

}  // namespace vocaris
