#pragma once
// The pictures of the control set, drawn by us at their documented sizes:
// "STAFF" 40 x 21, "NOBEAM", "BEAM", "SILEXBEAM", "SILINBEAM" 53 x 26 (black
// on white), "TICTAC" 180 x 60 (three 60 x 60 frames: idle, first tick,
// second tick), "ERASE" and "ERASE_ENG" 120 x 60 (disarmed, armed).

#include <QImage>
#include <QString>

namespace vocaris {

// A null image for a name the set does not know.
QImage ControlPicture(const QString& name);

}  // namespace vocaris
