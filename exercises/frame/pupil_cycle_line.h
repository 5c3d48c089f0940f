#pragma once
// The line of a curriculum cycle in the pupil's lists: which pupil, which
// line, the curriculum entry, and the cycle's state and progress texts read
// and written in place. Every exercise's curriculum cycle builds on it.

#include <QString>

namespace vocaris {

class TUser;

struct TPupilCycleLine {
  TUser* User = nullptr;  // the main window's pupil, whose lines are written
  int Index = 0;          // 0-based line of the cycle in the pupil's lists
  QString Entry;          // the curriculum entry

  QString CycleName() const;
  // The pupil's lines of this cycle (empty texts when out of range).
  QString State() const;
  QString Progress() const;
  void SetState(const QString& state);
  void SetProgress(const QString& progress);
};

}  // namespace vocaris
