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
// the base folder). The plan is a file every account of the base's group may
// write: it is carried out only when it is a regular file of a plan's size
// that names the base's own files by plain relative names. Anything else is
// Refused: set aside (renamed with ".refused"), never followed, with the
// reason in `refusal`; the program starts all the same. Pending: the plan is
// sound but a rename still fails.
enum class TBaseSwapFinish { NoPlan, Finished, Pending, Refused };
TBaseSwapFinish FinishInterruptedBaseSwap(const QString& base, QString* refusal = nullptr);
// Whether a change of the base waits to be finished (its plan is there).
bool BaseSwapPending(const QString& base);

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

// Runs SQLite's full integrity check on a database file that passed the
// judgement above (a file of this program's own: a staged copy, never a live
// base) and, where only the indexes disagree with their rows, rebuilds them
// (REINDEX) and checks again. `rebuilt` names the indexes rebuilt; `left`,
// what the full check still finds afterwards (two rows that a unique index
// refuses), in SQLite's words. False only when the file cannot be checked or
// written.
struct TIndexRebuild {
  QStringList rebuilt;
  QString left;
};
bool RebuildDatabaseIndexes(const QString& file, TIndexRebuild* result, QString* why = nullptr);

}  // namespace vocaris
