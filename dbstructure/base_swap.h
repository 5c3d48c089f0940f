#pragma once
// Replacing both databases of a base as one change. The caller first puts
// every new file beside its target under another name, whole and checked;
// then the plan of the change (which file takes which name) is written in one
// step beside the main database; only then are the files renamed, and the
// plan goes last. A stop anywhere before the plan is written leaves the old
// pair; after it, the next start of any program of the suite finds the plan
// and finishes the renames: the bases are the old pair or the new pair, never
// one of each.

#include <QList>
#include <QStringList>
#include <QString>
#include <functional>
#include <optional>
#include <sys/types.h>

#include "dbstructure/schema.h"
#include "platform/base_folder.h"

namespace vocaris {

struct TBaseSwapStep {
  QString from;  // a file that must exist when the plan is written
  QString to;    // the name it takes (replacing a file of that name); empty: `from` is deleted
};

// The plan's file in a main database folder.
QString BaseSwapPlanPath(const QString& mainFolder);

// Writes the plan in `mainFolder` and carries it out. NotBegun, with nothing
// changed, when a step's file is missing or outside the base, or the plan
// cannot be written; once the plan is written the change is made: Done, or
// Pending when a rename failed (`error` names its file) and the next start of
// any program finishes it.
enum class TBaseSwapCommit { NotBegun, Done, Pending };
TBaseSwapCommit CommitBaseSwap(const QString& mainFolder, const QList<TBaseSwapStep>& steps, QString* error = nullptr);

// Finishes a change whose plan was left in the base's main folder (`base` is
// the base folder); a plan's temporary file left by a program stopped as it
// wrote it goes too. The plan is a file every account of the base's group may
// write: it is carried out only when it is a regular file of a plan's size
// that names the base's own files by plain relative names. Anything else is
// Refused: set aside (renamed with ".refused"), never followed, with the
// reason in `refusal`; the program starts all the same. Pending: the plan is
// sound but a rename still fails; `refusal` then names the file, and what
// stands at its name when that is no file ("… is a folder", in English, as
// BaseRefusalInLanguage says it in the user's language).
enum class TBaseSwapFinish { NoPlan, Finished, Pending, Refused };
TBaseSwapFinish FinishInterruptedBaseSwap(const QString& base, QString* refusal = nullptr);
// Whether a change of the base waits to be finished (its plan is there).
bool BaseSwapPending(const QString& base);

// "a folder", "a link", "a FIFO"... (English, as the database layer's
// refusals name them) for what stands at a name.
QString BaseEntryKind(mode_t mode);
// Renames the entry `rel` of `root` (whatever it is, never followed) to the
// first free name of `rel` + `suffix`, then + ".1", ".2"...; false when it
// cannot be renamed. `aside`: the name it took, relative to `root`.
bool SetBaseEntryAside(const TBaseFolder& root, const QString& rel, const QString& suffix, QString* aside = nullptr);

// Tests only: called before each file operation of a change with its kind
// ("plan", "rename", "remove", "unplan") and path; returning true stops the
// change there, as a crash would.
void SetBaseSwapHookForTesting(std::function<bool(const char*, const QString&)> hook);

// The suite's one judgement of a database file it keeps or puts in place (a
// backup, a restore, a move, a copy of its own): opened read-only, SQLite
// reads it and its quick check passes (every page of every table and index
// read and its structure checked), and it holds the tables every program
// needs (`missingTable` names the first one it lacks). What the quick check
// leaves out (whether the indexes hold exactly their rows) is never a reason
// to refuse a file: the rows are whole, and RebuildDatabaseIndexes puts the
// indexes back in step. `reason`, when it is not sound and not missing, says
// why in English: what the database layer refused (the file or its journal,
// named: a link, a FIFO, a second name, a journal to roll back), then
// SQLite's own words, each on its line.
enum class TDatabaseCheck { Sound, Missing, NotDatabase, Damaged, TableMissing };
TDatabaseCheck CheckDatabaseFile(const QString& file, VocarDatabase which, QString* missingTable = nullptr,
                                 QString* reason = nullptr);
// The same judgement of the file `rel` of a folder the caller opened (its
// name already checked); without `which`, a database whose tables its name
// does not tell is judged by SQLite's check alone.
TDatabaseCheck CheckDatabaseIn(const TBaseFolder& folder, const QString& rel, std::optional<VocarDatabase> which,
                               QString* missingTable = nullptr, QString* reason = nullptr);

// Puts the indexes of a database file that passed the judgement above (a
// file of this program's own: a staged copy, never a live base) back in
// step with its rows. SQLite's full check runs with no limit on what it
// reports; whatever it gives other than "ok" (rows out of step, a unique key
// given twice, or a failure to run at all, as an index cell whose record
// header lies makes it), every index of the database is rebuilt from its
// rows (REINDEX, one at a time, so that one its uniqueness refuses keeps the
// others from nothing) and the full check runs again. Rows are never
// touched: their count, table by table, is the same after as before, or the
// rebuild fails. A journal beside the file is none of the rebuild's (a
// killed rebuild's, or anybody's): it is removed before the file is opened
// for writing, never rolled into it, and named in `journalRemoved`.
// `rebuilt` names the indexes the check found out of step (every index when
// it could not say which); `left`, what the full check still finds
// afterwards, in SQLite's words. False only when the file cannot be opened,
// read or written.
struct TIndexRebuild {
  QStringList rebuilt;
  bool every = false;  // `rebuilt` is every index of the database
  QString left;
  QString journalRemoved;
};
bool RebuildDatabaseIndexes(const QString& file, TIndexRebuild* result, QString* why = nullptr);

}  // namespace vocaris
