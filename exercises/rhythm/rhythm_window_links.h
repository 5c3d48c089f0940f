#pragma once
// The rhythm window as the rest of the program reaches it: the main
// window's routing opens it from the rhythm block.

namespace vocaris {

// The rhythm block of the main window opens TForm_Pulsaro in free practice
// for the logged-in pupil (or a guest); a curriculum session opens it for
// the pupil's rhythm cycles.
void RegisterRhythmWindow();

}  // namespace vocaris
