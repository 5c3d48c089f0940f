#pragma once
// What a base holds, counted for the administrator before a base is taken
// up or replaced: its pupils and its stored sessions.

#include <QString>

namespace vocaris {

struct TBaseCounts {
  int pupils = -1;    // -1: not counted
  int sessions = -1;
  QString why;        // why they could not be counted, in English
  bool Counted() const { return pupils >= 0 && sessions >= 0; }
};

// The rows of VocarUser and VocarData in the main database of the base whose
// root is `base` (Base/Base.abs), opened through the base's folders. A base
// whose triggers or views are not the suite's own is not read (the
// administration runs as root), nor a database that does not open: `why`
// then says what stood in the way.
TBaseCounts CountBasePupilsAndSessions(const QString& base);
// The same of the main database `rel` under the folder `root` (a backup's
// `Base.abs` in its folder).
TBaseCounts CountPupilsAndSessionsIn(const QString& root, const QString& rel);

}  // namespace vocaris
