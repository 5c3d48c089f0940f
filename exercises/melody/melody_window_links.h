#pragma once
// The melody window as the rest of the program reaches it: the main
// window's routing opens it from the melody block.

namespace vocaris {

// The melody block of the main window opens TForm_Cantabo in free practice
// for the logged-in pupil.
void RegisterMelodyWindow();

}  // namespace vocaris
