#pragma once
// The pupil who is logged in to the training program. The main window keeps
// one for the whole run and fills it at each login; the exercise windows read
// it to find the curriculum cycle they run.

#include <QString>
#include <QStringList>
#include <cstdint>

#include "foundation/date_time.h"

class QSqlRecord;

namespace vocaris {

class TUser {
public:
  QString Name;             // `Prénom` of the user's row
  uint16_t Code = 0;        // 0: nobody is logged in
  bool Evolution = false;   // working through a curriculum
  QString Schema;           // the curriculum's name
  TDateTime CycleTimeValue = 0;
  // One line per open cycle, in the same order in all four lists.
  QStringList Cycles;
  QStringList CycleIndexes;
  QStringList CycleStates;
  QStringList CycleProgress;

  // Takes the name, code and curriculum from a `VocarUser` row; the cycle
  // lists and the evolution choice are the login's to fill.
  void ReadRow(const QSqlRecord& row);
};

}  // namespace vocaris
