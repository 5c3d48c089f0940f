#pragma once
// The explorer's window onto the results: the base it works on (found at
// start, switched on demand), the session lists its main window asks for
// (a person's folder, an activity, a date or a period), and the deletion of
// one session.
//
// A list may hold hundreds of thousands of sessions. It is never read whole:
// its length and the place of each row come from the session counts the
// database keeps (per day, per pupil), and rows are read a page at a time
// where the grid shows them, each page through an index.

#include <QDate>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "dbstructure/base_database.h"

struct sqlite3_stmt;
struct sqlite3_value;
class QSqlQuery;

namespace vocaris {

enum class TNameMode { Pupil, Tutor };

// Activity list entries 0..12 and the stored session names each one selects.
constexpr int kActivityCount = 13;
QStringList SessionNamesOfActivity(int entry);
// The entry's text: the name its sessions have in the session column.
QString ActivityText(int entry);
// What the session column shows for a stored session name: the name the
// attendance reports and the session's own window give it.
QString SessionDisplayText(const QString& storedName);

// What a list selects. Built by the three query builders below.
struct TSessionQuery {
  QString pupil;          // sessions of this pupil
  QString pupilsOfTutor;  // sessions of the pupils the tutor has now
  QString storedTutor;    // sessions whose row names this tutor
  QStringList sessions;   // these session names only (empty: all)
  std::optional<QDate> from, to;  // both bounds included
};

// The open button: the folder's sessions, optionally of one activity.
TSessionQuery FolderQuery(TNameMode mode, const QString& folder, int activity);
// The activity list: every session of that activity, of the open folder's
// person when one is open.
TSessionQuery ActivityQuery(int activity, TNameMode mode, const QString& folder);
// The "go" button: a day (from == to) or a period, of the open folder's
// person when one is open, optionally of one activity. In tutor mode the
// folder selects the tutor stored in the rows.
TSessionQuery DateQuery(QDate from, QDate to, TNameMode mode, const QString& folder, int activity);

// One row of the session grid and the key of its session.
struct TSessionRow {
  QString user, session, date, time;
  int score = 0, questions = 0;
};

class TSessionList {
public:
  // Rows read at once: about what the grid shows (30 rows on the main window).
  static constexpr int kPageRows = 32;

  TSessionList() = default;
  ~TSessionList();
  TSessionList(const TSessionList&) = delete;
  TSessionList& operator=(const TSessionList&) = delete;

  // Runs a query: counts its rows; false when the base could not be read
  // (the list is then empty).
  bool Open(QSqlDatabase db, const TSessionQuery& query);
  void Close();
  bool IsOpen() const { return open_; }
  int Count() const { return total_; }
  // Row 0..Count()-1, read with its page when needed.
  const TSessionRow& Row(int index);
  // The whole stored row of a listed session (every field), or an empty record.
  QSqlRecord FullRow(int index);
  // Forgets the pages read (rows may have been written meanwhile), and the
  // pages that could not be: they are read again when shown.
  void Refresh();
  // Called when a page of rows could not be read (the base held, or gone):
  // its rows show empty until the list is opened or refreshed again, rather
  // than the base being tried at every repaint.
  void SetOnPageUnread(std::function<void()> onUnread) { onUnread_ = std::move(onUnread); }
  bool HasUnreadPage() const { return !unread_.isEmpty(); }
  // The pages that could not be read are tried again when next shown (the
  // pages read are kept): a user's action that shows them, not a repaint.
  void RetryUnreadPages() { unread_.clear(); }

  // How many statements the list ran (tests check that pages are read lazily).
  int StatementCount() const { return statements_; }

private:
  struct KeyFree {
    void operator()(sqlite3_value* value) const;
  };
  struct Segment {
    std::unique_ptr<sqlite3_value, KeyFree> key;  // a day or a pupil, as the base holds it
    int start = 0, count = 0;
    bool recounted = false;  // its count checked again since the pages were last forgotten
  };
  // A statement kept prepared from one list to the next of its kind. The
  // query object owns it, so that closing the base finalises it.
  struct KeptStatement {
    std::unique_ptr<QSqlQuery> query;
    QString sql, connection;
  };
  void Forget();  // the rows and counts, not the prepared statements
  bool HasCounts();
  bool CountSegments();
  bool PreparePages();
  // False when the base could not be read (the page is then left unread).
  bool ReadPage(int page);
  // The statement of `sql`, reset, prepared on this list's base when it is
  // not yet.
  sqlite3_stmt* Statement(KeptStatement& kept, const QString& sql);
  bool StillCounted(Segment& segment);
  // Up to `take` rows of a segment after `skip` rows, added to `rows`; how
  // many, or -1 when the base could not be read.
  int ReadRows(sqlite3_stmt* statement, const Segment& segment, int take, int skip, std::vector<TSessionRow>& rows);

  QSqlDatabase db_;
  TSessionQuery query_;
  bool open_ = false;
  bool byPupil_ = false;
  std::vector<Segment> segments_;
  int total_ = 0;
  // Whether the base keeps its counts; the count of the segments; the page
  // statements in the list's order and in the reverse order, with the
  // values of their conditions; the count of one segment, with the values
  // of its conditions.
  KeptStatement check_, count_, forward_, backward_, recount_;
  QString forwardSql_, backwardSql_, recountSql_;
  QVariantList pageValues_, recountValues_;
  QHash<int, std::vector<TSessionRow>> pages_;
  QSet<int> unread_;
  std::function<void()> onUnread_;
  TSessionRow empty_;
  int statements_ = 0;
};

// True when the folder holds a base this program can open: an existing
// folder or a network path, holding both database files and its folders.
bool IsUsableBaseDir(const QString& folder);

// The explorer's query module: the base in use. In a namespace of its own:
// the rhythm material's data module bears the same name.
namespace explorer {
class TDataModule2 {
public:
  // On the base of the machine settings (GetBaseDir). Check Connected().
  TDataModule2();
  ~TDataModule2();
  TDataModule2(const TDataModule2&) = delete;
  TDataModule2& operator=(const TDataModule2&) = delete;

  bool Connected() const { return db_.isOpen(); }
  // The base now at the folder's name: after a restore or a move made
  // elsewhere, the file that took the former one's place (Followed grows).
  // A window takes it here for each use, never keeping a copy: the follow
  // closes the former connection.
  QSqlDatabase Base();
  int Followed() const { return opener_.Followed(); }

  // A window that keeps something on the base (statements, a model, lists
  // read there) is told when the module lets its connection go: `letGo`
  // while that connection is still open, before a follow or a switch
  // closes it (the window drops its statements and models on it); then,
  // after a follow only, `followed` once the base now at the name was
  // opened, or failed to open (the window reads its lists again from
  // Base() and says why they changed). Watch returns the key Unwatch takes.
  struct TWatch {
    std::function<void()> letGo, followed;
  };
  int Watch(TWatch watch);
  void Unwatch(int key);
  // What a window says of the last follow: which file was replaced, and
  // that it now shows the base at the name (or why that base did not open).
  QString FollowedText() const;
  // The main database's file, as the base layer names it.
  TBaseDatabaseFile BaseFile() const;
  QString BaseFolder() const { return folder_; }
  // Works on another base from now on; false, with nothing changed, when the
  // folder is not a usable base or its database does not open.
  bool SwitchBase(const QString& folder);
  // Why the last open failed, naming the file in the way, in the explorer's
  // language; empty when the last open succeeded.
  QString OpenRefusal() const;
  // What the user is told when the base did not open: `busy` (message 169)
  // where another program holds it or no cause is known, else the cause.
  QString OpenFailureText(const QString& busy) const;
  // Whether the last open failed because another program holds the base.
  bool OpenHeld() const { return HeldByAnotherProgram(opener_.Reason()); }

  // Deletes one session, known by its pupil, day and time, from the base
  // now at the folder's name, under the results lock. NotFound: no such
  // session there (deleted meanwhile, or not in the base that took the
  // listed one's place); Failed: the lock was refused or the statement
  // failed (`why`, in English, when it ran).
  enum class TDeletion { Deleted, NotFound, Failed };
  TDeletion DeleteSession(const TSessionRow& row, QString* why = nullptr);

private:
  bool OpenOn(const QString& folder);
  QString ConnectionName() const;
  void LetGo();
  QSqlDatabase db_;
  QString folder_;
  int generation_ = 0;
  TBaseDatabaseOpener opener_;
  std::map<int, TWatch> watches_;
  int nextWatch_ = 0;
};
}  // namespace explorer
using explorer::TDataModule2;

}  // namespace vocaris
