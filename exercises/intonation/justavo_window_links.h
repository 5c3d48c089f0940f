#pragma once
// The intonation window as the rest of the program reaches it: the main
// window's routing opens it from the intonation block.

namespace vocaris {

// The intonation block of the main window opens TForm_Justavo in free
// practice for the logged-in pupil.
void RegisterIntonationWindow();

}  // namespace vocaris
