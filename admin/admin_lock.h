#pragma once
// The administrator's reservation of a base: while the administration program
// works on a base, its active-users file holds the single administration
// line, which makes the training programs refuse logins. Who holds the
// reservation (computer, user, time, run) is written in a file beside it, so
// that no administrator ever removes another's reservation unknowingly.

#include <QString>
#include <QStringList>

#include "platform/save_file.h"

namespace vocaris {

// The file beside the active-users file naming the reservation's holder.
constexpr const char* kAdminHolderFile = "AdminVocaris.jlk";

struct TActiveUsers {
  bool free = false;
  QString text;
  // Why a file that is there could not be read whole (None when it was).
  TReadRefusal unreadable = TReadRefusal::None;
};

// Free with "Répertoire Vocaris invalide" when the base has no lock folder;
// free with an empty text when the file is missing, has no line, or one
// empty line; not free, with why, when it cannot be read whole (too large,
// not a regular file, unreadable); otherwise not free with the file's text.
TActiveUsers ReadActiveUsers(const QString& folder);

// True when this run holds the base's reservation (taken now, or already
// held by this run); false after telling why (invalid folder, pupils logged
// in, another administrator's reservation, a file that cannot be written).
bool TakeAdminLock(const QString& folder);
bool WriteAdminLock(const QString& folder);
// Releases the most recent reservation taken; its line goes (and no other)
// when no other reservation of the same base is still held by this run.
// True when the line was removed.
bool ReleaseAdminLock();
// Depth of the reservations this run holds (tests).
int AdminLockDepth();

// A reservation left in a base: one of this run, or of a run that no longer
// holds it, is removed; so is one whose holder is gone (its process ended on
// this computer, or its holder file not renewed in time on another), with a
// journal entry; another holder's is removed only when the administrator,
// told who holds it, agrees.
void ClearStaleAdminLock(const QString& folder);

// Before a base is replaced or moved: refuses, naming the programs and
// their computers, while any program of the suite has one of the bases open
// on any computer; then asks `question` (Yes/No; with `defaultNo`, a warning
// whose default answer is No). When not every program of this computer
// could be looked at, the question says so first, with what to do, and its
// default answer is No. True when the work may go ahead.
bool AdminBaseFreeAndConfirmed(const QStringList& folders, const QString& question, bool defaultNo = false);

// "<computer> / <user> / <date time>" of the holder, empty when unknown.
QString AdminLockHolderText(const QString& folder);

// Text taken from a file of the base (any account of the group may plant
// it) as a box shows it: control characters made visible (^M, ^[).
QString PlantedTextShown(const QString& text);

// This run's identity as written in the holder file.
QString AdminRunIdentity();

}  // namespace vocaris
