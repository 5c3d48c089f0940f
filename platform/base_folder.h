#pragma once
// The one way programs reach the files of the shared base.
//
// Every account of the base's group may rename, remove and replace any entry
// of the base, so a name checked a moment ago may name something else now: a
// folder of the base swapped with a link to another account's folder makes
// every "check by path, then act by path" act outside the base. A TBaseFolder
// is a folder opened once; every operation names entries relative to it and
// walks them component by component with O_NOFOLLOW | O_DIRECTORY, acting on
// the last component with the *at calls on the folder that was opened. A link
// at any level is refused (never followed), except where an operation says
// it replaces or removes the link itself.
//
// Whatever the handle makes or replaces gets the base's sharing, whoever runs
// the program (root included) and whatever the creation mask: the group of
// the base's root folder, files 0660, folders 2770 carrying the default
// access list of the folder they are made in. Set-id and sticky bits are
// never given to a file, and never copied from the file a write replaces.
//
// Relative names ("Base/Base.abs") are made of plain components: no leading
// '/', no empty, "." or ".." component. An empty name means the folder itself
// where the operation allows it (List, Stat, Share).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/save_file.h"

namespace vocaris {

class TBaseFolder {
 public:
  // An unopened handle: every operation fails with EBADF.
  TBaseFolder();
  ~TBaseFolder();
  TBaseFolder(TBaseFolder&&) noexcept;
  TBaseFolder& operator=(TBaseFolder&&) noexcept;
  TBaseFolder(const TBaseFolder&) = delete;
  TBaseFolder& operator=(const TBaseFolder&) = delete;

  // Opens the base's root folder `root` (an absolute path; a relative one is
  // made absolute from the working folder). A link at `root` itself is
  // refused (ELOOP); the folders above it are the computer's, trusted as the
  // installation made them. The base's group is the root folder's group.
  static TBaseFolder Open(const QString& root);
  // Opens the folder `rel` inside this one (not following a link at any
  // level); it shares this handle's base group. Unopened on failure.
  TBaseFolder Sub(const QString& rel) const;
  // Makes the folders of `rel` that are missing (with the sharing) and opens
  // the last one; existing folders are kept as they are.
  TBaseFolder MakeSub(const QString& rel) const;

  bool IsOpen() const { return fd_ >= 0; }
  // The descriptor of the opened folder, owned by the handle.
  int Fd() const { return fd_; }
  // The path the folder was opened by (for messages only: never act on it).
  const QString& Path() const { return path_; }
  // `rel` appended to Path(), for messages.
  QString PathOf(const QString& rel) const;
  // The group every file and folder made through the handle gets.
  gid_t Group() const { return group_; }
  // errno of the last failed operation of this handle.
  int LastError() const { return error_; }

  // An entry's status, not following a link at its name (a link reports as
  // a link). Empty `rel`: the folder itself.
  std::optional<struct stat> Stat(const QString& rel) const;
  bool IsFile(const QString& rel) const;    // a regular file, not a link
  bool IsFolder(const QString& rel) const;  // a real folder, not a link
  bool Exists(const QString& rel) const;    // any entry, a link included
  // The names in the folder `rel` (empty: this one), without "." and "..".
  std::optional<QStringList> List(const QString& rel = QString()) const;

  // Opens a regular file (never a link, a FIFO, a device) with `flags`
  // (O_RDONLY, O_WRONLY, O_RDWR, O_APPEND); -1 otherwise. The caller closes
  // the descriptor. With O_CREAT a new file is made with the sharing. An
  // existing file with more than one name is never opened for writing
  // (EMLINK): see MultiLinked.
  int OpenFile(const QString& rel, int flags) const;
  // The whole of a regular file of at most `maxBytes`, as ReadRegularFile.
  std::optional<QByteArray> ReadFile(const QString& rel, qint64 maxBytes, TReadRefusal* why = nullptr) const;
  // Writes `content` as the whole of `rel`: a temporary file beside it,
  // written, given the sharing, flushed, then renamed over the name. A link
  // at the name is replaced (its target untouched); a folder there fails.
  bool WriteFile(const QString& rel, const QByteArray& content) const;
  // Copies the regular file `from` to `to` in `target` (a handle of the
  // same base or this one) whole, as WriteFile writes: under a temporary
  // name first, flushed, then renamed; the copy gets the sharing.
  bool CopyFile(const QString& from, const TBaseFolder& target, const QString& to) const;
  // Appends to a regular file, made (with the sharing) when missing.
  bool AppendFile(const QString& rel, const QByteArray& bytes) const;

  // Makes the folder `rel` (its parent must exist) with the sharing; true
  // also when a real folder is already there.
  bool MakeFolder(const QString& rel) const;
  // Renames the entry `from` (a link is moved as a link) to `to`, both
  // relative to this folder; `to` relative to `target` with the second form.
  // With `replace` false an existing `to` is kept and the rename fails.
  bool Rename(const QString& from, const QString& to, bool replace = true) const;
  bool Rename(const QString& from, const TBaseFolder& target, const QString& to, bool replace = true) const;
  // Removes an entry that is not a folder (a link is removed, not followed);
  // true when nothing is left there, also when nothing was.
  bool Remove(const QString& rel) const;
  // Removes a folder and everything in it, links removed as entries and
  // never followed; true when nothing is left there. A link at `rel` itself
  // is removed as a link.
  bool RemoveTree(const QString& rel) const;

  // Gives an existing entry the base's sharing (a file SQLite or another
  // library made, or one restored from elsewhere): group, 0660 / 2770, the
  // default access list of its folder. Never through a link, and never to a
  // file with more than one name (EMLINK). Empty `rel`: the folder itself.
  bool Share(const QString& rel) const;
  // The same for everything under the folder `rel`, never through a link.
  // A file with more than one name is left as it is (false) and its path
  // added to `leftAlone`.
  bool ShareTree(const QString& rel = QString(), QStringList* leftAlone = nullptr) const;

  // A path naming the entry `name` (one component) of this opened folder
  // through its descriptor (/proc/self/fd/N/name), for a library that takes
  // only paths: valid while the handle lives, and never re-resolved through
  // the base's names; empty for anything but a plain single name. For SQLite use
  // BaseDatabaseName (dbstructure/connection.h), which keeps SQLite from
  // turning it back into a path by name.
  QString FdPath(const QString& name) const;

  // Whether `rel` is a plain relative name as described above.
  static bool PlainRelative(const QString& rel);

 private:
  TBaseFolder(int fd, gid_t group, QString path);
  // Opens the folder holding the last component of `rel`; the last
  // component goes to `leaf`. -1 (error_ set) on failure; the caller closes
  // the descriptor unless it is fd_ (returned when `rel` has one component).
  int OpenParent(const QString& rel, QByteArray* leaf) const;
  bool Fail(int err) const;

  int fd_ = -1;
  gid_t group_ = gid_t(-1);
  QString path_;
  mutable int error_ = 0;
};

// A regular file with more than one name (a hard link): any account of the
// group may give a file of its own, or one shared with it, a second name in
// the base, and that name is the outside file itself (O_NOFOLLOW does not
// see it). It is never given the base's sharing nor written in place.
inline bool MultiLinked(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink > 1; }

// Gives an open file or folder the sharing of a base of group `group`:
// fchown to the group, the default access list of the folder `parentFd`
// (when it has one; -1: none) as the entry's access list (and, for a
// folder, its default list), then mode 0660 or 2770. For code that makes
// files some other way (the claim files). A file with more than one name is
// left untouched (false, EMLINK). A refusal from a file system that keeps no
// modes or access lists (FAT, exFAT) is no failure: there is nothing to give.
bool ShareOpenedEntry(int fd, int parentFd, gid_t group, bool folder);

// Whether a change of mode of the open entry `fd`, refused with `error`,
// was refused because its file system keeps no modes (FAT, exFAT): then
// there is nothing to give, and no failure.
bool ModeRefusedForNoModes(int fd, int error);

// Whether an opened folder is shared with its group the way the base is
// (set-group-id and group-writable): what is made in it gets the sharing.
bool IsSharedFolder(int folderFd);

// Whether accounts other than the one running the program may rename,
// replace or plant the entries of the opened folder `folderFd`: a folder
// shared with its group (IsSharedFolder); and, for a program run as root,
// every folder that is not root's own or that its group or every account
// may write (an account's home and what is in it, /tmp, a share mounted
// with another owner). Root reaches nothing in such a folder through a link.
bool OthersMayChange(int folderFd);

// Opens the folder `name` in the opened folder `dirFd`: never through a
// link when `noLink` is set or when OthersMayChange(dirFd) (a link there
// fails with ELOOP); otherwise a link is followed. -1 (errno set) on failure.
int OpenFolderStep(int dirFd, const char* name, bool noLink = false);

// Opens the folder holding the file `path` for the whole-file routines of
// platform/save_file.h, which take full paths. The path is walked component
// by component from the root; a link is followed only while no shared folder
// has been entered and, for root, only in a folder of root's own (see
// OthersMayChange), so that no entry of a base (a folder or `NetDir` swapped
// for a link) and no entry of an account's home steers a write elsewhere,
// while an account's own link to its files still works. The last component
// goes to `leaf`; -1 (errno set) on failure or when `path` has no file name.
// The caller closes the descriptor.
int OpenFolderOfFile(const QString& path, QByteArray* leaf);

}  // namespace vocaris
