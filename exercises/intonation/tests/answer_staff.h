#pragma once
// Answers in the intonation window's answer slot as a pupil does: the
// pointer moved over the slot until it shows the note, then a click.

#include "controls/tests/control_test_support.h"
#include "exercises/intonation/justavo_window.h"
#include "exercises/intonation/reading_canvas.h"
#include "notation/pitch_naming.h"

namespace vocaris {

// The pointer goes over the answer slot at the height of `note` (on the
// system that can show it) and clicks there with `button`.
inline bool ClickNoteOnAnswerStaff(TForm_Justavo* w, int note, Qt::MouseButton button = Qt::LeftButton) {
  for (int sys = 1; sys <= w->Canvas()->SystemCount; ++sys) {
    TStaff* st = w->Canvas()->Page()->SlotStaff(sys, 3);
    for (int y = 0; y < st->height(); ++y) {
      testing::Move(st, QPointF(3, y));
      if (st->NoteVisible && StaffPositionToNote(st->CurrentPosition, st) == note) {
        testing::Click(st, QPointF(3, y), button);
        testing::Settle();
        return true;
      }
    }
  }
  return false;
}

}  // namespace vocaris
